/*
 * Holds this library's own copy of the module routines' state: a function-local static services
 * pointer and the shared utilities' LibraryState, each with its setter. FoundationMsgbox asks
 * through the services pointer and raises ErrObjectNotSet when none was given.
 * forwardUtilitiesMessages installs a forwarder into the utilities' state that narrows the style
 * to 16 bits on the way. AmpersandFix and SelectComboValue run inside traps and raise any failure
 * again.
 */
#include "controls/shared/SharedRoutines.h"

#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"

#include <QComboBox>

namespace routines {

namespace {
// A function-local static starts as null on first use, whatever the order of static
// initialisation; returning a reference lets setFoundation write it.
grenlow::IAppServices*& foundationRef()
{
    static grenlow::IAppServices* ref = nullptr;
    return ref;
}
} // namespace

grenlow::IAppServices* Foundation() { return foundationRef(); }
void setFoundation(grenlow::IAppServices* services) { foundationRef() = services; }

bool RunningInDevelopment() { return utilities::library().runningInDevelopment; }
void setRunningInDevelopment(bool value) { utilities::library().runningInDevelopment = value; }
bool InDevelopmentEnvironment() { return false; }

utilities::LibraryState& libraryState() { return utilities::library(); }

qint16 FoundationMsgbox(const QString& prompt, qint16 buttons, const QString& title, const QString& helpFile,
                        qint32 helpContextId)
{
    grenlow::IAppServices* f = Foundation();
    if (!f)
        automation::raise(automation::ErrObjectNotSet, QStringLiteral("Global/FoundationMsgbox"));
    return f->Msgbox(prompt, buttons, title, helpFile, helpContextId);
}

namespace {
// Has the forwarder's shape; the 32-bit style is cast to qint16, so only its low 16 bits reach
// Msgbox.
qint16 forwardMessage(const QString& prompt, qint32 style, const QString& title, const QString& helpFile,
                      qint32 helpContext)
{
    return FoundationMsgbox(prompt, static_cast<qint16>(style), title, helpFile, helpContext);
}
} // namespace

void forwardUtilitiesMessages() { utilities::library().messageBoxForwarder = &forwardMessage; }

QString AmpersandFix(const QString& text)
{
    automation::Trap t(QStringLiteral("Utilities/AmpersandFix"));
    try {
        t.at(10);
        QString out = text;
        // Each "&" is doubled, so "A & B" becomes "A && B", and an already doubled "&&" becomes
        // four.
        out.replace(u'&', QStringLiteral("&&"));
        return out;
    } catch (...) {
        const automation::Error e = t.capture();
        automation::raise(e.number, t.source(), e.description);
    }
}

void SelectComboValue(const QVariant& value, QComboBox* combo)
{
    automation::Trap t(QStringLiteral("Utilities/SelectComboValue"));
    try {
        t.at(10);
        // Only a value of the exact nullptr type counts as Null. An invalid QVariant has another
        // type, so it goes on with an empty text.
        if (value.metaType().id() == QMetaType::Nullptr)
            return;
        if (!combo)
            automation::raise(automation::ErrObjectNotSet);
        const QString text = value.toString();
        t.at(20);
        // The first entry with the same text wins, so among duplicates the lowest index is
        // selected.
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i) == text) {
                combo->setCurrentIndex(i);
                return;
            }
        }
        t.at(30);
        if (combo->isEditable()) {
            // Clearing the selection first means the typed text is not tied to any entry; a
            // non-editable box keeps its current index.
            combo->setCurrentIndex(-1);
            combo->setEditText(text);
        }
    } catch (...) {
        const automation::Error e = t.capture();
        automation::raise(e.number, e.source + QStringLiteral(" -> ") + t.source(), e.description);
    }
}

} // namespace routines
