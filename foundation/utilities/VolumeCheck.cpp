/*
 * Decides whether a drive holds the volume a picture record was catalogued from, and finds the
 * picture's file on the mounted drives. CheckIfImageIsOnline loads the record, walks the drives of
 * the recorded type and asks IsThisTheCorrectVolume about each, which compares the record's drive
 * type, label and serial with the drive. Both use a Trap whose at() marks feed the line number of
 * a re-raised error, and IsThisTheCorrectVolume first builds a text description of the drive so a
 * failure can carry it. The recordset must be positioned on the picture's record before
 * IsThisTheCorrectVolume or PicturePathOnDrive is called.
 */
#include "foundation/utilities/VolumeCheck.h"

#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/PictureRecord.h"
#include "foundation/utilities/SqlDialect.h"
#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <functional>

namespace utilities {

using namespace automation;
using database::isNull;

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString fieldText(database::Recordset& rs, const QString& name)
{
    const QVariant v = rs.Fields(name).Value();
    // A Null field reads as an empty text, so a missing folder or file name leaves that part empty
    // in the joined path.
    return isNull(v) ? QString() : v.toString();
}

// One line of the drive description: the label and the property, or its error form.
QString driveLine(const QString& label, const std::function<QString()>& read, const QString& closing)
{
    // Each property is read on its own, so one failing read becomes an "[Error <hex> on drv.X]"
    // line and the remaining lines are still written.
    try {
        return label + read() + CrLf;
    } catch (...) {
        const Error e = currentException();
        // The error is cleared so that a failed drive property does not stay pending for the
        // caller.
        Err().clear();
        return label + QStringLiteral("[Error ") + hex(e.number) + closing + CrLf;
    }
}

QString driveDescription(const scripting::Drive& drv)
{
    QString s;
    s += driveLine(QStringLiteral("Drive: "), [&] { return drv.DriveLetter(); }, QStringLiteral(" on drv.DriveLetter]"));
    s += driveLine(QStringLiteral("Type: "), [&] { return QString::number(static_cast<qint32>(drv.DriveType_())); },
                   QStringLiteral(" on drv.driveType]"));
    s += driveLine(QStringLiteral("IsReady: "), [&] { return boolText(drv.IsReady()); },
                   QStringLiteral(" on drv.IsReady]"));
    s += driveLine(QStringLiteral("path: "), [&] { return drv.Path(); }, QStringLiteral(" on drv.path]"));
    s += driveLine(QStringLiteral("RootFolder: "), [&] { return drv.RootFolder(); }, QStringLiteral(" on drv.RootFolder]"));
    s += driveLine(QStringLiteral("SerialNumber: "),
                   [&] { return QString::number(static_cast<qint32>(drv.SerialNumber())); },
                   QStringLiteral(" on drv.SerialNumber]"));
    s += driveLine(QStringLiteral("ShareName: "), [&] { return drv.ShareName(); }, QStringLiteral(" on drv.ShareName]"));
    s += driveLine(QStringLiteral("VolumeName: "), [&] { return drv.VolumeName(); }, QStringLiteral(" on drv.VolumeName]"));
    return s;
}

} // namespace

QString PicturePathOnDrive(database::Recordset& rs, const scripting::Drive& drive)
{
    return scripting::joinPath(scripting::joinPath(drive.RootFolder(), fieldText(rs, QStringLiteral("PicDirectory"))),
                               fieldText(rs, QStringLiteral("PicFilename")));
}

