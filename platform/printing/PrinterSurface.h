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
// QPrinter::abort(). A begin or newPage() that returns false, and a printer in the
// error or aborted state while a job is drawn or ended, raise error 482. Reading the
// sheet or metrics of a printer that cannot be read raises 485 (the printer layer's).
//
// A PDF destination's job is saved whole through the files layer: the printer writes a
// temporary file beside the PDF file, endDoc() checks that the written file is a
// complete PDF (every object and the cross-reference table where the writer counted
// them, the trailer at the end: Qt's PDF writer does not report a failed write), flushes
// it to the disk and only then renames it into place. A job that was not written whole
// raises 482 naming the file's error, and keeps raising it on endDoc() until the next
// job or killDoc(); the earlier PDF file stays as it was. killDoc() removes the
// temporary file.

#include "platform/files/SaveFile.h"
#include "platform/forms/DrawSurface.h"
#include "platform/printing/Printing.h"

#include <memory>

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
    bool beginPdfJob(QPrinter& printer);
    QString withPdfReason(const QString& what) const;
    void endPdfJob(bool keep);

    Printer& printer_;
    QPrinter* jobPrinter_ = nullptr; // the printer the job under way draws on
    qint32 jobPages_ = 0;
    std::unique_ptr<files::PendingFile> pdfJob_; // a PDF job's file until it is placed
    QString pdfTarget_;                           // the PDF file it replaces
    int pdfJobFd_ = -1;                           // the job's file, open while the printer names it by /proc/self/fd
    QString pdfFailure_;                          // a PDF job not written whole
};

// The surface of the process's printer object (printerObject()).
LUMORI_EXPORT PrinterSurface& printerSurface();

} // namespace printing
