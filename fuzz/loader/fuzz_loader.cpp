// Fuzz target: the picture loader over its memory and file routes.
//
// The first byte chooses the file's extension (low four bits) and whether the load
// from the file may use the ImageMagick decoder process (high four bits all set; each
// such load starts a process, and the decoder itself is not instrumented, so the
// in-process readers get most of the time); the rest is the file. Each input goes
// through loadMemory, load and fileInfo, and the answers must be consistent: success
// means a picture (or a size), never a null picture or a size of -1.

#include "platform/imaging/ImageControl.h"
#include "platform/imaging/MagickCodec.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

const char* const Extensions[16] = {"jpg", "png", "bmp", "gif", "tif", "tga", "ico", "xpm",
                                    "pbm", "webp", "pcx", "psd", "ras", "jbg", "wmf", "pct"};

QString scratchFile(const char* extension)
{
    static const QString folder = [] {
        const QString f = QDir::tempPath() + QStringLiteral("/fuzz-loader-") + QString::number(::getpid());
        QDir().mkpath(f);
        return f;
    }();
    return folder + QStringLiteral("/input.") + QLatin1String(extension);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLoaded(qint32 code, const imaging::ImageControl& ctl)
{
    if (code == imaging::Ok)
        check(ctl.hasPicture() && ctl.picture().width() > 0 && ctl.picture().height() > 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    imaging::detail::DecoderLimits limits;
    limits.seconds = 3;
    limits.memoryBytes = qint64(1) << 30;
    limits.maxPixels = qint64(64) << 20;
    imaging::detail::setDecoderLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    imaging::detail::DecoderLimits limits = imaging::detail::decoderLimits();
    limits.enabled = false;
    imaging::detail::setDecoderLimits(limits);

    imaging::ImageControl ctl;
    ctl.setDecodeBox(QSize(160, 120));
    checkLoaded(ctl.loadMemory(bytes), ctl);

    const QString path = scratchFile(Extensions[selector & 0x0F]);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    imaging::ImageControl fromFile;
    limits.enabled = (selector >> 4) == 0xF;
    imaging::detail::setDecoderLimits(limits);
    checkLoaded(fromFile.load(path), fromFile);
    limits.enabled = false;
    imaging::detail::setDecoderLimits(limits);
    imaging::FileInfo info;
    if (fromFile.fileInfo(path, info) == imaging::Ok)
        check(info.width > 0 && info.height > 0 && info.format != imaging::FormatUnknown);
    // A loaded picture survives the cache format's round trip.
    if (fromFile.hasPicture() && qint64(fromFile.picture().width()) * fromFile.picture().height() <= 1 << 20) {
        QByteArray compact;
        if (fromFile.saveMemory(compact, imaging::FormatCompact) == imaging::Ok) {
            imaging::ImageControl back;
            check(back.loadMemory(compact) == imaging::Ok && back.picture().size() == fromFile.picture().size());
        }
    }
    return 0;
}
