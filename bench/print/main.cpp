// A contact sheet printed to a PDF file by the print manager's page machinery.
//
//   bench_print [--print-pictures DIR] [--rounds R]
//               (other arguments are ignored: scripts/bench gives every benchmark
//               program the same ones)
//
// 100 JPEGs of 4000 x 3000 pixels (made once into DIR), 10 x 10 on one A4 page at
// 300 dpi, printed with PrintDocument on a PDF destination (decoding, scaling, drawing,
// the text block and the PDF file), beside decoding the same pictures at their printed
// size alone. Goal: within 1.5 times the decoding. Prints the ratio and the PDF's size.
// The two take turns in every round, the first one changing from round to round;
// figures are medians and ranges of the rounds (R, 5 unless given), the ratio taken
// round by round. Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/printing/PrintEngine.h"
#include "platform/imaging/ImageControl.h"
#include "platform/printing/PrinterSurface.h"
#include "platform/printing/Printing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Files : printmanager::PrintEvents {
    QStringList files;
    printmanager::PrintEngine* engine = nullptr;
    void GetFileDetails(qint32& Id, printmanager::PictureDetails& d) override { d.filename = files.value(Id); }
    void RequireDescriptiveText(qint32 Id, printmanager::TextArrays&) override
    {
        engine->SetDescriptiveText(QStringLiteral("photo %1").arg(Id));
    }
    void GetTitleInformation(const QString& t) override { engine->SetTitleText(t); }
};

template <typename F>
double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QString pictures;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print-pictures") == 0 && i + 1 < argc)
            pictures = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    QTemporaryDir scratch;
    bench::usePrivateFolders(scratch);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::printMachine("bench_print");
    if (pictures.isEmpty())
        pictures = scratch.path() + "/pictures";
    pictures = QFileInfo(pictures).absoluteFilePath(); // a relative path names no drive
    const QStringList files = bench::ensurePictures(pictures, 100, {QStringLiteral("photo"), 3, 90, false});
    bench::readAll(files);

    bench::QuietServices services;
    tessaly::setLibraryFoundation(&services);
    const QString pdf = scratch.path() + "/sheet.pdf";
    printing::addPdfDestination(QStringLiteral("Bench-PDF"), pdf);
    printing::selectPrinterObject(QStringLiteral("Bench-PDF"));

    printmanager::PrintEngine engine;
    Files host;
    host.files = files;
    host.engine = &engine;
    engine.setEvents(&host);
    for (auto& m : engine.settings.margins)
        m = QStringLiteral("0.5");
    engine.settings.rows = QStringLiteral("10");
    engine.settings.columns = QStringLiteral("10");
    engine.settings.internalMargin = QStringLiteral("0.05");
    engine.settings.fontSize = QStringLiteral("5");
    engine.freeSpace = [](const QString&) { return 1e15; };
    for (int i = 0; i < files.size(); ++i)
        engine.pictureIds << i;

    // Where each picture goes, in printer pixels, from one layout.
    engine.DetermineLayout(printing::printerSurface());
    const printmanager::LayoutRect area = engine.cellLayout.pictureRect;
    const double tpp = printing::printerSurface().twipsPerPixelX();
    const QSize box(int((area.Right - area.Left) / tpp), int((area.Bottom - area.Top) / tpp));

    auto decode = [&] {
        for (const QString& f : files) {
            imaging::ImageControl c;
            c.setDecodeBox(box);
            c.load(f);
            const QImage scaled =
                c.picture().scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
            if (scaled.isNull())
                std::fprintf(stderr, "decode failed: %s\n", qPrintable(f));
        }
    };
    bench::RatioOfRounds ratio; // print / decode
    for (int r = 0; r < rounds; ++r) {
        double decodeMs = 0, printMs = 0;
        for (int k = 0; k < 2; ++k) {
            if ((k + r) % 2 == 0)
                decodeMs = timeMs(decode);
            else
                printMs = timeMs([&] { engine.RunPrint(1, 1); });
        }
        ratio.add(printMs, decodeMs);
    }

    std::printf("print: contact sheet of %lld pictures of 4000 x 3000, 10 x 10 on A4 at %d dpi (cells %d x %d px), "
                "%d rounds\n",
                static_cast<long long>(files.size()), printing::PdfResolution, box.width(), box.height(), rounds);
    std::printf("  PrintDocument to PDF      %s ms\n", ratio.a.text(1).c_str());
    std::printf("  decode at printed size    %s ms\n", ratio.b.text(1).c_str());
    std::printf("  print / decode            %s (goal: 1.5 or less)\n", ratio.text().c_str());
    std::printf("  PDF size                  %9.1f KB\n", double(QFileInfo(pdf).size()) / 1024.0);
    if (services.errors)
        std::printf("  errors logged             %9d\n", services.errors);
    if (qEnvironmentVariableIsSet("BENCH_PRINT_KEEP"))
        QFile::copy(pdf, qEnvironmentVariable("BENCH_PRINT_KEEP"));
    tessaly::setLibraryFoundation(nullptr);
    return services.errors == 0 ? 0 : 1;
}
