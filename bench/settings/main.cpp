// Reading the per-user settings: the first read of a file (read and split), a read of
// the same file unchanged, look-ups of keys that are not there, an ordinary getSetting
// over and over, the peak memory of each shape of file, and the browser's start on each.
//
//   bench_settings [--rounds R] [--calls N] [--host PATH]
//                                             (R 5 and N 20,000 unless given; the host
//                                              program, lumori-host beside this program
//                                              unless given)
//   bench_settings --read-one CONFIG APP      (the child that reads one file; see below)
//   bench_settings --get N                    (N getSetting calls on the ordinary file and
//                                              little else: for an instruction count
//                                              under valgrind --tool=callgrind)
//
// The files are written into a scratch folder, each as the settings file of an
// application of its own, and dated an hour back (a file nobody is writing):
// - ordinary: a browser's settings file (window state, preferences, folders, a mail
//   account, cache entries), about 3 KiB;
// - 4 MiB of blank lines (LF), between two sections that each hold a key;
// - 4 MiB of lone CRs (a file with CR line ends and a long run of blank lines), the same;
// - 16 MiB, the bound of a settings file: ordinary sections repeated (about 420,000
//   keys), blank lines, lone CRs, the shortest key lines ("=" and a line end, about 8.4
//   million keys in one section), key lines each followed by a blank line (the most
//   places where one kind of line gives way to another), empty sections ("[]", 5.6
//   million), keys that all differ (about 2.6 million in one section), sections that
//   all differ (about 2.2 million), and names that differ only in case, not ASCII, one
//   after the other: keys "ä" and "Ä" (about 4.2 million in one section) and sections
//   "[ä]" and "[Ä]" (about 3.4 million); and 200 sections of short keys (about 8,000
//   each).
// Each file is read R times by a child process (this program with --read-one): one
// getSetting of a key in the file's first section (the file read and split), then a
// second one (the file unchanged), then the reads of a key the first section lacks and
// of one the last section lacks (the first look-ups in them), then of 1,000 other keys
// the first section lacks, then of a key each of the sections "S1" to "S199" lacks (the
// first look-ups in them, where the file has them); it reports the times (the first also
// as processor time, user and system, which a busy machine inflates less; the 1,000 as
// the time of one) and its own peak resident memory (VmHWM; the ordinary file's row shows
// the child's own size) and the peak of its address space (VmPeak: room reserved too).
// Then, in this process, N getSetting calls of one key of the ordinary file, R rounds:
// the time of one call. Then the browser's starts (measureStarts). Goals: every file read
// and first looked in in under 1 s and 256 MB; a read of an unchanged file costs no
// split; a look-up of a key that is not there costs a step, not a section; a file adds
// under 1 s of processor time to the browser's start. Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "bench/common/PeakMemory.h"
#include "platform/files/ReadFile.h"
#include "platform/settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MiB = 1024 * 1024;

struct Shape {
    const char* name;
    QByteArray bytes;
    bool large; // one of the bound's size
};

QByteArray ordinaryFile()
{
    QByteArray b = "[WindowState]\n";
    for (const char* k : {"Main_Left", "Main_Top", "Main_Width", "Main_Height", "Divider", "TreeWidth", "Maximized",
                          "GridColumns", "ThumbSize", "LastView"})
        b += QByteArray(k) + "=" + QByteArray::number(qHash(QByteArray(k)) % 2000) + "\n";
    b += "\n; written by hand\n[Preference Settings]\n";
    for (int i = 0; i < 20; ++i)
        b += "Preference" + QByteArray::number(i) + "=" + QByteArray(12 + i, 'a' + char(i % 26)) + "\n";
    b += "[Directories]\nLast=/home/user/Pictures/2023 Holidays\nExport=/home/user/Export\n"
         "Album=/home/user/Pictures/album.mdb\n";
    b += "[Mail Accounts]\nSMTP=Home\nDefault SMTP=Home\n[SMTP Home]\nServer=smtp.example.org\nPort=587\n"
         "Security=STARTTLS\nUser=user@example.org\nPassword=secret\nFrom=user@example.org\n";
    b += "[Temporary Files]\n";
    for (int i = 1; i <= 10; ++i)
        b += "Thumbnail Cache_" + QByteArray::number(i) + "=/tmp/Lum" + QByteArray::number(100000 + i, 16) + ".tmp\n";
    b += "[Email]\nCarrier=smtp\nAttachments=Yes\n";
    return b;
}

