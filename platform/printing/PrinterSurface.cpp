#include "platform/printing/PrinterSurface.h"

#include "platform/automation/Error.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace printing {

namespace {

[[noreturn]] void jobFailed(const QString& what)
{
    automation::raise(ErrPrinterJob, QStringLiteral("Printer"), QStringLiteral("Printer error: ") + what);
}

bool failedState(const QPrinter& p)
{
    return p.printerState() == QPrinter::Error || p.printerState() == QPrinter::Aborted;
}

} // namespace

PrinterSurface::PrinterSurface(Printer& printer) : printer_(printer) {}

PrinterSurface::~PrinterSurface()
{
    try {
        if (painting())
            killDoc();
    } catch (...) {
    }
}

double PrinterSurface::width() const { return printer_.details().paperWidth; }
double PrinterSurface::height() const { return printer_.details().paperHeight; }
double PrinterSurface::scaleWidth() const { return printer_.details().printableWidth; }
double PrinterSurface::scaleHeight() const { return printer_.details().printableHeight; }

double PrinterSurface::twipsPerPixelX() const
{
    const QPrinter* p = printer_.qprinter();
    return p && p->resolution() > 0 ? 1440.0 / p->resolution() : 15.0;
}

double PrinterSurface::twipsPerPixelY() const { return twipsPerPixelX(); }

forms::DeviceMetrics PrinterSurface::metrics() const
{
    const QPrinter* p = printer_.qprinter();
    if (!p)
        automation::raise(ErrPrinterInformation, QStringLiteral("Printer"), QStringLiteral("No printer is selected"));
    const QPageLayout layout = p->pageLayout();
    const int dpi = p->resolution();
    if (!layout.isValid() || dpi <= 0)
        automation::raise(ErrPrinterInformation, QStringLiteral("Printer"),
                          QStringLiteral("The page layout cannot be read"));
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    forms::DeviceMetrics m;
    m.dpiX = m.dpiY = dpi;
    m.offsetX = paint.left() - full.left();
    m.offsetY = paint.top() - full.top();
    m.horzRes = paint.width();
    m.vertRes = paint.height();
    m.physicalWidth = full.width();
    m.physicalHeight = full.height();
    return m;
}

QPaintDevice* PrinterSurface::device()
{
    QPrinter* p = printer_.qprinter();
    if (!p)
        jobFailed(QStringLiteral("no printer is selected"));
    return p;
}

void PrinterSurface::checkDrawing()
{
    if (painting() && jobPrinter_ && failedState(*jobPrinter_))
        jobFailed(QStringLiteral("the print job failed"));
}

bool PrinterSurface::beginPainter(QPainter& p)
{
    QPrinter* printer = printer_.qprinter();
    if (!printer || !p.begin(printer) || failedState(*printer))
        return false;
    jobPrinter_ = printer;
    jobPages_ = 1;
    return true;
}

void PrinterSurface::cls() { DrawSurface::cls(); }

void PrinterSurface::newPage()
{
    QPainter& p = painter(); // a page break before anything was drawn starts the job
    Q_UNUSED(p);
    if (!jobPrinter_->newPage() || failedState(*jobPrinter_))
        jobFailed(QStringLiteral("a new page cannot be started"));
    ++jobPages_;
    setCurrentX(0);
    setCurrentY(0);
}

void PrinterSurface::endDoc()
{
    if (!painting()) {
        jobPrinter_ = nullptr;
        jobPages_ = 0;
        return;
    }
    QPrinter* printer = jobPrinter_;
    endPainter();
    jobPrinter_ = nullptr;
    jobPages_ = 0;
    setCurrentX(0);
    setCurrentY(0);
    if (printer && printer->printerState() == QPrinter::Error)
        jobFailed(QStringLiteral("the print job cannot be ended"));
}

void PrinterSurface::killDoc()
{
    if (!painting()) {
        jobPrinter_ = nullptr;
        jobPages_ = 0;
        return;
    }
    QPrinter* printer = jobPrinter_;
    const bool aborted = printer && printer->abort();
    endPainter();
    jobPrinter_ = nullptr;
    jobPages_ = 0;
    // A PDF writer cannot abort: the killed job's file, which replaced any earlier one
    // when the job began, is removed instead.
    if (printer && !aborted && printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        QFile::remove(printer->outputFileName());
}

PrinterSurface& printerSurface()
{
    static PrinterSurface surface(printerObject());
    return surface;
}

} // namespace printing
