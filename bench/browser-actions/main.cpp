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
// Goal: the 1,000 updates together cost less than the one rescan. Medians and ranges of
// R rounds (5 unless given), the ratio taken round by round; the folder is listed anew
// before each batch of reports. Nothing passes or fails.

#include "bench/common/BenchSupport.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "controls/thumbgrid/grid/KvTNContainerEvents.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Drives.h"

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

} // namespace

int main(int argc, char** argv)
{
    QString folder;
    int rounds = 5;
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
    bench::printMachine("bench_browser_actions");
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

    // Each round: a rescan (measured), the spread reports, a rescan, the run of
    // reports; the round's ratio sets the larger of its two batches against its rescan.
    bench::Spread spreadMs, runMs, rescanMs, ratio;
    qsizetype left = 0;
    qint32 count = 0;
    const quint64 reads0 = scripting::mountTableReads();
    for (int r = 0; r < rounds; ++r) {
        const double rs = rescan();
        const double s = reports(spread);
        left = browser->FileList().size();
        count = browser->TNContainer1()->ImageCount();
        rescan();
        const double n = reports(run);
        rescanMs.add(rs);
        spreadMs.add(s);
        runMs.add(n);
        ratio.add(std::max(s, n) / rs);
    }
    const quint64 reads = scripting::mountTableReads() - reads0;
    // The volume check alone, which every report makes first.
    bench::Spread checkMs;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 1000; ++i) {
            qint32 effects = 0;
            grid->GetPossibleDragDropEffects(effects);
        }
        checkMs.add(t.nsecsElapsed() / 1e6);
    }
    std::printf("\nbrowser file actions: %d names in name order, browser 1024 x 700, %d rounds (median (range))\n",
                int(all.size()), rounds);
    std::printf("  %-58s %s ms   (%d names and a count of %d left)\n",
                "1,000 File_Delete reports, names spread over the list", spreadMs.text(1).c_str(), int(left), count);
    std::printf("  %-58s %s ms\n", "1,000 File_Delete reports, a run of neighbouring names", runMs.text(1).c_str());
    std::printf("    %-56s %s ms\n", "of which the volume check before each report", checkMs.text(1).c_str());
    std::printf("    %-56s %llu\n", "mount table read during the rounds (times)", static_cast<unsigned long long>(reads));
    std::printf("  %-58s %s ms\n", "the one rescan and sort (RefreshFolder until listed)", rescanMs.text(1).c_str());
    std::printf("  ratio of the 1,000 updates to the rescan: %.2f median (range %.2f-%.2f, %zu rounds)  (goal: below 1)\n",
                ratio.median(), ratio.min(), ratio.max(), ratio.size());
    if (services.errors)
        std::printf("\n  (%d errors were reported)\n", services.errors);
    browser->setEventListener(nullptr);
    return 0;
}
