/*
 * Rules and records behind the control's face: parsing the resolution entry and estimating the
 * output size, the reduced size, the quality factor, copy names, progress texts, the choice of
 * mail client, the work-area checks and the record of the copies a Send wrote. Folders are
 * compared after QDir::cleanPath, so "/tmp/work/" and "/tmp/work" match. The copy record lives in
 * the per-user settings section "Email Images" under Work Area, Work Area Identity, Copies and
 * Copy Identities. recordCopies writes all four keys, writtenCopies reads the names only when the
 * stored folder matches, and deleteRecordedCopies uses up the record and writes back whatever it
 * could not finish. checkWorkArea reports the first fault it meets, and workAreaMessage turns that
 * fault into text.
 */
#include "picfunctions/emailimages/EmailRules.h"

#include "foundation/utilities/WindowsRoutines.h"
#include "picfunctions/picsetexport/ExportPaths.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/OutputFolders.h"
#include "platform/settings/Settings.h"

#include <QDir>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrell {

namespace {

// Bytes per output pixel of JPEG, halved (the table's factors), by quality entry.
float jpegFactor(const QString& quality)
{
    // Matches the quality text exactly; an entry not in the table gives -1, which leaves the
    // estimate out.
    static const struct {
        const char* q;
        float f;
    } table[] = {{"100", 0.5f},        {"95", 0.349609375f}, {"90", 0.21831597f},
                 {"85", 0.17209202f},  {"80", 0.1421441f},   {"75", 0.125f},
                 {"70", 0.11111111f},  {"65", 0.10069444f},  {"60", 0.09244791f}};
    for (const auto& e : table)
        if (quality == QLatin1String(e.q))
            return e.f;
    return -1;
}

// Settings section that holds the record of written copies.
const QString CopiesSection = QStringLiteral("Email Images");

QString cleanFolder(const QString& path)
{
    return QDir::cleanPath(path);
}

} // namespace

QSize resolutionOf(const QString& entry)
{
    // Only "W x H", with single spaces around the x, parses: "1024 x 768" gives 1024 x 768, while
    // "1024x768" or a zero side gives an invalid size.
    const QStringList parts = entry.split(QStringLiteral(" x "));
    if (parts.size() != 2)
        return {};
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0)
        return {};
    return QSize(w, h);
}

float estimateMegabytes(const QString& resolution, bool png, const QString& quality, qint32 pictures)
{
    const QSize r = resolutionOf(resolution);
    if (!r.isValid())
        return -1;
    const float w = float(r.width()), h = float(r.height()), n = float(pictures);
    // For 800 x 600 PNG and 10 pictures: 600 × 800 × 1.787 × 10 / 1048576 ≈ 8.18 megabytes.
    if (png)
        return h * (w * 1.787f) * n / 1048576.0f;
    const float f = jpegFactor(quality);
    // A negative result tells the caller to leave the estimate out.
    if (f < 0)
        return -1;
    return h * (w * 2.0f * f) * n / 1048576.0f;
}

QString estimateText(float megabytes)
{
    // Two decimals in the user's locale, so the decimal mark follows that locale.
    return QStringLiteral("Size of the output images will be of the order of ")
        + QLocale().toString(double(megabytes), 'f', 2) + QStringLiteral(" Mb.");
}

ReducedSize reducedSize(qint32 w, qint32 h, qint32 maxW, qint32 maxH, bool reduce)
{
    ReducedSize s{float(w), float(h), false};
    // No reduction when the box is off, when a maximum or a side is not positive, or when the
    // picture already fits both maxima.
    if (!reduce || maxW <= 0 || maxH <= 0 || w <= 0 || h <= 0 || (w <= maxW && h <= maxH))
        return s;
    // A picture that is taller in proportion than the box is bound by the height; otherwise it is
    // bound by the width.
    if (float(h) / float(w) > float(maxH) / float(maxW)) {
        s.height = float(maxH);
        s.width = float(maxH) * float(w) / float(h);
    } else {
        s.width = float(maxW);
        s.height = float(maxW) * float(h) / float(w);
    }
    s.reduced = true;
    return s;
}

QSize wholePixels(const ReducedSize& s)
{
    // Rounded to whole pixels, at least 1 each, so a very thin picture never gets a zero side.
    return QSize(qMax(1, int(std::lround(s.width))), qMax(1, int(std::lround(s.height))));
}

qint32 jpegQualityFactor(qint32 quality)
{
    // A quality of 90 gives floor(27.5) = 27, 100 gives 2, and 1 gives 254.
    return qint32(std::floor(257.0 - double(quality) * 2.55));
}

