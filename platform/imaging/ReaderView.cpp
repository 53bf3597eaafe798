// The views Qt's readers are handed of JPEG, PNG and WebP pictures (see ReaderView.h).
#include "platform/imaging/ReaderView.h"
#include "platform/imaging/PictureFormat.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging::detail {

namespace {

// ---- the source ----

// The picture's bytes, from `base` on: in memory, or a file read with pread. Counts the
// bytes it reads.
class Source {
public:
    Source(const QByteArray* bytes, int fd, qint64 base, qint64 size)
        : bytes_(bytes), fd_(fd), base_(base), size_(std::max<qint64>(size, 0))
    {
    }

    qint64 size() const { return size_; }
    // The bytes themselves when they are in memory, else null.
    const uchar* memory() const
    {
        return bytes_ ? reinterpret_cast<const uchar*>(bytes_->constData()) + base_ : nullptr;
    }

    // Up to n bytes at `at` into `to`: how many were read (fewer where the source ends,
    // or where the file cannot be read further: it was shortened meanwhile).
    qint64 read(qint64 at, qint64 n, char* to)
    {
        if (at < 0 || at >= size_ || n <= 0)
            return 0;
        n = std::min(n, size_ - at);
        qint64 got = 0;
        if (const uchar* m = memory()) {
            std::memcpy(to, m + at, size_t(n));
            got = n;
        } else {
            while (got < n) {
                const ssize_t r = ::pread(fd_, to + got, size_t(n - got), off_t(base_ + at + got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    break;
                got += r;
            }
        }
        read_ += got;
        return got;
    }

    // The first place at or after `at` that may hold data: a file's holes are passed
    // over unread.
    qint64 nextData(qint64 at) const
    {
        if (bytes_ || at >= size_)
            return at;
        const off_t next = ::lseek(fd_, off_t(base_ + at), SEEK_DATA);
        if (next < 0)
            return errno == ENXIO ? size_ : at;
        return std::clamp<qint64>(qint64(next) - base_, at, size_);
    }

    qint64 bytesRead() const { return read_; }

    // Asks the kernel to read ahead the stretch from `at` on where it holds little data
    // among holes (a sparse file of long blocks): a walk from header to header then waits
    // on one read, not on each header from a cold disk. A stretch of data is left to the
    // reads themselves, which take only the headers from it.
    void prefetch(qint64 at)
    {
        if (bytes_ || at < prefetched_ || at >= size_)
            return;
        const qint64 end = std::min(size_, at + PrefetchSpan);
        prefetched_ = end;
        qint64 data = 0;
        for (qint64 p = at; p < end && data <= PrefetchData;) {
            const off_t d = ::lseek(fd_, off_t(base_ + p), SEEK_DATA);
            if (d < 0 || qint64(d) - base_ >= end)
                break;
            const off_t h = ::lseek(fd_, d, SEEK_HOLE);
            if (h < 0)
                return;
            data += std::min<qint64>(qint64(h) - base_, end) - (qint64(d) - base_);
            p = qint64(h) - base_;
        }
        if (data <= PrefetchData)
            ::posix_fadvise(fd_, off_t(base_ + at), off_t(end - at), POSIX_FADV_WILLNEED);
    }

private:
    static constexpr qint64 PrefetchSpan = 8 << 20;
    static constexpr qint64 PrefetchData = 1 << 20;

    const QByteArray* bytes_;
    int fd_;
    qint64 base_;
    qint64 size_;
    qint64 read_ = 0;
    qint64 prefetched_ = 0;
};

// Reads of a walk going onward through a source: served from a window that grows
// (twice as large each time, up to MaxWindow) while the reads go on past its end, so
// that headers close together cost a few reads in all, and starts small again after a
// jump, so that a long block passed over costs one small read.
class Window {
public:
    static constexpr qint64 MinWindow = 512;
    static constexpr qint64 MaxWindow = 64 * 1024;

    explicit Window(Source& s) : s_(s) {}

    // The bytes from `at` on, `got` of them: at least min(want, the source's bytes from
    // `at` on) unless the source cannot be read that far (want at most MaxWindow).
    const uchar* at(qint64 at, qint64 want, qint64& got)
    {
        got = 0;
        if (at < 0 || at >= s_.size())
            return nullptr;
        if (const uchar* m = s_.memory()) {
            got = s_.size() - at;
            return m + at;
        }
        want = std::min({want, MaxWindow, s_.size() - at});
        if (at >= base_ && at - base_ < have_ && have_ - (at - base_) >= want) {
            got = have_ - (at - base_);
            return data() + (at - base_);
        }
        const bool onward = have_ > 0 && at >= base_ && at - base_ <= have_ + length_;
        length_ = onward ? std::min(2 * length_, MaxWindow) : MinWindow;
        if (!onward)
            s_.prefetch(at);
        if (buffer_.isEmpty())
            buffer_.resize(MaxWindow);
        base_ = at;
        have_ = s_.read(at, std::max(length_, want), buffer_.data());
        got = have_;
        return got > 0 ? data() : nullptr;
    }

    // Copies n bytes at `at` when the window holds them all.
    bool copy(qint64 at, qint64 n, char* to) const
    {
        if (at < base_ || at - base_ >= have_ || n > have_ - (at - base_))
            return false;
        std::memcpy(to, buffer_.constData() + (at - base_), size_t(n));
        return true;
    }

    void clear() { have_ = 0; }

private:
    const uchar* data() const { return reinterpret_cast<const uchar*>(buffer_.constData()); }

    Source& s_;
    QByteArray buffer_;
    qint64 base_ = 0;
    qint64 have_ = 0;
    qint64 length_ = MinWindow;
};

// ---- the view ----

// A presented stream made of pieces, each a range of the source or bytes of the view's
// own, laid end to end. A walk of the format appends them (step) as the reader reads
// on; the view holds at most HeldPieces of those the reader has passed (the oldest are
// forgotten, and walked to again from the start if the reader goes back among them),
// so that however many blocks alternate with those left out, what it holds is bounded.
// A view whose walk must be done before the reader starts (build: a WebP, whose size
// comes first) appends its pieces in one step.
class View : public QIODevice {
public:
    View(const QByteArray* bytes, int fd, qint64 base, qint64 size) : source_(bytes, fd, base, size), window_(source_)
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return ended_ ? known_ : source_.size(); }
    qint64 sourceRead() const { return source_.bytesRead(); }

    // Walks to the end at once; false when the picture cannot be presented.
    bool build()
    {
        while (!ended_)
            if (!step())
                return false;
        return true;
    }

protected:
    // One step of the walk: appends pieces, or ends the walk (end()). False when the
    // picture cannot be presented.
    virtual bool step() = 0;
    // Back to the walk's start state.
    virtual void restart() = 0;

    qint64 sourceSize() const { return source_.size(); }

    // Appends the source's bytes [from, from + length).
    void keep(qint64 from, qint64 length)
    {
        if (length <= 0)
            return;
        if (!pieces_.isEmpty()) {
            Piece& last = pieces_.last();
            if (last.from >= 0 && last.from + last.length == from) {
                last.length += length;
                known_ += length;
                return;
            }
        }
        pieces_.append({known_, from, length});
        known_ += length;
    }
    // Appends bytes of the view's own.
    void keepOwn(const QByteArray& bytes)
    {
        pieces_.append({known_, -1 - (ownFrom_ + own_.size()), bytes.size()});
        own_.append(bytes);
        known_ += bytes.size();
    }
    // Appends the rest of the source from `from` on, and ends the walk.
    void keepRest(qint64 from)
    {
        keep(from, sourceSize() - from);
        end();
    }
    void end() { ended_ = true; }

    Source source_;
    Window window_;

    qint64 readData(char* to, qint64 max) override
    {
        qint64 at = pos();
        if (at < forgotten_)
            walkAgain();
        qint64 done = 0;
        while (done < max) {
            while (!ended_ && at >= known_)
                if (!extend())
                    break;
            if (at >= known_)
                break;
            const Piece& p = pieceAt(at);
            const qint64 into = at - p.at;
            const qint64 n = std::min(max - done, p.length - into);
            if (p.from < 0) {
                std::memcpy(to + done, own_.constData() + (-1 - p.from - ownFrom_) + into, size_t(n));
            } else if (!window_.copy(p.from + into, n, to + done)) {
                const qint64 got = source_.read(p.from + into, n, to + done);
                done += got;
                if (got < n)
                    break; // the file was shortened: the view ends here
                at += n;
                continue;
            }
            done += n;
            at += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qsizetype HeldPieces = 65536;

    struct Piece {
        qint64 at;     // its place in the view
        qint64 from;   // its place in the source, or -1 - its place among the own bytes
        qint64 length;
    };

    // One step of the walk for a reader past the pieces so far, forgetting the oldest of
    // those beyond the bound, and their own bytes. False when the picture cannot be
    // presented further.
    bool extend()
    {
        const qsizetype passed = pieces_.size(); // the reader is past them all
        if (!step()) {
            end();
            return false;
        }
        if (pieces_.size() > HeldPieces && passed > 0) {
            pieces_.remove(0, std::min(passed, pieces_.size() / 2));
            forgotten_ = pieces_.first().at;
            hint_ = 0;
            const auto own = std::find_if(pieces_.cbegin(), pieces_.cend(), [](const Piece& p) { return p.from < 0; });
            const qint64 keptFrom = own != pieces_.cend() ? -1 - own->from : ownFrom_ + own_.size();
            own_.remove(0, qsizetype(keptFrom - ownFrom_));
            ownFrom_ = keptFrom;
        }
        return true;
    }

    void walkAgain()
    {
        pieces_.clear();
        own_.clear();
        ownFrom_ = 0;
        known_ = 0;
        forgotten_ = 0;
        hint_ = 0;
        ended_ = false;
        window_.clear();
        restart();
    }

    // The piece holding place `at` (at < known_).
    const Piece& pieceAt(qint64 at)
    {
        if (hint_ < pieces_.size()) {
            const Piece& p = pieces_[hint_];
            if (at >= p.at && at - p.at < p.length)
                return p;
            if (hint_ + 1 < pieces_.size()) {
                const Piece& next = pieces_[hint_ + 1];
                if (at >= next.at && at - next.at < next.length)
                    return pieces_[++hint_];
            }
        }
        auto it = std::upper_bound(pieces_.cbegin(), pieces_.cend(), at,
                                   [](qint64 x, const Piece& p) { return x < p.at; });
        hint_ = qsizetype(it - pieces_.cbegin()) - 1;
        return pieces_[hint_];
    }

    QList<Piece> pieces_;
    QByteArray own_;       // the own bytes from ownFrom_ on (those before are forgotten)
    qint64 ownFrom_ = 0;
    qint64 known_ = 0;     // the length the pieces present
    qint64 forgotten_ = 0; // the pieces before this place are forgotten
    qsizetype hint_ = 0;
    bool ended_ = false;
};

quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }
quint32 le32(const uchar* p) { return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0]; }

// The longest colour profile a view presents (a JPEG's, a WebP's).
constexpr qint64 MaxProfileBytes = 16 << 20;

// ---- JPEG ----

bool startsWith(const uchar* p, qint64 n, const char* id, qint64 idLength)
{
    return n >= idLength && std::memcmp(p, id, size_t(idLength)) == 0;
}

class JpegView : public View {
public:
    using View::View;

protected:
    bool step() override
    {
        if (scan_ == 0) {
            keep(0, 2);
            scan_ = 2;
            return true;
        }
        if (inScan_)
            stepScan();
        else
            stepSegments();
        return true;
    }

