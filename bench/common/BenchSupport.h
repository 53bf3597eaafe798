#pragma once
// What the benchmark programs share: a quiet application-services object, generated
// photograph-like JPEGs kept between runs, reading files into the page cache, and
// private settings and temporary folders.

#include "foundation/services/AppServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

// An application-services object that keeps nothing; it counts the errors logged and
// answers every message box with `answer`.
class QuietServices : public grenlow::IAppServices {
public:
    qint16 answer = 1;
    bool windowsScheme = true;
    grenlow::OleColor contrastColor = 0;
    grenlow::OleColor edgeColor = 0;
    int errors = 0;

    void AppErrorPreserve(const QString&, const QString&) override {}
    qint16 AppErrorLog(bool, bool, bool) override
    {
        ++errors;
        return 0;
    }
    QString AppErrorClear() override { return {}; }
    void SetError() override {}
    void SessionLogAdd(const QString&) override {}
    void SessionLogAddVerbose(const QString&) override {}
    void userInteraction(const QString&, const QString&) override {}
    void log(const QString&) override {}
    qint16 Msgbox(const QString&, qint16, const QString&, const QString&, qint32) override { return answer; }
    bool getObject(automation::ObjectPtr&, const QString&, QString&) override { return false; }
    QString ApplicationName() const override { return QStringLiteral("LumoriBench"); }
    QString ApplicationPath() const override { return {}; }
    QString HelpLocation() const override { return {}; }
    grenlow::OleColor ContrastColor() const override { return contrastColor; }
    grenlow::OleColor EdgeColor() const override { return edgeColor; }
    bool WindowsScheme() const override { return windowsScheme; }
    QString EXIFDistUnit() const override { return {}; }
    void FadeForm(QWidget*, qint32, qint64, qint64) override {}
    void HTMLShowTopicID(QWidget*, qint16, const QString&, qint32) override {}
    void Tutorial(QWidget*, const QString&, const QString&, bool, bool) override {}
};

// A photograph-like picture: smooth gradients and rings with sensor-like noise, so
// that the JPEG holds about as much detail as a camera's. redShift tints it.
inline QImage makePicture(int w, int h, quint32 seed, int redShift = 0)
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
            const int r = (x * 200 / w) + ring + noise + redShift;
            const int g = (y * 180 / h) + ((x ^ y) >> 6 & 31) + noise;
            const int b = 120 + ring - (x + y) * 60 / (w + h) + noise;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return img;
}

// How ensurePictures names and makes its pictures.
struct PictureSet {
    QString prefix;      // file names: prefix, the number with `digits` digits, ".jpg"
    int digits = 3;
    int quality = 90;    // JPEG quality
    bool tinted = false; // each picture tinted by its number
};

// count JPEGs of 4000 x 3000 pixels in dir, made on all cores where missing (a file of
// 100,000 bytes or less counts as missing). Returns their paths.
inline QStringList ensurePictures(const QString& dir, int count, const PictureSet& set)
{
    QDir().mkpath(dir);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << dir + u'/' + set.prefix + QStringLiteral("%1.jpg").arg(i, set.digits, 10, QLatin1Char('0'));
    std::atomic<int> next{0}, made{0};
    auto worker = [&] {
        for (int i = next++; i < count; i = next++) {
            if (QFileInfo(files[i]).size() > 100000)
                continue;
            const quint32 seed = quint32(i + 1);
            makePicture(4000, 3000, seed, set.tinted ? int(seed % 40) : 0)
                .save(files[i] + ".part", "JPEG", set.quality);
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
    return files;
}

// Reads the files into the page cache, so that every contender reads from memory.
inline void readAll(const QStringList& files)
{
    for (const QString& f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
}

// Points the settings, temporary and run-time folders into scratch, so that a
// benchmark leaves nothing in the user's own.
inline void usePrivateFolders(const QTemporaryDir& scratch)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + "/config"));
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    QDir().mkpath(scratch.path() + "/runtime");
    QFile::setPermissions(scratch.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path() + "/runtime"));
}

