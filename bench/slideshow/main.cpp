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
// The preparation and the decode take turns in every round, the first one changing
// from round to round; figures are medians and ranges of the rounds, the ratio taken
// round by round. Nothing here passes or fails.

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
double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

template <typename F>
bench::Spread spreadMs(int rounds, F&& f)
{
    bench::Spread ms;
    for (int i = 0; i < rounds; ++i)
        ms.add(timeMs(f));
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::printMachine("bench_slideshow");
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
    bench::QuietServices services;
    QWidget form;
    form.resize(screen);
    tessaly::KvPicShow show(&form);
    OneFile host(file);
    show.setEventListener(&host);
    show.SetContext(&services, 0, 0, QStringLiteral("LumoriBench"));
    show.ImageArray(automation::IdList{0, {1}});
    tessaly::PicShowAccess::prepareFor(show, screen);
    bench::RatioOfRounds ratio; // preparation / decode
    for (int r = 0; r < rounds; ++r) {
        double decode = 0, prepare = 0;
        for (int k = 0; k < 2; ++k) {
            if ((k + r) % 2 == 0)
                decode = timeMs([&] { full.load(file); });
            else
                prepare = timeMs([&] { tessaly::PicShowAccess::prepare(show); });
        }
        ratio.add(prepare, decode);
    }
    const imaging::ImageControl& pre = show.preloadControl();

    std::printf("Slide preparation, 6000 x 4000 JPEG for a 1920 x 1080 show, %d rounds (ms, median (range))\n", rounds);
    std::printf("  full-size decode alone        %s\n", ratio.b.text(1).c_str());
    std::printf("  PrepareNextPic (to %dx%d)   %s\n", pre.bitmapWidth(), pre.bitmapHeight(), ratio.a.text(1).c_str());
    std::printf("  preparation / decode          %s (goal 1.25 or less)\n", ratio.text().c_str());

    QImage from = bench::makePicture(screen.width(), screen.height(), 3).convertToFormat(QImage::Format_RGB32);
    QImage to = bench::makePicture(screen.width(), screen.height(), 5).convertToFormat(QImage::Format_RGB32);
    std::printf("Transition frames, 1920 x 1080, half way (ms, median (range) of %d; goal under 16 ms)\n", rounds * 3);
    const qint32 codes[] = {2000, 2010, 2030, 2040, 4000, 4016, 5000, 6000, 7000, 15000, 15010, 15032, 16000, 16010, 16032};
    for (qint32 code : codes) {
        const bench::Spread ms = spreadMs(rounds * 3, [&] { (void)imaging::transitionFrame(from, to, code, 8, 16); });
        std::printf("  %-28s %5d %s\n", qPrintable(imaging::transitionFamilyName(imaging::transitionKind(code).family)),
                    code, ms.text(2).c_str());
    }
    return 0;
}
