// The browser's file list kept in step with the grid's reports, beside the rescan
// that follows them.
//
//   bench_browser_actions [--actions-folder DIR] [--actions-rounds R]
//                                                  (other arguments are ignored)
//
// A folder of 100,000 empty ".jpg" files (made once in DIR) is shown by a browser of
// 1024 x 700 pixels, in name order. Then, measured:
// - 1,000 "File_Delete" reports from the grid, each updating FileList, FileDates and
//   the grid's count: once for names spread over the whole list (every 100th), once
//   for a run of 1,000 neighbouring names (a deleted selection);
// - the one rescan and sort of the same folder that the grid's RefreshFolder then
//   asks for (RefreshFolder until the folder is listed).
// Goal: the 1,000 updates together cost less than the one rescan. Medians of R rounds;
// the folder is listed anew before each round of reports. Nothing passes or fails.

#include "bench/common/BenchSupport.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "controls/thumbgrid/grid/KvTNContainerEvents.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QElapsedTimer>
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
    if (QDir(dir).entryList(QDir::Files).size() >= count)
        return;
    for (int i = 0; i < count; ++i) {
        const QByteArray p = QFile::encodeName(dir + QStringLiteral("/DSC%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    std::printf("generated %d empty .jpg files in %s\n", count, qPrintable(dir));
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QString folder;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--actions-folder") { folder = v; ++i; }
        else if (a == "--actions-rounds") { rounds = std::max(1, v.toInt()); ++i; }
    }
    if (folder.isEmpty())
        folder = QDir::currentPath() + QStringLiteral("/browse-100k-empty");
    folder = QDir(folder).absolutePath();

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/lumori-bench-XXXXXX"));
    bench::usePrivateFolders(scratch);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ensureEmptyFiles(folder, 100000);

    bench::QuietServices services;
    services.answer = 6; // "Yes" to the question above 5,000 names
    Host host;
    QWidget window;
    window.resize(1024, 700);
    auto* browser = new tessaly::KvTNBrowser(&window);
    browser->setGeometry(window.rect());
    browser->setEventListener(&host);
    browser->SetContext(&services, 1000, 0, QStringLiteral("LumoriBench"));
    browser->ImageFormatAddins(std::make_shared<scripting::Dictionary>());
    browser->SortOrder(QStringLiteral("Filename"));
    browser->SetTNCharacteristics(false, 120, 90, 2, 0);
    window.show();
    browser->Resizing(false);

    bool listed = false;
    QObject::connect(browser, &tessaly::KvTNBrowser::folderListed, browser, [&] { listed = true; });
    // RefreshFolder until the folder is listed, in milliseconds.
    auto rescan = [&] {
        listed = false;
        QElapsedTimer t;
        t.start();
        browser->RefreshFolder(folder);
        while (!listed && t.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        const double ms = t.nsecsElapsed() / 1e6;
        // The grid's page of error pictures is not part of any figure.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return ms;
    };
    tessaly::KvTNContainerEvents* grid = browser->TNContainer1()->events();
    const QString shown = browser->GetCurrentFolder();
    auto reports = [&](const QStringList& names) {
        QElapsedTimer t;
        t.start();
        for (const QString& n : names)
            grid->FileSystemAction(shown + n, QString(), QStringLiteral("File_Delete"));
        return t.nsecsElapsed() / 1e6;
    };

    rescan();
    const QStringList all = browser->FileList();
    if (all.size() < 100000) {
        std::fprintf(stderr, "only %d names listed in %s\n", int(all.size()), qPrintable(folder));
        return 1;
    }
    QStringList spread, run;
    for (int i = 0; i < 1000; ++i) {
        spread.append(all[qsizetype(i) * (all.size() / 1000)]);
        run.append(all[all.size() / 2 + i]);
    }

    std::vector<double> spreadMs, runMs, rescanMs;
    qsizetype left = 0;
    qint32 count = 0;
    for (int r = 0; r < rounds; ++r) {
        rescanMs.push_back(rescan());
        spreadMs.push_back(reports(spread));
        left = browser->FileList().size();
        count = browser->TNContainer1()->ImageCount();
        rescan();
        runMs.push_back(reports(run));
    }
    // The volume check alone, which every report makes first.
    std::vector<double> checkMs;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 1000; ++i) {
            qint32 effects = 0;
            grid->GetPossibleDragDropEffects(effects);
        }
        checkMs.push_back(t.nsecsElapsed() / 1e6);
    }
    const double rs = median(rescanMs), s = median(spreadMs), n = median(runMs);
    std::printf("\nbrowser file actions: %d names in name order, browser 1024 x 700, %d rounds\n",
                int(all.size()), rounds);
    std::printf("  %-58s %8.1f ms   (%d names and a count of %d left)\n",
                "1,000 File_Delete reports, names spread over the list", s, int(left), count);
    std::printf("  %-58s %8.1f ms\n", "1,000 File_Delete reports, a run of neighbouring names", n);
    std::printf("    %-56s %8.1f ms\n", "of which the volume check before each report", median(checkMs));
    std::printf("  %-58s %8.1f ms\n", "the one rescan and sort (RefreshFolder until listed)", rs);
    std::printf("  %-58s %8.2f  (goal: below 1)\n", "ratio of the 1,000 updates to the rescan", std::max(s, n) / rs);
    if (services.errors)
        std::printf("\n  (%d errors were reported)\n", services.errors);
    browser->setEventListener(nullptr);
    return 0;
}
