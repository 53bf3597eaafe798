// Selection and keys of the thumbnail grid on long lists, and the full-screen view.
//
//   bench_grid_select [--pictures DIR]   (other arguments are ignored)
//
// A grid of 5 x 4 cells, shown offscreen, answered at once by its host, on lists of
// 10,000 and 1,000,000 pictures, the page in the middle of the list. Measured with
// real key and mouse events (the median of repeated runs, milliseconds):
// - Ctrl+A: both passes (the grid's preview and the key the cell hands back);
// - Shift+End: the run from the focus picture to the end of the list;
// - a plain click on a picture and a Right arrow within the page;
// - the membership test a page fill makes for each cell (Selected), after Ctrl+A and
//   after Shift+End;
// - the page fill itself (Repaint), in the same run.
// Then the full-screen view of a generated 24-megapixel JPEG (6000 x 4000) on a 1920 x
// 1080 screen, from LoadImage to shown, beside a full-size decode of the same file.
// Goals: Ctrl+A on 1,000,000 under 100 ms; clicks, arrows and membership flat in the
// list's length; the view at most 1.2 times the full decode. Nothing passes or fails.

#include "bench/common/BenchSupport.h"
#include "bench/common/GridRig.h"
#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/dialogs/FullScreenView.h"
#include "platform/imaging/ImageControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

bench::QuietServices services;

struct Rig : bench::GridRig {
    explicit Rig(qint32 count) : bench::GridRig(services, count, {.newFolderStep = true}) {}
};

// Runs of work (milliseconds); before runs first, unmeasured.
bench::Spread runs(int count, const std::function<void()>& before, const std::function<void()>& work)
{
    bench::Spread t;
    for (int i = 0; i < count; ++i) {
        if (before)
            before();
        QElapsedTimer clock;
        clock.start();
        work();
        t.add(clock.nsecsElapsed() / 1e6);
    }
    return t;
}

bench::Spread scaled(bench::Spread s, double by)
{
    for (double& v : s.values)
        v *= by;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::printMachine("bench_grid_select");
    QString pictures;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--pictures") == 0)
            pictures = QString::fromLocal8Bit(argv[i + 1]);
    QTemporaryDir scratch;
    if (pictures.isEmpty())
        pictures = scratch.path();

    struct Row {
        const char* label;
        bench::Spread figures[2];
    };
    std::vector<Row> rows = {{"Ctrl+A (both passes)", {}},   {"Shift+End", {}},
                             {"plain click", {}},            {"Right arrow", {}},
                             {"Selected x 20, all", {}},     {"Selected x 20, run", {}},
                             {"page fill (20 cells)", {}}};
    const qint32 lengths[2] = {10000, 1000000};
    for (int n = 0; n < 2; ++n) {
        Rig rig(lengths[n]);
        tessaly::KvTNContainer& g = *rig.grid;
        const qint32 first = g.firstVisibleImage();
        auto membership = [&] {
            volatile bool any = false;
            for (int rep = 0; rep < 1000; ++rep)
                for (qint32 i = 0; i < g.visibleCells(); ++i)
                    any = any || g.Selected(first + i);
        };
        rows[0].figures[n] = runs(5, [&] { rig.click(0); }, [&] { rig.key(0, Qt::Key_A, Qt::ControlModifier); });
        rows[4].figures[n] = scaled(runs(5, nullptr, membership), 1.0 / 1000);
        rows[1].figures[n] = runs(3, [&] { rig.click(0); }, [&] {
            rig.key(0, Qt::Key_End, Qt::ShiftModifier);
        });
        rows[5].figures[n] = scaled(runs(5, nullptr, membership), 1.0 / 1000);
        rig.settle();
        g.scrollBar()->setValue(lengths[n] / 2);
        rig.settle();
        rows[2].figures[n] = runs(9, nullptr, [&] { rig.click(3); });
        rows[3].figures[n] = runs(9, [&] { rig.click(2); }, [&] { rig.key(2, Qt::Key_Right, Qt::NoModifier); });
        rows[6].figures[n] = runs(9, nullptr, [&] { g.Repaint(); });
    }
    // The ratio of 1,000,000 to 10,000 run by run (the k-th run of one beside the k-th of the other).
    std::printf("\nThumbnail grid selection, 5 x 4 cells, milliseconds, median (range):\n");
    std::printf("%-24s %24s %24s %24s\n", "list length", "10,000", "1,000,000", "ratio");
    for (const Row& r : rows) {
        bench::Spread ratio;
        for (size_t k = 0; k < r.figures[0].size() && k < r.figures[1].size(); ++k)
            ratio.add(r.figures[0].values[k] > 0 ? r.figures[1].values[k] / r.figures[0].values[k] : 0.0);
        std::printf("%-24s %24s %24s %24s\n", r.label, r.figures[0].text(3).c_str(), r.figures[1].text(3).c_str(),
                    ratio.text(2).c_str());
    }

    // The full-screen view.
    const QString file = pictures + QStringLiteral("/fullscreen-6000x4000.jpg");
    if (QFileInfo(file).size() < 100000) {
        bench::makePicture(6000, 4000, 7).save(file + ".part", "JPEG", 90);
        QFile::remove(file);
        QFile::rename(file + ".part", file);
    }
    bench::readAll({file});
    tessaly::setLibraryFoundation(&services);
    tessaly::FullScreenView::setScreenSize(QSize(1920, 1080));
    auto view = [&] {
        tessaly::FullScreenView* v = tessaly::FullScreenView::open(nullptr);
        v->LoadImage(file, 0);
        QCoreApplication::processEvents();
        v->repaint();
    };
    auto decode = [&] {
        QImageReader r(file);
        r.setAllocationLimit(0);
        const QImage img = r.read();
        if (img.isNull())
            std::printf("could not decode %s\n", qPrintable(file));
    };
    // The two take turns, the first one changing from round to round.
    bench::RatioOfRounds ratio; // view / decode
    for (int r = 0; r < 5; ++r) {
        double v = 0, d = 0;
        for (int k = 0; k < 2; ++k) {
            const bench::Spread once = (k + r) % 2 == 0 ? runs(1, nullptr, view) : runs(1, nullptr, decode);
            ((k + r) % 2 == 0 ? v : d) = once.median();
        }
        ratio.add(v, d);
    }
    delete tessaly::FullScreenView::current();
    std::printf("\nFull-screen view of a 6000 x 4000 JPEG on 1920 x 1080, milliseconds, median (range) of 5:\n");
    std::printf("%-32s %s\n", "LoadImage to shown", ratio.a.text(1).c_str());
    std::printf("%-32s %s\n", "full-size decode (Qt)", ratio.b.text(1).c_str());
    std::printf("%-32s %s (goal <= 1.2)\n", "view / decode", ratio.text().c_str());
    tessaly::setLibraryFoundation(nullptr);
    return 0;
}
