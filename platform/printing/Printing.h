#pragma once
// The printer layer: the printers of the system, the printer object the print manager
// draws on, what it can tell of its printer, and the user's default printer.
//
// Printers are the CUPS destinations that Qt PrintSupport lists (QPrinterInfo), in its
// order, followed by the PDF destinations the program itself added (addPdfDestination:
// the host and the tests print to a file that way). A printer object is a QPrinter on
// one destination:
//   deviceName   the destination's name;
//   driverName   CUPS's make and model ("PDF" for a PDF destination);
//   paperSize    the Windows paper code of the page size (QPageSize::windowsId);
//   width/height the sheet in twips (1440 per inch), in the current orientation;
//   orientation  1 portrait, 2 landscape;
//   colorMode    1 monochrome, 2 colour;
//   printQuality the resolution in dots per inch (there are no draft codes here);
//   fonts        the font families of the system, sorted.
// A PDF destination prints on A4 whatever the locale, so that its pages are the same
// everywhere, at 300 dots per inch (pictures are embedded at that resolution).
//
// Errors: 485 when a destination or its page layout cannot be read (an unknown name, no
// printer chosen, a refused orientation); 482 when a job operation fails.
//
// The default printer is the user's CUPS default: the "Default" line of
// $HOME/.cups/lpoptions, which CUPS clients and Qt read before the system's. The layer
// writes that file itself (atomically, every other line kept) and never the
// system-wide /etc/cups/lpoptions, which CUPS's own tools write when run as root.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>
#include <memory>

class QPrinter;

namespace printing {

inline constexpr qint32 ErrPrinterJob = 482;
inline constexpr qint32 ErrPrinterInformation = 485;
inline constexpr qint32 PdfResolution = 300;
// The unprintable border a PDF destination reports on every edge of its sheet: 12
// points (1/6 inch, 4.23 mm), the border laser printers commonly cannot print on A4 and
// Letter paper. A PDF itself could be drawn to its edges, but a layout whose margins
// are left empty takes this border as its minimum, as on paper from a real printer,
// so headers, footers and the outer pictures do not sit on the page's edge. Margins a
// layout sets itself still rule (the print manager asks about one below the border).
inline constexpr double PdfUnprintableBorderPoints = 12;

// Every printer: CUPS's destinations, then the added PDF destinations.
LUMORI_EXPORT QStringList printerNames();
// Adds (or re-points) a destination that writes a PDF file; a name that CUPS already
// lists or that is not a valid printer name raises error 5.
LUMORI_EXPORT void addPdfDestination(const QString& name, const QString& pdfFile);
// Removes every added PDF destination; a printer object that printed to one of them
// has no printer afterwards.
LUMORI_EXPORT void removePdfDestinations();
LUMORI_EXPORT bool isPdfDestination(const QString& name);
// Where a printer's jobs go: CUPS's device URI of the queue ("lpstat -v", run without a
// shell), "file:" + the file of a PDF destination; "" for an unknown or invalid name or
// when CUPS does not answer.
LUMORI_EXPORT QString printerPort(const QString& name);

// A printer name as CUPS accepts it: 1 to 127 characters, no space, control character,
// "/", "\\", "#", "'" or '"'.
LUMORI_EXPORT bool isValidPrinterName(const QString& name);

// The device measures of a printer, in twips: the unprintable strips at the four edges,
// the printable area and the sheet.
struct PrinterDetails {
    qint32 dpiX = 0;
    qint32 dpiY = 0;
    qint32 minMarginLeft = 0;
    qint32 minMarginTop = 0;
    qint32 minMarginRight = 0;
    qint32 minMarginBottom = 0;
    qint32 printableWidth = 0;
    qint32 printableHeight = 0;
    qint32 paperWidth = 0;
    qint32 paperHeight = 0;
};

class LUMORI_EXPORT Printer {
public:
    Printer(); // no printer: every read raises 485, accessible() is false
    // The named destination; an unknown name raises 485.
    explicit Printer(const QString& name);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    bool isNull() const { return !printer_; }
    bool isPdf() const { return pdf_; }
    // True when the device name, sheet and paper code can all be read.
    bool accessible() const noexcept;

    QString deviceName() const;
    QString driverName() const;
    qint32 paperSize() const;
    qint32 width() const;
    qint32 height() const;
    qint32 orientation() const;
    void setOrientation(qint32 orientation);
    qint32 copies() const;
    // Sets the copy count; refused (error 482) below 1 or when the printer makes one copy only.
    void setCopies(qint32 copies);
    bool supportsMultipleCopies() const;
    qint32 colorMode() const;
    qint32 printQuality() const;
    QStringList fonts() const;
    PrinterDetails details() const;

    // The printer to draw on (null when there is none).
    QPrinter* qprinter() const { return printer_.get(); }

private:
    friend LUMORI_EXPORT bool selectPrinterObject(const QString& name);
    friend LUMORI_EXPORT void removePdfDestinations();
    QPrinter& need() const;
    std::unique_ptr<QPrinter> printer_;
    QString name_;
    bool pdf_ = false;
};

// The process's printer object, the one the print manager prints to.
LUMORI_EXPORT Printer& printerObject();
// Points the printer object at the printer whose name equals name exactly (case counts);
// false, the object unchanged, when there is none.
LUMORI_EXPORT bool selectPrinterObject(const QString& name);

// The user's defaults file, $HOME/.cups/lpoptions.
LUMORI_EXPORT QString userOptionsFile();
// The user's default printer ("" when the file names none).
LUMORI_EXPORT QString userDefaultPrinter();
// Makes name the user's default printer, or names none when name is empty. A name that
// is not a valid printer name raises error 5; a file that cannot be written raises 75.
LUMORI_EXPORT void setUserDefaultPrinter(const QString& name);

// Remembers the user's default printer when made and gives it back by restore().
class LUMORI_EXPORT DefaultPrinterKeeper {
public:
    DefaultPrinterKeeper();
    QString found() const { return found_; }
    // Writes back the remembered default, or revertTo when it is not empty.
    void restore(const QString& revertTo = {}) const;

private:
    QString found_;
};

} // namespace printing
