#include "picfunctions/Global.h"

#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"

namespace ombrell {

namespace {
grenlow::IAppServices*& foundationRef()
{
    static grenlow::IAppServices* ref = nullptr;
    return ref;
}
} // namespace

grenlow::IAppServices* LibraryFoundation() { return foundationRef(); }
void setLibraryFoundation(grenlow::IAppServices* services) { foundationRef() = services; }

bool RunningInDevelopment() { return utilities::library().runningInDevelopment; }
void setRunningInDevelopment(bool value) { utilities::library().runningInDevelopment = value; }

utilities::LibraryState& libraryState() { return utilities::library(); }

qint16 FoundationMsgbox(const QString& prompt, qint16 buttons, const QString& title, const QString& helpFile,
                        qint32 helpContextId)
{
    grenlow::IAppServices* f = LibraryFoundation();
    if (!f)
        automation::raise(automation::ErrObjectNotSet, QStringLiteral("Global/FoundationMsgbox"));
    return f->Msgbox(prompt, buttons, title, helpFile, helpContextId);
}

QString XMLFix(const QString& text)
{
    automation::Trap t(QStringLiteral("ActiveX: Ombrell/Global/XMLFix"));
    try {
        QString s = text;
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\u00ABbr\u00BB"));
        s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
        s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
        s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
        s.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
        s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
        s.replace(QChar(0x00AB), QStringLiteral("\\{"));
        s.replace(QChar(0x00BB), QStringLiteral("\\}"));
        return s;
    } catch (...) {
        t.capture();
        grenlow::passError(LibraryFoundation(), t, grenlow::NumberForm::Decimal);
    }
}

} // namespace ombrell
