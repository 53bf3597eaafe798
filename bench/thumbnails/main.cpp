// Thumbnail throughput of the thumbnail cache, side by side with peer tools.
//
//   bench_thumbnails [--pictures DIR] [--count N] [--box WxH] [--rounds R] [--no-peers]
//
// Generates N JPEGs of 4000 x 3000 pixels once into DIR (kept between runs), then:
// - cold: every picture through TNCache.GetThumbnail into a fresh cache, compared
//   with vipsthumbnail and ImageMagick's convert -thumbnail on the same files and box;
// - warm: the same calls again (served from the cache file), compared with reading
//   the same cache bytes raw.
// Rates per core are pictures per second of CPU time (user + system), so tools that
// use several threads compare fairly. Nothing here passes or fails.

#include "foundation/context/TNCache.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// An application-services object that keeps nothing.
class QuietServices : public grenlow::IAppServices {
public:
    void AppErrorPreserve(const QString&, const QString&) override {}
    qint16 AppErrorLog(bool, bool, bool) override { return 0; }
    QString AppErrorClear() override { return {}; }
    void SetError() override {}
    void SessionLogAdd(const QString&) override {}
    void SessionLogAddVerbose(const QString&) override {}
    void userInteraction(const QString&, const QString&) override {}
    void log(const QString&) override {}
    qint16 Msgbox(const QString&, qint16, const QString&, const QString&, qint32) override { return 1; }
    bool getObject(automation::ObjectPtr&, const QString&, QString&) override { return false; }
    QString ApplicationName() const override { return QStringLiteral("LumoriBench"); }
    QString ApplicationPath() const override { return {}; }
    QString HelpLocation() const override { return {}; }
    grenlow::OleColor ContrastColor() const override { return 0; }
    grenlow::OleColor EdgeColor() const override { return 0; }
    bool WindowsScheme() const override { return true; }
    QString EXIFDistUnit() const override { return {}; }
    void FadeForm(QWidget*, qint32, qint64, qint64) override {}
    void HTMLShowTopicID(QWidget*, qint16, const QString&, qint32) override {}
    void Tutorial(QWidget*, const QString&, const QString&, bool, bool) override {}
};

struct Times {
    double wall = 0;
    double cpu = 0;
};

double cpuSeconds(int who)
{
    rusage ru {};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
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
    t.cpu += double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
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

// A photograph-like test picture: smooth gradients and shapes with sensor-like noise,
// so that the JPEG holds about as much detail as a camera's.
QImage makePicture(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 s = seed * 2654435761u + 1;
    const int cx = int(seed * 37 % quint32(w)), cy = int(seed * 91 % quint32(h));
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const int noise = int(s % 25) - 12;
            const int dx = x - cx, dy = y - cy;
            const int ring = ((dx * dx + dy * dy) >> 12) & 63;
            const int r = (x * 200 / w) + ring + noise;
            const int g = (y * 180 / h) + ((x ^ y) >> 6 & 31) + noise;
            const int b = 120 + ring - (x + y) * 60 / (w + h) + noise;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return img;
}

QStringList ensurePictures(const QString& dir, int count)
{
    QDir().mkpath(dir);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << dir + QStringLiteral("/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    std::atomic<int> next{0}, made{0};
    auto worker = [&] {
        for (int i = next++; i < count; i = next++) {
            if (QFileInfo(files[i]).size() > 100000)
                continue;
            makePicture(4000, 3000, quint32(i + 1)).save(files[i] + ".part", "JPEG", 90);
            QFile::remove(files[i]);
            QFile::rename(files[i] + ".part", files[i]);
            ++made;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        pool.emplace_back(worker);
    for (auto& t : pool)
        t.join();
    if (made)
        std::printf("generated %d pictures of 4000 x 3000 in %s\n", made.load(), qPrintable(dir));
    // Into the page cache, so that every contender reads from memory.
    for (const QString& f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
    return files;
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
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--pictures") { pictures = v; ++i; }
        else if (a == "--count") { count = v.toInt(); ++i; }
        else if (a == "--rounds") { rounds = v.toInt(); ++i; }
        else if (a == "--no-peers") { peers = false; }
        else if (a == "--box") { const auto p = v.split('x'); box = QSize(p.value(0).toInt(), p.value(1).toInt()); ++i; }
        else { std::fprintf(stderr, "usage: %s [--pictures DIR] [--count N] [--box WxH] [--rounds R] [--no-peers]\n", argv[0]); return 2; }
    }
    if (pictures.isEmpty())
        pictures = QDir::currentPath() + QStringLiteral("/bench-pictures");

    // Private settings and temporary folders: the bench leaves nothing in the user's.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/lumori-bench-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + "/config"));
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    QDir().mkpath(scratch.path() + "/runtime");
    QFile::setPermissions(scratch.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path() + "/runtime"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList files = ensurePictures(pictures, count);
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

    QuietServices services;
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
    return 0;
}
