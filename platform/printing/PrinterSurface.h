#pragma once
// The printer object's drawing surface: a QPainter on the QPrinter of the chosen
// destination (a CUPS queue, which receives the job as PDF, or a PDF file).
//
// Units are twips from the corner of the printable area (the painter draws from the
// page layout's paint rectangle); width()/height() are the sheet, scaleWidth()/
// scaleHeight() the printable area. The device metrics come from the page layout's full
// and paint rectangles in device pixels at the printer's resolution.
//
// A job begins with the first drawing after the last endDoc()/killDoc(); newPage() is
// QPrinter::newPage(), endDoc() ends the painter (one job per call), killDoc() is
// QPrinter::abort() (a PDF file, which cannot be aborted, is removed). A begin or newPage() that returns false, and a printer in the
// error or aborted state while a job is drawn or ended, raise error 482. Reading the
// sheet or metrics of a printer that cannot be read raises 485 (the printer layer's).

#include "platform/forms/DrawSurface.h"
#include "platform/printing/Printing.h"

namespace printing {

class LUMORI_EXPORT PrinterSurface : public forms::DrawSurface {
public:
    explicit PrinterSurface(Printer& printer);
    ~PrinterSurface() override;

    double width() const override;
    double height() const override;
    double scaleWidth() const override;
    double scaleHeight() const override;
    double twipsPerPixelX() const override;
    double twipsPerPixelY() const override;
    forms::DeviceMetrics metrics() const override;

    void cls() override;
    void newPage() override;
    void endDoc() override;
    void killDoc() override;

    Printer& printer() const { return printer_; }
    // Pages of the job under way (0 outside a job).
    qint32 pagesStarted() const { return jobPages_; }

protected:
    QPaintDevice* device() override;
    void checkDrawing() override;
    bool beginPainter(QPainter& p) override;

private:
    Printer& printer_;
    QPrinter* jobPrinter_ = nullptr; // the printer the job under way draws on
    qint32 jobPages_ = 0;
};

// The surface of the process's printer object (printerObject()).
LUMORI_EXPORT PrinterSurface& printerSurface();

} // namespace printing
