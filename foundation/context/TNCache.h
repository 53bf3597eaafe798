#pragma once
// TNCache ("Grenlow.TNCache"): renders picture files into thumbnails and keeps them,
// encoded, in one cache file per instance in the temporary folder, with an index in
// memory (key: the picture's path exactly as given; entry: file date as a colon date,
// 1-based position, length and rotation, joined by ","). An entry is served only while
// the file has the modification time (to the nanosecond) and the size it had when the
// thumbnail was rendered, and only when the stored thumbnail reads back in the cache
// format and fits the box; otherwise the picture is rendered again. The browser asks it for the
// thumbnail of each picture it shows and hands it the names of the next pages to
// render in the background (ReadAhead, which yields to the message loop).
//
// The cache file is created exclusively with mode 0600 and held under an advisory
// lock (flock) while the cache lives. Its name is recorded in the per-user settings
// ("Temporary Files", "Thumbnail Cache_" + n) so that a later set-up can remove files
// left by a cache that never ended: only files of this system (named "Lum" + hex +
// ".tmp" directly in the temporary folder, owned by this user) that no running cache
// holds locked are deleted, whatever else a settings value names, and only the very
// file the cache made. Beside the slot ("Temporary File Identities", the same key) the
// cache records its file's identity as created (device, inode, birth time and generation
// number where the file system gives them, modification time; files/FileIdentity.h).
// The file grows as thumbnails are stored, so its size is no part of that identity; its
// modification time is: after each write the cache sets it back to the recorded one. Another file at the
// name, or the cache file changed by anything else, stays (with a log line), and so does
// a file named by a slot recorded without an identity.
//
// A set-up whose record cannot be written (settings that cannot be kept) leaves a
// working cache, with a line in the session log. A cache whose set-up failed otherwise
// (reported then) renders every thumbnail asked for and stores none, without a further
// entry. A failure that repeats for picture after picture (a cache file that cannot be
// written) gets one error entry, and its count a line when the cache ends
// (utilities::RepeatedFailures).
//
// Everything runs on the user-interface thread. The application-services object
// given to SetApplicationContext must outlive the cache.

#include "foundation/services/AppServices.h"
#include "foundation/utilities/RepeatedFailures.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"
#include "platform/files/FileIdentity.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace imaging {
class ImageControl;
}
namespace scripting {
class Dictionary;
}

namespace grenlow {

class frmTN;

class LUMORI_EXPORT TNCache : public automation::Object, public std::enable_shared_from_this<TNCache> {
public:
    TNCache();
    ~TNCache() override;
    TNCache(const TNCache&) = delete;
    TNCache& operator=(const TNCache&) = delete;

    QString typeName() const override { return QStringLiteral("TNCache"); }

    // Gamma for rendering (0: none); empties the index.
    void SetGammaCorrection(qint16 gamma);
    // The host's image-format add-in dictionary (kept, shared with the host).
    void ImageFormatAddins(std::shared_ptr<scripting::Dictionary> addins);
    // The thumbnail box; empties the index.
    void SetThumbnailSize(qint32 tnHeight, qint32 tnWidth);
    // Takes the application-services object and sets the cache up.
    void SetApplicationContext(IAppServices* services);
    // Asks a running read-ahead pass to stop after the picture it is working on.
    void StopReadAhead();
    // Puts the thumbnail of the file, turned by rotation degrees, into leadCtrl.
    void GetThumbnail(imaging::ImageControl& leadCtrl, const QString& locnFileName, qint32 rotation);
    // Renders and stores the thumbnails of those files (names without folder) of the
    // current folder that are not yet indexed.
    void ReadAhead(const QStringList& Files);

    // State, for diagnostics and the tests.
    QString cacheFileName() const { return fileName_; }
    qint64 writePosition() const { return writePos_; }
    qint64 highestPosition() const { return highestPos_; }
    double limit() const { return limit_; }
    bool readAheadRunning() const { return running_; }
    QString currentFolder() const { return currentFolder_; }
    qsizetype indexCount() const { return index_.size(); }
    QString indexEntry(const QString& path) const { return index_.value(path).text; }

private:
    // An index entry: its text, and the same values parsed once.
    struct Entry {
        QString text;
        qint64 modifiedNs = 0; // the file's modification time, nanoseconds since the epoch
        qint64 changedNs = 0;  // its change time
        qint64 size = -1;      // the file's size
        qint64 position = 0;
        qint64 length = 0;
        qint32 rotation = 0;
    };
    // The file's modification time, change time and size, as freshness compares them: a
    // picture rewritten in place with its size and modification time put back (a copy that
    // keeps times) has another change time.
    struct Stamp {
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        qint64 size = -1;
        bool valid = false;
        bool sameFile(const Entry& e) const
        {
            return valid && modifiedNs == e.modifiedNs && changedNs == e.changedNs && size == e.size;
        }
    };
    static Stamp stampOf(const QString& path);
    static Entry makeEntry(const QDateTime& date, const Stamp& stamp, qint64 position, qint64 length,
                           qint32 rotation);

    struct Rendered {
        QByteArray bytes;
        bool storable = false; // a complete thumbnail of an existing file
    };
    Rendered ReadThumbnail(imaging::ImageControl& ctl, const QString& path, qint32 rotation, bool quiet);
    void resetIndex();
    double freeSpaceLimit() const;
    void writeAt(qint64 position, const QByteArray& bytes);
    QByteArray readAt(qint64 position, qint64 length) const;
    QStringList purgeStaleSlots(const QString& app);
    QString createCacheFile();
    void releaseCacheFile();
    frmTN& form();

    IAppServices* services_ = nullptr;
    QString fileName_;
    int fd_ = -1;
    files::FileIdentity created_; // the cache file as created; size not compared
    bool indexReady_ = false;
    QHash<QString, Entry> index_;
    qint64 writePos_ = 1;
    qint64 highestPos_ = 0;
    QString currentFolder_;
    double limit_ = 0;
    float boxHeight_ = 0;
    float boxWidth_ = 0;
    bool running_ = false;
    bool stop_ = false;
    std::shared_ptr<scripting::Dictionary> addins_;
    qint16 gamma_ = 0;
    std::shared_ptr<frmTN> form_;
    utilities::RepeatedFailures repeats_; // the quiet failures of GetThumbnail and ReadAhead
};

} // namespace grenlow