    void restart() override
    {
        scan_ = 0;
        inScan_ = scanned_ = false;
        iccSize_ = -1;
        iccHave_ = 0;
        iccDone_ = false;
    }

private:
    // The bytes of an APP0 or APP14 segment libjpeg reads (the rest it skips unread).
    static constexpr qint64 AppRead = 14;

    // How the view presents a segment: not at all, whole, or its head (AppRead bytes,
    // its length field saying so).
    enum Presented { Left, Whole, Head };

    // Between segments: the next marker and, for a marker with a length, its segment.
    void stepSegments()
    {
        const qint64 size = sourceSize();
        qint64 got = 0;
        const uchar* h = window_.at(scan_, 4, got);
        if (got <= 0)
            return end();
        if (h[0] != 0xFF) {
            // Bytes between segments, which the decoder passes over to the next marker.
            scan_ = nextFF(scan_);
            if (scan_ >= size)
                end();
            return;
        }
        if (got < 2)
            return keepRest(scan_);
        const int marker = h[1];
        if (marker == 0xFF) {
            // Fill bytes: all but the last before the marker are left out.
            qint64 run = 2;
            while (run < got && h[run] == 0xFF)
                ++run;
            if (scan_ + run >= size)
                return end();
            scan_ += run - 1;
            return;
        }
        if (marker == 0x00) {
            scan_ += 2; // a stuffed byte between segments: passed over by the decoder
            return;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            keep(scan_, 2); // a marker without a length
            scan_ += 2;
            if (marker == 0xD9)
                end();
            return;
        }
        if (got < 4)
            return keepRest(scan_);
        const qint64 length = (qint64(h[2]) << 8) | h[3];
        const Presented presented = presents(marker, length);
        // A length below 2 is passed over with its marker, as the decoder does.
        const qint64 span = length < 2 ? 4 : 2 + length;
        if (scan_ + span > size)
            return presented != Left ? keepRest(scan_) : end();
        if (presented == Head && length - 2 > AppRead) {
            QByteArray head("\xFF", 1);
            head.append(char(marker)).append('\0').append(char(2 + AppRead));
            keepOwn(head);
            keep(scan_ + 4, AppRead);
        } else if (presented != Left) {
            keep(scan_, span);
        }
        scan_ += span;
        inScan_ = marker == 0xDA && presented != Left && length >= 2;
        scanned_ = scanned_ || inScan_;
    }

