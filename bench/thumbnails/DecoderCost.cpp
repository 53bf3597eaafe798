// The cost of decoding in the separate decoder process (the formats read through
// ImageMagick) beside Qt's in-process readers, on the same picture.

#include "bench/thumbnails/DecoderCost.h"

#include "bench/common/BenchSupport.h"

#include "platform/imaging/ImageControl.h"
#include "platform/imaging/MagickCodec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Only the difference between two calls means anything, since the steady clock's epoch is
// unspecified; the clock never goes backwards, so the wall times below stay non-negative.
double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of this process and of its ended children (the decoder processes).
double cpuWithChildren()
{
    double total = 0;
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so a decoder
    // process still running is not yet included.
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage ru {};
        getrusage(who, &ru);
        // Seconds and microseconds are summed separately. For example, user 1 s 600000 µs and
        // system 0 s 500000 µs give 1 + 1100000 / 1e6 = 2.1 s.
        total += double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

} // namespace

void printDecoderCost(const QString& folder, const QSize& box, int count)
{
    std::printf("\nseparate decoder process: %d pictures of 1024 x 768 per format, loaded into a %dx%d box\n", count,
                box.width(), box.height());
    // Tries the two fixed paths in order, then searches PATH for convert-im6.q16; the result is an
    // empty string if none is found.
    const QString convert = [] {
        for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
            if (QFile::exists(QString::fromLatin1(p)))
                return QString::fromLatin1(p);
        return QStandardPaths::findExecutable(QStringLiteral("convert-im6.q16"));
    }();
    if (convert.isEmpty() || imaging::detail::decoderProgram().isEmpty()) {
        std::printf("  convert (ImageMagick) or lumori-decode missing\n");
        return;
    }
    QDir().mkpath(folder);
    QImage picture(1024, 768, QImage::Format_RGB32);
    // The gradient plus the XOR pattern gives every pixel its own value. For example, (512, 384)
    // becomes red 127, green 127, blue (0x200 ^ 0x180) & 0xFF = 128.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 255) / 1024, (y * 255) / 768, ((x ^ y) & 0xFF)));
    const QString source = folder + QStringLiteral("/source.bmp");
    picture.save(source);

    struct Kind { const char* extension; const char* how; };
    const Kind kinds[] = {
        {"bmp", "Qt, in this process"},
        {"png", "Qt, in this process"},
        {"tif", "Qt, in this process"},
        {"tga", "decoder process (no TrueVision footer)"},
        {"pcx", "decoder process"},
        {"ras", "decoder process"},
        {"psd", "decoder process"},
        {"xwd", "decoder process"},
    };
    bench::Spread bmpTimes; // ms a picture, picture by picture
    for (const Kind& k : kinds) {
        // Only p0 of each format is made by convert, which picks the output format from the
        // extension; it stays in the folder for later runs.
        const QString first = folder + QStringLiteral("/p0.") + QLatin1String(k.extension);
        if (!QFile::exists(first)) {
            QProcess p;
            p.start(convert, {source, first});
            // A timeout of 60 s or a nonzero exit skips only this format, and the loop goes on.
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                std::printf("  %-5s convert failed\n", k.extension);
                continue;
            }
        }
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const QString f = folder + QStringLiteral("/p%1.").arg(i) + QLatin1String(k.extension);
            // The other files are copies of p0, so every load decodes the same bytes; files
            // already present are reused.
            if (i > 0 && !QFile::exists(f))
                QFile::copy(first, f);
            files << f;
        }
        imaging::ImageControl ctl;
        ctl.setDecodeBox(box);
        int failed = 0;
        bench::Spread times;
        // CPU time is taken around the whole format, so the child decoders' time adds in; dividing
        // by count later gives milliseconds per picture.
        const double c0 = cpuWithChildren();
        for (const QString& f : files) {
            const double w0 = seconds();
            failed += ctl.load(f) != imaging::Ok ? 1 : 0;
            times.add((seconds() - w0) * 1000);
        }
        const double cpu = cpuWithChildren() - c0;
        const bool bmp = qstrcmp(k.extension, "bmp") == 0;
        // BMP comes first in kinds, so its times exist before any other format is compared against
        // them.
        if (bmp)
            bmpTimes = times;
        std::printf("  %-5s %-40s %s ms/picture wall  %7.1f ms cpu%s", k.extension, k.how, times.text(1).c_str(),
                    cpu / count * 1000, failed ? "  (some failed)" : "");
        if (!bmp && bmpTimes.size() > 0) {
            // The k-th picture of this format beside the k-th BMP.
            bench::Spread ratio;
            for (size_t i = 0; i < times.size() && i < bmpTimes.size(); ++i)
                ratio.add(bmpTimes.values[i] > 0 ? times.values[i] / bmpTimes.values[i] : 0);
            std::printf("  %sx the BMP", ratio.text(1).c_str());
        }
        std::printf("\n");
    }
    // The fixed cost: starting the decoder for a picture of one pixel.
    const QString tiny = folder + QStringLiteral("/tiny.pcx");
    if (!QFile::exists(tiny)) {
        QProcess p;
        // Builds a one-pixel red canvas; the exit status is not checked.
        p.start(convert, {QStringLiteral("-size"), QStringLiteral("1x1"), QStringLiteral("xc:red"), tiny});
        p.waitForFinished(60000);
    }
    imaging::ImageControl ctl;
    const double w0 = seconds();
    for (int i = 0; i < count; ++i)
        ctl.load(tiny);
    // Total wall time over count loads. For example, 30 loads in 0.6 s print 20.0 ms.
    std::printf("  start of a decoder process (a 1 x 1 PCX): %.1f ms wall\n", (seconds() - w0) / count * 1000);
}