bool IsThisTheCorrectVolume(database::Recordset& rs, const scripting::Drive& drive)
{
    Trap t(QStringLiteral("Utilities/IsThisTheCorrectVolume"), QStringLiteral("LogDrv"));
    // The description is built under section "LogDrv" before any check, so it is ready to append
    // if a later step fails; driveLine keeps its own failures from escaping.
    const QString description = driveDescription(drive);
    t.section(QStringLiteral("CheckDrv"));
    try {
        t.at(10);
        const QVariant recordedType = rs.Fields(QStringLiteral("PicDriveType")).Value();
        // A Null recorded type, or one that differs from the drive's, rules the drive out before
        // any label or serial is read.
        if (isNull(recordedType) || recordedType.toInt() != static_cast<qint32>(drive.DriveType_()))
            return false;
        t.at(20);
        const QVariant label = rs.Fields(QStringLiteral("PicDriveVolLab")).Value();
        if (isNull(label))
            return false; // a Null label matches nothing
        const QString recordedLabel = label.toString();

        if (drive.DriveType_() == scripting::Remote) {
            t.at(30);
            // Only the recorded label is lowered here, so the match depends on the case of the
            // text GetDriveVolumeLabel returns.
            if (recordedLabel.toLower() == GetDriveVolumeLabel(drive))
                return true;
            t.at(40);
            // A share recorded with the blank label " " matches only a ready drive with no volume
            // name that also holds the picture's file.
            if (recordedLabel == QLatin1String(" ") && drive.IsReady() && drive.VolumeName().isEmpty()) {
                t.at(50);
                return scripting::FileExists(PicturePathOnDrive(rs, drive));
            }
            return false;
        }

        t.at(60);
        // Readiness is checked before the serial and label are read, and a drive that is not ready
        // gives false rather than an error.
        if (!drive.IsReady())
            return false;
        t.at(70);
        const QVariant serial = rs.Fields(QStringLiteral("PicDriveSerial")).Value();
        if (isNull(serial))
            return false;
        // Both the serial number and the lower-case label must match; a Null serial has already
        // given false.
        return GetDriveSerialNumber(drive) == serial.toLongLong() && GetDriveVolumeLabel(drive) == recordedLabel.toLower();
    } catch (...) {
        const Error e = t.capture();
        Err().clear();
        // The error is raised again with its number and help data kept, the source naming the last
        // at() mark and section, and the drive description appended to the caught description.
        raise(e.number, raisedSource(QStringLiteral("IsThisTheCorrectVolume"), t.line(), t.section()),
              e.description + CrLf + description, e.helpFile, e.helpContext);
    }
}

bool CheckIfImageIsOnline(grenlow::IAppServices* services, database::Recordset& rs, qint32 picId, QString& path)
{
    Trap t(QStringLiteral("Utilities/CheckIfImageIsOnline"));
    try {
        t.at(10);
        bool found = false;
        t.at(20);
        // A missing record gives false without looking at any drive, and path stays unchanged.
        if (!fnGetDatabaseRecord(services, rs, picId))
            return false;
        t.at(30);
        const QVariant recordedType = rs.Fields(QStringLiteral("PicDriveType")).Value();
        for (const scripting::Drive& drive : scripting::Drives()) {
            t.at(40);
            // Drives of another type are skipped here, so IsThisTheCorrectVolume, which describes
            // every drive it is given, runs only for drives of the recorded type.
            if (isNull(recordedType) || static_cast<qint32>(drive.DriveType_()) != recordedType.toInt())
                continue;
            t.at(50);
            if (IsThisTheCorrectVolume(rs, drive) && drive.IsReady()) {
                t.at(60);
                const QString candidate = PicturePathOnDrive(rs, drive);
                // path is written only when the file exists, so it keeps its old value whenever
                // the result is false.
                if (scripting::FileExists(candidate)) {
                    path = candidate;
                    found = true;
                }
                // The search stops at the first ready drive holding the volume, even when the file
                // is not on it, so later drives are not tried.
                break;
            }
        }
        return found;
    } catch (...) {
        const Error e = t.capture();
        Err().clear();
        // A disk-not-ready error, from any drive touched in the loop, ends the search with false
        // instead of being raised.
        if (e.number == ErrDiskNotReady)
            return false;
        raise(e.number, raisedSource(QStringLiteral("CheckIfImageIsOnline"), t.line(), t.section()), e.description,
              e.helpFile, e.helpContext);
    }
}

} // namespace utilities