// "[WindowState]<end>Main_Left=120<end>", `fill` up to `size` bytes, "<end>[Other]<end>k=v<end>".
QByteArray framed(const QByteArray& end, const QByteArray& fill, qint64 size)
{
    const QByteArray head = "[WindowState]" + end + "Main_Left=120" + end;
    const QByteArray tail = "[Other]" + end + "k=v" + end;
    QByteArray b = head;
    const qint64 room = size - head.size() - tail.size();
    b.reserve(size);
    while (b.size() + fill.size() <= head.size() + room)
        b += fill;
    b += QByteArray(head.size() + room - b.size(), end.back());
    return b + tail;
}

// "[WindowState]<end>Main_Left=120<end>", then sections "[S1]" to "[S199]", all of short
// keys ("k0=1" ...) filling `size` bytes alike, then "[Other]<end>k=v<end>".
QByteArray manySections(qint64 size)
{
    const QByteArray tail = "[Other]\nk=v\n";
    QByteArray b = "[WindowState]\nMain_Left=120\n";
    b.reserve(size);
    for (int s = 0; s < 200; ++s) {
        if (s > 0)
            b += "[S" + QByteArray::number(s) + "]\n";
        const qint64 end = (size - tail.size() - 16) * (s + 1) / 200;
        for (qint64 k = 0; b.size() < end; ++k)
            b += "k" + QByteArray::number(k) + "=1\n";
    }
    return b + QByteArray(size - b.size() - tail.size(), '\n') + tail;
}

// Ordinary sections repeated to `size` bytes, the first one "[WindowState]".
QByteArray repeatedSections(qint64 size)
{
    const QByteArray one = ordinaryFile();
    QByteArray b;
    b.reserve(size);
    for (int n = 0; b.size() + one.size() <= size; ++n)
        b += n == 0 ? one : QByteArray(one).replace("[", "[S" + QByteArray::number(n) + " ");
    return b + QByteArray(size - b.size(), '\n');
}

// "[WindowState]<end>Main_Left=120<end>", lines made by line(n) up to `size` bytes,
// "<end>[Other]<end>k=v<end>".
QByteArray numbered(const std::function<QByteArray(qint64)>& line, qint64 size)
{
    const QByteArray head = "[WindowState]\nMain_Left=120\n";
    const QByteArray tail = "[Other]\nk=v\n";
    QByteArray b = head;
    b.reserve(size);
    for (qint64 n = 0;; ++n) {
        const QByteArray next = line(n);
        if (b.size() + next.size() + tail.size() > size)
            break;
        b += next;
    }
    return b + QByteArray(size - b.size() - tail.size(), '\n') + tail;
}