    // How the segment of `marker` at scan_ is presented: as the decoder takes it.
    // libjpeg reads the first 14 bytes of an APP0 and of an APP14 and takes them as JFIF
    // (its colour space, its density) when they are all there and begin "JFIF\0", as
    // Adobe (the colour transform) when 12 are there and begin "Adobe"; every such
    // segment, wherever it stands, sets what it tells (the last one counts), and one too
    // short or named otherwise sets nothing. So every segment it takes is presented by
    // its head, and no other. Qt's reader finds the ICC profile in the APP2 segments
    // (iccSegment). Every other application segment, and every comment, is left out.
    Presented presents(int marker, qint64 length)
    {
        const qint64 payload = length - 2;
        switch (marker) {
        case 0xFE:
            return Left;
        case 0xE0:
            return payload >= AppRead && identified(payload, "JFIF\0", 5) ? Head : Left;
        case 0xEE:
            return payload >= 12 && identified(payload, "Adobe", 5) ? Head : Left;
        case 0xE2:
            return iccSegment(payload) ? Whole : Left;
        default:
            return marker < 0xE0 || marker > 0xEF ? Whole : Left;
        }
    }

    // Whether the payload of the segment at scan_ (`payload` bytes) begins with `id`.
    bool identified(qint64 payload, const char* id, qint64 idLength)
    {
        if (payload < idLength)
            return false;
        qint64 got = 0;
        const uchar* p = window_.at(scan_ + 4, idLength, got);
        return p && startsWith(p, got, id, idLength);
    }

