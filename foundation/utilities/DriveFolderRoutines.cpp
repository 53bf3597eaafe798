#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Paths.h"
#include "platform/scripting/TextStream.h"

#include <QRandomGenerator>

#include <optional>
#include <unistd.h>

namespace utilities {

using namespace automation;

QString driveErrorText(qint32 number)
{
    // The number as the run time's Str() writes it (a leading blank for a positive
    // number), its last three characters, trimmed.
    const QString s = (number >= 0 ? QStringLiteral(" ") : QString()) + QString::number(number);
    return QStringLiteral("E") + s.right(3).trimmed() + QStringLiteral("DevUnavl");
}

bool FolderIsWritable(const QString& path, bool skipWriteTest)
{
    QString probe;
    bool created = false;
    bool result = false;
    try {
        QString folder = path;
        if (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        if (scripting::FileExists(folder) || !scripting::FolderExists(folder)) {
            if (!folder.contains(u'/'))
                return false;
            folder = fsname::folderOf(folder);
        }

        const QString driveName = scripting::GetDriveName(folder);
        if (!scripting::DriveExists(driveName))
            return false;
        const scripting::Drive drive = scripting::GetDrive(driveName);
        if (drive.AvailableSpace() == 0)
            return false;
        if (!scripting::FolderExists(folder))
            return false;
        scripting::GetFolder(folder);
        if (skipWriteTest)
            return true;

        // The probe is created exclusively under a name of its own (the test file's name
        // and a random part), so that nothing standing in the folder is replaced or
        // written through (a link planted there), and two tests at once, in this or
        // another program, never remove each other's probe. Only the file this call
        // created is removed. The process id is part of the name: a process forked from
        // this one draws the same random numbers.
        std::optional<scripting::TextStream> ts;
        for (int attempt = 0; !ts; ++attempt) {
            probe = scripting::joinPath(folder, WriteTestFileName + u'.' + QString::number(::getpid()) + u'.' +
                                                    QString::number(QRandomGenerator::global()->generate64(), 16));
            try {
                ts.emplace(scripting::CreateTextFile(probe, false));
            } catch (const Error& e) {
                if (e.number != ErrFileExists || attempt >= 16)
                    throw;
                Err().clear();
            }
        }
        created = true;
        ts->WriteLine(QStringLiteral("write test"));
        ts->Close();
        scripting::DeleteFile(probe, true);
        result = !scripting::FileExists(probe);
        created = !result;
    } catch (...) {
        Err().clear();
        result = false;
    }
    // The probe never stays behind, whichever step failed.
    if (created) {
        try {
            scripting::DeleteFile(probe, true);
        } catch (...) {
            Err().clear();
        }
    }
    return result;
}

QString GetDriveShareName(const scripting::Drive& drive)
{
    try {
        return drive.ShareName();
    } catch (...) {
        const Error e = currentException();
        Err().clear();
        return driveErrorText(e.number);
    }
}

QString GetDriveVolumeLabel(const scripting::Drive& drive)
{
    LibraryState& lib = library();
    if (!lib.volumeLabelLimit)
        lib.volumeLabelLimit = 255;
    try {
        QString text;
        if (drive.DriveType_() == scripting::Remote) {
            text = GetDriveShareName(drive);
            if (text.isEmpty()) {
                if (drive.IsReady())
                    text = drive.VolumeName();
                if (text.isEmpty())
                    text = drive.DriveLetter() + u':';
            }
        } else {
            text = drive.IsReady() ? drive.VolumeName() : QStringLiteral("<Disk not ready>");
        }
        const qint32 limit = *lib.volumeLabelLimit;
        if (limit < 0)
            raise(ErrInvalidCall); // a negative length is an invalid argument
        if (text.size() > limit)
            text = text.left(limit);
        text = TrimBlanks(text);
        if (text.isEmpty())
            text = QStringLiteral(" ");
        return text.toLower();
    } catch (...) {
        const Error e = currentException();
        Err().clear();
        return driveErrorText(e.number);
    }
}

qint32 GetDriveSerialNumber(const scripting::Drive& drive)
{
    if (drive.DriveType_() == scripting::Remote)
        return -1;
    if (!drive.IsReady())
        return -2;
    return static_cast<qint32>(drive.SerialNumber());
}

bool CreateFolderPath(const QString& path)
{
    QString p = path;
    if (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (!p.contains(u'/'))
        raise(ErrInvalidCall, QStringLiteral("Utilities/CreateFolderPath"));
    const QString parent = fsname::folderOf(p);
    if (!scripting::FolderExists(parent))
        CreateFolderPath(parent);
    scripting::CreateFolder(path);
    return true;
}

QDateTime GetFileDate(const scripting::File& file)
{
    try {
        return file.DateLastModified();
    } catch (...) {
        Err().clear();
    }
    try {
        return file.DateCreated();
    } catch (...) {
        Err().clear();
    }
    try {
        return file.DateLastAccessed();
    } catch (...) {
        Err().clear();
    }
    return QDateTime::currentDateTime();
}

} // namespace utilities
