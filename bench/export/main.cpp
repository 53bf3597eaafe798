// The picture-set export beside ImageMagick's convert doing the same conversions.
//
//   bench_export [--export-pictures DIR] [--export-count N] [--export-rounds R]
//                [--export-quality-count Q]
//                (other arguments are ignored: scripts/bench gives every benchmark
//                program the same ones)
//
// N (default 40) generated 12-megapixel JPEGs (4000 x 3000, made once into DIR) are
// exported at 1024 x 768 by the export control itself (Export pressed, every question
// answered Yes), once as JPEG 90 and once as PNG, and converted by `convert` one process
// per picture, told with `-define jpeg:size=` to decode at the size the export's JPEG
// reader decodes at (1/2 by DCT scaling, 2000 x 1500); both then reduce the rest of the
// way. The two decode sizes are printed, convert's as convert itself reports it.
// Everything runs on one core: the program pins itself, and the convert processes it
// starts, to the first CPU it may use. The four runs of a round take turns, the first
// one changing from round to round (R rounds, 5 unless given).
//
// JPEG and PNG are timed and compared apart. A PNG's time is mostly its encoder's
// (deflate): the time Qt's PNG encoder takes for the export's own output pictures is
// printed beside the export's time per picture, so the PNG ratio is read as a
// comparison of the two PNG encoders, the JPEG ratio as one of the whole conversion.
//
// Quality: the first Q (default 8) pictures of each side's PNG output against a
// reference reduced from the full-size decode with an exact Lanczos kernel
// (bench/common/Quality.h), in dB; the JPEG output's figure includes its compression.
// Goals: at least 49.5 dB, at no more than 0.5 times the time of convert.
// Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "bench/common/Quality.h"
#include "foundation/context/ContextCls.h"
#include "picfunctions/picsetexport/ExportPicSet.h"
#include "platform/imaging/ImageControl.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>
#include <cstring>
#include <map>
#include <sched.h>

namespace {

class Services : public bench::QuietServices {
public:
    QString app;
    QString ApplicationPath() const override { return app; }
};

struct Feed : ombrell::ExportPicSetEvents {
    QStringList files;
    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString&, qint32&) override
    {
        filename = files.value(Id - 1);
    }
};

void pinToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(c, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

bench::Times exportTimes(Services& services, const QStringList& files, const QString& root, bool png)
{
    QDir(root).removeRecursively();
    Feed feed;
    feed.files = files;
    grenlow::ContextCls user, settings;
    QWidget form;
    auto* ctl = new ombrell::ExportPicSet(&form);
    ctl->setObjectName(QStringLiteral("exportpicset1"));
    ctl->setEvents(&feed);
    ctl->UserContext(&user);
    ctl->SetContext(&services, 0, 0, QStringLiteral("LumoriBench"));
    ctl->Settings(&settings);
    automation::IdList ids{1, {}};
    for (int i = 1; i <= files.size(); ++i)
        ids.ids << i;
    ctl->ids(ids);
    ctl->OrigSeqIds(ids);
    ctl->txtCDRoot->setText(root);
    ctl->txtImageFolder->setText(QStringLiteral("Images"));
    ctl->txtShowTitle->setText(QStringLiteral("Bench"));
    ctl->txtDisplayTime->setText(QStringLiteral("8"));
    ctl->txtPerDesc->setText(QStringLiteral("50"));
    ctl->chkExportDescriptions->setChecked(false);
    ctl->chkShowDescriptions->setChecked(false);
    ctl->cmbImageSize->setCurrentText(QStringLiteral("1024 x 768"));
    ctl->optImageFormat[png ? 0 : 1]->setChecked(true);
    ctl->cmbJpegQual->setCurrentText(QStringLiteral("90"));
    ctl->chkResize[0]->setChecked(true);
    bench::Times t;
    const double c0 = bench::cpuSeconds(), w0 = bench::wallSeconds();
    ctl->btnExport_Click();
    t.wall = bench::wallSeconds() - w0;
    t.cpu = bench::cpuSeconds() - c0;
    const int written = QDir(root + QStringLiteral("/Images")).entryList(QDir::Files).size();
    if (written != files.size())
        std::fprintf(stderr, "bench_export: %d of %d pictures written\n", written, int(files.size()));
    return t;
}

// convert, one process per picture, on the core this program keeps to.
bench::Times convertTimes(const QString& convert, const QStringList& files, const QString& out,
                          const QStringList& extra, const QString& ext)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    bench::Times t;
    for (const QString& f : files) {
        QStringList args{convert};
        args << extra << f << QStringLiteral("-resize") << QStringLiteral("1024x768");
        if (ext == QLatin1String(".jpg"))
            args << QStringLiteral("-quality") << QStringLiteral("90");
        args << out + u'/' + QFileInfo(f).completeBaseName() + ext;
        // One thread: ImageMagick's own threads would only contend on the one core.
        if (!bench::runProgram(args, t, {QStringLiteral("MAGICK_THREAD_LIMIT=1"), QStringLiteral("OMP_NUM_THREADS=1")})) {
            std::fprintf(stderr, "bench_export: convert failed on %s\n", qPrintable(f));
            return {};
        }
    }
    return t;
}

