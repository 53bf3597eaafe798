// The browser's main road: from SetInitialFolder to the first filled page.
//
//   bench_browse [--browse-pictures DIR] [--browse-empty DIR] [--browse-count N]
//                [--browse-rounds R] [--browse-sections page,scan,sort]
//                                               (other arguments are ignored)
//
// Generates N JPEGs of 4000 x 3000 pixels (12 megapixels) once into DIR, and a folder
// of 100,000 empty ".jpg" files once, then measures on a browser of 1024 x 700 pixels
// with cells of 120 x 90, as lumori-host shows it:
// - cold: a new browser (an empty thumbnail cache) from SetInitialFolder to the grid's
//   first filled page, split into the tree's walk, the folder's scan and sort, and the
//   page fill; side by side with decoding just that page's pictures at thumbnail size
//   (a scaled decode into the cell's box and a smooth shrink, nothing else);
// - warm: the same folder asked for again in the same browser (the page's thumbnails
//   come from the cache file);
// - the scan and sort of the 100,000 names (name order, the question above 5,000
//   names answered Yes) beside `ls -f | sort` on the same folder (goal: within 3x),
//   and the same in date order, which reads every file's date (the files were made
//   within a second or two, so most of them share one date), beside
//   `find DIR -printf '%T@ %p\n' | sort -n`, which reads the same dates (goal: within
//   3x), and beside a bare loop of the statx calls the date scan makes (what the date
//   order costs beyond the name order should be about that loop: the reads at the
//   machine's floor);
// - the sort alone of 100,000 names of one date, by date beside by name (goal: within
//   1.3x), with the comparisons each made.
// Each round runs every contender of a section in turn, the first one changing from
// round to round; figures are medians and ranges of R rounds (5 unless given), ratios
// taken round by round. The files are read from the page cache in every contender.
// Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/fundamentals/Global.h"
#include "controls/modules/MQuickSort.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "foundation/context/TNCache.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Host : public tessaly::KvTNBrowserEvents {
public:
    void GetCaption(QString& filename, QString& caption) override { caption = filename; }
};

