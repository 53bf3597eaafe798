#include "picfunctions/Global.h"

#include "controls/shared/Trapping.h"
#include "controls/shared/SharedRoutines.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/PictureLoader.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Trap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStringList>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrell {

// The reference, the development flag, the utilities' state and the forwarder are this
// library's copy of the shared module routines (controls/shared), apart from the
// control library's; these are the library's exported entry points to them.
grenlow::IAppServices* LibraryFoundation() { return routines::Foundation(); }
void setLibraryFoundation(grenlow::IAppServices* services) { routines::setFoundation(services); }

void fadeFace(QWidget* face)
{
    grenlow::IAppServices* f = LibraryFoundation();
    if (f && !f->WindowsScheme())
        f->FadeForm(face);
}
bool RunningInDevelopment() { return routines::RunningInDevelopment(); }
void setRunningInDevelopment(bool value) { routines::setRunningInDevelopment(value); }
utilities::LibraryState& libraryState() { return routines::libraryState(); }

qint16 FoundationMsgbox(const QString& prompt, qint16 buttons, const QString& title, const QString& helpFile,
                        qint32 helpContextId)
{
    return routines::FoundationMsgbox(prompt, buttons, title, helpFile, helpContextId);
}

namespace {
int& controlsAlive()
{
    static int n = 0;
    return n;
}
} // namespace

void libraryControlStarted() { ++controlsAlive(); }
void libraryControlEnded()
{
    if (controlsAlive() > 0)
        --controlsAlive();
    if (controlsAlive() == 0)
        setLibraryFoundation(nullptr);
}
int libraryControlsAlive() { return controlsAlive(); }

bool BoxChecked(const QCheckBox* box) { return box && box->checkState() == Qt::Checked; }

QString ResolvedPicturePath(const QString& path) { return utilities::ResolvedPicturePath(path); }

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
        routines::passTrapped(t);
    }
}

bool CreateFolder(const QString& path)
{
    automation::Trap t(QStringLiteral("ActiveX: Ombrell/Global/CreateFolder"), QStringLiteral("Initialize"));
    try {
        QString current = path;
        if (current.endsWith(QLatin1Char('/')) && current.size() > 1)
            current.chop(1);
        if (current.isEmpty())
            return false;

        // Walk up, the deepest missing component first. What remains of an absolute
        // path after its last cut is the root, which always exists.
        // Folders are looked for and made by their bytes (fsname), so a path whose
        // names are not valid UTF-8 is found and made as it stands.
        auto isFolder = [](const QString& p) {
            struct stat st {};
            return ::stat(fsname::encode(p.isEmpty() ? QStringLiteral("/") : p).constData(), &st) == 0 &&
                   S_ISDIR(st.st_mode);
        };
        QStringList missing;
        while (!isFolder(current)) {
            const qsizetype cut = current.lastIndexOf(QLatin1Char('/'));
            if (cut < 0)
                return false;
            if (cut + 1 < current.size()) // "a//b" has no empty level to make
                missing.append(current.mid(cut + 1));
            current.truncate(cut);
        }

        // Create downwards; mkdir fails on anything already in the way.
        for (qsizetype i = missing.size() - 1; i >= 0; --i) {
            current += QLatin1Char('/') + missing.at(i);
            if (::mkdir(fsname::encode(current).constData(), 0777) != 0)
                return false;
        }
        return true;
    } catch (...) {
        routines::passTrapped(t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

qint32 EnumFontFamProc(const QString& faceName, QComboBox* combo)
{
    automation::Trap t(QStringLiteral("ActiveX: Ombrell/Global/EnumFontFamProc"));
    try {
        if (!combo)
            automation::raise(automation::ErrObjectNotSet);
        const QString name = faceName.left(faceName.indexOf(QChar(0)) < 0 ? faceName.size() : faceName.indexOf(QChar(0)));
        // A sorted list: letter case ignored, as the list box sorts.
        int at = 0;
        while (at < combo->count() && QString::compare(combo->itemText(at), name, Qt::CaseInsensitive) <= 0)
            ++at;
        combo->insertItem(at, name);
        return 1;
    } catch (...) {
        routines::passTrapped(t);
    }
}

} // namespace ombrell
