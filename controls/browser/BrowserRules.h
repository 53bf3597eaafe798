#pragma once
// The thumbnail browser's small rules, kept apart from the control so that each can be
// checked on its own: which files of a folder are pictures, the order of a folder's
// listing, the read-ahead list of a filled page, and the fit and frame of an album
// thumbnail.

#include "platform/automation/Export.h"
#include "platform/imaging/ImageControl.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class QProgressBar;

namespace scripting {
class Dictionary;
}

namespace tessaly::browser {

// ---- pictures of a folder ----

// The built-in picture extensions, upper case, without the point: the 36 formats
// the system knows, plus the long spellings JPEG, JPE and TIFF.
LUMORI_EXPORT const QStringList& builtInExtensions();

// Which file names are pictures. A name is a picture when its whole extension (the
// text after its last ".", not empty) is one of the built-in extensions or one of the
// keys of the host's image-format add-in dictionary, without regard to letter case. A
// name without a "." has no extension; a key may be given with or without its point.
class LUMORI_EXPORT PictureExtensions {
public:
    explicit PictureExtensions(const scripting::Dictionary* addins = nullptr);
    bool isPicture(QStringView fileName) const;
    bool contains(QStringView extension) const;

private:
    QSet<QString> upper_;
    qsizetype longest_ = 0;
};

// ---- sorting a listing ----

enum class ListingOrder {
    NameIgnoringCase,  // letter case ignored, in the sort order of the user's locale
    NameCaseSensitive, // by UTF-16 code units
    Date,              // oldest first
};

// Sorts names and dates together (element k of both lists always describes the same
// file) ascending by the order's key, through the module's quick sorts: the progress
// bar advances per exchange, the message loop gets its turns, and the sort stops as
// soon as cancel is set, leaving both lists partly sorted and still paired.
LUMORI_EXPORT void sortListing(ListingOrder order, QStringList& names, QList<QDateTime>& dates,
                               QProgressBar* progress, const bool& cancel);

// ---- read-ahead ----

// The ids of the read-ahead list after a page from startingImage to endingImage of a
// list whose last index is lastIndex: the next page (from the page's end on, n + 1
// ids, n = endingImage - startingImage + 1), then the previous page nearest first.
// Empty when endingImage is not above startingImage.
LUMORI_EXPORT QList<qint32> readAheadIds(qint32 startingImage, qint32 endingImage, qint32 lastIndex);

// ---- album thumbnails ----

// How an album thumbnail of size picture is fitted to cells of size cell: its new
// size (the same when kept) and its frame colour: green kept, dark blue reduced,
// yellow enlarged (or its width kept).
struct AlbumFit {
    QSize size;
    imaging::Color frame = 0;
    bool resized = false;
};
inline constexpr imaging::Color FrameKept = imaging::rgb(0, 200, 0);
inline constexpr imaging::Color FrameReduced = imaging::rgb(0, 0, 180);
inline constexpr imaging::Color FrameEnlarged = imaging::rgb(255, 255, 0);
LUMORI_EXPORT AlbumFit fitAlbumThumbnail(QSize picture, QSize cell);

// ---- the file list's name index ----

// Where each name stands in the browser's file list, so that the grid's reports (a
// file deleted, moved away, renamed or added) are applied without a pass over the
// whole list. The owner changes the list itself and tells the index each change
// (append, removeAll, rename); anything else that changes the list resets it, and
// the next report builds it anew from the list.
//
// Each entry keeps the slot it got when it was indexed (its position then; appended
// names the next free slot); the order of slots is the order of the list, so an
// entry's position is its slot less the removed slots before it (a Fenwick tree).
class LUMORI_EXPORT FileListIndex {
public:
    bool built() const { return built_; }
    void reset();
    // Indexes every name of the list (none for the empty-folder marker "").
    void build(const QStringList& names);
    // The positions of the entries equal to name (exact comparison), ascending.
    QList<qint32> find(const QString& name) const;
    // Every entry equal to name was removed from the list.
    void removeAll(const QString& name);
    // name was appended at the end of the list.
    void append(const QString& name);
    // The first entry of oldName (at its position) now holds newName.
    void renameFirst(const QString& oldName, const QString& newName);

private:
    qint32 removedBefore(qint32 slot) const;
    void markRemoved(qint32 slot);

    QHash<QString, QList<qint32>> slots_; // by name, ascending
    std::vector<qint32> tree_;            // removed slots; tree_[0] unused
    qint32 nextSlot_ = 0;
    bool built_ = false;
};

} // namespace tessaly::browser
