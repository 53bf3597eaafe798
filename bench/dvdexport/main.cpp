// The DVD slide export of a picture set beside decoding the same pictures alone.
//
//   bench_dvdexport [--dvd-pictures DIR] [--dvd-count N] [--rounds R]
//                   (other arguments are ignored: scripts/bench gives every benchmark
//                   program the same ones)
//
// - N (100) generated 4000 x 3000 JPEGs (made once into DIR) exported at 720 x 540 with
//   original and captioned slides (soften 500, the default borders), the host answering
//   at once: ExportForDVD's whole run, slides written as JPEG.
// - Beside it, the imaging layer's fastest path to 720 x 540 alone: each picture loaded
//   with a decode box of 720 x 540 (DCT-scaled decoding) and resized the rest of the way.
// Goal: the export within 2 times the decoding (CPU time, user and system). The two take turns in every round, the
// first one changing from round to round (R rounds, 5 unless given); figures are the
// medians and ranges of the rounds, the ratio taken round by round. Nothing here
// passes or fails.

#include "bench/common/BenchSupport.h"
#include "foundation/context/ContextCls.h"
#include "picfunctions/dvdexport/ExportForDVD.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class AtOnceHost : public ombrell::ExportForDVDEvents {
public:
    explicit AtOnceHost(const QStringList& files) : files_(files) {}
    void GetAvailableTextFields(scripting::Dictionary& txtColn) override
    {
        txtColn.Add(QStringLiteral("Filename"), QStringLiteral("[]; "));
    }
    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString&, qint32&) override
    {
        filename = files_.value(Id - 1);
    }
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&,
                            QString& displayInfo) override
    {
        displayInfo = QStringLiteral("Picture %1, a caption of some length").arg(Id);
    }

private:
    QStringList files_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::printMachine("bench_dvdexport");
    QString dir = QDir::tempPath() + QStringLiteral("/lumori-bench-dvdexport");
    int count = 100, rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dvd-pictures") == 0 && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--dvd-count") == 0 && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    bench::PictureSet set;
    set.prefix = QStringLiteral("dvd-");
    const QStringList files = bench::ensurePictures(dir, count, set);
    bench::readAll(files);
    QTemporaryDir scratch;
    bench::usePrivateFolders(scratch);

    bench::RatioOfRounds ratio; // export / decode
    for (int r = 0; r < rounds; ++r) {
        auto decodeAlone = [&]() -> double {
            const double c0 = bench::cpuSeconds();
            for (const QString& f : files) {
                imaging::ImageControl c;
                c.setDecodeBox(QSize(720, 540));
                if (c.load(f) != 0)
                    return -1;
                c.resize(720, 540, imaging::ResizeBicubic);
            }
            return bench::cpuSeconds() - c0;
        };
        double d = r % 2 == 0 ? decodeAlone() : 0;
        if (d < 0)
            return 1;

        bench::QuietServices services;
        services.answer = 6;
        grenlow::ContextCls user, ss;
        ss.Value(QStringLiteral("SS"), QStringLiteral("ShowText"), QStringLiteral("True"));
        ss.Add(QStringLiteral("SS"), QStringLiteral("ShowTextDesc"), QStringLiteral("Filename"), 1);
        ss.Add(QStringLiteral("SS"), QStringLiteral("ShowTextInd"), QStringLiteral("True"), 1);
        AtOnceHost host(files);
        scripting::Dictionary addins;
        QWidget form;
        auto* dvd = new ombrell::ExportForDVD(&form);
        dvd->setObjectName(QStringLiteral("ExportForDVD1"));
        dvd->setListener(&host);
        dvd->UserContext(&user);
        dvd->SetContext(&services, 0, 0, services.ApplicationName());
        dvd->Settings(&ss);
        dvd->ImageFormatAddins(&addins);
        dvd->PictureSetName(QStringLiteral("Bench"));
        QList<qint32> ids{0};
        for (int i = 1; i <= files.size(); ++i)
            ids << i;
        dvd->ids(ids);
        dvd->OrigSeqIds(ids);
        const auto& f = dvd->face();
        const QString out = scratch.path() + QStringLiteral("/out%1").arg(r);
        QDir().mkpath(out);
        f.txtDVDoutput->setText(out);
        f.txtOutputWidth->setText(QStringLiteral("720"));
        f.txtOutputHeight->setText(QStringLiteral("540"));
        f.txtSoften->setText(QStringLiteral("500"));
        f.chkGenerateTitle->setChecked(false);
        f.ChkGenerateSubTitles->setChecked(false);
        f.chkGeneratePopup->setChecked(false);
        f.chkGenerateTheEnd->setChecked(false);
        const double c0 = bench::cpuSeconds();
        dvd->pressExport();
        const double e = bench::cpuSeconds() - c0;
        if (dvd->writtenSlides().size() != 2 * files.size()) {
            std::fprintf(stderr, "bench_dvdexport: %lld slides written, %lld expected\n",
                         static_cast<long long>(dvd->writtenSlides().size()), static_cast<long long>(2 * files.size()));
            return 1;
        }
        delete dvd;
        if (r % 2 == 1)
            d = decodeAlone();
        if (d <= 0)
            return 1;
        ratio.add(e, d);
    }
    std::printf("dvd export: %d pictures of 4000 x 3000 at 720 x 540, original and captioned slides, soften 500, %d rounds\n"
                "  (CPU seconds, median (range))\n",
                int(files.size()), rounds);
    std::printf("  decode to 720 x 540 alone   %s s  (%6.1f ms a picture)\n", ratio.b.text().c_str(),
                ratio.b.median() * 1000 / files.size());
    std::printf("  ExportForDVD run            %s s  (%6.1f ms a picture)\n", ratio.a.text().c_str(),
                ratio.a.median() * 1000 / files.size());
    std::printf("  export / decode             %s   (goal: 2.00 or less)\n", ratio.text().c_str());
    return 0;
}
