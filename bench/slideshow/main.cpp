// The slide show's preparation of a large picture and its transition frames.
//
//   bench_slideshow [--slideshow-pictures DIR] [--rounds R]
//                   (other arguments are ignored: scripts/bench gives every benchmark
//                   program the same ones)
//
// - A 6000 x 4000 JPEG (made once into DIR) prepared for a 1920 x 1080 show by
//   PrepareNextPic, the host answering the feed at once, beside decoding the same file
//   alone at full size. Goal: within 1.25 times the full decode.
// - One 1920 x 1080 frame, half way, of each transition family. Goal: under 16 ms.
// Figures are medians of the rounds. Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "controls/slideshow/KvPicShow.h"
#include "controls/slideshow/ShowView.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Transitions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessaly {

// The bench's way in to the preparation step.
struct PicShowAccess {
    static void prepareFor(KvPicShow& s, QSize screen)
    {
        s.SW_ = screen.width();
        s.SH_ = screen.height();
        s.leadShow_->QWidget::resize(screen);
    }
    static void prepare(KvPicShow& s)
    {
        s.position_ = 0;
        s.endRequested_ = false;
        s.PrepareNextPic();
    }
};

} // namespace tessaly

namespace {

class OneFile : public tessaly::KvPicShowEvents {
public:
    explicit OneFile(QString f) : file(std::move(f)) {}
    QString file;
    void GetFileDetails(qint32&, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString&, qint32&) override
    {
        filename = file;
    }
};

template <typename F>
double medianMs(int rounds, F&& f)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString dir = QDir::tempPath() + QStringLiteral("/lumori-bench-slideshow");
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slideshow-pictures") == 0 && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/large-6000x4000.jpg");
    if (!QFileInfo::exists(file) && !bench::makePicture(6000, 4000, 11).save(file, "JPG", 90)) {
        std::fprintf(stderr, "bench_slideshow: cannot write %s\n", qPrintable(file));
        return 1;
    }
    bench::readAll({file});

    const QSize screen(1920, 1080);
    imaging::ImageControl full;
    const double decode = medianMs(rounds, [&] { full.load(file); });

    bench::QuietServices services;
    QWidget form;
    form.resize(screen);
    tessaly::KvPicShow show(&form);
    OneFile host(file);
    show.setEventListener(&host);
    show.SetContext(&services, 0, 0, QStringLiteral("LumoriBench"));
    show.ImageArray(automation::IdList{0, {1}});
    tessaly::PicShowAccess::prepareFor(show, screen);
    const double prepare = medianMs(rounds, [&] { tessaly::PicShowAccess::prepare(show); });
    const imaging::ImageControl& pre = show.preloadControl();

    std::printf("Slide preparation, 6000 x 4000 JPEG for a 1920 x 1080 show (median of %d)\n", rounds);
    std::printf("  full-size decode alone        %8.1f ms\n", decode);
    std::printf("  PrepareNextPic (to %dx%d)   %8.1f ms   ratio %.2f (goal 1.25 or less)\n", pre.bitmapWidth(),
                pre.bitmapHeight(), prepare, prepare / decode);

    QImage from = bench::makePicture(screen.width(), screen.height(), 3).convertToFormat(QImage::Format_RGB32);
    QImage to = bench::makePicture(screen.width(), screen.height(), 5).convertToFormat(QImage::Format_RGB32);
    std::printf("Transition frames, 1920 x 1080, half way (median of %d; goal under 16 ms)\n", rounds * 3);
    const qint32 codes[] = {2000, 2010, 2030, 2040, 4000, 4016, 5000, 6000, 7000, 15000, 15010, 15032, 16000, 16010, 16032};
    for (qint32 code : codes) {
        const double ms = medianMs(rounds * 3, [&] { (void)imaging::transitionFrame(from, to, code, 8, 16); });
        std::printf("  %-28s %5d %8.2f ms\n",
                    qPrintable(imaging::transitionFamilyName(imaging::transitionKind(code).family)), code, ms);
    }
    return 0;
}