// Wall-clock and CPU time (user and system) of a piece of work, in seconds.
struct Times {
    double wall = 0;
    double cpu = 0;
    Times& operator+=(const Times& o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

inline double cpuOf(const rusage& ru)
{
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// This process's CPU time so far (all its threads), in seconds.
inline double cpuSeconds()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return cpuOf(ru);
}

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program (args[0], looked up on PATH) with its output thrown away and the
// environment plus extraEnv ("NAME=value"), and adds its wall-clock and CPU time to t.
// True when it ended with exit code 0.
inline bool runProgram(const QStringList& args, Times& t, const QStringList& extraEnv = {})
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
    const double start = wallSeconds();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    rusage ru {};
    wait4(pid, &status, 0, &ru);
    t.wall += wallSeconds() - start;
    t.cpu += cpuOf(ru);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first of the programs named that is on PATH, as a full path; empty for none.
inline QString findProgram(const QStringList& names)
{
    for (const QString& n : names)
        if (const QString p = QStandardPaths::findExecutable(n); !p.isEmpty())
            return p;
    return {};
}

// The median of a set of figures (0 for none).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Figures of several rounds: their median and their range.
struct Spread {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const { return bench::median(values); }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    size_t size() const { return values.size(); }
    // "0.93 (0.88-1.02)": the median and the range, with `decimals` digits.
    std::string text(int decimals = 2) const
    {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.*f (%.*f-%.*f)", decimals, median(), decimals, min(), decimals, max());
        return buf;
    }
};

// A ratio of two contenders measured side by side round after round: the ratio of each
// round's pair, so that a machine whose speed drifts between rounds still compares
// like with like.
struct RatioOfRounds {
    Spread a, b, ratio;
    void add(double figureA, double figureB)
    {
        a.add(figureA);
        b.add(figureB);
        ratio.add(figureB > 0 ? figureA / figureB : 0);
    }
    // "ratio 0.93 median (0.88-1.02 over 5 rounds)"
    std::string text(int decimals = 2) const
    {
        char buf[128];
        std::snprintf(buf, sizeof buf, "ratio %.*f median (range %.*f-%.*f, %zu rounds)", decimals, ratio.median(),
                      decimals, ratio.min(), decimals, ratio.max(), ratio.size());
        return buf;
    }
};

// The machine the figures were taken on: processors this process may use and the
// load average, printed at the top of each benchmark's output.
inline void printMachine(const char* benchmark)
{
    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(f);
    }
    // The processor's model and the memory, as the system names them.
    QString model = QStringLiteral("processor model unknown");
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly))
        for (const QByteArray& line : cpuinfo.readAll().split('\n'))
            if (line.startsWith("model name")) {
                model = QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
    const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024 * 1024);
    std::printf("[%s] %s, %u processors, %.0f GiB, load average %.2f %.2f %.2f\n", benchmark, qPrintable(model),
                std::max(1u, std::thread::hardware_concurrency()), memory, load[0], load[1], load[2]);
}

// The arguments that make ImageMagick's JPEG decoder read at exactly the size given:
// it takes the smallest scale whose size covers the size asked for, so asking for the
// output size itself reads larger (a 4000 x 3000 picture at 1024x768 reads at 3/8,
// 1500 x 1125).
inline QStringList convertReadsAt(const QSize& size)
{
    return {QStringLiteral("-define"), QStringLiteral("jpeg:size=%1x%2").arg(size.width()).arg(size.height())};
}

// The size convert reads a picture at with the arguments given, as it tells it itself
// (an invalid size when it cannot).
inline QSize convertReadSize(const QString& convert, const QString& file, const QStringList& define)
{
    QProcess p;
    p.start(convert, define + QStringList{file, QStringLiteral("-format"), QStringLiteral("%w %h"), QStringLiteral("info:")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QList<QByteArray> wh = p.readAllStandardOutput().trimmed().split(' ');
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

} // namespace bench
