#include "platform/imaging/MagickCodec.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/PictureFormat.h"
#include "platform/imaging/decoder/DecodeProtocol.h"

#include "platform/automation/FileNames.h"
#include "platform/automation/Object.h"
#include "platform/system/Spawn.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace imaging::detail {

namespace {

struct CoderEntry {
    const char* coder;
    qint32 format;
};

// The formats only ImageMagick reads, by extension.
const QHash<QString, CoderEntry>& coderTable()
{
    static const QHash<QString, CoderEntry> table = {
        {QStringLiteral("pcx"), {"PCX", FormatPcx}},
        {QStringLiteral("dcx"), {"DCX", FormatDcx}},
        {QStringLiteral("pcd"), {"PCD", FormatPcd}},
        {QStringLiteral("xwd"), {"XWD", FormatXwd}},
        {QStringLiteral("ras"), {"SUN", FormatSunRaster}},
        {QStringLiteral("sun"), {"SUN", FormatSunRaster}},
        {QStringLiteral("pct"), {"PICT", FormatPict}},
        {QStringLiteral("pict"), {"PICT", FormatPict}},
        {QStringLiteral("jbg"), {"JBIG", FormatJbig}},
        {QStringLiteral("jbig"), {"JBIG", FormatJbig}},
        {QStringLiteral("cut"), {"CUT", FormatCut}},
        {QStringLiteral("wpg"), {"WPG", FormatWpg}},
        {QStringLiteral("wmf"), {"WMF", FormatWmf}},
        {QStringLiteral("psd"), {"PSD", FormatPsd}},
        {QStringLiteral("dic"), {"DCM", FormatDicom}},
        {QStringLiteral("dcm"), {"DCM", FormatDicom}},
    };
    return table;
}

// The formats Qt reads first, by extension and by Qt's own format name: ImageMagick's
// coder for a file Qt refuses or fails on.
const QHash<QString, CoderEntry>& fallbackTable()
{
    static const QHash<QString, CoderEntry> table = {
        {QStringLiteral("jpg"), {"JPEG", FormatJpeg}},  {QStringLiteral("jpeg"), {"JPEG", FormatJpeg}},
        {QStringLiteral("jpe"), {"JPEG", FormatJpeg}},  {QStringLiteral("png"), {"PNG", FormatPng}},
        {QStringLiteral("bmp"), {"BMP", FormatBmp}},    {QStringLiteral("gif"), {"GIF", FormatGif}},
        {QStringLiteral("tif"), {"TIFF", FormatTiff}},  {QStringLiteral("tiff"), {"TIFF", FormatTiff}},
        {QStringLiteral("ico"), {"ICO", FormatIcon}},   {QStringLiteral("cur"), {"CUR", FormatIcon}},
        {QStringLiteral("xpm"), {"XPM", FormatXpm}},    {QStringLiteral("xbm"), {"XBM", FormatOther}},
        {QStringLiteral("pbm"), {"PNM", FormatPnm}},    {QStringLiteral("pgm"), {"PNM", FormatPnm}},
        {QStringLiteral("ppm"), {"PNM", FormatPnm}},    {QStringLiteral("pnm"), {"PNM", FormatPnm}},
        {QStringLiteral("tga"), {"TGA", FormatTga}},    {QStringLiteral("webp"), {"WEBP", FormatWebp}},
        {QStringLiteral("wbmp"), {"WBMP", FormatOther}}, {QStringLiteral("mng"), {"MNG", FormatOther}},
    };
    return table;
}

bool startsWith(const QByteArray& b, qsizetype at, const char* sig, qsizetype n)
{
    return b.size() >= at + n && memcmp(b.constData() + at, sig, size_t(n)) == 0;
}

// The coder (of the formats only ImageMagick reads) whose signature the data starts
// with; "" when none.
QString magickCoderForContent(const QByteArray& b)
{
    if (startsWith(b, 0, "8BPS", 4))
        return QStringLiteral("PSD");
    if (startsWith(b, 0, "\xB1\x68\xDE\x3A", 4))
        return QStringLiteral("DCX");
    if (startsWith(b, 0, "\x59\xA6\x6A\x95", 4))
        return QStringLiteral("SUN");
    if (startsWith(b, 0, "\xFFWPC", 4))
        return QStringLiteral("WPG");
    if (startsWith(b, 0, "\xD7\xCD\xC6\x9A", 4))
        return QStringLiteral("WMF");
    // A metafile without the placeable header: memory or disk type, 9 words of header,
    // version 1 or 3.
    if (b.size() >= 6 && (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0 && b[4] == 0
        && (b[5] == 1 || b[5] == 3))
        return QStringLiteral("WMF");
    if (startsWith(b, 128, "DICM", 4))
        return QStringLiteral("DCM");
    if (startsWith(b, 0, "PCD_OPA", 7) || startsWith(b, 2048, "PCD_IPI", 7))
        return QStringLiteral("PCD");
    if (startsWith(b, 522, "\x00\x11\x02\xFF", 4))
        return QStringLiteral("PICT");
    if (b.size() >= 8 && b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 7)
        return QStringLiteral("XWD");
    // PCX: manufacturer 10, a known version, run-length or no encoding, a sane depth.
    if (b.size() >= 128 && uchar(b[0]) == 0x0A && QByteArray("\x00\x02\x03\x04\x05", 5).contains(b[1])
        && (b[2] == 0 || b[2] == 1) && QByteArray("\x01\x02\x04\x08", 4).contains(b[3]))
        return QStringLiteral("PCX");
    return {};
}

quint32 bigEndian32(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8
         | quint32(uchar(b[at + 3]));
}

// The formats without a signature: a header whose every field holds a value the format
// allows. Tried after the signatures, before the file's own name.
bool plausibleTga(const QByteArray& b)
{
    if (b.size() < 18)
        return false;
    const uchar mapType = uchar(b[1]), type = uchar(b[2]), depth = uchar(b[16]), descriptor = uchar(b[17]);
    const int width = uchar(b[12]) | uchar(b[13]) << 8, height = uchar(b[14]) | uchar(b[15]) << 8;
    if (width == 0 || height == 0 || (descriptor & 0xC0) != 0)
        return false;
    const bool mapped = type == 1 || type == 9, colour = type == 2 || type == 10, grey = type == 3 || type == 11;
    if (mapType > 1 || !(mapped || colour || grey) || mapped != (mapType == 1))
        return false;
    if (mapped) {
        const int length = uchar(b[5]) | uchar(b[6]) << 8;
        const uchar entry = uchar(b[7]);
        return length > 0 && (entry == 15 || entry == 16 || entry == 24 || entry == 32) && (depth == 8 || depth == 16);
    }
    for (int i = 3; i <= 7; ++i)
        if (b[i] != 0)
            return false;
    return colour ? (depth == 15 || depth == 16 || depth == 24 || depth == 32) : (depth == 8 || depth == 16);
}

bool plausibleJbig(const QByteArray& b)
{
    if (b.size() < 20)
        return false;
    const uchar dl = uchar(b[0]), d = uchar(b[1]), planes = uchar(b[2]);
    return dl <= d && d < 32 && planes >= 1 && b[3] == 0 && bigEndian32(b, 4) > 0 && bigEndian32(b, 8) > 0
        && bigEndian32(b, 12) > 0 && uchar(b[16]) <= 127 && (uchar(b[18]) & 0xF0) == 0 && (uchar(b[19]) & 0x80) == 0;
}

std::mutex limitsMutex;
DecoderLimits currentLimits;

// How often a decoder that gives no answer is looked at.
constexpr int WatchIntervalMs = 250;

// Waits for the answer's pipe to hold something (or to close) while the decoder makes
// progress: Ready, or Stalled (also when the wait fails), or Ended when the decoder has
// ended and the pipe stays open (another process holds it).
enum class Wait { Ready, Stalled, Ended };
Wait awaitAnswer(int fd, DecoderWatch& watch)
{
    for (;;) {
        pollfd pfd {fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, WatchIntervalMs);
        if (ready > 0)
            return Wait::Ready;
        if ((ready < 0 && errno != EINTR) || watch.stalled())
            return Wait::Stalled;
        if (watch.ended())
            return Wait::Ended;
    }
}

bool readFully(int fd, char* p, qint64 n, DecoderWatch& watch)
{
    while (n > 0) {
        if (awaitAnswer(fd, watch) != Wait::Ready)
            return false;
        const ssize_t r = ::read(fd, p, size_t(std::min<qint64>(n, 1 << 20)));
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (r <= 0)
            return false;
        watch.progressed();
        p += r;
        n -= r;
    }
    return true;
}

// After a full answer the decoder ends; false when it writes on (no decoder does) or
// stalls on its way out.
bool awaitEnd(int fd, DecoderWatch& watch)
{
    for (;;) {
        switch (awaitAnswer(fd, watch)) {
        case Wait::Ended:
            return true;
        case Wait::Stalled:
            return false;
        case Wait::Ready:
            break;
        }
        char byte;
        const ssize_t r = ::read(fd, &byte, 1);
        if (r == 0)
            return true; // the pipe closed with the decoder's end
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return false;
    }
}

// The descriptor, closed when it goes.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QStringList magickCodersFor(const QString& extension, const QByteArray& head, const QByteArray& qtFormat)
{
    const QString ext = extension.toLower();
    QStringList coders;
    auto add = [&coders](const QString& coder) {
        if (!coder.isEmpty() && !coders.contains(coder))
            coders << coder;
    };
    auto addFallback = [&add](const QString& name) {
        if (const auto it = fallbackTable().constFind(name.toLower()); it != fallbackTable().constEnd())
            add(QString::fromLatin1(it->coder));
    };
    // The content decides first: a signature names its coder whatever the file is called
    // (of a format Qt reads, as the one test of the first bytes tells it, so that a
    // picture is offered to the same coder from memory as from a file of any name), then
    // the formats that carry no signature, when every field of their header fits.
    add(magickCoderForContent(head));
    addFallback(QString::fromLatin1(qtFormatName(pictureFormat(head))));
    if (plausibleTga(head))
        add(QStringLiteral("TGA"));
    if (plausibleJbig(head))
        add(QStringLiteral("JBIG"));
    // Then what the name says.
    if (const auto it = coderTable().constFind(ext); it != coderTable().constEnd())
        add(QString::fromLatin1(it->coder));
    addFallback(ext);
    if (!qtFormat.isEmpty())
        addFallback(QString::fromLatin1(qtFormat));
    return coders;
}

qint32 formatForCoder(const QString& coder)
{
    for (const CoderEntry& e : coderTable())
        if (coder == QLatin1String(e.coder))
            return e.format;
    for (const CoderEntry& e : fallbackTable())
        if (coder == QLatin1String(e.coder))
            return e.format;
    return FormatOther;
}

DecoderLimits decoderLimits()
{
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

void setDecoderLimits(const DecoderLimits& limits)
{
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

DecoderWatch::DecoderWatch(pid_t pid, std::chrono::milliseconds allowance, std::chrono::milliseconds patience)
    : pid_(pid), allowance_(allowance), patience_(patience), since_(std::chrono::steady_clock::now()),
      clockKnown_(::clock_getcpuclockid(pid, &clock_) == 0)
{
}

void DecoderWatch::progressed() { since_ = std::chrono::steady_clock::now(); }

bool DecoderWatch::stalled()
{
    // Its processor time (user and system; -1 when it cannot be read).
    qint64 cpuNs = -1;
    if (timespec t {}; clockKnown_ && ::clock_gettime(clock_, &t) == 0)
        cpuNs = qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    // Its state from /proc (0 when it cannot be read): "pid (name) state ...", where the
    // name may hold anything, so the state follows its last closing parenthesis.
    char state = 0;
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid_));
    if (const int fd = ::open(path, O_RDONLY | O_CLOEXEC); fd >= 0) {
        char text[1024];
        ssize_t n;
        do
            n = ::read(fd, text, sizeof text - 1);
        while (n < 0 && errno == EINTR);
        ::close(fd);
        text[std::max<ssize_t>(n, 0)] = 0;
        if (const char* end = std::strrchr(text, ')'); !end || std::sscanf(end + 1, " %c", &state) != 1)
            state = 0;
    }
    // Ended: waitable, left for the caller to wait for.
    siginfo_t info {};
    ended_ = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;

    // Processor time gained, or waiting for a processor, is progress; no progress ends a
    // decoder after the allowance, or after the patience where it waits for the disk, is
    // held stopped or its processor time is not seen.
    const auto now = std::chrono::steady_clock::now();
    if (cpuNs != cpuNs_ || state == 'R') {
        cpuNs_ = cpuNs;
        since_ = now;
        return false;
    }
    const bool waiting = cpuNs < 0 || state == 'D' || state == 'T' || state == 't';
    return now - since_ >= (waiting ? patience_ : allowance_);
}

QString decoderProgram()
{
    static const QString program = [] {
        const QString library = automation::libraryFileOf(reinterpret_cast<const void*>(&magickDecode));
        // Beside the library, looked at through its bytes (the installation's folder may
        // carry a name that is not valid UTF-8).
        const qsizetype slash = library.lastIndexOf(u'/');
        if (slash < 0)
            return QString();
        const QString candidate = library.left(slash) + QStringLiteral("/lumori-decode");
        const QByteArray bytes = fsname::encode(candidate);
        struct stat st {};
        return ::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(bytes.constData(), X_OK) == 0
                   ? candidate
                   : QString();
    }();
    return program;
}

qint32 magickDecode(int fd, const QByteArray* bytes, const QString& coder, qint32 pageIndex, QImage& out,
                    bool pingOnly, qint32* width, qint32* height)
{
    if (coder.isEmpty())
        return ErrUnreadable;
    const QString program = decoderProgram();
    if (program.isEmpty())
        return ErrUnreadable;
    const DecoderLimits limits = decoderLimits();
    if (!limits.enabled)
        return ErrUnreadable;

    // The input: the file itself, or the bytes in a memory file; read from the start.
    Fd memory;
    if (fd < 0) {
        if (!bytes || bytes->isEmpty())
            return ErrUnreadable;
        memory.fd = ::memfd_create("lumori-decode", MFD_CLOEXEC);
        if (memory.fd < 0)
            return ErrUnreadable;
        const char* p = bytes->constData();
        qint64 left = bytes->size();
        while (left > 0) {
            const ssize_t w = ::write(memory.fd, p, size_t(left));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return ErrUnreadable;
            p += w;
            left -= w;
        }
        fd = memory.fd;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return ErrUnreadable;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return ErrUnreadable;
    Fd readEnd {pipeFds[0]};
    Fd writeEnd {pipeFds[1]};

    const QStringList args = {coder, QString::number(qMax(0, pageIndex)),
                              pingOnly ? QStringLiteral("ping") : QStringLiteral("read"),
                              QString::number(limits.memoryBytes), QString::number(qMax(1, limits.seconds)),
                              QString::number(limits.maxPixels)};
    // The input on 0, the answer's pipe on 1, nothing on 2 and no other descriptor.
    os::SpawnOptions options;
    options.input = fd;
    options.output = writeEnd.fd;
    options.discardErrors = true;
    const pid_t pid = os::spawnProgram(program, args, options);
    ::close(writeEnd.fd);
    writeEnd.fd = -1;
    if (pid <= 0)
        return ErrUnreadable;

    // The answer, read while the decoder makes progress: as long as it takes a busy
    // machine. A decoder asleep for as long as its processor limit, with nothing gained,
    // is stuck; one that waits for the disk, is held stopped or cannot be seen, after a
    // minute without progress (never less than three times its limit and 4 s).
    const int seconds = qMax(1, limits.seconds);
    DecoderWatch watch(pid, std::chrono::seconds(seconds), std::chrono::seconds(qMax(60, 3 * seconds + 4)));
    qint32 code = ErrUnreadable;
    decoder::DecodeHeader header {};
    QImage picture;
    if (readFully(readEnd.fd, reinterpret_cast<char*>(&header), sizeof header, watch)
        && memcmp(header.magic, decoder::Magic, 4) == 0 && header.status == decoder::StatusOk) {
        const qint64 w = header.width, h = header.height;
        if (w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF && w * h <= limits.maxPixels) {
            if (pingOnly) {
                code = Ok;
            } else {
                try {
                    picture = QImage(int(w), int(h), header.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
                } catch (const std::bad_alloc&) {
                }
                if (picture.isNull() || picture.bytesPerLine() != w * 4)
                    code = ErrNoMemory;
                else if (readFully(readEnd.fd, reinterpret_cast<char*>(picture.bits()), w * h * 4, watch))
                    code = Ok;
            }
            if (code == Ok) {
                if (width)
                    *width = qint32(w);
                if (height)
                    *height = qint32(h);
            }
        }
    }
    // Whatever the answer, the process ends here: a decoder that did not answer in full,
    // or does not end after it, is stopped.
    if (code != Ok || !awaitEnd(readEnd.fd, watch))
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (code == Ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        code = ErrUnreadable;
    if (code == Ok && !pingOnly)
        out = std::move(picture);
    return code;
}

} // namespace imaging::detail
