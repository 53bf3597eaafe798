#include "foundation/context/TNCache.h"
#include "foundation/context/frmTN.h"

#include "foundation/Grenlow.h"
#include "platform/automation/FileNames.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/PictureLoader.h"
#include "foundation/utilities/Thumbnails.h"
#include "foundation/utilities/ValueRoutines.h"
#include "foundation/utilities/WindowsRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/FdIo.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/OutputFolders.h"
#include "platform/scripting/Paths.h"
#include "platform/settings/Settings.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace grenlow {

namespace {

const bool registered = [] {
    classTable().add(QStringLiteral("Grenlow.TNCache"), [] { return std::make_shared<TNCache>(); });
    return true;
}();

const QString SettingsSection = QStringLiteral("Temporary Files");
// The identity of each slot's cache file as created, under the slot's own key.
const QString IdentitySection = QStringLiteral("Temporary File Identities");
const QString SlotPrefix = QStringLiteral("Thumbnail Cache_");
const QString TempPrefix = QStringLiteral("LumoriTemp.kvt");
constexpr double LimitCap = 160000000.0;

QByteArray native(const QString& path) { return fsname::encode(path); }

// The temporary folder with a trailing "/" (empty when there is none).
QString temporaryFolder() { return utilities::GetWindowsTempFolder().toString(); }

using fsname::folderOf;

// Whether a path names a cache file of this system: "Lum", a hexadecimal number and
// ".tmp", directly in the temporary folder. Folders are compared as the kernel resolves
// their bytes, so a temporary folder whose name is not valid UTF-8 is recognised.
bool isCacheFileName(const QString& path)
{
    static const QRegularExpression pattern(QStringLiteral("^Lum[0-9A-Fa-f]{1,8}\\.tmp$"));
    if (!path.startsWith(u'/') || !pattern.match(fsname::nameOf(path)).hasMatch())
        return false;
    const QString folder = fsname::realPath(folderOf(path));
    const QString temp = fsname::realPath(temporaryFolder());
    return !folder.isEmpty() && folder == temp;
}

// Opens a file of ours for reading and writing: a regular file (no link followed),
// owned by this user, with one name. -1 otherwise.
int openOwnFile(const QString& path, int extraFlags = 0, mode_t mode = 0600)
{
    const int fd = ::open(native(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | extraFlags, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    ::fchmod(fd, 0600);
    return fd;
}

// Deletes the file at path only while it is the file open on fd.
void removeOpenFile(int fd, const QString& path)
{
    const files::FileIdentity open = files::identityOf(fd);
    if (open.known())
        scripting::RemoveWrittenFile(path, open);
}

QString numberText(double v)
{
    return v == std::floor(v) && std::abs(v) < 1e15 ? QString::number(qint64(v)) : QString::number(v, 'g', 15);
}

} // namespace

TNCache::TNCache() { (void)registered; }

TNCache::Stamp TNCache::stampOf(const QString& path)
{
    struct stat st {};
    Stamp s;
    if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + qint64(st.st_ctim.tv_nsec);
    s.size = qint64(st.st_size);
    s.valid = true;
    return s;
}

TNCache::Entry TNCache::makeEntry(const QDateTime& date, const Stamp& stamp, qint64 position, qint64 length,
                                  qint32 rotation)
{
    Entry e;
    e.text = utilities::DateToColonString(date) + u',' + QString::number(position) + u',' + QString::number(length)
           + u',' + QString::number(rotation);
    // Freshness is decided by the full modification and change times and the size, not
    // by the text's whole seconds: a picture completed within the same second is new.
    e.modifiedNs = stamp.modifiedNs;
    e.changedNs = stamp.changedNs;
    e.size = stamp.size;
    e.position = position;
    e.length = length;
    e.rotation = rotation;
    return e;
}

TNCache::~TNCache()
{
    try {
        repeats_.flush(services_);
    } catch (...) {
    }
    if (fileName_.isEmpty())
        return;
    automation::Trap t(QStringLiteral("Grenlow/TNCache/Class_Terminate"));
    try {
        t.at(10);
        index_.clear();
        form_.reset();
        t.at(20);
        releaseCacheFile();
    } catch (...) {
        try {
            t.capture();
            reportError(services_, t);
        } catch (...) {
        }
    }
}

// Deletes the cache file while still locked, and only when the name still is our file.
void TNCache::releaseCacheFile()
{
    if (fd_ < 0)
        return;
    removeOpenFile(fd_, fileName_);
    ::close(fd_);
    fd_ = -1;
    created_ = {};
}

frmTN& TNCache::form()
{
    if (!form_)
        form_ = frmTN::acquire();
    return *form_;
}

void TNCache::SetGammaCorrection(qint16 gamma)
{
    gamma_ = gamma;
    resetIndex();
}

void TNCache::ImageFormatAddins(std::shared_ptr<scripting::Dictionary> addins) { addins_ = std::move(addins); }

void TNCache::SetThumbnailSize(qint32 tnHeight, qint32 tnWidth)
{
    boxHeight_ = float(tnHeight);
    boxWidth_ = float(tnWidth);
    resetIndex();
}

void TNCache::resetIndex()
{
    if (!index_.isEmpty())
        index_.clear();
    highestPos_ = std::max(highestPos_, writePos_);
    writePos_ = 1;
}

void TNCache::StopReadAhead()
{
    if (running_)
        stop_ = true;
}

double TNCache::freeSpaceLimit() const
{
    const scripting::Drive drive = scripting::GetDrive(fileName_);
    return double(drive.FreeSpace()) / 3.0;
}

void TNCache::writeAt(qint64 position, const QByteArray& bytes)
{
    if (fd_ < 0 || position < 1)
        automation::raise(automation::ErrBadFileNameOrNumber, QStringLiteral("Grenlow/TNCache"));
    const int err = scripting::writeAll(fd_, bytes.constData(), bytes.size(), off_t(position - 1));
    // The file keeps the modification time it was created with, the part of its recorded
    // identity that tells it from a file changed by anything else (purgeStaleSlots).
    if (created_.known()) {
        const qint64 ns = created_.modifiedNs;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
        ::futimens(fd_, times);
    }
    if (err)
        automation::raise(err == ENOSPC ? automation::ErrDiskFull : automation::ErrPathFileAccess,
                          QStringLiteral("Grenlow/TNCache"));
}

QByteArray TNCache::readAt(qint64 position, qint64 length) const
{
    if (fd_ < 0)
        automation::raise(automation::ErrBadFileNameOrNumber, QStringLiteral("Grenlow/TNCache"));
    if (position < 1 || length < 0)
        automation::raise(automation::ErrBadFileNameOrNumber, QStringLiteral("Grenlow/TNCache"));
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, size_t(length - done), off_t(position - 1 + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            automation::raise(automation::ErrInputPastEnd, QStringLiteral("Grenlow/TNCache"));
        done += n;
    }
    return bytes;
}

// Removes the slots of caches that ended without cleaning up. A file is deleted only
// when it is a cache file of this system that no running cache holds, and only when it
// is the very file the slot's cache made (its recorded identity); an entry naming
// anything else is dropped and the file left alone. Returns the keys of the slots dropped,
// whose entries the caller removes (in one change of the settings file, with the new
// slot's).
QStringList TNCache::purgeStaleSlots(const QString& app)
{
    const auto entries = settings::getAllSettings(app, SettingsSection);
    QStringList dropped;
    auto drop = [&](const QString& key) { dropped.append(key); };
    auto stays = [&](const QString& key, const QString& value, const QString& why) {
        if (services_)
            services_->SessionLogAdd(QStringLiteral("Grenlow/TNCache/SetApplicationContext The file '") + value
                                     + QStringLiteral("' named by the settings entry '") + key + QStringLiteral("' ")
                                     + why + QStringLiteral(": it has not been deleted."));
    };
    for (const auto& [key, value] : entries) {
        if (!key.startsWith(QStringLiteral("Thumbnail Cache")) || value.isEmpty())
            continue;
        struct stat st {};
        if (::lstat(native(value).constData(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                drop(key);
            continue;
        }
        if (!isCacheFileName(value) || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            drop(key);
            continue;
        }
        const int fd = ::open(native(value).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // held by a running cache: it keeps its slot
            continue;
        }
        const files::FileIdentity created =
            files::FileIdentity::fromText(settings::getSetting(app, IdentitySection, key));
        bool done = true;
        if (!created.known()) {
            stays(key, value, QStringLiteral("is recorded without the identity of the cache file made there"));
        } else {
            QByteArray moved;
            switch (scripting::RemoveWrittenFile(value, created, nullptr, &moved)) {
            case scripting::ClearedFolder::Removal::Removed:
            case scripting::ClearedFolder::Removal::Absent:
                break;
            case scripting::ClearedFolder::Removal::NotWritten:
                stays(key, value, QStringLiteral("is not the cache file made there"));
                break;
            case scripting::ClearedFolder::Removal::KeptBeside:
                stays(key, value,
                      QStringLiteral("is not the cache file made there (another file took its name meanwhile, so it "
                                     "is now '")
                          + fsname::decode(moved) + QStringLiteral("' in its folder)"));
                break;
            case scripting::ClearedFolder::Removal::WeakIdentity:
                stays(key, value,
                      QStringLiteral("cannot be told from a new file by what the file system keeps of the cache file "
                                     "made there"));
                break;
            case scripting::ClearedFolder::Removal::Failed:
                done = false; // the cache file of that slot, still there: tried again at the next set-up
                break;
            }
        }
        ::close(fd);
        if (done)
            drop(key);
    }
    return dropped;
}

// Creates the cache file exclusively (mode 0600) and opens and locks it; returns its name.
QString TNCache::createCacheFile()
{
    QString name = utilities::GetTemporaryFileName(TempPrefix).toString();
    if (!name.isEmpty()) {
        fd_ = openOwnFile(name);
        if (fd_ < 0)
            automation::raise(automation::ErrPathFileAccess, QStringLiteral("Grenlow/TNCache/SetApplicationContext"));
    } else {
        if (services_)
            services_->SessionLogAddVerbose(QStringLiteral("GetTemporaryFileName(\"") + TempPrefix
                                            + QStringLiteral("\") returned blank"));
        QString folder = temporaryFolder();
        if (folder.isEmpty()) {
            if (services_)
                services_->SessionLogAddVerbose(QStringLiteral("GetWindowsTempFolder() returned blank"));
            const QString library = automation::libraryFileOf(reinterpret_cast<const void*>(&classTable));
            folder = library.isEmpty() ? QString() : folderOf(library);
        }
        folder = scripting::withSlash(folder);
        for (int attempt = 0; attempt < 10000 && fd_ < 0; ++attempt) {
            const QString number = QStringLiteral("00000000") + QString::number(QRandomGenerator::global()->bounded(1000000));
            name = folder + QStringLiteral("Lum") + number.right(6) + QStringLiteral(".tmp");
            fd_ = openOwnFile(name, O_CREAT | O_EXCL, 0600);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0)
            automation::raise(automation::ErrPathFileAccess, QStringLiteral("Grenlow/TNCache/SetApplicationContext"));
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        removeOpenFile(fd_, name);
        ::close(fd_);
        fd_ = -1;
        automation::raise(automation::ErrPermissionDenied, QStringLiteral("Grenlow/TNCache/SetApplicationContext"));
    }
    // The file as made; it grows as thumbnails are stored, so its size is not compared.
    created_ = files::identityOf(fd_);
    created_.size = -1;
    return name;
}

void TNCache::SetApplicationContext(IAppServices* services)
{
    automation::Trap t(QStringLiteral("Grenlow/TNCache/SetApplicationContext"));
    try {
        t.at(10);
        services_ = services;
        stop_ = false;
        running_ = false;
        if (!services_)
            automation::raise(automation::ErrObjectRequired, t.source());
        const QString app = services_->ApplicationName();

        t.at(20);
        const QStringList dropped = purgeStaleSlots(app);

        t.at(30);
        // A slot dropped is free; the entries of those this cache does not take are removed
        // in the one change of the file that gives the slot it takes its new values.
        int slot = 0;
        for (int i = 1; i <= 100 && slot == 0; ++i)
            if (const QString key = SlotPrefix + QString::number(i);
                dropped.contains(key) || settings::getSetting(app, SettingsSection, key).isEmpty())
                slot = i;
        QList<settings::SettingKey> gone;
        for (const QString& key : dropped)
            if (key != SlotPrefix + QString::number(slot))
                gone << settings::SettingKey{SettingsSection, key} << settings::SettingKey{IdentitySection, key};
        if (slot == 0)
            automation::raise(automation::ErrApplicationDefined, t.source(),
                              QStringLiteral("Lumori: Unable to find spare thumbnail cache index"));

        t.at(40);
        releaseCacheFile(); // a second set-up gives up the first file
        fileName_ = createCacheFile();

        t.at(50);
        // The record only lets a later set-up remove the file should this cache never end,
        // and the slots dropped only tidy the settings: where the settings cannot be
        // written, the cache works without them, and a line of the log says so (no error
        // entry: the cache itself works).
        try {
            settings::saveSettings(app,
                                   {{SettingsSection, SlotPrefix + QString::number(slot), fileName_},
                                    {IdentitySection, SlotPrefix + QString::number(slot), created_.text()}},
                                   gone);
        } catch (...) {
            const automation::Error e = automation::currentException();
            automation::Err().clear();
            services_->SessionLogAdd(t.source() + QStringLiteral(" The cache file '") + fileName_
                                     + QStringLiteral("' could not be recorded in the settings (")
                                     + QString::number(e.number) + QStringLiteral(" - ") + e.description
                                     + QStringLiteral("): the cache works without the record."));
        }
        t.at(60);
        services_->SessionLogAddVerbose(QStringLiteral("Thumbnail Cache: '") + fileName_ + QStringLiteral("'"));
        t.at(70);
        limit_ = std::min(freeSpaceLimit(), LimitCap);
        t.at(80);
        services_->log(QStringLiteral("Cache: ") + fileName_ + QStringLiteral(" Max Size: ") + numberText(limit_));
        t.at(90);
        index_.clear();
        indexReady_ = true;
        writePos_ = 1;
        t.at(100);
        form();
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

TNCache::Rendered TNCache::ReadThumbnail(imaging::ImageControl& ctl, const QString& path, qint32 rotation, bool quiet)
{
    automation::Trap t(QStringLiteral("Grenlow/TNCache/ReadThumbnail"));
    const utilities::Reporting reporting = quiet ? utilities::Reporting::Quiet : utilities::Reporting::Interactive;
    Rendered r;
    r.bytes = QByteArray(2, '\0');
    try {
        t.at(10);
        // Off-screen use: codes instead of errors, and decoding no larger than the box needs.
        ctl.setEnableMethodErrors(false);
        ctl.setDecodeBox(QSize(int(std::ceil(boxWidth_)), int(std::ceil(boxHeight_))));

        t.at(20, QStringLiteral("Load"));
        ctl.setBitmap(0);
        qint32 code = 0;
        QString errText;
        const bool exists = scripting::FileExists(path);
        if (!exists) {
            code = utilities::LoadCodeFileMissing;
        } else {
            t.at(30);
            if (services_)
                services_->SessionLogAddVerbose(QStringLiteral("Grenlow/TNCache/ReadThumbnail Load: ") + path);
            qint32 caught = 0;
            const bool cancel = false;
            try {
                code = utilities::GetImageFromFile(services_, ctl, path, addins_.get(), cancel, errText, reporting);
            } catch (...) {
                caught = automation::currentException().number;
                automation::Err().clear();
            }
            if (services_)
                services_->SessionLogAddVerbose(QStringLiteral("Grenlow/TNCache/ReadThumbnail - Load returned ")
                                                + QString::number(code) + QStringLiteral(" error code: ")
                                                + QString::number(caught) + QStringLiteral(" ") + errText);
            if (caught != 0 && code == 0)
                code = utilities::LoadCodeErrorDuringLoad;
        }

        t.at(40, QStringLiteral("Thumbnail"));
        const float w = boxWidth_, h = boxHeight_;
        bool complete = false;
        if (code == 0) {
            ctl.gammaCorrect(gamma_);
            QString failure;
            complete = utilities::CreateThumbFromLEAD(services_, ctl, rotation, w, h, reporting, &failure);
            if (!complete) // never keep a picture whose drawing stopped part-way
                utilities::CreateErrorThumbnail(services_, ctl, scripting::GetFileName(path),
                                                utilities::LoadUnexpectedError, w, h, failure, reporting);
        } else {
            complete = utilities::CreateErrorThumbnail(services_, ctl, scripting::GetFileName(path), code, w, h,
                                                       errText, reporting);
        }

        t.at(50);
        QByteArray bytes;
        const qint32 saved = ctl.saveMemory(bytes, imaging::FormatCompact, 0, -2);
        if (saved != imaging::Ok)
            automation::raise(saved, QStringLiteral("imaging"), imaging::codeDescription(saved));
        r.bytes = std::move(bytes);
        // A missing file's error thumbnail is rendered for every request, never stored.
        r.storable = complete && code != utilities::LoadCodeFileMissing;
    } catch (...) {
        t.capture();
        if (quiet)
            repeats_.logQuietly(services_, t);
        else
            utilities::reportTrapped(services_, t, reporting);
        r.storable = false;
    }
    return r;
}

void TNCache::GetThumbnail(imaging::ImageControl& leadCtrl, const QString& locnFileName, qint32 rotation)
{
    // The section label names the picture (and its entry once found); it is put
    // together only when it is needed, for a failure.
    automation::Trap t(QStringLiteral("Grenlow/TNCache/GetThumbnail"));
    QString foundEntry;
    auto label = [&] {
        QString s = QStringLiteral("GetThumbnail: ") + locnFileName + QStringLiteral(", ") + QString::number(rotation);
        if (!foundEntry.isNull())
            s += QStringLiteral(", ") + foundEntry;
        return s;
    };
    try {
        t.at(10);
        StopReadAhead();
        if (!indexReady_) {
            // A cache whose set-up failed (which said so then) renders every thumbnail
            // and stores none.
            imaging::ImageControl& ctl = form().LEADTNa;
            ReadThumbnail(ctl, locnFileName, rotation, false);
            leadCtrl.copyBitmapFrom(ctl);
            return;
        }

        t.at(20);
        const QString parent = scripting::GetParentFolderName(locnFileName);
        if (writePos_ > limit_ && parent != currentFolder_) {
            resetIndex();
            currentFolder_ = parent;
            limit_ = std::min(std::max(freeSpaceLimit(), double(highestPos_)), LimitCap);
        } else {
            currentFolder_ = parent;
        }

        t.at(30);
        const auto it = index_.constFind(locnFileName);
        if (it != index_.constEnd()) {
            const Entry entry = *it;
            foundEntry = entry.text;
            t.at(40);
            // The file is still the one rendered: the same modification and change times,
            // to the nanosecond, and the same size.
            if (entry.rotation == rotation && stampOf(locnFileName).sameFile(entry)) {
                imaging::ImageControl& decoder = form().LEADTNa;
                decoder.setEnableMethodErrors(false);
                // Served only as a thumbnail of this cache: the cache format, within the box.
                if (decoder.loadMemory(readAt(entry.position, entry.length), 0, 0, -1, entry.length) == imaging::Ok
                    && decoder.hasPicture() && decoder.infoFormat() == imaging::FormatCompact
                    && decoder.picture().width() <= std::ceil(boxWidth_)
                    && decoder.picture().height() <= std::ceil(boxHeight_)) {
                    leadCtrl.copyBitmapFrom(decoder);
                    return;
                }
            }
            t.at(50);
            index_.remove(locnFileName);
        }
    } catch (...) {
        t.capture();
        t.section(label());
        repeats_.logQuietly(services_, t);
        t.section(QStringLiteral("cacheErrHandler"));
        try {
            imaging::ImageControl& ctl = form().LEADTNa;
            ReadThumbnail(ctl, locnFileName, rotation, false);
            leadCtrl.copyBitmapFrom(ctl);
        } catch (...) {
            t.capture();
            repeats_.logQuietly(services_, t);
        }
        return;
    }

    try {
        t.at(60);
        // Stamped before the load: a change while it renders makes the entry stale.
        const Stamp stamp = stampOf(locnFileName);
        imaging::ImageControl& ctl = form().LEADTNa;
        const Rendered r = ReadThumbnail(ctl, locnFileName, rotation, false);
        leadCtrl.copyBitmapFrom(ctl);

        t.at(70);
        if (writePos_ < limit_ && r.storable && stamp.valid && scripting::FileExists(locnFileName)) {
            const QDateTime date = utilities::GetFileDate(scripting::File(locnFileName));
            const qint64 position = writePos_;
            writeAt(position, r.bytes);
            index_.insert(locnFileName, makeEntry(date, stamp, position, r.bytes.size(), rotation));
            writePos_ += r.bytes.size();
        }
    } catch (...) {
        t.capture();
        t.section(label());
        repeats_.logQuietly(services_, t);
    }
}

void TNCache::ReadAhead(const QStringList& Files)
{
    // Keeps the cache alive while the pass gives the message loop turns; declared
    // first so that it is released last.
    const std::shared_ptr<TNCache> self = weak_from_this().lock();
    automation::Trap t(QStringLiteral("Grenlow/TNCache/ReadAhead"));
    const QStringList files = Files;
    stop_ = false;
    // A cache whose set-up failed has nowhere to store what it would render.
    if (running_ || !indexReady_)
        return;
    running_ = true;
    // The pass ends early when its owner has let the cache go during a turn.
    auto abandoned = [&self] { return self && self.use_count() <= 1; };
    try {
        for (const QString& name : files) {
            t.at(10, QStringLiteral("PreRead: ") + name);
            if (writePos_ > limit_)
                break;
            const QString path = currentFolder_.endsWith(u'/') ? currentFolder_ + name : currentFolder_ + u'/' + name;
            if (stop_)
                break;
            if (!index_.contains(path) && scripting::FileExists(path)) {
                t.at(20, QStringLiteral("Process: ") + name);
                const QDateTime date = utilities::GetFileDate(scripting::File(path));
                const Stamp stamp = stampOf(path);
                const Rendered r = ReadThumbnail(form().LEADTN, path, 0, true);
                if (stop_)
                    break;
                forms::yield();
                if (stop_ || abandoned())
                    break;
                t.at(30, QStringLiteral("WriteTN: ") + name);
                const qint64 position = writePos_;
                const qint64 n = r.bytes.size();
                if (n > 1 && r.storable && stamp.valid && !index_.contains(path)) {
                    writeAt(position, r.bytes);
                    writePos_ += n;
                    index_.insert(path, makeEntry(date, stamp, position, n, 0));
                    if (stop_)
                        break;
                }
                forms::yield();
                if (abandoned())
                    break;
            }
        }
    } catch (...) {
        t.capture();
        repeats_.logQuietly(services_, t);
    }
    running_ = false;
}

} // namespace grenlow