QString copyName(OutputNames& names, const QString& pictureFile, const QString& extension)
{
    // A name that is not valid UTF-8 gives the copy its readable form: the copy is a new
    // file, and its name travels in messages and mail headers.
    QString base = ExportBaseName(fsname::display(pictureFile));
    // A blank base, or a name that with its extension is not one path component, falls back to
    // "Picture"; claim then makes the name unique in the work area.
    if (base.trimmed().isEmpty() || !IsOneComponent(base + extension))
        base = QStringLiteral("Picture");
    return names.claim(base, extension);
}

QString copyName(const QString& workArea, const QString& pictureFile, const QString& extension)
{
    // Each call claims against a new name set for the folder.
    OutputNames names(workArea);
    return copyName(names, pictureFile, extension);
}

double elapsedSeconds(double startSeconds, double nowSeconds)
{
    // A start later than now is taken as a run past midnight: a start of 86390 and a now of 10
    // give 20 seconds.
    if (startSeconds > nowSeconds)
        return 86400.0 - startSeconds + nowSeconds;
    return nowSeconds - startSeconds;
}

QString timeLeftText(double secondsLeft)
{
    const qint64 minutes = qint64(std::floor(secondsLeft / 60.0));
    const qint64 seconds = qint64(std::floor(secondsLeft - double(minutes) * 60.0));
    // 125.7 seconds gives "2:05".
    return QString::number(minutes) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
}

QString statusText(qint32 i, qint32 n, double elapsed)
{
    // i is the zero-based index of the picture just done. With i = 1 of 5 after 10 seconds, 3 × 10
    // / 2 = 15 seconds are left: "Processed 2 of 5 time remaining: 0:15".
    const double left = double(n - 1 - i) * elapsed / double(i + 1);
    return QStringLiteral("Processed ") + QString::number(i + 1) + QStringLiteral(" of ") + QString::number(n)
        + QStringLiteral(" time remaining: ") + timeLeftText(left);
}

QString chosenClient(const QString& mailClient, const QString& storedClient)
{
    // A stored client that is not empty wins over the host's MailClient.
    return storedClient.isEmpty() ? mailClient : storedClient;
}

bool isDriveRoot(const QString& path)
{
    const QString clean = cleanFolder(path);
    // The root, and any path equal to a drive's root path, count as a drive.
    if (clean == QLatin1String("/"))
        return true;
    for (const scripting::Drive& d : scripting::Drives())
        if (cleanFolder(d.Path()) == clean)
            return true;
    return false;
}

bool inSystemFolder(const QString& path)
{
    const QString sys = utilities::GetWindowsFolderPath();
    // When the system folder path is empty, nothing counts as inside it.
    if (sys.isEmpty())
        return false;
    return cleanFolder(sys) == cleanFolder(path) || IsWithinRoot(sys, path);
}

// Checks run in this order and the first fault is returned; driveName is filled only after the
// earlier checks pass. A relative path is reported as NoDrive, and a free space of 500000 or less
// as NoSpace.
WorkAreaFault checkWorkArea(const QString& path, QString& driveName)
{
    driveName.clear();
    if (path.isEmpty())
        return WorkAreaFault::Empty;
    if (!path.startsWith(QLatin1Char('/')))
        return WorkAreaFault::NoDrive;
    if (isDriveRoot(path))
        return WorkAreaFault::Drive;
    if (inSystemFolder(path))
        return WorkAreaFault::SystemFolder;
    driveName = scripting::GetDriveName(path);
    if (driveName.isEmpty() || !scripting::DriveExists(driveName))
        return WorkAreaFault::NoDrive;
    const scripting::Drive drive = scripting::GetDrive(driveName);
    if (!drive.IsReady())
        return WorkAreaFault::NotReady;
    if (drive.FreeSpace() <= 500000)
        return WorkAreaFault::NoSpace;
    return WorkAreaFault::None;
}

QString workAreaMessage(WorkAreaFault fault, const QString& driveName)
{
    switch (fault) {
    case WorkAreaFault::None: return {};
    case WorkAreaFault::Empty:
        return QStringLiteral("The work area in which to create the images for emailing must be specified.\r\n");
    case WorkAreaFault::Drive:
        return QStringLiteral("The work area in which to create the images may not be a drive, you must select a folder.");
    case WorkAreaFault::SystemFolder:
        return QStringLiteral("The work area folder may not be anywhere in the Windows installation area.");
    case WorkAreaFault::NoDrive: return QStringLiteral("The specified disk drive does not exist.");
    case WorkAreaFault::NotReady:
        return QStringLiteral("The specified disk drive (") + driveName + QStringLiteral(") is not ready.");
    case WorkAreaFault::NoSpace:
        return QStringLiteral("The specified disk drive (") + driveName
            + QStringLiteral(") is either not write enabled or has no free space.");
    }
    return {};
}

