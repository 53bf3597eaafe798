// Form fading: a gradient background from the edge colour to the contrast colour.
// Nothing is painted while the Windows scheme is on (the system colours stay).
#include "controls/fundamentals/Fundamentals.h"

#include "controls/fundamentals/OleColor.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Trap.h"

#include <QLinearGradient>
#include <QPalette>

namespace tessaly {

void Fundamentals::FadeForm(QWidget* frmIn, qint32 fadeType, qint64 sCol, qint64 eCol)
{
    automation::Trap t(QStringLiteral("Tessaly/Fundamentals/FadeForm"));
    try {
        t.at(10);
        if (windowsScheme_ || !frmIn)
            return;
        t.at(20);
        const grenlow::OleColor start = sCol == -1 ? edgeColor_ : static_cast<grenlow::OleColor>(sCol);
        const grenlow::OleColor end = eCol == -1 ? contrastColor_ : static_cast<grenlow::OleColor>(eCol);
        Q_UNUSED(fadeType);
        t.at(30);
        QLinearGradient g(0, 0, 1, 1);
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setColorAt(0, toQColor(start));
        g.setColorAt(1, toQColor(end));
        const QBrush brush(g);
        // Repaints call this again: change the background only when it differs.
        QPalette pal = frmIn->palette();
        if (frmIn->autoFillBackground() && pal.brush(QPalette::Window) == brush)
            return;
        t.at(40);
        pal.setBrush(QPalette::Window, brush);
        frmIn->setPalette(pal);
        frmIn->setAutoFillBackground(true);
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

} // namespace tessaly
