/*
 * Implements script-style text streams: OpenTextFile and CreateTextFile build an Impl that either
 * holds the whole decoded file (reading) or an open descriptor (writing), then wrap it in a
 * TextStream. Every public call first passes through use(), which checks that the stream is open
 * and in the right mode. Reads advance a position through the held text, and writes encode UTF-8
 * straight to the descriptor. Close releases both; the Impl destructor closes any descriptor still
 * held.
 */
#include "platform/scripting/TextStream.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Error.h"
#include "platform/automation/SaveFailure.h"
#include "platform/files/ReadFile.h"
#include "platform/scripting/FdIo.h"
#include "platform/scripting/FileCopy.h"
#include "platform/scripting/FileSystem.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scripting {

using namespace automation;

QString decodeWindows1252(const QByteArray& bytes)
{
    // 0x80-0x9F differ from Latin-1; the five unassigned bytes keep their own code.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString out;
    // Each byte maps to exactly one UTF-16 unit, so the output is sized once and filled in place.
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Other bytes equal their Latin-1 code, e.g. 0xE9 becomes U+00E9.
        d[i] = (b >= 0x80 && b <= 0x9F) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

QString decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8); // drops a leading byte-order mark
    QString text = utf8.decode(bytes);
    // One invalid sequence anywhere sends the whole file to the fallback; a mix of the two
    // decodings never happens.
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

struct TextStream::Impl {
    QString path;
    IOMode mode = ForReading;
    int fd = -1;       // writing
    QString text;      // reading: the whole file
    qsizetype pos = 0;
    bool open = true;

    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }

    void write(const QString& s)
    {
        const QByteArray bytes = s.toUtf8();
        // A nonzero result is an errno value and becomes a script error naming the path.
        if (const int err = writeAll(fd, bytes.constData(), bytes.size()))
            raiseFromErrno(err, path);
    }
};

namespace {

// The open stream, for reading or for writing: 52 when there is none or it is
// closed, 54 when it was opened the other way.
TextStream::Impl& use(const std::unique_ptr<TextStream::Impl>& d, bool reading)
{
    // Closed is checked before mode, so a closed stream reports 52 even when the mode is also
    // wrong.
    if (!d || !d->open)
        raise(ErrBadFileNameOrNumber);
    if ((d->mode == ForReading) != reading)
        raise(ErrBadFileMode);
    return *d;
}

} // namespace

TextStream::TextStream() = default;
TextStream::TextStream(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TextStream::~TextStream() = default;
TextStream::TextStream(TextStream&&) noexcept = default;
TextStream& TextStream::operator=(TextStream&&) noexcept = default;

bool TextStream::isOpen() const { return d && d->open; }

void TextStream::Write(const QString& text) { use(d, false).write(text); }

void TextStream::WriteLine(const QString& text) { use(d, false).write(text + QStringLiteral("\r\n")); }

QString TextStream::ReadLine()
{
    Impl& s = use(d, true);
    const QString& t = s.text;
    if (s.pos >= t.size())
        raise(ErrInputPastEnd);
    qsizetype i = s.pos;
    // E.g. text "a\r\nb" at pos 0: i stops at 1, the line is "a", the CR LF is skipped and pos
    // becomes 3; the next call returns "b" at pos 4. A final line end yields no extra empty line.
    while (i < t.size() && t[i] != u'\n' && t[i] != u'\r')
        ++i;
    const QString line = t.mid(s.pos, i - s.pos);
    if (i < t.size()) {
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n')
            ++i;
        ++i;
    }
    s.pos = i;
    return line;
}

QString TextStream::ReadAll()
{
    Impl& s = use(d, true);
    if (s.pos >= s.text.size())
        raise(ErrInputPastEnd);
    const QString rest = s.text.mid(s.pos);
    // A later ReadLine or ReadAll then raises past-end.
    s.pos = s.text.size();
    return rest;
}

bool TextStream::AtEndOfStream() const
{
    // On a writing stream this raises through use() rather than returning a value.
    const Impl& s = use(d, true);
    return s.pos >= s.text.size();
}

void TextStream::Close()
{
    if (!d || !d->open)
        return;
    // Cleared first, so a failing close still leaves the stream closed and a second Close does
    // nothing.
    d->open = false;
    if (d->fd >= 0) {
        const int fd = d->fd;
        // Reset before closing, so the destructor never closes this descriptor a second time.
        d->fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            raiseFromErrno(errno, d->path);
    }
    d->text.clear();
}

TextStream OpenTextFile(const QString& path, IOMode mode, bool create, Tristate)
{
    if (mode != ForReading && mode != ForWriting && mode != ForAppending)
        raise(ErrInvalidCall);
    if (path.isEmpty())
        raise(ErrBadFileNameOrNumber);
    auto impl = std::make_unique<TextStream::Impl>();
    impl->path = path;
    impl->mode = mode;
    // create is passed as O_CREAT to the read as well as to the write open.
    const int createFlag = create ? O_CREAT : 0;
    if (mode == ForReading) {
        // Read whole without waiting: a FIFO or device at the name is refused, and so is
        // a text beyond 256 MiB.
        QByteArray bytes;
        const files::SaveStatus read = files::readFile(fsname::encode(path), bytes, files::TextFileBound, createFlag);
        // A folder at the name reports permission denied instead of its own errno.
        if (read.error == EISDIR)
            raise(ErrPermissionDenied);
        // A failure carrying a reason, such as the size bound, raises its own description; other
        // failures raise by errno.
        if (!read.reason.isEmpty())
            raise(automation::saveFailure(read));
        if (!read.ok())
            raiseFromErrno(read.error, path);
        impl->text = decodeText(bytes);
    } else {
        // Without waiting: a regular file, or the null device, which keeps nothing.
        impl->fd = openForWriting(path, O_WRONLY | createFlag | (mode == ForWriting ? O_TRUNC : O_APPEND), true);
    }
    return TextStream(std::move(impl));
}

TextStream CreateTextFile(const QString& path, bool overwrite, bool)
{
    if (path.isEmpty())
        raise(ErrBadFileNameOrNumber);
    auto impl = std::make_unique<TextStream::Impl>();
    impl->path = path;
    impl->mode = ForWriting;
    // Without overwrite, O_EXCL makes an existing file fail rather than be truncated.
    impl->fd = openForWriting(path, O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : O_EXCL), true);
    return TextStream(std::move(impl));
}

} // namespace scripting
