/*
 * Builds the hidden thumbnail form, sized from twips and kept off screen, and hands out one
 * instance per thread.
 */
#include "foundation/context/frmTN.h"

#include "platform/forms/Twips.h"

namespace grenlow {

frmTN::frmTN()
{
    setObjectName(QStringLiteral("frmTN"));
    setWindowTitle(QStringLiteral("TNCache Form"));
    resize(forms::twipsToPixels(4680), forms::twipsToPixels(3195));
    setAttribute(Qt::WA_DontShowOnScreen);
}

frmTN::~frmTN() = default;

std::shared_ptr<frmTN> frmTN::acquire()
{
    // A weak pointer, so the form dies with its last holder and the next acquire builds a new one.
    thread_local std::weak_ptr<frmTN> shared;
    std::shared_ptr<frmTN> form = shared.lock();
    if (!form) {
        form = std::make_shared<frmTN>();
        shared = form;
    }
    return form;
}

} // namespace grenlow
