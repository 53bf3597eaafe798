// The session log: one text file per run, in numbered cycles beside the earlier runs'
// files, appended to line by line; the verbose buffer of recent lines; the private
// write sequence that error entries and system reports use.
#include "controls/fundamentals/Fundamentals.h"

#include "controls/fundamentals/LogFile.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/MessageBox.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"
#include "platform/system/System.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaly {

namespace {

const QString CrLf = QStringLiteral("\r\n");
constexpr qsizetype VerboseBufferLimit = 16000;
constexpr qsizetype VerboseLineLimit = 500;

QString now() { return automation::generalDate(QDateTime::currentDateTime()); }

// An environment variable by name without regard to letter case (the platform's
// variable names compare that way).
QString environmentIgnoringCase(const QString& name)
{
    for (int i = 1;; ++i) {
        const QString entry = os::environmentEntry(i);
        if (entry.isEmpty())
            return {};
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0 && entry.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return entry.mid(eq + 1);
    }
}

// The cycle number of a log file name "prefix(n)..." (letter case ignored), when numeric.
// The largest 32-bit number is no cycle: no new cycle could follow it.
std::optional<qint32> cycleNumber(const QString& fileName, const QString& prefix)
{
    const QString head = prefix + u'(';
    if (!fileName.startsWith(head, Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype close = fileName.indexOf(u')', head.size());
    if (close < 0)
        return std::nullopt;
    const QString digits = fileName.mid(head.size(), close - head.size()).trimmed();
    bool ok = false;
    const double v = digits.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    const double r = automation::roundHalfEven(v);
    if (r < -2147483648.0 || r >= 2147483647.0)
        return std::nullopt;
    return static_cast<qint32>(r);
}

} // namespace

// ---- SessionLogCreate ----

void Fundamentals::SessionLogCreate(const QString& logPrefix, const QString& logExt, qint16 retained)
{
    // Fewer than one retained cycle would prune beyond the collected numbers.
    const qint32 keep = std::max<qint32>(1, retained);

    // On the application folder every failing step is skipped; on the temporary
    // folder a failure ends the call with the raised report.
    bool skipFailures = false;
    auto step = [&](auto&& fn) {
        try {
            fn();
        } catch (...) {
            const automation::Error e = automation::currentException();
            if (!skipFailures || e.number == automation::ErrOutOfMemory)
                raiseReport(QStringLiteral("SessionLogCreate"), true, e, std::nullopt);
        }
    };

    QString folder;
    scripting::DriveType type = scripting::UnknownType;
    step([&] { type = scripting::GetDrive(scripting::GetDriveName(applicationPath_)).DriveType_(); });

    if (type == scripting::Fixed) {
        folder = scripting::withSlash(applicationPath_);
        skipFailures = true;
        // Write test: create, close and delete a file in the application folder.
        bool writable = true;
        const QString probe = folder + u'$' + SafeFileName(applicationName_) + QStringLiteral("$.txt");
        try {
            logfile::File::create(probe)->close();
        } catch (...) {
            writable = false;
        }
        try {
            logfile::remove(probe);
        } catch (...) {
            writable = false;
        }
        if (!writable) {
            QString temp;
            step([&] { temp = FindTempDir(); });
            folder = temp;
        }
    } else {
        step([&] { folder = FindTempDir(); });
    }
    // The log never lands in the process's current folder.
    if (folder.isEmpty())
        folder = os::tempFolder();

    // Collect the cycle numbers of every file of the prefix, whatever its extension.
    QList<qint32> numbers;
    numbers.reserve(keep + 2);
    QStringList names;
    step([&] {
        // Read through the names' bytes, as the log file itself is written. A folder that
        // is there but cannot be listed has no cycles to count.
        std::vector<scripting::FolderEntry> entries;
        try {
            entries = scripting::readFolderEntries(folder);
        } catch (const automation::Error& e) {
            if (e.number == automation::ErrPathNotFound)
                throw automation::Error(automation::ErrPathNotFound, {}, folder);
            if (e.number == automation::ErrOutOfMemory)
                throw;
        }
        for (const scripting::FolderEntry& e : entries)
            if (!e.folder)
                names.append(e.name);
    });
    for (const QString& name : names)
        if (const auto n = cycleNumber(name, logPrefix))
            numbers.append(*n);
    std::sort(numbers.begin(), numbers.end());

    // Prune the lowest cycles of this extension so that `keep` remain with the new one.
    const qsizetype n = numbers.size();
    if (n >= keep) {
        for (qsizetype i = 0; i < n - keep + 1; ++i) {
            const QString target = logPrefix + u'(' + QString::number(numbers[i]) + u')' + logExt;
            // Names compare without regard to letter case here; a cycle whose file of
            // this extension is gone (or cannot be deleted) is left alone.
            for (const QString& name : names)
                if (name.compare(target, Qt::CaseInsensitive) == 0)
                    try {
                        logfile::remove(folder + name);
                    } catch (...) {
                    }
        }
    }

    const qint32 cycle = numbers.isEmpty() ? 1 : numbers.last() + 1;
    logFilePath_ = folder + logPrefix + u'(' + QString::number(cycle) + u')' + logExt;

    step([&] { logfile::File::create(logFilePath_)->close(); });
    step([&] { SessionLogAdd(QStringLiteral("Logfile created on ") + now()); });
}

// ---- FindTempDir ----

QString Fundamentals::FindTempDir()
{
    try {
        const QString windows = scripting::withSlash(os::windowsFolder());
        QString result;
        for (const QString& name : {QStringLiteral("temp"), QStringLiteral("tmp"), QStringLiteral("TMPDIR")}) {
            result = environmentIgnoringCase(name);
            if (!result.isEmpty())
                break;
        }
        if (result.isEmpty() && QDir(windows + QStringLiteral("temp")).exists())
            result = windows + QStringLiteral("temp");
        const QString systemTemp = QStringLiteral("/tmp");
        if (result.isEmpty() && QDir(systemTemp).exists())
            result = systemTemp;
        if (result.isEmpty()) {
            if (QDir().mkdir(systemTemp)) {
                result = systemTemp;
            } else {
                Msgbox(QStringLiteral("Failed to locate the temporary folder on your system, logging of errors may be "
                                      "disabled. Please contact ") +
                           makerName_ + QStringLiteral(" support at ") + supportAddress_,
                       forms::MbExclamation, applicationName_ + QStringLiteral(": Locate Temporary Folder"), QString(), 0);
                return {};
            }
        }
        return scripting::withSlash(result);
    } catch (...) {
        raiseReport(QStringLiteral("FindTempDir"), true, automation::currentException(), std::nullopt);
    }
}

// ---- SessionLogAdd ----

void Fundamentals::SessionLogAdd(const QString& txtLine)
{
    qint32 line = 0;
    std::unique_ptr<logfile::File> file;
    try {
        line = 10;
        if (logFilePath_.isEmpty())
            return;
        line = 20;
        bool skipFailures = false;
        automation::Error openFailure(automation::ErrPathFileAccess);
        if (logfile::exists(logFilePath_)) {
            skipFailures = true;
            line = 30;
            try {
                file = logfile::File::openAppend(logFilePath_);
            } catch (const automation::Error& e) {
                openFailure = e;
                // Denied: go on in a new cycle "Session(n).log". The new cycle's own first
                // line comes back here; a denial there must not start yet another cycle.
                if (e.number == automation::ErrPermissionDenied && deniedFallbackDepth_ == 0) {
                    ++deniedFallbackDepth_;
                    try {
                        SessionLogCreate(QStringLiteral("Session"), QStringLiteral(".log"), 5);
                    } catch (...) {
                    }
                    --deniedFallbackDepth_;
                    line = 40;
                    try {
                        file = logfile::File::openAppend(logFilePath_);
                        file->writeLine(QStringLiteral("Permission Denied, next cycle of Logfile RECREATED on ") + now());
                    } catch (...) {
                    }
                }
            }
        } else {
            line = 50;
            forms::systemMsgBox(QStringLiteral("DROPPED Logfile RECREATED #1"), forms::MbOKOnly,
                                utilities::library().applicationTitle);
            line = 60;
            file = logfile::File::create(logFilePath_);
            file->writeLine(QStringLiteral("DROPPED Logfile RECREATED on ") + now());
        }
        line = 70;
        if (file) {
            try {
                if (lostLogLines_ > 0) {
                    file->writeLine(QStringLiteral("Session log: ") + QString::number(lostLogLines_)
                                    + QStringLiteral(" earlier line(s) could not be written (") + lostLogReason_
                                    + u')');
                    lostLogLines_ = 0;
                    lostLogReason_.clear();
                }
                file->writeLine(txtLine);
                file->close();
            } catch (...) {
                if (!skipFailures)
                    throw;
                lostLogLine(automation::currentException());
            }
            file.reset();
        } else if (skipFailures) {
            lostLogLine(openFailure);
        }
        line = 80;
        if (verbose_ || txtLine.size() >= VerboseLineLimit)
            return;
        QString entry = txtLine;
        entry.replace(CrLf, CrLf + u'\t');
        addToVerboseBuffer(u'\t' + entry + CrLf);
    } catch (...) {
        const automation::Error e = automation::currentException();
        if (e.number == automation::ErrOutOfMemory)
            automation::raise(e.number, e.source + QStringLiteral(" -> Tessaly/Fundamentals/SessionLogAdd"),
                              e.description, e.helpFile, e.helpContext);
        const QString n = QString::number(e.number);
        const QString tsType = file && file->isOpen() ? QStringLiteral("TextStream") : QStringLiteral("Nothing");
        file.reset();
        forms::systemMsgBox(QStringLiteral("Error: ") + n + QStringLiteral(" Type of TS : ") + tsType);
        forms::systemMsgBox(QStringLiteral("Error: ") + n + QStringLiteral(" Logging : '") + txtLine + u'\'');
        forms::systemMsgBox(QStringLiteral("Error: ") + n + QStringLiteral(" Logfile Name : '") + logFilePath_ + u'\'');
        raiseReport(QStringLiteral("SessionLogAdd"), false, e, line);
    }
}

void Fundamentals::addToVerboseBuffer(const QString& line)
{
    verboseBuffer_ += line;
    while (verboseBuffer_.size() > VerboseBufferLimit) {
        const qsizetype end = verboseBuffer_.indexOf(CrLf);
        if (end < 0) {
            verboseBuffer_.clear();
            break;
        }
        verboseBuffer_.remove(0, end + 2);
    }
}

void Fundamentals::SessionLogAddVerbose(const QString& txtLine)
{
    qint32 line = 0;
    try {
        line = 10;
        if (verbose_) {
            line = 20;
            SessionLogAdd(automation::logTimeStamp() + u'\t' + txtLine);
        } else {
            line = 30;
            addToVerboseBuffer(u'\t' + automation::logTimeStamp() + u'\t' + txtLine + CrLf);
        }
    } catch (...) {
        const automation::Error e = automation::currentException();
        if (e.number == automation::ErrOutOfMemory)
            automation::raise(e.number, e.source + QStringLiteral(" -> Tessaly/Fundamentals/SessionLogAddVerbose"),
                              e.description, e.helpFile, e.helpContext);
        if (errorCount_ < 32767) {
            ++errorCount_;
            countLogFailure();
        }
        SessionLogAdd(reportText(QStringLiteral("SessionLogAddVerbose"), true, e, line));
    }
}

void Fundamentals::userInteraction(const QString& request, const QString& activity)
{
    qint32 line = 0;
    try {
        line = 10;
        currentRequest_ = request;
        currentActivity_ = activity;
        line = 20;
        SessionLogAdd(automation::logTimeStamp() + QStringLiteral(" OPERATION: ") + request + u' ' + activity);
    } catch (...) {
        raiseReport(QStringLiteral("userInteraction"), false, automation::currentException(), line);
    }
}

void Fundamentals::log(const QString& msg)
{
    qint32 line = 0;
    try {
        line = 10;
        SessionLogAdd(automation::logTimeStamp() + u' ' + msg);
    } catch (...) {
        raiseReport(QStringLiteral("Log"), true, automation::currentException(), line);
    }
}

// A line of an existing log that could not be written is skipped, as SessionLogAdd
// does, but not silently: it counts as an error, and the next line that can be written
// is preceded by a note of how many went missing and why.
void Fundamentals::lostLogLine(const automation::Error& e)
{
    if (errorCount_ < 32767) {
        ++errorCount_;
        countLogFailure();
    }
    if (lostLogLines_ < std::numeric_limits<qint32>::max())
        ++lostLogLines_;
    lostLogReason_ = QString::number(e.number) + QStringLiteral(" ") + e.description;
}

void Fundamentals::countLogFailure()
{
    if (logFailureCount_ < std::numeric_limits<qint32>::max())
        ++logFailureCount_;
}

// ---- the private write sequence ----

void Fundamentals::SessionLogOpen()
{
    inSequence_ = true;
    if (logFilePath_.isEmpty())
        return;
    try {
        try {
            logStream_ = logfile::File::openAppend(logFilePath_);
        } catch (const automation::Error& e) {
            if (e.number != automation::ErrFileNotFound)
                throw;
            logfile::File::create(logFilePath_)->writeLine(QStringLiteral("DROPPED Logfile RECREATED on ") + now());
            logStream_ = logfile::File::openAppend(logFilePath_);
        }
    } catch (...) {
        logStream_.reset();
        raiseReport(QStringLiteral("SessionLogOpen"), true, automation::currentException(), std::nullopt);
    }
}

void Fundamentals::SessionLogWrite(const QString& text)
{
    try {
        if (logFilePath_.isEmpty()) {
            heldLogText_ += text + CrLf;
            return;
        }
        if (!logStream_)
            throw automation::Error(automation::ErrObjectNotSet);
        logStream_->writeLine(text);
    } catch (...) {
        raiseReport(QStringLiteral("SessionLogWrite"), true, automation::currentException(), std::nullopt);
    }
}

void Fundamentals::SessionLogClose()
{
    inSequence_ = false;
    try {
        if (!logFilePath_.isEmpty()) {
            // A failure the file system reports only at close is this member's report.
            std::unique_ptr<logfile::File> stream = std::move(logStream_);
            if (stream)
                stream->close();
            return;
        }
        closeStream();
        Msgbox(QStringLiteral("Session logging is inoperative, a request was made to log:") + CrLf + CrLf + heldLogText_,
               forms::MbExclamation, applicationName_ + QStringLiteral(" /AppErrorCls"), QString(), 0);
    } catch (...) {
        raiseReport(QStringLiteral("SessionLogClose"), true, automation::currentException(), std::nullopt);
    }
}

void Fundamentals::closeStream()
{
    inSequence_ = false;
    // Used on the way out of a failure: a failing close adds nothing to it.
    try {
        if (logStream_)
            logStream_->close();
    } catch (...) {
    }
    logStream_.reset();
}

} // namespace tessaly