void ensureEmptyFiles(const QString& dir, int count)
{
    QDir().mkpath(dir);
    const qsizetype have = QDir(dir).entryList(QDir::Files).size();
    if (have >= count)
        return;
    for (int i = 0; i < count; ++i) {
        const QByteArray p = QFile::encodeName(dir + QStringLiteral("/DSC%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    std::printf("generated %d empty .jpg files in %s\n", count, qPrintable(dir));
}

// A pipe of two commands, as a shell user would type it, its output thrown away;
// milliseconds.
double pipeline(const QString& first, const QStringList& firstArgs, const QString& second,
                const QStringList& secondArgs)
{
    QProcess a, b;
    a.setStandardOutputProcess(&b);
    b.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    a.start(first, firstArgs);
    b.start(second, secondArgs);
    if (!a.waitForFinished(600000) || !b.waitForFinished(600000))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// `ls -f DIR | sort`: the folder read in the order the file system gives and sorted by
// the C library's collation.
double lsSort(const QString& dir)
{
    return pipeline(QStringLiteral("ls"), {QStringLiteral("-f"), dir}, QStringLiteral("sort"), {});
}

// `find DIR -printf '%T@ %p\n' | sort -n`: every file's date read and the list sorted
// by it.
double findSort(const QString& dir)
{
    return pipeline(QStringLiteral("find"), {dir, QStringLiteral("-printf"), QStringLiteral("%T@ %p\n")},
                    QStringLiteral("sort"), {QStringLiteral("-n")});
}

// The floor of reading the dates: the folder's names read, then one statx for each
// with the calls and flags the browser's date scan uses, nothing else; milliseconds.
double bareCreationTimes(const QString& dir)
{
    QElapsedTimer t;
    t.start();
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return -1;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (e->d_type != DT_DIR)
            names.emplace_back(e->d_name);
    volatile qint64 sum = 0; // the times are used, as the browser uses them
    for (const std::string& n : names) {
        struct statx sx {};
        if (::statx(::dirfd(d), n.c_str(), AT_STATX_DONT_SYNC, STATX_BTIME | STATX_CTIME, &sx) == 0)
            sum = sum + sx.stx_btime.tv_sec;
    }
    ::closedir(d);
    return t.nsecsElapsed() / 1e6;
}

// "12.3 (11.0-15.2) ms" and "ratio ... median (range ...)" lines.
void figure(const char* label, const bench::Spread& s, const char* tail = "")
{
    std::printf("  %-52s %s ms%s\n", label, s.text(1).c_str(), tail);
}
void ratioLine(const char* label, const bench::Spread& r, const char* goal)
{
    std::printf("  %-52s %.2f median (range %.2f-%.2f, %zu rounds)  (goal: %s)\n", label, r.median(), r.min(), r.max(),
                r.size(), goal);
}

// A browser on a window as lumori-host places it.
struct Rig {
    bench::QuietServices& services;
    Host host;
    QWidget window;
    tessaly::KvTNBrowser* browser = nullptr;
    bool listed = false;
    bool paged = false;
    qint32 pageEnd = 0;
    QElapsedTimer clock;
    double listedAt = 0, pagedAt = 0;

    explicit Rig(bench::QuietServices& s, const QString& order) : services(s)
    {
        window.resize(1024, 700);
        browser = new tessaly::KvTNBrowser(&window);
        browser->setGeometry(window.rect());
        browser->setEventListener(&host);
        browser->SetContext(&services, 1000, 0, QStringLiteral("LumoriBench"));
        browser->ImageFormatAddins(std::make_shared<scripting::Dictionary>());
        browser->SortOrder(order);
        browser->SetTNCharacteristics(false, 120, 90, 2, 0);
        window.show();
        browser->Resizing(false);
        settle();
        QObject::connect(browser, &tessaly::KvTNBrowser::folderListed, browser, [this] {
            listed = true;
            listedAt = clock.nsecsElapsed() / 1e6;
        });
        QObject::connect(browser, &tessaly::KvTNBrowser::pageAdvised, browser, [this](qint32, qint32 end) {
            if (!listed || paged)
                return;
            paged = true;
            pageEnd = end;
            pagedAt = clock.nsecsElapsed() / 1e6;
        });
    }
    ~Rig() { browser->setEventListener(nullptr); }

    // Lets pending work (read-ahead included) run out.
    void settle()
    {
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 100) {
            const bool busy = browser->tmrSelectionChange()->isActive() || browser->tmrPreRead()->isActive() ||
                              (browser->cache() && browser->cache()->readAheadRunning());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (busy)
                quiet.restart();
        }
    }

    // Starts a request and waits for the listing (and the page when asked).
    double walkMs = 0;
    void show(const QString& folder, bool initial, bool waitForPage)
    {
        listed = paged = false;
        clock.start();
        if (initial) {
            browser->SetInitialFolder(folder);
            walkMs = clock.nsecsElapsed() / 1e6;
        } else {
            browser->RefreshFolder(folder);
            walkMs = 0;
        }
        QElapsedTimer limit;
        limit.start();
        while (!(waitForPage ? paged : listed) && limit.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QString pictures, empty;
    int count = 1000;
    int rounds = 5;
    QStringList sections = {QStringLiteral("page"), QStringLiteral("scan"), QStringLiteral("sort")};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--browse-pictures") { pictures = v; ++i; }
        else if (a == "--browse-empty") { empty = v; ++i; }
        else if (a == "--browse-count") { count = std::max(1, v.toInt()); ++i; }
        else if (a == "--browse-rounds") { rounds = std::max(1, v.toInt()); ++i; }
        else if (a == "--browse-sections") { sections = v.split(u','); ++i; }
    }
    if (pictures.isEmpty())
        pictures = QDir::currentPath() + QStringLiteral("/browse-jpeg-4000x3000");
    if (empty.isEmpty())
        empty = QDir::currentPath() + QStringLiteral("/browse-100k-empty");
    pictures = QDir(pictures).absolutePath();
    empty = QDir(empty).absolutePath();

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/lumori-bench-XXXXXX"));
    bench::usePrivateFolders(scratch);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::printMachine("bench_browse");

    const bool pageSection = sections.contains(QStringLiteral("page"));
    const QStringList files =
        pageSection ? bench::ensurePictures(pictures, count, {QStringLiteral("IMG_"), 4, 88, true}) : QStringList();
    if (sections.contains(QStringLiteral("scan")))
        ensureEmptyFiles(empty, 100000);
    bench::readAll(files);
    // Keeps nothing, answers Yes, and shows the application's own colours.
    bench::QuietServices services;
    services.answer = 6;
    services.windowsScheme = false;
    services.contrastColor = 0x00F8F0E8u;

    // ---- the first page, cold and warm, beside decoding the page ----
    if (pageSection) {
    std::printf("\nfirst page: %d JPEGs of 4000 x 3000, browser 1024 x 700, cells of 120 x 90, %d rounds\n", count,
                rounds);
    bench::Spread cold, coldWalk, coldList, warm, decode, coldRatio, warmRatio;
    qint32 page = 0;
    const QSize box(120, 90);
    // Decoding just the page's pictures at thumbnail size.
    auto decodePage = [&]() -> double {
        QElapsedTimer t;
        t.start();
        imaging::ImageControl ctl;
        ctl.setDecodeBox(box);
        for (int i = 0; i < page && i < files.size(); ++i) {
            if (ctl.load(files[i]) != 0) {
                std::fprintf(stderr, "cannot load %s\n", qPrintable(files[i]));
                return -1;
            }
            const QImage thumb = ctl.picture().scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (thumb.isNull())
                return -1;
        }
        return t.nsecsElapsed() / 1e6;
    };
    for (int r = 0; r < rounds; ++r) {
        double d = -1;
        if (r % 2 == 1 && page > 0)
            d = decodePage();
        Rig rig(services, QStringLiteral("Filename"));
        rig.show(pictures, true, true);
        page = rig.pageEnd;
        const double c = rig.pagedAt;
        coldWalk.add(rig.walkMs);
        coldList.add(rig.listedAt);
        // The read-ahead runs out, then the same folder again: the page comes from the cache.
        rig.settle();
        rig.show(pictures, true, true);
        const double w = rig.pagedAt;
        if (d < 0)
            d = decodePage();
        if (d <= 0)
            return 1;
        cold.add(c);
        warm.add(w);
        decode.add(d);
        coldRatio.add(c / d);
        warmRatio.add(w / d);
    }
    std::printf("  page of %d pictures\n", page);
    figure("decode the page's pictures at thumbnail size", decode);
    figure("cold: SetInitialFolder to the first filled page", cold);
    figure("  of which the tree's walk", coldWalk);
    figure("  of which walk, scan and sort (folder listed)", coldList);
    figure("warm: the same folder again (from the cache)", warm);
    ratioLine("ratio of cold to decode", coldRatio, "at most 1.5");
    ratioLine("ratio of warm to decode", warmRatio, "none");
    }

    // ---- 100,000 names ----
    if (sections.contains(QStringLiteral("scan"))) {
    std::printf("\nscan and sort: 100,000 empty .jpg files, %d rounds\n", rounds);
    bench::Spread nameTimes, dateTimes, lsTimes, findTimes, statxTimes, nameRatio, dateRatio, readsRatio;
    qint32 listedCount = 0;
    auto scan = [&](const QString& order) {
        Rig rig(services, order);
        rig.show(empty, false, false);
        const double t = rig.listedAt;
        listedCount = rig.browser->PictureCount();
        // The page of error pictures for the empty files is not part of the figure.
        rig.settle();
        return t;
    };
    for (int r = 0; r < rounds; ++r) {
        double name = 0, date = 0, ls = 0, find = 0, bare = 0;
        // Five contenders in turn, starting with a different one each round.
        for (int k = 0; k < 5; ++k) {
            switch ((k + r) % 5) {
            case 0: name = scan(QStringLiteral("Filename")); break;
            case 1: ls = lsSort(empty); break;
            case 2: date = scan(QStringLiteral("Date")); break;
            case 3: bare = bareCreationTimes(empty); break;
            default: find = findSort(empty); break;
            }
        }
        nameTimes.add(name);
        dateTimes.add(date);
        lsTimes.add(ls);
        findTimes.add(find);
        statxTimes.add(bare);
        nameRatio.add(name / ls);
        dateRatio.add(date / find);
        // What the date order costs beyond the name order is mostly reading the dates.
        readsRatio.add((date - name) / bare);
    }
    std::printf("  (%d names listed)\n", listedCount);
    figure("name order (case-sensitive above 5,000)", nameTimes, "  (goal: under 1000 ms)");
    figure("ls -f | sort (the same folder)", lsTimes);
    figure("date order (reads each file's date)", dateTimes);
    figure("find -printf '%T@ %p\\n' | sort -n (the same folder)", findTimes);
    figure("bare loop of the same statx calls (the floor)", statxTimes);
    ratioLine("ratio of name order to ls -f | sort", nameRatio, "at most 3");
    ratioLine("ratio of date order to find | sort -n", dateRatio, "at most 3");
    ratioLine("date order less name order, to the bare statx loop", readsRatio, "about 1: the reads at the floor");
    }

    // ---- the sort alone: 100,000 names of one date ----
    if (sections.contains(QStringLiteral("sort"))) {
        std::printf("\nsort alone: 100,000 names sharing one date, %d rounds\n", rounds);
        QStringList names;
        for (int i = 0; i < 100000; ++i)
            names.append(QStringLiteral("DSC%1.jpg").arg((i * 7919) % 100000, 6, 10, QLatin1Char('0')));
        const QDateTime one = QDateTime::currentDateTime();
        bench::Spread byName, byDate, ratio;
        quint64 cName = 0, cDate = 0;
        const bool cancel = false;
        for (int r = 0; r < rounds; ++r) {
            double nameMs = 0, dateMs = 0;
            for (int k = 0; k < 2; ++k) {
                QStringList n = names;
                n.detach(); // the copy is not part of the sort
                QList<QDateTime> d(n.size(), one);
                QElapsedTimer t;
                if ((k + r) % 2 == 0) {
                    const quint64 c0 = tessaly::quickSortComparisons();
                    t.start();
                    tessaly::QuickSort_CaseSensitive(0, qint32(n.size() - 1), n, d, nullptr, cancel);
                    nameMs = t.nsecsElapsed() / 1e6;
                    cName = tessaly::quickSortComparisons() - c0;
                } else {
                    const quint64 c0 = tessaly::quickSortComparisons();
                    t.start();
                    tessaly::QuickSort_Date(0, qint32(n.size() - 1), d, n, nullptr, cancel);
                    dateMs = t.nsecsElapsed() / 1e6;
                    cDate = tessaly::quickSortComparisons() - c0;
                }
            }
            byName.add(nameMs);
            byDate.add(dateMs);
            ratio.add(dateMs / nameMs);
        }
        figure("by name (case-sensitive)", byName);
        std::printf("    (%llu comparisons)\n", static_cast<unsigned long long>(cName));
        figure("by date (all equal: names decide)", byDate);
        std::printf("    (%llu comparisons)\n", static_cast<unsigned long long>(cDate));
        ratioLine("ratio of date to name", ratio, "at most 1.3");
    }
    if (services.errors)
        std::printf("\n  (%d errors were reported)\n", services.errors);
    return 0;
}