    // Whether the APP2 segment at scan_ carries what Qt's reader takes of the ICC
    // profile: it joins, in the file's order and whatever their sequence numbers, the
    // data after the 14 bytes of name and numbers of every APP2 segment named
    // "ICC_PROFILE\0" that holds more than 146 bytes and comes before the first scan,
    // and reads the profile from the start of the join, as long as its header says. So
    // such segments are kept up to the one that completes that length, and none when
    // the profile would be longer than MaxProfileBytes.
    bool iccSegment(qint64 payload)
    {
        if (scanned_ || iccDone_ || payload <= 146 || !identified(payload, "ICC_PROFILE\0", 12))
            return false;
        if (iccSize_ < 0) {
            qint64 got = 0;
            const uchar* p = window_.at(scan_ + 4 + 14, 4, got);
            if (!p || got < 4)
                return false;
            iccSize_ = be32(p);
            if (iccSize_ > MaxProfileBytes) {
                iccDone_ = true;
                return false;
            }
        }
        iccHave_ += payload - 14;
        iccDone_ = iccHave_ >= iccSize_;
        return true;
    }

    // A scan's data: up to the first marker that is neither a stuffed byte, a restart
    // marker, a fill byte nor one below 0xC0 (which the decoder passes over looking for
    // its restart marker).
    void stepScan()
    {
        const qint64 size = sourceSize();
        qint64 got = 0;
        const uchar* d = window_.at(scan_, Window::MaxWindow, got);
        if (got <= 0)
            return end();
        qint64 i = 0;
        for (;;) {
            const void* q = i < got ? std::memchr(d + i, 0xFF, size_t(got - i)) : nullptr;
            if (!q) {
                keep(scan_, got);
                scan_ += got;
                if (scan_ >= size)
                    end();
                return;
            }
            const qint64 k = static_cast<const uchar*>(q) - d;
            if (k + 1 >= got) {
                // The 0xFF is the last byte at hand: what follows it decides next time.
                if (k == 0 || scan_ + got >= size)
                    return keepRest(scan_);
                keep(scan_, k);
                scan_ += k;
                return;
            }
            const int next = d[k + 1];
            if (next < 0xC0 || (next >= 0xD0 && next <= 0xD7)) {
                i = k + 2;
            } else if (next == 0xFF) {
                i = k + 1;
            } else {
                keep(scan_, k);
                scan_ += k;
                inScan_ = false;
                return;
            }
        }
    }