QList<WrittenCopy> writtenCopies(const QString& app, const QString& workArea)
{
    // The record counts only for the same folder after cleaning. Names with more than one path
    // component are dropped, so deletion never reaches outside the folder.
    const QString stored = settings::getSetting(app, CopiesSection, QStringLiteral("Work Area"));
    if (stored.isEmpty() || cleanFolder(stored) != cleanFolder(workArea))
        return {};
    QList<WrittenCopy> copies;
    for (const WrittenCopy& c :
         scripting::WrittenFilesOfRecord(settings::getSetting(app, CopiesSection, QStringLiteral("Copies")),
                                         settings::getSetting(app, CopiesSection, QStringLiteral("Copy Identities"))))
        if (IsOneComponent(c.name))
            copies.append(c);
    return copies;
}

QStringList recordedCopies(const QString& app, const QString& workArea)
{
    QStringList names;
    for (const WrittenCopy& c : writtenCopies(app, workArea))
        names << c.name;
    return names;
}

void recordCopies(const QString& app, const QString& workArea, const QList<WrittenCopy>& copies)
{
    // The folder the copies were just written to, by its identity: a folder put in its
    // place later (at its name or anywhere on its path) is not cleared of these names.
    settings::saveSettings(
        app, {{CopiesSection, QStringLiteral("Work Area"), cleanFolder(workArea)},
              {CopiesSection, QStringLiteral("Work Area Identity"), scripting::folderIdentity(workArea).text()},
              {CopiesSection, QStringLiteral("Copies"), scripting::WrittenFileNames(copies)},
              {CopiesSection, QStringLiteral("Copy Identities"), scripting::WrittenFileIdentities(copies)}});
}

// Returns the name of the copy whose deletion failed, or an empty string. Each optional list
// collects the names left standing for its own reason.
QString deleteRecordedCopies(const QString& app, const QString& workArea, bool* otherFolder, QStringList* notTheCopy,
                             QStringList* withoutIdentity, QList<std::pair<QString, QString>>* keptBeside,
                             QStringList* weakIdentity)
{
    if (otherFolder)
        *otherFolder = false;
    QList<WrittenCopy> left = writtenCopies(app, workArea);
    const QString folder = cleanFolder(workArea);
    const scripting::ClearedFolder opened(
        folder,
        scripting::FolderIdentity::fromText(settings::getSetting(app, CopiesSection, QStringLiteral("Work Area Identity"))));
    // The folder is opened against its stored identity. When that fails while copies are on
    // record, nothing is deleted and the record is kept; otherFolder tells whether any recorded
    // name exists there.
    if (!left.isEmpty() && !opened.isOpen()) {
        // Not the folder the copies were written to: nothing is deleted. Files of those
        // names there are someone else's.
        for (const WrittenCopy& c : left) {
            struct stat st {};
            if (::lstat(fsname::encode(folder + QLatin1Char('/') + c.name).constData(), &st) == 0) {
                if (otherFolder)
                    *otherFolder = true;
                break;
            }
        }
        return {};
    }
    while (!left.isEmpty()) {
        const WrittenCopy c = left.first();
        const QByteArray name = fsname::encode(c.name);
        if (!c.written.known()) {
            // Which file was written under this name is not known: whatever stands there stays.
            struct stat st {};
            if (withoutIdentity && ::fstatat(opened.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                *withoutIdentity << c.name;
        } else {
            QByteArray kept;
            // Removed and Absent drop the name silently; the other outcomes keep the file and only
            // report it.
            switch (opened.removeWrittenFile(name, c.written, nullptr, &kept)) {
            case scripting::ClearedFolder::Removal::Removed:
            case scripting::ClearedFolder::Removal::Absent:
                break;
            case scripting::ClearedFolder::Removal::NotWritten:
                if (notTheCopy)
                    *notTheCopy << c.name;
                break;
            case scripting::ClearedFolder::Removal::KeptBeside:
                if (keptBeside)
                    keptBeside->append({c.name, fsname::decode(kept)});
                break;
            case scripting::ClearedFolder::Removal::WeakIdentity:
                if (weakIdentity)
                    *weakIdentity << c.name;
                break;
            case scripting::ClearedFolder::Removal::Failed:
                // On a failure the remaining names, this one included, are recorded again so that
                // the next Send retries them; names already handled leave the record.
                recordCopies(app, workArea, left);
                return c.name;
            }
        }
        left.removeFirst();
    }
    // Once every name is handled, the record is emptied but still keeps the folder and its
    // identity.
    recordCopies(app, workArea, {});
    return {};
}

QString plainForMarkup(const QString& text)
{
    QString s = text;
    // Each opening and closing angle quote becomes escape text, so typed text cannot open or close
    // a markup tag.
    s.replace(QChar(0x00AB), QStringLiteral("\u00B5dlt;"));
    s.replace(QChar(0x00BB), QStringLiteral("\u00B5dgt;"));
    return s;
}

} // namespace ombrell
