// The picture-set export beside ImageMagick's convert doing the same conversions.
//
//   bench_export [--export-pictures DIR] [--export-count N]
//                (other arguments are ignored: scripts/bench gives every benchmark
//                program the same ones)
//
// N (default 200) generated 12-megapixel JPEGs (4000 x 3000, made once into DIR) are
// exported at 1024 x 768 by the export control itself (Export pressed, every question
// answered Yes), once as JPEG 90 and once as PNG, and converted by `convert` one process
// per picture, with and without `-define jpeg:size=2048x1536` (which lets the JPEG
// decoder scale down while it reads). Everything runs on one core: the program pins
// itself, and the convert processes it starts, to the first CPU it may use.
// Goals: JPEG no slower than the best convert form; PNG within 1.2 times.
// Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "foundation/context/ContextCls.h"
#include "picfunctions/picsetexport/ExportPicSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <cstdio>
#include <cstring>
#include <map>
#include <sched.h>

namespace {

class Services : public bench::QuietServices {
public:
    QString app;
    QString ApplicationPath() const override { return app; }
};

struct Feed : ombrell::ExportPicSetEvents {
    QStringList files;
    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString&, qint32&) override
    {
        filename = files.value(Id - 1);
    }
};

void pinToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(c, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

double exportSeconds(Services& services, const QStringList& files, const QString& root, bool png)
{
    QDir(root).removeRecursively();
    Feed feed;
    feed.files = files;
    grenlow::ContextCls user, settings;
    QWidget form;
    auto* ctl = new ombrell::ExportPicSet(&form);
    ctl->setObjectName(QStringLiteral("exportpicset1"));
    ctl->setEvents(&feed);
    ctl->UserContext(&user);
    ctl->SetContext(&services, 0, 0, QStringLiteral("LumoriBench"));
    ctl->Settings(&settings);
    automation::IdList ids{1, {}};
    for (int i = 1; i <= files.size(); ++i)
        ids.ids << i;
    ctl->ids(ids);
    ctl->OrigSeqIds(ids);
    ctl->txtCDRoot->setText(root);
    ctl->txtImageFolder->setText(QStringLiteral("Images"));
    ctl->txtShowTitle->setText(QStringLiteral("Bench"));
    ctl->txtDisplayTime->setText(QStringLiteral("8"));
    ctl->txtPerDesc->setText(QStringLiteral("50"));
    ctl->chkExportDescriptions->setChecked(false);
    ctl->chkShowDescriptions->setChecked(false);
    ctl->cmbImageSize->setCurrentText(QStringLiteral("1024 x 768"));
    ctl->optImageFormat[png ? 0 : 1]->setChecked(true);
    ctl->cmbJpegQual->setCurrentText(QStringLiteral("90"));
    ctl->chkResize[0]->setChecked(true);
    QElapsedTimer t;
    t.start();
    ctl->btnExport_Click();
    const double s = t.nsecsElapsed() / 1e9;
    const int written = QDir(root + QStringLiteral("/Images")).entryList(QDir::Files).size();
    if (written != files.size())
        std::fprintf(stderr, "bench_export: %d of %d pictures written\n", written, int(files.size()));
    return s;
}

double convertSeconds(const QString& convert, const QStringList& files, const QString& out, const QStringList& extra,
                      const QString& ext)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QElapsedTimer t;
    t.start();
    int i = 0;
    for (const QString& f : files) {
        QStringList args = extra;
        args << f << QStringLiteral("-resize") << QStringLiteral("1024x768");
        if (ext == QLatin1String(".jpg"))
            args << QStringLiteral("-quality") << QStringLiteral("90");
        args << out + QStringLiteral("/%1").arg(i++) + ext;
        // One core each: ImageMagick's own threads would only contend on the one core.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
        env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(convert, args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "bench_export: convert failed on %s\n", qPrintable(f));
            return -1;
        }
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    bench::usePrivateFolders(scratch);
    QString dir = QDir::tempPath() + QStringLiteral("/lumori-bench-export");
    int count = 200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--export-pictures") == 0 && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--export-count") == 0 && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
    }
    const QStringList files = bench::ensurePictures(dir, count, bench::PictureSet{QStringLiteral("export-"), 3, 90, true});
    pinToOneCore();
    bench::readAll(files);

    Services services;
    services.answer = 6; // Yes to every question
    services.app = scratch.path() + QStringLiteral("/app");
    QDir().mkpath(services.app + QStringLiteral("/AutoPlayCD"));
    QFile player(services.app + QStringLiteral("/AutoPlayCD/_ISource2.dll"));
    if (player.open(QIODevice::WriteOnly))
        player.write("player");
    player.close();

    const QString convert = QFileInfo::exists(QStringLiteral("/usr/bin/convert")) ? QStringLiteral("/usr/bin/convert")
                                                                                    : QStringLiteral("convert");
    const QString out = scratch.path() + QStringLiteral("/out");
    const QStringList sized = {QStringLiteral("-define"), QStringLiteral("jpeg:size=2048x1536")};

    std::printf("Picture-set export, %d JPEGs of 4000 x 3000 to 1024 x 768, one core\n", int(files.size()));
    const double jpeg = exportSeconds(services, files, out + QStringLiteral("/disc-jpeg"), false);
    const double cJpeg = convertSeconds(convert, files, out + QStringLiteral("/c1"), {}, QStringLiteral(".jpg"));
    const double cJpegSized = convertSeconds(convert, files, out + QStringLiteral("/c2"), sized, QStringLiteral(".jpg"));
    const double bestJ = std::min(cJpeg, cJpegSized);
    std::printf("  JPEG 90  export %8.2f s   convert %8.2f s   convert jpeg:size %8.2f s   ratio to best %.2f (goal 1.00 or less)\n",
                jpeg, cJpeg, cJpegSized, jpeg / bestJ);
    const double png = exportSeconds(services, files, out + QStringLiteral("/disc-png"), true);
    const double cPng = convertSeconds(convert, files, out + QStringLiteral("/c3"), {}, QStringLiteral(".png"));
    const double cPngSized = convertSeconds(convert, files, out + QStringLiteral("/c4"), sized, QStringLiteral(".png"));
    const double bestP = std::min(cPng, cPngSized);
    std::printf("  PNG      export %8.2f s   convert %8.2f s   convert jpeg:size %8.2f s   ratio to best %.2f (goal 1.20 or less)\n",
                png, cPng, cPngSized, png / bestP);
    // The text selector asks for the shared text formatter, which this bench does not
    // offer: one logged error per control.
    std::printf("  errors logged: %d (one per control expected)\n", services.errors);
    return 0;
}