// The shapes of file; the large ones of `large` bytes.
std::vector<Shape> shapes(qint64 large = 16 * MiB)
{
    return {
        {"ordinary", ordinaryFile(), false},
        {"4 MiB of blank lines", framed("\n", "\n", 4 * MiB), false},
        {"4 MiB of lone CRs", framed("\r", "\r", 4 * MiB), false},
        {"16 MiB of sections", repeatedSections(large), true},
        {"16 MiB of blank lines", framed("\n", "\n", large), true},
        {"16 MiB of lone CRs", framed("\r", "\r", large), true},
        {"16 MiB of shortest keys", framed("\n", "=\n", large), true},
        {"16 MiB of keys and blanks", framed("\n", "=\n\n", large), true},
        {"16 MiB of empty sections", framed("\n", "[]\n", large), true},
        {"16 MiB of distinct keys", numbered([](qint64 n) { return QByteArray::number(n, 36) + "=\n"; }, large), true},
        {"16 MiB of distinct sections",
         numbered([](qint64 n) { return "[" + QByteArray::number(n, 36) + "]\n"; }, large), true},
        {"16 MiB of keys ä, Ä", numbered([](qint64 n) { return n % 2 ? "\xc3\x84=\n"_ba : "\xc3\xa4=\n"_ba; }, large),
         true},
        {"16 MiB of sections ä, Ä",
         numbered([](qint64 n) { return n % 2 ? "[\xc3\x84]\n"_ba : "[\xc3\xa4]\n"_ba; }, large), true},
        {"16 MiB in 200 sections", manySections(large), true},
    };
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The processor time of this process so far (user and system), in ms.
double cpuMs()
{
    struct timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The child: two reads of one key of the file, then of a key its first section lacks and
// of one its last section lacks (the first look-ups in them), then of 1,000 other keys
// the first section lacks, then of a key each of the sections S1 to S199 lacks; "first-ms
// first-cpu-ms again-ms missing-ms missing-each-us peak-kB peak-address-space-kB value".
int readOne(const QString& config, const QString& app)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    QElapsedTimer t;
    const double cpuBefore = cpuMs();
    t.start();
    const QString value = settings::getSetting(app, QStringLiteral("WindowState"), QStringLiteral("Main_Left"));
    const double first = msSince(t);
    const double firstCpu = cpuMs() - cpuBefore;
    t.restart();
    const QString again = settings::getSetting(app, QStringLiteral("WindowState"), QStringLiteral("Main_Left"));
    const double second = msSince(t);
    t.restart();
    const QString none = settings::getSetting(app, QStringLiteral("WindowState"), QStringLiteral("Absent"), u"-"_s)
                         + settings::getSetting(app, QStringLiteral("Other"), QStringLiteral("Absent"), u"-"_s);
    const double missing = msSince(t);
    constexpr int Others = 1000;
    t.restart();
    int found = 0;
    for (int i = 0; i < Others; ++i)
        found += settings::getSetting(app, QStringLiteral("WindowState"), QStringLiteral("Absent %1").arg(i)).isEmpty()
                     ? 0
                     : 1;
    const double missingEach = msSince(t) * 1e3 / Others;
    for (int i = 1; i < 200; ++i)
        found += settings::getSetting(app, QStringLiteral("S%1").arg(i), QStringLiteral("Absent")).isEmpty() ? 0 : 1;
    std::printf("%.3f %.3f %.3f %.3f %.3f %ld %ld %s\n", first, firstCpu, second, missing, missingEach,
                bench::peakResidentKb(), bench::peakVirtualKb(),
                value == again && !value.isEmpty() && none == u"--"_s && found == 0 ? qPrintable(value) : "(none)");
    return 0;
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double at(double q) const
    {
        if (values.empty())
            return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[size_t(q * double(v.size() - 1) + 0.5)];
    }
    // "median (lowest-highest)"
    QString text(int decimals) const
    {
        return QStringLiteral("%1 (%2-%3)")
            .arg(at(0.5), 0, 'f', decimals)
            .arg(at(0), 0, 'f', decimals)
            .arg(at(1), 0, 'f', decimals);
    }
};

// Dates the file an hour back, as a file nobody is writing.
void dateBack(const QString& file)
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = {{now.tv_sec - 3600, 250000000}, {now.tv_sec - 3600, 250000000}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
}

// Writes the shape's file as the settings file of `app` in the config folder, dated an
// hour back. False when it could not be written.
bool writeShape(const QString& config, const QString& app, const QByteArray& bytes)
{
    QDir().mkpath(config + QStringLiteral("/lumori"));
    const QString file = config + QStringLiteral("/lumori/") + app + QStringLiteral(".ini");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "bench_settings: could not write %s\n", qPrintable(file));
        return false;
    }
    f.close();
    dateBack(file);
    return true;
}

// The browser's start on a settings file of each shape (large ones 4 KiB short of the
// bound: room for what a start adds): `lumori-host FOLDER --offscreen --screenshot SHOT`
// with the file as the host's own settings file and a folder of a few pictures, `starts`
// starts one after another. The first start reads the file as written; each later one
// drops the slot the thumbnail cache of the one before kept and keeps its own (the file
// changes at every start), and the splitter's place it stores is the one stored. The
// processor time (user and system) of each start beside the ordinary file's.
void measureStarts(const QString& host, const QString& scratch, int starts)
{
    if (host.isEmpty() || !QFileInfo(host).isExecutable()) {
        std::printf("  (browser starts: no host program beside this program; --host PATH names one)\n");
        return;
    }
    const QString pictures = scratch + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    for (int i = 0; i < 4; ++i)
        bench::makePicture(640, 480, quint32(i + 1)).save(pictures + QStringLiteral("/p%1.jpg").arg(i), "JPEG", 85);
    qputenv("TMPDIR", QFile::encodeName(scratch));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::printf("bench_settings: browser starts (%s FOLDER --offscreen --screenshot SHOT), %d one after another "
                "on each file; processor time in ms: the first start and the later ones, median (range), each with "
                "what the file adds to the ordinary file's\n",
                qPrintable(QFileInfo(host).fileName()), starts);
    double ordinaryFirst = 0, ordinary = 0, most = 0;
    int n = 0;
    for (const Shape& s : shapes(files::SettingsFileBound - 4 * 1024)) {
        if (!s.large && n > 0)
            continue;
        const QString config = scratch + QStringLiteral("/start%1").arg(++n);
        if (!writeShape(config, QStringLiteral("lumori deluxe"), s.bytes))
            return;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        Figures later;
        double first = 0;
        bool failed = false;
        for (int i = 0; i < starts && !failed; ++i) {
            bench::Times t;
            failed = !bench::runProgram({host, pictures, QStringLiteral("--offscreen"), QStringLiteral("--screenshot"),
                                         scratch + QStringLiteral("/start.png")},
                                        t);
            if (i == 0)
                first = t.cpu * 1e3;
            else
                later.add(t.cpu * 1e3);
        }
        if (failed) {
            std::printf("  %-28s the host failed\n", s.name);
            continue;
        }
        if (n == 1) {
            ordinaryFirst = first;
            ordinary = later.at(0.5);
        }
        most = std::max({most, first - ordinaryFirst, later.at(0.5) - ordinary});
        std::printf("  %-28s first %7.0f (adds %5.0f)  later %-22s (adds %5.0f)\n", s.name, first,
                    first - ordinaryFirst, qPrintable(later.text(0)), later.at(0.5) - ordinary);
    }
    std::printf("  every file: adds at most %.0f ms to a start (goal: under 1000 ms: %s)\n", most,
                most < 1000 ? "met" : "not met");
}

