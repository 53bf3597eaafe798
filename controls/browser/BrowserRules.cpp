/*
 * Implements the browser's small rules: which file extensions count as pictures, the sort order of
 * a folder listing, the read-ahead ids around a page, the fit of an album thumbnail, and a name
 * index over the file list. The index keeps a hash from each name to the ascending slots it was
 * given, plus a Fenwick tree of removed slots. A name's position is its slot minus the removed
 * slots below it, so a removal never renumbers the other entries. The index must be built before
 * append has any effect, and it resets itself when its tree is full.
 */
#include "controls/browser/BrowserRules.h"

#include "controls/modules/MQuickSort.h"
#include "platform/automation/Runtime.h"
#include "platform/scripting/Dictionary.h"

#include <algorithm>

namespace tessaly::browser {

// ---------------------------------------------------------------------------
// Pictures of a folder

const QStringList& builtInExtensions()
{
    static const QStringList list = {
        QStringLiteral("JPG"), QStringLiteral("CMP"), QStringLiteral("GIF"), QStringLiteral("TIF"),
        QStringLiteral("BMP"), QStringLiteral("ICO"), QStringLiteral("CUR"), QStringLiteral("PCX"),
        QStringLiteral("DCX"), QStringLiteral("EXF"), QStringLiteral("PCD"), QStringLiteral("FPX"),
        QStringLiteral("DIC"), QStringLiteral("EMF"), QStringLiteral("DXF"), QStringLiteral("XPM"),
        QStringLiteral("IFF"), QStringLiteral("PBM"), QStringLiteral("CUT"), QStringLiteral("CLP"),
        QStringLiteral("XWD"), QStringLiteral("FLC"), QStringLiteral("ANI"), QStringLiteral("DRW"),
        QStringLiteral("CGM"), QStringLiteral("PLT"), QStringLiteral("DGN"), QStringLiteral("JBG"),
        QStringLiteral("PSD"), QStringLiteral("PNG"), QStringLiteral("TGA"), QStringLiteral("EPS"),
        QStringLiteral("RAS"), QStringLiteral("WPG"), QStringLiteral("PCT"), QStringLiteral("WMF"),
        // The long spellings of two of them.
        QStringLiteral("JPEG"), QStringLiteral("JPE"), QStringLiteral("TIFF"),
    };
    return list;
}

PictureExtensions::PictureExtensions(const scripting::Dictionary* addins)
{
    // Extensions are stored trimmed, upper case and without a leading point; an empty result is
    // dropped, so a bare "." add-in key adds nothing.
    auto add = [this](QString ext) {
        ext = ext.trimmed();
        if (ext.startsWith(u'.'))
            ext.remove(0, 1);
        if (ext.isEmpty())
            return;
        ext = ext.toUpper();
        // Tracking the longest extension lets contains reject a longer one before making an
        // upper-case copy.
        longest_ = std::max(longest_, ext.size());
        upper_.insert(ext);
    };
    for (const QString& e : builtInExtensions())
        add(e);
    if (addins)
        for (const QString& key : addins->Keys())
            add(key);
}

bool PictureExtensions::contains(QStringView extension) const
{
    if (extension.isEmpty() || extension.size() > longest_)
        return false;
    return upper_.contains(extension.toString().toUpper());
}

bool PictureExtensions::isPicture(QStringView fileName) const
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // Only the text after the last point counts: "a.tar.JPG" gives "JPG", and "photo." gives an
    // empty extension, which is not a picture.
    return contains(fileName.mid(dot + 1));
}

// ---------------------------------------------------------------------------
// Sorting a listing

void sortListing(ListingOrder order, QStringList& names, QList<QDateTime>& dates, QProgressBar* progress,
                 const bool& cancel)
{
    // Empty lists give hi = -1. Sorting stops at the shorter list, so unpaired tail elements are
    // left untouched.
    const qint32 hi = qint32(std::min(names.size(), dates.size())) - 1;
    switch (order) {
    case ListingOrder::NameIgnoringCase:
        QuickSort_str(0, hi, names, dates, progress, cancel);
        break;
    case ListingOrder::NameCaseSensitive:
        QuickSort_CaseSensitive(0, hi, names, dates, progress, cancel);
        break;
    case ListingOrder::Date:
        // For the date order the dates are the key and the names follow them, so the arguments are
        // swapped.
        QuickSort_Date(0, hi, dates, names, progress, cancel);
        break;
    }
}

// ---------------------------------------------------------------------------
// Read-ahead

