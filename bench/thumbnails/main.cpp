// Thumbnail throughput of the thumbnail cache, side by side with peer tools.
//
//   bench_thumbnails [--pictures DIR] [--count N] [--box WxH] [--rounds R] [--no-peers]
//                    [--decoder-count N] [--decoder-only]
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

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Times {
    double wall = 0;
    double cpu = 0;
};

// User plus system time.
double cpuOf(const rusage& ru)
{
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double cpuSeconds(int who)
{
    rusage ru {};
    getrusage(who, &ru);
    return cpuOf(ru);
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program (output discarded) and adds its wall and CPU time.
bool run(const QStringList& args, Times& t, const QStringList& extraEnv = {})
{
    std::vector<QByteArray> store;
    std::vector<char*> argv;
    for (const QString& a : args)
        store.push_back(a.toLocal8Bit());
    for (auto& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const QString& e : extraEnv)
        envStore.push_back(e.toLocal8Bit());
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    rusage ru {};
    wait4(pid, &status, 0, &ru);
    t.wall += now() - start;
    t.cpu += cpuOf(ru);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString findProgram(const QStringList& names)
{
    for (const QString& n : names) {
        const QString p = QStandardPaths::findExecutable(n);
        if (!p.isEmpty())
            return p;
    }
    return {};
}

void row(const char* name, int n, const Times& t)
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
    bool peers = true;
    int decoderCount = 30;
    bool decoderOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--pictures") { pictures = v; ++i; }
        else if (a == "--count") { count = v.toInt(); ++i; }
        else if (a == "--rounds") { rounds = v.toInt(); ++i; }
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
    std::printf("\ncold thumbnails: %d JPEGs of 4000 x 3000 into a %s box\n", n, qPrintable(boxText));

    bench::QuietServices services;
    auto cache = std::make_shared<grenlow::TNCache>();
    cache->SetApplicationContext(&services);
    cache->SetThumbnailSize(box.height(), box.width());
    cache->ImageFormatAddins(std::make_shared<scripting::Dictionary>()); // no add-ins
    imaging::ImageControl shown;

    Times ours;
    {
        const double c0 = cpuSeconds(RUSAGE_SELF), w0 = now();
        for (const QString& f : files)
            cache->GetThumbnail(shown, f, 0);
        ours = {now() - w0, cpuSeconds(RUSAGE_SELF) - c0};
    }
    if (cache->indexCount() != n)
        std::printf("  (only %lld of %d thumbnails were stored)\n", qlonglong(cache->indexCount()), n);
    row("TNCache.GetThumbnail", n, ours);

    const QString out = scratch.path() + QStringLiteral("/peers");
    QDir().mkpath(out);
    double bestPeer = 0;
    QString bestName;
    auto peer = [&](const char* name, const Times& t) {
        row(name, n, t);
        if (n / t.cpu > bestPeer) {
            bestPeer = n / t.cpu;
            bestName = QString::fromLatin1(name);
        }
    };
    if (!peers) {
    } else if (const QString vips = findProgram({"vipsthumbnail"}); !vips.isEmpty()) {
        Times t;
        QStringList args{vips, QStringLiteral("-s"), boxText, QStringLiteral("-o"), out + QStringLiteral("/%s_vips.jpg")};
        args << files;
        if (run(args, t, {QStringLiteral("VIPS_CONCURRENCY=1")}))
            peer("vipsthumbnail (one process, one thread)", t);
        else
            std::printf("  vipsthumbnail failed\n");
    } else {
        std::printf("  vipsthumbnail not installed (package libvips-tools)\n");
    }
    if (!peers) {
    } else if (const QString convert = findProgram({"convert-im6.q16", "convert"}); !convert.isEmpty()) {
        Times hinted, plain;
        bool ok = true;
        const QString hint = QStringLiteral("jpeg:size=%1x%2").arg(box.width() * 2).arg(box.height() * 2);
        for (int i = 0; i < n && ok; ++i)
            ok = run({convert, QStringLiteral("-define"), hint, files[i], QStringLiteral("-thumbnail"), boxText,
                      out + QStringLiteral("/%1_im.jpg").arg(i)},
                     hinted, {QStringLiteral("MAGICK_THREAD_LIMIT=1")});
        if (ok)
            peer("convert -define jpeg:size -thumbnail", hinted);
        for (int i = 0; i < n && ok; ++i)
            ok = run({convert, files[i], QStringLiteral("-thumbnail"), boxText, out + QStringLiteral("/%1_im2.jpg").arg(i)},
                     plain, {QStringLiteral("MAGICK_THREAD_LIMIT=1")});
        if (ok)
            peer("convert -thumbnail", plain);
        else
            std::printf("  convert failed\n");
    } else {
        std::printf("  convert not installed (ImageMagick)\n");
    }
    if (bestPeer > 0)
        std::printf("  ratio per core, TNCache / best peer (%s): %.2f  (goal: at least 1)\n", qPrintable(bestName),
                    (n / ours.cpu) / bestPeer);

    // ---- warm ----
    std::printf("\nwarm thumbnails: the same %d pictures from the cache file, %d rounds\n", n, rounds);
    Times warm;
    {
        const double c0 = cpuSeconds(RUSAGE_SELF), w0 = now();
        for (int r = 0; r < rounds; ++r)
            for (const QString& f : files)
                cache->GetThumbnail(shown, f, 0);
        warm = {now() - w0, cpuSeconds(RUSAGE_SELF) - c0};
    }
    struct Slice {
        qint64 position, length;
    };
    std::vector<Slice> slices;
    for (const QString& f : files) {
        const QStringList e = cache->indexEntry(f).split(',');
        if (e.size() == 4)
            slices.push_back({e[1].toLongLong(), e[2].toLongLong()});
    }
    Times raw;
    qint64 checksum = 0;
    {
        const int fd = ::open(QFile::encodeName(cache->cacheFileName()).constData(), O_RDONLY | O_CLOEXEC);
        const double c0 = cpuSeconds(RUSAGE_SELF), w0 = now();
        for (int r = 0; r < rounds; ++r)
            for (const Slice& s : slices) {
                QByteArray bytes(s.length, Qt::Uninitialized);
                checksum += ::pread(fd, bytes.data(), size_t(s.length), off_t(s.position - 1));
            }
        raw = {now() - w0, cpuSeconds(RUSAGE_SELF) - c0};
        ::close(fd);
    }
    const int hits = n * rounds;
    row("TNCache.GetThumbnail (cached)", hits, warm);
    row("raw read of the same cache bytes", int(slices.size()) * rounds, raw);
    if (checksum > 0 && !slices.empty())
        std::printf("  ratio of times, cached / raw read: %.2f  (goal: at most 2)\n",
                    (warm.wall / hits) / (raw.wall / (double(slices.size()) * rounds)));
    if (decoderCount > 0)
        printDecoderCost(pictures + QStringLiteral("/decoder"), box, decoderCount);
    return 0;
}