    // The first 0xFF at or after `at` (the size when there is none), read through the
    // window as it grows: a stray byte or two cost a small read.
    qint64 nextFF(qint64 at)
    {
        const qint64 size = sourceSize();
        while (at < size) {
            qint64 got = 0;
            const uchar* d = window_.at(at, 1, got);
            if (got <= 0)
                return size;
            if (const void* q = std::memchr(d, 0xFF, size_t(got)))
                return at + (static_cast<const uchar*>(q) - d);
            at = source_.nextData(at + got);
        }
        return size;
    }

    qint64 scan_ = 0;
    bool inScan_ = false;
    bool scanned_ = false; // a scan has begun
    qint64 iccSize_ = -1;  // the profile's length, as its header says (-1: none met yet)
    qint64 iccHave_ = 0;   // the profile's bytes kept
    bool iccDone_ = false;
};

// ---- PNG ----

class PngView : public View {
public:
    // What follows the signature: a PNG's chunks, or an MNG's or JNG's, which are laid
    // out as a PNG's are.
    enum Kind { Png, Mng, Jng };

    PngView(const QByteArray* bytes, int fd, qint64 base, qint64 size, Kind kind)
        : View(bytes, fd, base, size), kind_(kind)
    {
    }

protected:
    bool step() override
    {
        if (scan_ == 0) {
            keep(0, 8); // the signature
            scan_ = 8;
            return true;
        }
        qint64 got = 0;
        const uchar* h = window_.at(scan_, 8, got);
        if (got < 8) {
            keepRest(scan_);
            return true;
        }
        char type[4];
        std::memcpy(type, h + 4, 4);
        const quint32 length = be32(h);
        if (kind_ == Png && refused(type, length)) {
            // libpng fails on this chunk's header, wherever it stands: the header alone is
            // presented, and nothing after it.
            keep(scan_, 8);
            end();
            return true;
        }
        const qint64 span = 12 + qint64(length); // length, type, data, CRC
        const bool kept = keeps(type);
        const bool idat = std::memcmp(type, "IDAT", 4) == 0;
        if (kind_ == Png && kept && idat && afterIdat_ && leftOutSince_) {
            // Between two picture data chunks the reader sees that other chunks stood,
            // as on the whole file (libpng ends the picture's data at the first of them):
            // an empty private chunk stands for those left out, which it passes over
            // without reading anything.
            keepOwn(QByteArray("\0\0\0\0lmVw\x32\x3B\xD1\x99", 12)); // no data, its CRC
        }
        if (scan_ + span > sourceSize()) {
            if (kept)
                keepRest(scan_);
            else
                end();
            return true;
        }
        if (kept) {
            keep(scan_, span);
            afterIdat_ = idat;
            leftOutSince_ = false;
        } else {
            leftOutSince_ = true;
        }
        scan_ += span;
        if (std::memcmp(type, kind_ == Mng ? "MEND" : "IEND", 4) == 0)
            end();
        return true;
    }

