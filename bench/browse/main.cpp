// The browser's main road: from SetInitialFolder to the first filled page.
//
//   bench_browse [--browse-pictures DIR] [--browse-empty DIR] [--browse-count N]
//                [--browse-rounds R]            (other arguments are ignored)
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
//   names answered Yes), and the same in date order, which reads every file's date
//   (the files were made within a second or two, so most of them share one date),
//   beside `ls -f | sort` on the same folder (goal: within 3x);
// - the sort alone of 100,000 names of one date, by date beside by name (goal: within
//   2x), with the comparisons each made.
// Medians of R rounds. The files are read from the page cache in every contender.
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
#include <fcntl.h>
#include <unistd.h>
#include <vector>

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

// `ls -f DIR | sort`: the folder read in the order the file system gives and sorted by
// the C library's collation, as a shell user would; milliseconds.
double lsSort(const QString& dir)
{
    QProcess ls, sort;
    ls.setStandardOutputProcess(&sort);
    sort.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    ls.start(QStringLiteral("ls"), {QStringLiteral("-f"), dir});
    sort.start(QStringLiteral("sort"), {});
    if (!ls.waitForFinished(600000) || !sort.waitForFinished(600000))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--browse-pictures") { pictures = v; ++i; }
        else if (a == "--browse-empty") { empty = v; ++i; }
        else if (a == "--browse-count") { count = std::max(1, v.toInt()); ++i; }
        else if (a == "--browse-rounds") { rounds = std::max(1, v.toInt()); ++i; }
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

    const QStringList files = bench::ensurePictures(pictures, count, {QStringLiteral("IMG_"), 4, 88, true});
    ensureEmptyFiles(empty, 100000);
    bench::readAll(files);
    // Keeps nothing, answers Yes, and shows the application's own colours.
    bench::QuietServices services;
    services.answer = 6;
    services.windowsScheme = false;
    services.contrastColor = 0x00F8F0E8u;

    // ---- the first page, cold and warm ----
    std::printf("\nfirst page: %d JPEGs of 4000 x 3000, browser 1024 x 700, cells of 120 x 90, %d rounds\n", count,
                rounds);
    std::vector<double> cold, coldWalk, coldList, warm;
    qint32 page = 0;
    for (int r = 0; r < rounds; ++r) {
        Rig rig(services, QStringLiteral("Filename"));
        rig.show(pictures, true, true);
        cold.push_back(rig.pagedAt);
        coldWalk.push_back(rig.walkMs);
        coldList.push_back(rig.listedAt);
        page = rig.pageEnd;
        // The read-ahead runs out, then the same folder again: the page comes from the cache.
        rig.settle();
        rig.show(pictures, true, true);
        warm.push_back(rig.pagedAt);
    }

    // Decoding just that page's pictures at thumbnail size.
    std::vector<double> decode;
    const QSize box(120, 90);
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        imaging::ImageControl ctl;
        ctl.setDecodeBox(box);
        for (int i = 0; i < page && i < files.size(); ++i) {
            if (ctl.load(files[i]) != 0) {
                std::fprintf(stderr, "cannot load %s\n", qPrintable(files[i]));
                return 1;
            }
            const QImage thumb = ctl.picture().scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (thumb.isNull())
                return 1;
        }
        decode.push_back(t.nsecsElapsed() / 1e6);
    }
    const double c = median(cold), w = median(warm), d = median(decode);
    std::printf("  page of %d pictures\n", page);
    std::printf("  %-52s %8.1f ms\n", "decode the page's pictures at thumbnail size", d);
    std::printf("  %-52s %8.1f ms   ratio to decode %.2f  (goal: at most 1.5)\n",
                "cold: SetInitialFolder to the first filled page", c, c / d);
    std::printf("    %-50s %8.1f ms\n", "of which the tree's walk", median(coldWalk));
    std::printf("    %-50s %8.1f ms\n", "of which walk, scan and sort (folder listed)", median(coldList));
    std::printf("  %-52s %8.1f ms   ratio to decode %.2f\n", "warm: the same folder again (from the cache)", w, w / d);

    // ---- 100,000 names ----
    std::printf("\nscan and sort: 100,000 empty .jpg files, %d rounds\n", rounds);
    std::vector<double> nameTimes, dateTimes;
    for (const QString& order : {QStringLiteral("Filename"), QStringLiteral("Date")}) {
        std::vector<double> times;
        qint32 listedCount = 0;
        for (int r = 0; r < rounds; ++r) {
            Rig rig(services, order);
            rig.show(empty, false, false);
            times.push_back(rig.listedAt);
            listedCount = rig.browser->PictureCount();
            // The page of error pictures for the empty files is not part of the figure.
            rig.settle();
        }
        const double t = median(times);
        (order == QLatin1String("Filename") ? nameTimes : dateTimes) = times;
        std::printf("  %-52s %8.1f ms   (%d names)%s\n",
                    order == QLatin1String("Filename") ? "name order (case-sensitive above 5,000)"
                                                       : "date order (reads each file's date)",
                    t, listedCount, order == QLatin1String("Filename") ? "  (goal: under 1000 ms)" : "");
    }
    {
        std::vector<double> peer;
        for (int r = 0; r < rounds; ++r)
            peer.push_back(lsSort(empty));
        std::printf("  %-52s %8.1f ms\n", "ls -f | sort (the same folder)", median(peer));
        std::printf("  %-52s %8.2f  (goal: at most 3)\n", "ratio of name order to ls -f | sort",
                    median(nameTimes) / median(peer));
        std::printf("  %-52s %8.2f  (goal: at most 2)\n", "ratio of date order to name order",
                    median(dateTimes) / median(nameTimes));
    }

    // ---- the sort alone: 100,000 names of one date ----
    std::printf("\nsort alone: 100,000 names sharing one date, %d rounds\n", rounds);
    {
        QStringList names;
        for (int i = 0; i < 100000; ++i)
            names.append(QStringLiteral("DSC%1.jpg").arg((i * 7919) % 100000, 6, 10, QLatin1Char('0')));
        const QDateTime one = QDateTime::currentDateTime();
        std::vector<double> byName, byDate;
        quint64 cName = 0, cDate = 0;
        const bool cancel = false;
        for (int r = 0; r < rounds; ++r) {
            QStringList n = names;
            QList<QDateTime> d(n.size(), one);
            QElapsedTimer t;
            t.start();
            quint64 c0 = tessaly::quickSortComparisons();
            tessaly::QuickSort_CaseSensitive(0, qint32(n.size() - 1), n, d, nullptr, cancel);
            byName.push_back(t.nsecsElapsed() / 1e6);
            cName = tessaly::quickSortComparisons() - c0;
            n = names;
            t.start();
            c0 = tessaly::quickSortComparisons();
            tessaly::QuickSort_Date(0, qint32(n.size() - 1), d, n, nullptr, cancel);
            byDate.push_back(t.nsecsElapsed() / 1e6);
            cDate = tessaly::quickSortComparisons() - c0;
        }
        std::printf("  %-52s %8.1f ms   (%llu comparisons)\n", "by name (case-sensitive)", median(byName),
                    static_cast<unsigned long long>(cName));
        std::printf("  %-52s %8.1f ms   (%llu comparisons)\n", "by date (all equal: names decide)", median(byDate),
                    static_cast<unsigned long long>(cDate));
        std::printf("  %-52s %8.2f  (goal: at most 2)\n", "ratio of date to name", median(byDate) / median(byName));
    }
    if (services.errors)
        std::printf("\n  (%d errors were reported)\n", services.errors);
    return 0;
}