// The quality figures (dB) of the first pictures written into folder, against their references.
bench::Spread quality(const QStringList& files, int count, const QString& folder, const QString& ext,
                      const QString& references)
{
    bench::Spread dB;
    for (int i = 0; i < count && i < files.size(); ++i) {
        const QImage ref = bench::lanczosReference(files[i], QSize(1024, 768), references);
        dB.add(bench::psnr(QImage(folder + u'/' + QFileInfo(files[i]).completeBaseName() + ext), ref));
    }
    return dB;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::printMachine("bench_export");
    QTemporaryDir scratch;
    bench::usePrivateFolders(scratch);
    QString dir = QDir::tempPath() + QStringLiteral("/lumori-bench-export");
    int count = 40, rounds = 5, qualityCount = 8;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--export-pictures") == 0 && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--export-count") == 0 && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--export-rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--export-quality-count") == 0 && i + 1 < argc)
            qualityCount = std::max(0, std::atoi(argv[++i]));
    }
    dir = QDir(dir).absolutePath(); // the host hands full paths
    const QStringList files = bench::ensurePictures(dir, count, bench::PictureSet{QStringLiteral("export-"), 3, 90, true});
    const QString references = dir + QStringLiteral("/reference");
    for (int i = 0; i < qualityCount && i < files.size(); ++i)
        bench::lanczosReference(files[i], QSize(1024, 768), references); // made before the clock runs
    pinToOneCore();
    bench::readAll(files);

    Services services;
    services.answer = 6; // Yes to every question
    services.app = scratch.path() + QStringLiteral("/app");
    QDir().mkpath(services.app + QStringLiteral("/AutoPlayCD"));
    QFile player(services.app + QStringLiteral("/AutoPlayCD/_ISource2.dll"));
    if (player.open(QIODevice::WriteOnly))
        player.write("player");
    player.close();

    const QString convert = QFileInfo::exists(QStringLiteral("/usr/bin/convert")) ? QStringLiteral("/usr/bin/convert")
                                                                                    : QStringLiteral("convert");
    const QString out = scratch.path() + QStringLiteral("/out");
    // Both sides decode at the size the export's JPEG reader takes for the box (the
    // pictures are all of one size).
    const QSize box(1024, 768);
    const QSize ourDecode = imaging::jpegDecodeSize(QImageReader(files.first()).size(), box);
    const QStringList sameSize = bench::convertReadsAt(ourDecode);
    const QSize theirDecode = bench::convertReadSize(convert, files.first(), sameSize);

    std::printf("Picture-set export, %d JPEGs of 4000 x 3000 to 1024 x 768, one core, %d rounds\n", int(files.size()),
                rounds);
    std::printf("  decoded at: export %d x %d, convert %s %d x %d\n", ourDecode.width(), ourDecode.height(),
                qPrintable(sameSize.join(u' ')), theirDecode.width(), theirDecode.height());
    // Ratios of CPU time (user and system): on a shared machine the wall clock of one
    // core also counts the other programs that run on it.
    bench::RatioOfRounds jpeg, png;
    bench::Spread jpegWall, pngWall;
    for (int r = 0; r < rounds; ++r) {
        bench::Times e[2], c[2];
        for (int k = 0; k < 4; ++k) {
            switch ((k + r) % 4) {
            case 0: e[0] = exportTimes(services, files, out + QStringLiteral("/disc-jpeg"), false); break;
            case 1: c[0] = convertTimes(convert, files, out + QStringLiteral("/convert-jpeg"), sameSize, QStringLiteral(".jpg")); break;
            case 2: e[1] = exportTimes(services, files, out + QStringLiteral("/disc-png"), true); break;
            default: c[1] = convertTimes(convert, files, out + QStringLiteral("/convert-png"), sameSize, QStringLiteral(".png")); break;
            }
        }
        jpeg.add(e[0].cpu, c[0].cpu);
        png.add(e[1].cpu, c[1].cpu);
        jpegWall.add(c[0].wall > 0 ? e[0].wall / c[0].wall : 0);
        pngWall.add(c[1].wall > 0 ? e[1].wall / c[1].wall : 0);
    }
    std::printf("  CPU seconds, median (range):\n");
    std::printf("  JPEG 90  export %s   convert jpeg:size %s   %s (goal 0.50 or less)\n", jpeg.a.text().c_str(),
                jpeg.b.text().c_str(), jpeg.text().c_str());
    std::printf("  PNG      export %s   convert jpeg:size %s   %s (goal 0.50 or less)\n", png.a.text().c_str(),
                png.b.text().c_str(), png.text().c_str());
    std::printf("  (wall-clock ratios: JPEG %s, PNG %s)\n", jpegWall.text().c_str(), pngWall.text().c_str());
    {
        // Qt's PNG encoder alone, on the export's own output pictures (CPU ms each).
        bench::Spread encodeMs;
        const QStringList written =
            QDir(out + QStringLiteral("/disc-png/Images")).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        for (int i = 0; i < written.size() && i < 8; ++i) {
            const QImage picture(out + QStringLiteral("/disc-png/Images/") + written[i]);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            const double c0 = bench::cpuSeconds();
            QImageWriter(&buffer, "png").write(picture);
            encodeMs.add((bench::cpuSeconds() - c0) * 1000);
        }
        std::printf("  PNG: Qt's PNG encoder (deflate) alone takes %s ms of the export's %.0f ms per picture:\n"
                    "  the PNG ratio compares mostly the two PNG encoders, the JPEG ratio the whole conversion\n",
                    encodeMs.text(0).c_str(), png.a.median() * 1000 / double(files.size()));
    }

    if (qualityCount > 0) {
        const int q = std::min(qualityCount, int(files.size()));
        // The full-size decode of convert, for comparison (not timed).
        convertTimes(convert, files.mid(0, q), out + QStringLiteral("/convert-full-png"), {}, QStringLiteral(".png"));
        const bench::Spread ePng = quality(files, q, out + QStringLiteral("/disc-png/Images"), QStringLiteral(".png"), references);
        const bench::Spread cPng = quality(files, q, out + QStringLiteral("/convert-png"), QStringLiteral(".png"), references);
        const bench::Spread cFull = quality(files, q, out + QStringLiteral("/convert-full-png"), QStringLiteral(".png"), references);
        const bench::Spread eJpeg = quality(files, q, out + QStringLiteral("/disc-jpeg/Images"), QStringLiteral(".jpg"), references);
        const bench::Spread cJpeg = quality(files, q, out + QStringLiteral("/convert-jpeg"), QStringLiteral(".jpg"), references);
        std::printf("  quality against the Lanczos reference, dB, median (range) of %d pictures:\n", q);
        std::printf("    PNG   export %s   convert jpeg:size %s   convert at full size %s   (goal: export 49.5 or more)\n",
                    ePng.text(1).c_str(), cPng.text(1).c_str(), cFull.text(1).c_str());
        std::printf("    JPEG  export %s   convert jpeg:size %s\n", eJpeg.text(1).c_str(), cJpeg.text(1).c_str());
    }
    // The text selector asks for the shared text formatter, which this bench does not
    // offer: one logged error per control.
    std::printf("  errors logged: %d (one per control expected)\n", services.errors);
    return 0;
}
