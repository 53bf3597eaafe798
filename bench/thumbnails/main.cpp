// Thumbnail throughput of the thumbnail cache, side by side with peer tools.
//
//   bench_thumbnails [--pictures DIR] [--count N] [--box WxH] [--rounds R] [--cold-rounds C]
//                    [--no-peers] [--decoder-count N] [--decoder-only]
//                    (C, the rounds of the cold figures, 5 unless given)
//                    (other arguments are ignored: scripts/bench gives every benchmark
//                    program the same ones)
//
// Generates N JPEGs of 4000 x 3000 pixels once into DIR (kept between runs), then:
// - cold: every picture through TNCache.GetThumbnail into a fresh cache, compared
//   with vipsthumbnail and ImageMagick's convert -thumbnail on the same files and box;
// - warm: the same calls again (served from the cache file), compared with reading
//   the same cache bytes raw.
// - decoder: the formats read in the separate decoder process (TGA, PCX, Sun raster,
//   PSD, XWD) beside Qt's in-process readers (BMP, PNG, TIFF) on the same picture.
// Rates per core are pictures per second of CPU time (user + system), so tools that
// use several threads compare fairly. Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "bench/thumbnails/DecoderCost.h"
#include "foundation/context/TNCache.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

extern char** environ;

namespace {

void row(const char* name, int n, const bench::Times& t)
{
    std::printf("  %-44s wall %7.2f s  cpu %7.2f s  %8.1f/s  %8.1f/s per core\n", name, t.wall, t.cpu,
                n / t.wall, n / t.cpu);
}

} // namespace