    void restart() override
    {
        scan_ = 0;
        afterIdat_ = leftOutSince_ = false;
    }

private:
    // Critical chunks (the first letter a capital) are kept, those the reader knows and
    // those it fails on alike. Of the ancillary ones, a PNG keeps those that change the
    // picture, its colours or what Qt's reader tells of it (its density and offset); an
    // MNG or JNG those libmng reads, but text. The rest (text, EXIF, private and unknown
    // chunks) the reader keeps, inflates, or reads whole and passes over, and the
    // picture is the same without them.
    bool keeps(const char* type) const
    {
        if ((uchar(type[0]) & 0x20) == 0)
            return true;
        const auto among = [type](std::initializer_list<const char*> types) {
            return std::any_of(types.begin(), types.end(),
                               [type](const char* t) { return std::memcmp(type, t, 4) == 0; });
        };
        if (among({"tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "pHYs"}))
            return true;
        if (kind_ == Png)
            return among({"oFFs"});
        return among({"bKGD", "sBIT", "sPLT", "hIST", "tIME", "pHYg", "eXPI", "fPRI", "nEED", "evNT"});
    }

    // Whether libpng refuses a chunk by its header: a type of other than four letters,
    // or a length of 2^31 or more.
    static bool refused(const char* type, quint32 length)
    {
        return length > 0x7FFFFFFFu || std::any_of(type, type + 4, [](char c) {
                   const uchar u = uchar(c) & ~0x20;
                   return u < 'A' || u > 'Z';
               });
    }

    Kind kind_;
    qint64 scan_ = 0;
    bool afterIdat_ = false;    // the last chunk kept is a picture data chunk (IDAT)
    bool leftOutSince_ = false; // and chunks were left out after it
};

// ---- WebP ----

class WebpView : public View {
public:
    WebpView(const QByteArray* bytes, int fd, qint64 base, qint64 size, ViewFor use)
        : View(bytes, fd, base, size), use_(use)
    {
    }

protected:
    // The whole walk in one step: the RIFF's size is that of the chunks presented.
    bool step() override
    {
        // A run of left-out chunks shorter than this between two kept ones is presented
        // as it stands rather than cut out: a piece costs more than it saves. So the
        // pieces are never more than the source's size over this, plus one.
        static constexpr qint64 MinCut = 4096;
        uchar head[12];
        if (source_.read(0, 12, reinterpret_cast<char*>(head)) != 12)
            return false;
        const qint64 riffEnd = 8 + qint64(le32(head + 4));
        const bool whole = riffEnd >= 12 && riffEnd <= sourceSize();
        if (!whole && use_ == ViewFor::Reader)
            return false;
        // Where the chunks are walked to: the RIFF's end, or the source's where it comes
        // first; a chunk that runs past it is the last, cut there.
        const qint64 walkEnd = std::clamp<qint64>(riffEnd, 12, sourceSize());
        QList<std::pair<qint64, qint64>> runs; // the source's stretches presented: place, length
        qint64 total = 4;                      // "WEBP"
        bool profile = false;                  // an ICCP met: only the first is the picture's
        bool profileBetween = false;           // one since the last run
        for (qint64 at = 12; at < walkEnd;) {
            qint64 got = 0;
            const uchar* h = window_.at(at, 8, got);
            if (got < 8 || at + 8 > walkEnd) {
                if (use_ == ViewFor::Reader)
                    return false;
                break;
            }
            const qint64 length = le32(h + 4);
            qint64 span = 8 + length + (length & 1);
            const bool cut = span > walkEnd - at;
            if (cut) {
                if (use_ == ViewFor::Reader)
                    return false;
                span = walkEnd - at;
            }
            static const char* const picture[] = {"VP8X", "ANIM", "ANMF", "ALPH", "VP8 ", "VP8L"};
            const bool iccp = std::memcmp(h, "ICCP", 4) == 0;
            const bool kept = std::any_of(std::begin(picture), std::end(picture),
                                          [h](const char* t) { return std::memcmp(h, t, 4) == 0; })
                              || (iccp && !profile && length <= MaxProfileBytes);
            profile = profile || iccp;
            if (kept) {
                const qint64 gap = runs.isEmpty() ? -1 : at - (runs.last().first + runs.last().second);
                if (gap >= 0 && gap < MinCut && !profileBetween) {
                    runs.last().second += gap + span;
                    total += gap + span;
                } else {
                    runs.append({at, span});
                    total += span;
                }
                profileBetween = false;
            } else {
                profileBetween = profileBetween || iccp;
            }
            if (cut)
                break;
            at += span;
        }
        // A source that ends before its RIFF does is presented as short of the same bytes.
        total += std::max<qint64>(0, riffEnd - sourceSize());
        QByteArray riff("RIFF", 4);
        for (int i = 0; i < 4; ++i)
            riff.append(char((total >> (8 * i)) & 0xFF));
        riff.append("WEBP", 4);
        keepOwn(riff);
        for (const auto& [from, length] : runs)
            keep(from, length);
        end();
        return true;
    }

    void restart() override {}

private:
    ViewFor use_;
};

} // namespace

bool needsReaderView(const QByteArray& head)
{
    switch (pictureFormat(head)) {
    case PictureFormat::Jpeg:
    case PictureFormat::Png:
    case PictureFormat::Mng:
    case PictureFormat::Jng:
    case PictureFormat::Webp: return true;
    case PictureFormat::Tiff:
    case PictureFormat::Other: break;
    }
    return false;
}

std::unique_ptr<QIODevice> makeReaderView(const QByteArray* bytes, int fd, qint64 size, const QByteArray& given,
                                          qint64 base, ViewFor use)
{
    if (bytes) {
        base = std::clamp<qint64>(base, 0, bytes->size());
        size = std::clamp<qint64>(size, 0, bytes->size() - base);
    } else if (fd < 0 || base < 0) {
        return nullptr;
    }
    QByteArray head = given;
    if (head.isEmpty()) {
        head.resize(PictureHeadBytes);
        head.truncate(qsizetype(Source(bytes, fd, base, size).read(0, PictureHeadBytes, head.data())));
    }
    std::unique_ptr<View> view;
    switch (pictureFormat(head)) {
    case PictureFormat::Jpeg: view = std::make_unique<JpegView>(bytes, fd, base, size); break;
    case PictureFormat::Png: view = std::make_unique<PngView>(bytes, fd, base, size, PngView::Png); break;
    case PictureFormat::Mng: view = std::make_unique<PngView>(bytes, fd, base, size, PngView::Mng); break;
    case PictureFormat::Jng: view = std::make_unique<PngView>(bytes, fd, base, size, PngView::Jng); break;
    case PictureFormat::Webp:
        view = std::make_unique<WebpView>(bytes, fd, base, size, use);
        if (!view->build())
            return nullptr;
        break;
    case PictureFormat::Tiff:
    case PictureFormat::Other: return nullptr;
    }
    if (!view->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return view;
}

bool iconPngAt(const QByteArray* bytes, int fd, qint64 size, int index, qint64& at, qint64& length)
{
    // The directory: reserved, type, count (16 bits each), then 16 bytes an entry, of
    // which the picture's length and place (32 bits each, little-endian) come last.
    Source s(bytes, fd, 0, bytes ? bytes->size() : size);
    uchar head[6], entry[16];
    if (index < 0 || s.read(0, 6, reinterpret_cast<char*>(head)) != 6 || index >= (head[4] | (head[5] << 8))
        || s.read(6 + 16 * qint64(index), 16, reinterpret_cast<char*>(entry)) != 16)
        return false;
    at = le32(entry + 12);
    char signature[8];
    if (s.read(at, 8, signature) != 8 || std::memcmp(signature, "\x89PNG\r\n\x1A\n", 8) != 0)
        return false;
    length = std::min<qint64>(le32(entry + 8), s.size() - at);
    return true;
}

QByteArray readerViewBytes(const QByteArray* bytes, int fd, qint64* sourceRead, ViewFor use)
{
    if (sourceRead)
        *sourceRead = 0;
    struct stat st {};
    if (!bytes && (fd < 0 || ::fstat(fd, &st) != 0))
        return {};
    const std::unique_ptr<QIODevice> view =
        makeReaderView(bytes, fd, bytes ? bytes->size() : qint64(st.st_size), {}, 0, use);
    if (!view)
        return {};
    QByteArray out("");
    char buffer[64 * 1024];
    for (qint64 n; (n = view->read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, qsizetype(n));
    if (sourceRead)
        *sourceRead = static_cast<View*>(view.get())->sourceRead();
    return out;
}

} // namespace imaging::detail