int getMany(long n)
{
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench-settings-XXXXXX"));
    const QString config = scratch.path() + QStringLiteral("/config");
    if (!scratch.isValid() || !writeShape(config, QStringLiteral("ordinary"), ordinaryFile()))
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    long found = 0;
    for (long i = 0; i < n; ++i)
        found += settings::getSetting(QStringLiteral("ordinary"), QStringLiteral("SMTP Home"), QStringLiteral("Server"))
                     .isEmpty()
                     ? 0
                     : 1;
    std::printf("%ld of %ld calls found the value\n", found, n);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--read-one") == 0)
        return readOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--get") == 0)
        return getMany(std::atol(argv[2]));
    int rounds = 5;
    long calls = 20000;
    QString host;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--calls") == 0)
            calls = std::max(1L, std::atol(argv[++i]));
        else if (std::strcmp(argv[i], "--host") == 0)
            host = QString::fromLocal8Bit(argv[++i]);
    }
    QCoreApplication app(argc, argv);
    if (host.isEmpty())
        host = QCoreApplication::applicationDirPath() + QStringLiteral("/lumori-host");
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench-settings-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_settings: no scratch folder\n");
        return 1;
    }
    const QString config = scratch.path() + QStringLiteral("/config");
    std::printf("bench_settings: settings reads, %d child runs per file; times in ms: median (range); the "
                "child's peak resident memory and address space (largest) in MB\n",
                rounds);
    int n = 0;
    double slowest = 0, slowestEach = 0, largest = 0;
    for (const Shape& s : shapes()) {
        const QString appName = QStringLiteral("shape%1").arg(++n);
        if (!writeShape(config, appName, s.bytes))
            return 1;
        Figures first, firstCpu, second, missing, missingEach;
        double peak = 0, peakVirtual = 0;
        QByteArray value;
        for (int r = 0; r < rounds; ++r) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-one"), config, appName});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                std::printf("  %-26s the child failed\n", s.name);
                break;
            }
            const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
            if (parts.size() != 8)
                break;
            first.add(parts[0].toDouble());
            firstCpu.add(parts[1].toDouble());
            second.add(parts[2].toDouble());
            missing.add(parts[3].toDouble());
            missingEach.add(parts[4].toDouble());
            peak = std::max(peak, double(parts[5].toLong()) / 1024.0);
            peakVirtual = std::max(peakVirtual, double(parts[6].toLong()) / 1024.0);
            value = parts[7];
        }
        std::printf("  %-26s %4.1f MiB  first read %-22s processor %-22s again %-21s missing keys %-20s then "
                    "%-18s us each %6.1f MB  address space %6.1f MB  (value %s)\n",
                    s.name, double(s.bytes.size()) / MiB, qPrintable(first.text(1)), qPrintable(firstCpu.text(1)),
                    qPrintable(second.text(3)), qPrintable(missing.text(1)), qPrintable(missingEach.text(1)), peak,
                    peakVirtual, value.constData());
        if (n > 1) {
            slowest = std::max(slowest, first.at(1) + missing.at(1));
            slowestEach = std::max(slowestEach, missingEach.at(1));
            largest = std::max(largest, peak);
        }
    }
    std::printf("  every file: slowest first read and first look-ups %.1f ms, largest %.1f MB (goal: under 1000 ms "
                "and 256 MB: %s); slowest look-up of a key that is not there, after the first, %.1f us (goal: a "
                "step, under 100 us: %s)\n",
                slowest, largest, slowest < 1000 && largest < 256 ? "met" : "not met", slowestEach,
                slowestEach < 100 ? "met" : "not met");

    // The ordinary file, over and over in this process.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    Figures perCall;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (long i = 0; i < calls; ++i)
            (void)settings::getSetting(QStringLiteral("shape1"), QStringLiteral("SMTP Home"), QStringLiteral("Server"));
        perCall.add(double(t.nsecsElapsed()) / 1e3 / double(calls));
    }
    std::printf("  ordinary getSetting, %ld calls a round: %s us a call\n", calls, qPrintable(perCall.text(2)));

    measureStarts(host, scratch.path(), 1 + std::max(2, rounds));
    return 0;
}