QList<qint32> readAheadIds(qint32 startingImage, qint32 endingImage, qint32 lastIndex)
{
    QList<qint32> ids;
    if (endingImage <= startingImage || lastIndex < 0)
        return ids;
    // Example: page 10..19 with lastIndex 100 gives n = 10, then ids 19..29 forward and 9..0
    // backward.
    const qint64 n = qint64(endingImage) - startingImage + 1;
    ids.reserve(qsizetype(2 * n + 2));
    // Forward ids start at the page's own end and are clipped to lastIndex, so a page at the
    // list's end adds only that end id.
    const qint64 from = std::min<qint64>(lastIndex, endingImage);
    const qint64 to = std::min<qint64>(lastIndex, endingImage + n);
    for (qint64 i = from; i <= to; ++i)
        ids.append(qint32(i));
    const qint64 back = std::max<qint64>(0, qint64(startingImage) - 1);
    const qint64 stop = std::max<qint64>(0, qint64(startingImage) - n - 1);
    for (qint64 k = back; k >= stop; --k)
        ids.append(qint32(k));
    return ids;
}

// ---------------------------------------------------------------------------
// Album thumbnails

AlbumFit fitAlbumThumbnail(QSize picture, QSize cell)
{
    AlbumFit fit;
    fit.size = picture;
    fit.frame = FrameKept;
    const qint64 w = picture.width(), h = picture.height();
    const qint64 tw = cell.width(), th = cell.height();
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0)
        return fit;
    // A thumbnail that has the cell's width or height is kept, unless its other side
    // is larger than the cell's.
    if (!((h != th && w != tw) || w > tw || h > th))
        return fit;
    qint64 nh = th;
    // The picture is first scaled to the cell's height; if that is too wide, it is scaled to the
    // cell's width instead. Example: 200x100 in 100x100 gives width 200, which is too wide, so the
    // result is 100x50, reduced.
    qint64 nw = qint64(automation::roundHalfEven(double(w) * double(th) / double(h)));
    if (nw > tw) {
        nw = tw;
        nh = qint64(automation::roundHalfEven(double(h) * double(tw) / double(w)));
    }
    nw = std::max<qint64>(1, nw);
    nh = std::max<qint64>(1, nh);
    fit.size = QSize(int(nw), int(nh));
    // A width that is unchanged counts as enlarged: 50x40 in 100x100 becomes 100x80, yellow.
    fit.frame = w > nw ? FrameReduced : FrameEnlarged;
    fit.resized = true;
    return fit;
}

// ---------------------------------------------------------------------------
// The file list's name index

void FileListIndex::reset()
{
    slots_.clear();
    tree_.clear();
    nextSlot_ = 0;
    built_ = false;
}

void FileListIndex::build(const QStringList& names)
{
    reset();
    // A list holding only "" is the empty-folder marker, so nothing is indexed.
    const bool marker = names.size() == 1 && names.first().isEmpty();
    const qint32 n = marker ? 0 : qint32(names.size());
    slots_.reserve(n);
    for (qint32 k = 0; k < n; ++k)
        slots_[names[k]].append(k);
    nextSlot_ = n;
    // Room for as many appended names again; beyond that the index is built anew.
    tree_.assign(std::size_t(std::max(1024, 2 * n)) + 1, 0);
    built_ = true;
}

qint32 FileListIndex::removedBefore(qint32 slot) const
{
    qint32 sum = 0;
    // Sums the tree up to 1-based index slot, which covers removed slots 0..slot-1 only. This
    // matches markRemoved storing slot s at index s+1.
    for (qint32 i = slot; i > 0; i -= i & -i)
        sum += tree_[std::size_t(i)];
    return sum;
}

void FileListIndex::markRemoved(qint32 slot)
{
    for (qint32 i = slot + 1; i < qint32(tree_.size()); i += i & -i)
        ++tree_[std::size_t(i)];
}

QList<qint32> FileListIndex::find(const QString& name) const
{
    QList<qint32> at;
    const auto it = slots_.constFind(name);
    if (it == slots_.constEnd())
        return at;
    at.reserve(it->size());
    for (qint32 slot : *it)
        at.append(slot - removedBefore(slot));
    return at;
}

void FileListIndex::removeAll(const QString& name)
{
    const auto it = slots_.find(name);
    if (it == slots_.end())
        return;
    for (qint32 slot : std::as_const(*it))
        markRemoved(slot);
    slots_.erase(it);
}

void FileListIndex::append(const QString& name)
{
    if (!built_)
        return;
    // markRemoved needs slot+1 inside the tree, so the last usable slot is tree_.size() - 2.
    if (nextSlot_ + 1 >= qint32(tree_.size())) {
        reset(); // full: built anew at the next report
        return;
    }
    slots_[name].append(nextSlot_++);
}

void FileListIndex::renameFirst(const QString& oldName, const QString& newName)
{
    const auto it = slots_.find(oldName);
    if (it == slots_.end() || oldName == newName)
        return;
    // The lowest slot is the first occurrence. It is moved into newName's list at its sorted
    // place, so find keeps returning positions in ascending order.
    const qint32 slot = it->takeFirst();
    if (it->isEmpty())
        slots_.erase(it);
    QList<qint32>& target = slots_[newName];
    target.insert(std::lower_bound(target.begin(), target.end(), slot) - target.begin(), slot);
}

} // namespace tessaly::browser
