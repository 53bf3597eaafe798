#pragma once
// Internal to the imaging layer: the formats read through ImageMagick. ImageMagick runs
// only in the decoder process lumori-decode (decoder/DecodeMain.cpp), found beside this
// library, under limits on memory, time and picture size: a coder that crashes, hangs
// or exhausts memory on a hostile file ends that process, and the load answers
// ErrUnreadable.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

namespace imaging::detail {

// The ImageMagick coders to try for a file, in order (none when ImageMagick is not
// used for it); the content decides before the name:
// - the coder whose signature the first bytes (head) carry (PSD, PCX, a placeable or
//   plain WMF, DICOM, ...; and JPEG, PNG, MNG, WebP or TIFF as PictureFormat.h tells
//   them), whatever the file is called;
// - TGA and JBIG, which carry no signature, when every field of their header holds a
//   value the format allows;
// - the coder of an extension of the formats only ImageMagick reads (PCX, PSD, ...);
// - for a file Qt's readers refused or failed on, ImageMagick's coder for the extension
//   of a format Qt reads (a TGA without the "TRUEVISION-XFILE" footer, for instance),
//   then the one for the format Qt recognised by content (qtFormat, e.g. "tiff").
QStringList magickCodersFor(const QString& extension, const QByteArray& head, const QByteArray& qtFormat = {});
// The file format code of a coder.
qint32 formatForCoder(const QString& coder);

// The limits a decoder process runs under.
struct DecoderLimits {
    qint64 memoryBytes = qint64(3) << 30; // address space of the process
    int seconds = 8;                      // processor time (and how long it may make no progress)
    qint64 maxPixels = qint64(1) << 28;   // width x height answered (1 GiB of 32-bit pixels)
    bool enabled = true;                  // false: ImageMagick is not used (ErrUnreadable)
};
DecoderLimits decoderLimits();
void setDecoderLimits(const DecoderLimits& limits);
// The decoder program's path ("" when it is missing).
QString decoderProgram();

// Whether a decoder process goes on. It is ended for the processor time it used (its own
// limit ends it) or for making no progress, never for the wall-clock time a busy machine
// takes. Progress: processor time gained (the process's own processor clock, which needs
// no /proc), something new in the answer's pipe, or waiting for a processor (runnable,
// as /proc shows it). No progress for the allowance (its processor limit) ends it; where
// it waits for the disk ('D') or is held stopped (a debugger, job control), or where its
// processor time cannot be read, only no progress for the patience does, so that a read
// from a share that never answers ends too.
class DecoderWatch {
public:
    DecoderWatch(pid_t pid, std::chrono::milliseconds allowance, std::chrono::milliseconds patience);
    // The answer moved on.
    void progressed();
    // Looks at the process: true once it has made no progress for as long as it may.
    bool stalled();
    // Whether the process had ended (not yet waited for) when last looked at.
    bool ended() const { return ended_; }

private:
    pid_t pid_;
    std::chrono::milliseconds allowance_;
    std::chrono::milliseconds patience_;
    std::chrono::steady_clock::time_point since_;
    clockid_t clock_ {};
    bool clockKnown_ = false;
    qint64 cpuNs_ = -1;
    bool ended_ = false;
};

// Decodes one page (0-based) with exactly that coder, from the regular file open on fd
// (read from its start; the descriptor's offset moves) or, when fd < 0, from bytes.
// Returns 0, or ErrUnreadable (ErrNoMemory when the answer cannot be held here).
// pingOnly reads the size alone (into width and height).
qint32 magickDecode(int fd, const QByteArray* bytes, const QString& coder, qint32 pageIndex, QImage& out,
                    bool pingOnly = false, qint32* width = nullptr, qint32* height = nullptr);

} // namespace imaging::detail
