#include "foundation/utilities/PictureLoader.h"
#include "foundation/utilities/LibraryState.h"

#include "platform/automation/Error.h"
#include "platform/automation/Object.h"
#include "platform/automation/Trap.h"
#include "platform/forms/MessageBox.h"
#include "platform/imaging/ImageAddin.h"
#include "platform/scripting/Dictionary.h"

#include "platform/automation/FileNames.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace utilities {

namespace {

const QString Source = QStringLiteral("Utilities/GetImageFromFile");
const QString AddinBoxTitle = QStringLiteral("AddIn iPic Acquisition");

void verbose(grenlow::IAppServices* s, const QString& line)
{
    if (s)
        s->SessionLogAddVerbose(line);
}

void logLine(grenlow::IAppServices* s, const QString& line)
{
    if (s)
        s->log(line);
}

// The add-in failure message: the plain system box in Grenlow, the library's
// forwarder (FoundationMsgbox) where one is set.
void showAddinFailure(const QString& message)
{
    if (auto fwd = library().messageBoxForwarder)
        fwd(message, 0, AddinBoxTitle, QString(), 0);
    else
        forms::systemMsgBox(message, 0, AddinBoxTitle);
}

QClipboard* guiClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Whether the options name "MemRetain" as one whole entry, in any letter case.
bool memRetain(const QString& options)
{
    return (QStringLiteral(",") + options + QStringLiteral(",")).contains(QStringLiteral(",MemRetain,"), Qt::CaseInsensitive);
}

// Whether the path names something that is there but is not a regular file (a folder,
// FIFO, socket or device). Nothing is opened, so nothing can block.
bool existsButNotRegular(const QString& path)
{
    struct stat st {};
    return ::stat(fsname::encode(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The largest file the memory route reads whole: the imaging readers' allocation limit.
constexpr qint64 MemoryRouteLimit = qint64(1) << 30;

// Reads the whole regular file open on fd (its size known from fstat).
bool readWhole(int fd, qint64 size, QByteArray& bytes)
{
    bytes = QByteArray(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // the file shrank meanwhile: what is there
        done += n;
    }
    bytes.truncate(done);
    return true;
}

struct CloseOnExit {
    int fd;
    ~CloseOnExit()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

void reportTrapped(grenlow::IAppServices* services, const automation::Trap& t, Reporting reporting,
                   const QString& extraLine)
{
    if (!services)
        return;
    services->AppErrorPreserve(t.source(), t.section());
    if (!extraLine.isNull())
        services->SessionLogAdd(extraLine);
    if (reporting == Reporting::Quiet)
        services->AppErrorLog(false, true, true);
    else
        services->AppErrorLog(true, true);
}

qint32 GetImageFromFile(grenlow::IAppServices* services, imaging::ImageControl& leadCtrl, const QString& path,
                        const scripting::Dictionary* addins, const bool& cancel, QString& errText,
                        Reporting reporting)
{
    automation::Trap t(Source);
    qint32 result = LoadAddinFailed;
    const QString cancelLine = Source + QStringLiteral(" - Cancel");
    try {
        t.at(10);
        verbose(services, Source + QStringLiteral(" - Enter"));
        t.at(20);
        leadCtrl.setBitmap(0);
        leadCtrl.setEnableMethodErrors(true);
        t.at(30);
        // The extension is the file name's: a "." in a folder's name starts none. A
        // name without one is looked up as the whole path.
        const qsizetype dot = path.lastIndexOf(u'.');
        const QString extension = dot < 0 || dot < path.lastIndexOf(u'/') ? path : path.mid(dot + 1);
        t.at(40);
        if (!addins)
            automation::raise(automation::ErrObjectRequired, Source);

        if (addins->Exists(extension) && existsButNotRegular(path)) {
            // ---- add-in route, for anything but a file: unavailable, never handed over ----
            t.at(50);
            result = imaging::ErrFileUnavailable;
        } else if (addins->Exists(extension)) {
            // ---- add-in route ----
            t.at(50);
            const QString item = addins->Item(extension).toString();
            const qsizetype comma = item.indexOf(u',');
            if (comma < 0)
                automation::raise(automation::ErrInvalidCall, Source);
            const QString progId = item.left(comma);
            const QString options = item.mid(comma + 1);
            t.at(60);
            automation::ObjectPtr object;
            if (memRetain(options)) {
                QString eMsg;
                if (!services || !services->getObject(object, progId, eMsg))
                    automation::raise(automation::ErrApplicationDefined, Source,
                                      QStringLiteral("Image add-in for ") + extension + QStringLiteral(" failed with error ") + eMsg);
            } else {
                object = automation::createObject(progId);
            }
            t.at(70);
            QString params = options;
            QString addinPath = path;
            imaging::AddinPicture picture;
            // Only a picture the add-in itself puts on the clipboard during the call is
            // taken from there, never one that was already there.
            bool clipboardChanged = false;
            QMetaObject::Connection watch;
            if (QClipboard* cb = guiClipboard())
                watch = QObject::connect(cb, &QClipboard::dataChanged, [&clipboardChanged] { clipboardChanged = true; });
            try {
                auto* addin = dynamic_cast<imaging::ImageAddin*>(object.get());
                if (!addin)
                    automation::raise(automation::ErrNoSuchMember, progId);
                result = addin->GetImage(addinPath, picture, params);
                QObject::disconnect(watch);
            } catch (...) {
                QObject::disconnect(watch);
                const automation::Error e = automation::currentException();
                const QString message = QStringLiteral("The addin ") + progId + QStringLiteral(" for ") + extension
                                      + QStringLiteral(" files failed with an error:") + QStringLiteral("\r\n\r\n")
                                      + QString::number(e.number) + QStringLiteral(" ") + e.description;
                if (reporting == Reporting::Quiet)
                    logLine(services, message);
                else
                    showAddinFailure(message);
                logLine(services, QStringLiteral("Addin ") + progId + QStringLiteral(" for ") + extension
                                      + QStringLiteral(" Parameters: ") + options);
                logLine(services, QStringLiteral("Addin Log: ") + params);
                automation::Err().clear();
                return LoadAddinFailed;
            }
            t.at(80);
            if (result == 0) {
                const QString type = picture.typeName();
                if (type == QLatin1String("Picture")) {
                    leadCtrl.setPicture(picture.picture());
                } else if (type == QLatin1String("Long")) {
                    leadCtrl.setBitmap(picture.handle());
                } else if (clipboardChanged && leadCtrl.paste(imaging::PasteQuery) != 0) {
                    leadCtrl.paste(0);
                } else {
                    result = LoadAddinDeliveredNothing;
                }
            }
            // A new add-in object is released on return; a retained one stays cached.
        } else if (QStringLiteral(".psd;").contains(path.right(4).toLower() + QStringLiteral(";"))) {
            // ---- memory route ----
            // Only a regular file is opened (without blocking): anything else is as
            // unavailable as a missing file. It is read whole only when its size fits
            // what the readers may allocate; a larger one is unreadable, unread.
            t.at(90);
            const CloseOnExit file {imaging::openPictureFile(path)};
            if (file.fd < 0)
                automation::raise(automation::ErrFileNotFound, Source, automation::standardDescription(automation::ErrFileNotFound));
            struct stat st {};
            if (::fstat(file.fd, &st) != 0 || st.st_size <= 0)
                automation::raise(automation::ErrSubscript, Source, automation::standardDescription(automation::ErrSubscript));
            QByteArray bytes;
            if (st.st_size <= MemoryRouteLimit && !readWhole(file.fd, st.st_size, bytes))
                automation::raise(automation::ErrFileNotFound, Source, automation::standardDescription(automation::ErrFileNotFound));
            t.at(100);
            leadCtrl.setEnableMethodErrors(false);
            result = st.st_size > MemoryRouteLimit ? qint32(imaging::ErrUnreadable)
                                                   : leadCtrl.loadMemory(bytes, 0, 0, 1, bytes.size());
            t.at(110);
            if (cancel) {
                verbose(services, cancelLine);
                return result;
            }
        } else {
            // ---- direct route ----
            t.at(120);
            leadCtrl.setEnableMethodErrors(false);
            result = leadCtrl.load(path, 0, 0, 1);
            t.at(130);
            if (cancel) {
                verbose(services, cancelLine);
                return result;
            }
            t.at(140);
            if (leadCtrl.bitmap() == 0 && result == 0) {
                try {
                    leadCtrl.bitsPerPixel();
                } catch (...) {
                    automation::Err().clear();
                    logLine(services, QStringLiteral("LEAD.Load of ") + path + QStringLiteral(" failed with no error code returned"));
                    if (services)
                        services->SetError();
                    return LoadAddinFailed;
                }
            }
        }

        // ---- final checks ----
        t.at(150);
        if (cancel) {
            verbose(services, cancelLine);
            return result;
        }
        t.at(160);
        if (leadCtrl.bitmap() == 0 && result == 0) {
            leadCtrl.setEnableMethodErrors(true);
            try {
                leadCtrl.bitsPerPixel();
            } catch (...) {
                automation::Err().clear();
                return LoadAddinFailed;
            }
        }
        t.at(170);
        verbose(services, Source + QStringLiteral(" - Exit"));
        return result;
    } catch (...) {
        errText = t.capture().description;
        reportTrapped(services, t, reporting);
        return LoadUnexpectedError;
    }
}

QString ResolvedPicturePath(const QString& path)
{
    // "C:", "C:/..." and "C:\..." name a drive of the volume table.
    if (path.size() >= 2 && path.at(0).isLetter() && path.at(0).unicode() < 0x80 && path.at(1) == QLatin1Char(':')
        && (path.size() == 2 || path.at(2) == QLatin1Char('/') || path.at(2) == QLatin1Char('\\')))
        return path;
    return fsname::absolute(path);
}

} // namespace utilities