int main(int argc, char** argv)
{
    QString pictures;
    int count = 200;
    QSize box(160, 120);
    int rounds = 100;
    int coldRounds = 5;
    bool peers = true;
    int decoderCount = 30;
    bool decoderOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--pictures") { pictures = v; ++i; }
        else if (a == "--count") { count = v.toInt(); ++i; }
        else if (a == "--rounds") { rounds = v.toInt(); ++i; }
        else if (a == "--cold-rounds") { coldRounds = std::max(1, v.toInt()); ++i; }
        else if (a == "--no-peers") { peers = false; }
        else if (a == "--decoder-count") { decoderCount = v.toInt(); ++i; }
        else if (a == "--decoder-only") { decoderOnly = true; }
        else if (a == "--box") { const auto p = v.split('x'); box = QSize(p.value(0).toInt(), p.value(1).toInt()); ++i; }
    }
    if (pictures.isEmpty())
        pictures = QDir::currentPath() + QStringLiteral("/bench-pictures");

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/lumori-bench-XXXXXX"));
    bench::usePrivateFolders(scratch);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::printMachine("bench_thumbnails");
    if (decoderOnly) {
        printDecoderCost(pictures + QStringLiteral("/decoder"), box, decoderCount);
        return 0;
    }

    const QStringList files = bench::ensurePictures(pictures, count, {QStringLiteral("photo"), 3, 90, false});
    bench::readAll(files);
    const int n = int(files.size());
    {
        // The pictures must load: a failed decode would only time error thumbnails.
        imaging::ImageControl probe;
        probe.setDecodeBox(box);
        const qint32 code = files.isEmpty() ? -1 : probe.load(files.first());
        if (code != 0) {
            std::fprintf(stderr, "cannot load %s: code %d\n", qPrintable(files.value(0)), code);
            return 1;
        }
    }
    const QString boxText = QStringLiteral("%1x%2").arg(box.width()).arg(box.height());
    std::printf("\ncold thumbnails: %d JPEGs of 4000 x 3000 into a %s box, %d rounds (median (range))\n", n,
                qPrintable(boxText), coldRounds);

    bench::QuietServices services;
    std::shared_ptr<grenlow::TNCache> cache;
    imaging::ImageControl shown;
    auto ours = [&] {
        cache.reset(); // a new cache, with a new cache file: every thumbnail is made anew
        cache = std::make_shared<grenlow::TNCache>();
        cache->SetApplicationContext(&services);
        cache->SetThumbnailSize(box.height(), box.width());
        cache->ImageFormatAddins(std::make_shared<scripting::Dictionary>()); // no add-ins
        const double c0 = bench::cpuSeconds(), w0 = bench::wallSeconds();
        for (const QString& f : files)
            cache->GetThumbnail(shown, f, 0);
        const bench::Times t{bench::wallSeconds() - w0, bench::cpuSeconds() - c0};
        if (cache->indexCount() != n)
            std::printf("  (only %lld of %d thumbnails were stored)\n", qlonglong(cache->indexCount()), n);
        return t;
    };

    const QString out = scratch.path() + QStringLiteral("/peers");
    QDir().mkpath(out);
    const QString vips = peers ? bench::findProgram({"vipsthumbnail"}) : QString();
    const QString convert = peers ? bench::findProgram({"convert-im6.q16", "convert"}) : QString();
    if (peers && vips.isEmpty())
        std::printf("  vipsthumbnail not installed (package libvips-tools)\n");
    if (peers && convert.isEmpty())
        std::printf("  convert not installed (ImageMagick)\n");
    // The contenders of a round: ours first, then the peers; each round starts with
    // another one. A peer that fails is left out from then on.
    struct Contender {
        const char* name;
        std::function<bool(bench::Times&)> run;
        std::vector<bench::Times> times;
        bool ok = true;
    };
    std::vector<Contender> contenders;
    contenders.push_back({"TNCache.GetThumbnail", [&](bench::Times& t) { t = ours(); return true; }, {}});
    if (!vips.isEmpty())
        contenders.push_back({"vipsthumbnail (one process, one thread)", [&](bench::Times& t) {
            QStringList args{vips, QStringLiteral("-s"), boxText, QStringLiteral("-o"), out + QStringLiteral("/%s_vips.jpg")};
            args << files;
            return bench::runProgram(args, t, {QStringLiteral("VIPS_CONCURRENCY=1")});
        }, {}});
    if (!convert.isEmpty()) {
        const QString hint = QStringLiteral("jpeg:size=%1x%2").arg(box.width() * 2).arg(box.height() * 2);
        contenders.push_back({"convert -define jpeg:size -thumbnail", [&, hint](bench::Times& t) {
            bool ok = true;
            for (int i = 0; i < n && ok; ++i)
                ok = bench::runProgram({convert, QStringLiteral("-define"), hint, files[i], QStringLiteral("-thumbnail"), boxText,
                          out + QStringLiteral("/%1_im.jpg").arg(i)},
                         t, {QStringLiteral("MAGICK_THREAD_LIMIT=1")});
            return ok;
        }, {}});
        contenders.push_back({"convert -thumbnail", [&](bench::Times& t) {
            bool ok = true;
            for (int i = 0; i < n && ok; ++i)
                ok = bench::runProgram({convert, files[i], QStringLiteral("-thumbnail"), boxText, out + QStringLiteral("/%1_im2.jpg").arg(i)},
                         t, {QStringLiteral("MAGICK_THREAD_LIMIT=1")});
            return ok;
        }, {}});
    }
    bench::Spread ratio; // per core: ours / the best peer of the round
    for (int r = 0; r < coldRounds; ++r) {
        std::vector<double> rate(contenders.size(), 0);
        for (size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(k + size_t(r)) % contenders.size()];
            if (!c.ok)
                continue;
            bench::Times t;
            c.ok = c.run(t);
            if (c.ok)
                c.times.push_back(t);
            else
                std::printf("  %s failed\n", c.name);
        }
        double best = 0;
        for (size_t k = 1; k < contenders.size(); ++k)
            if (contenders[k].ok && !contenders[k].times.empty())
                best = std::max(best, n / contenders[k].times.back().cpu);
        if (best > 0 && !contenders[0].times.empty())
            ratio.add((n / contenders[0].times.back().cpu) / best);
    }
    for (const Contender& c : contenders) {
        bench::Spread wall, cpu;
        for (const bench::Times& t : c.times) {
            wall.add(t.wall);
            cpu.add(t.cpu);
        }
        if (!c.times.empty())
            std::printf("  %-44s wall %s s  cpu %s s  %8.1f/s per core\n", c.name, wall.text().c_str(),
                        cpu.text().c_str(), n / cpu.median());
    }
    if (ratio.size() > 0)
        std::printf("  ratio per core, TNCache / the round's best peer: %.2f median (range %.2f-%.2f, %zu rounds)"
                    "  (goal: at least 1)\n",
                    ratio.median(), ratio.min(), ratio.max(), ratio.size());

    // ---- warm ----
    std::printf("\nwarm thumbnails: the same %d pictures from the cache file, %d rounds\n", n, rounds);
    struct Slice {
        qint64 position, length;
    };
    std::vector<Slice> slices;
    for (const QString& f : files) {
        const QStringList e = cache->indexEntry(f).split(',');
        if (e.size() == 4)
            slices.push_back({e[1].toLongLong(), e[2].toLongLong()});
    }
    // Five turns each, taking turns, the first one changing from turn to turn.
    const int turns = 5, perTurn = std::max(1, rounds / turns);
    bench::Times warm, raw;
    qint64 checksum = 0;
    bench::Spread warmRatio;
    const int fd = ::open(QFile::encodeName(cache->cacheFileName()).constData(), O_RDONLY | O_CLOEXEC);
    for (int turn = 0; turn < turns; ++turn) {
        bench::Times w, b;
        for (int k = 0; k < 2; ++k) {
            const double c0 = bench::cpuSeconds(), w0 = bench::wallSeconds();
            if ((k + turn) % 2 == 0) {
                for (int r = 0; r < perTurn; ++r)
                    for (const QString& f : files)
                        cache->GetThumbnail(shown, f, 0);
                w = {bench::wallSeconds() - w0, bench::cpuSeconds() - c0};
            } else {
                for (int r = 0; r < perTurn; ++r)
                    for (const Slice& sl : slices) {
                        QByteArray bytes(sl.length, Qt::Uninitialized);
                        checksum += ::pread(fd, bytes.data(), size_t(sl.length), off_t(sl.position - 1));
                    }
                b = {bench::wallSeconds() - w0, bench::cpuSeconds() - c0};
            }
        }
        warm.wall += w.wall;
        warm.cpu += w.cpu;
        raw.wall += b.wall;
        raw.cpu += b.cpu;
        if (!slices.empty() && b.wall > 0)
            warmRatio.add((w.wall / (double(n) * perTurn)) / (b.wall / (double(slices.size()) * perTurn)));
    }
    ::close(fd);
    const int hits = n * perTurn * turns;
    row("TNCache.GetThumbnail (cached)", hits, warm);
    row("raw read of the same cache bytes", int(slices.size()) * perTurn * turns, raw);
    if (checksum > 0 && !slices.empty())
        std::printf("  ratio of times, cached / raw read: %.2f median (range %.2f-%.2f, %zu turns)  (goal: at most 2)\n",
                    warmRatio.median(), warmRatio.min(), warmRatio.max(), warmRatio.size());
    if (decoderCount > 0)
        printDecoderCost(pictures + QStringLiteral("/decoder"), box, decoderCount);
    return 0;
}
