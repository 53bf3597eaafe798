#pragma once
// The print manager's page machinery: page geometry, the layout preview, picture and
// text rendering, headers and footers, and the print run.
//
// Flow. The control copies its setting boxes into `settings` and hands over the
// picture ids (`pictureIds`), the printer surface and the preview box. `DetermineLayout`
// lays a page out for one target (the printer or the preview) from the printer's
// metrics and the settings; `PrintDocument` then runs a page range once per pass:
// `PrintPage` draws the banners, the layout grid, the header and footer texts and every
// picture of the page with its text block, asking the host through `PrintEvents` for
// each picture's file and text and for each region's title. `PreviewPage` draws one page
// into the preview box; `RunPrint` is the Print command's part from the lock of the form
// to its unlock.
//
// Targets and units. A target is a forms::DrawSurface: the printer's (PrinterSurface, a
// QPainter on the QPrinter of the chosen CUPS queue or PDF file) or the preview box's
// (a picture that keeps its drawing). A target is the printer when its hdc() is the
// printer surface's. Geometry is single precision in the target's twips: on the printer
// from the corner of the printable area, on the preview the whole sheet at
// `previewScale` preview twips per printer twip. The printer metrics (the unprintable
// strips, printable area, sheet and resolution) are the page layout's full and paint
// rectangles in device pixels converted to twips.
//
// Pictures are decoded no larger than the device-pixel rectangle they are painted into
// (the imaging layer's decode box) and reach the painter already scaled to that
// rectangle, so a PDF embeds no more than the printed resolution.
//
// Printer failures. Error 482 (a job operation that fails: starting a job, a page break,
// drawing on a job in the error state, ending the job) travels up unchanged to the run,
// which offers Abort, Retry and Ignore; error 485 (printer information that cannot be
// read) shows the printer-information message and the routine returns normally.
//
// Every ending of a run (the last pass, Cancel, Abort, the 485 message, any error)
// kills or ends an open job and hides the progress panel.
//
// Spool check: the registry value "DefaultSpoolDirectory" of the settings layer's
// local-machine hive (blank by default); blank means CUPS's spool folder
// (/var/spool/cups) when it exists, else the temporary folder; its file system's free
// space is the available space.

#include "controls/printing/PrintState.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "platform/automation/Export.h"
#include "platform/forms/DrawSurface.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QWidget;

namespace printing {
class PrinterSurface;
}

namespace printmanager {

struct LayoutRect {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
};

struct CellLayout {
    LayoutRect pictureRect;
    LayoutRect textRect;
};

// The host's answer to GetFileDetails for one picture: the control's own record.
using PictureDetails = tessaly::PictureDetails;

// The text selector's four arrays.
struct TextArrays {
    QList<bool> required;
    QStringList descriptor;
    QStringList prefix;
    QStringList separator;
};

// The form's setting boxes the page machinery reads, as their texts.
struct PageSettings {
    QString margins[4];                // txtMargins: 0 top, 1 bottom, 2 left, 3 right
    QString units = QStringLiteral("inches"); // cmbUnits
    QString internalMargin = QStringLiteral("0.15");
    QString rows = QStringLiteral("3");       // txtRows(0)
    QString columns = QStringLiteral("2");    // txtRows(1)
    bool portrait = true;              // optOrientation(0)
    bool rotateImages = false;         // chkRotatemages
    bool displayGrid = false;          // chkDisplyGrid
    QString fontName;                  // cmbFonts
    QString fontSize = QStringLiteral("8");
    QString lines = QStringLiteral("1");      // txtLines
    QString frameWidth = QStringLiteral("0"); // txtFrameWidth, points
    bool dropShadow = false;           // optDropShadow ticked
    bool dropShadowEnabled = false;    // optDropShadow enabled
    bool collate = false;              // chkCollate
    QString copies = QStringLiteral("1");
    QString hdrContent[3] = {QString(), QStringLiteral("{PS}"), QString()};
    QString hdrFont[3] = {QStringLiteral("Times New Roman"), QStringLiteral("Times New Roman"),
                          QStringLiteral("Times New Roman")};
    QString hdrFontSize[3] = {QStringLiteral("10"), QStringLiteral("18"), QStringLiteral("10")};
    QString hdrFontStyle[3] = {QString(), QStringLiteral("Bold"), QString()};
    QString ftrContent[3] = {QStringLiteral("{Lumori}"), QStringLiteral("Page {#}"), QStringLiteral("{Date}")};
    QString ftrFont[3] = {QStringLiteral("Times New Roman"), QStringLiteral("Times New Roman"),
                          QStringLiteral("Times New Roman")};
    QString ftrFontSize[3] = {QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("8")};
    QString ftrFontStyle[3];
    QString headerImage;               // txtHeaderImage
    QString footerImage;               // txtFooterImage
};

// Events to the host, answered before the run goes on.
class LUMORI_EXPORT PrintEvents {
public:
    virtual ~PrintEvents();
    // Id is the picture's id (a copy); the host answers in details or by SetFileName.
    virtual void GetFileDetails(qint32& Id, PictureDetails& details);
    // The host answers by SetDescriptiveText.
    virtual void RequireDescriptiveText(qint32 Id, TextArrays& arrays);
    // The host answers by SetTitleText.
    virtual void GetTitleInformation(const QString& TitleDetails);
    virtual void PrintStart(bool toPrinter);
};

// The controls of the form the machinery drives (any may be null).
struct PrintForm {
    QPointer<QWidget> form;               // the control: LockForm walks its children
    QPointer<QWidget> picPrintStatus;     // the progress panel, hidden at rest
    QPointer<QLabel> lblPrintTo;
    QPointer<QLabel> lblPageProgress;
    QPointer<QProgressBar> prgPrintProgress;
    QPointer<QAbstractButton> btnPrintCancel;
    QPointer<QWidget> picPreview;         // carries the page tooltip
    QPointer<QAbstractButton> btnPreviewPrior;
    QPointer<QAbstractButton> btnPreviewNext;
};

// One control changed by LockForm. Control is the control itself: names repeat (every
// row of the text selector names its boxes "txtPrefix" and "txtText"), so UnLockForm
// gives back exactly the control that was changed.
struct LockedControlEntry {
    QString Name;
    QString Kind;   // "Locked" or "Enabled"
    qint32 Index = -1; // -1: not in a control array
    QPointer<QWidget> Control;
};

class LUMORI_EXPORT PrintEngine {
public:
    PrintEngine();
    ~PrintEngine();
    PrintEngine(const PrintEngine&) = delete;
    PrintEngine& operator=(const PrintEngine&) = delete;

    // ---- wiring ----
    // The printer surface (default: the printer object's) and the preview box's surface.
    void setPrinter(forms::DrawSurface* printer) { printer_ = printer; }
    forms::DrawSurface* printer() const { return printer_; }
    void setPreview(forms::DrawSurface* preview) { preview_ = preview; }
    forms::DrawSurface* preview() const { return preview_; }
    void setEvents(PrintEvents* events) { events_ = events; }
    void setFormatter(std::shared_ptr<grenlow::TextFormatting> f) { formatter_ = std::move(f); }
    void setAddins(const scripting::Dictionary* addins) { addins_ = addins; }
    PrintForm& form() { return form_; }

    // Fills the text arrays for a run (the text selector's getRequiredTextArrays).
    std::function<void(TextArrays&)> textArraysSource;
    // The text selector's preview size (PreviewWidth, PreviewLines), whole numbers.
    std::function<void(qint32 width, qint32 lines)> selectorPreviewSize;
    // Whether a printer is chosen in the "Use:" list (the preview needs one).
    std::function<bool()> printerChosen;
    // Called when the text-line limit rewrote txtLines (settings.lines).
    std::function<void()> linesRewritten;
    // Read after each picture's message-loop turn: true when the user asked to cancel
    // (the control's Cancel button); cancelRequested itself works without it.
    std::function<bool()> cancelPoll;

    // ---- state shared with the control ----
    PageSettings settings;
    QList<qint32> pictureIds;
    qint32 passCount = 1;
    qint32 currentPass = 0;
    bool cancelRequested = false;
    TextArrays textArrays;
    PictureDetails pictureDetails;
    QString descriptiveText;
    QString titleText;
    double previewScale = 0.25;
    qint32 previewPage = 1;
    qint32 marginTwips[4] = {0, 0, 0, 0}; // top, bottom, left, right
    qint32 internalMarginTwips = 216;
    qint32 textPosition = 2;
    qint32 textLines = 1;
    qint32 textWidthPercent = 40;
    bool suppressChange = false;
    qint32 gamma = 0;
    qint32 upDownRowsTextMax = 25;

    // ---- geometry (written by GetPrinterDetails and DetermineLayout) ----
    qint32 printerDpiX = 0, printerDpiY = 0;
    qint32 minMarginLeft = 0, minMarginTop = 0, minMarginRight = 0, minMarginBottom = 0;
    qint32 printableWidth = 0, printableHeight = 0;
    qint32 paperWidth = 0, paperHeight = 0;
    float contentLeft = 0, contentTop = 0, contentWidth = 0;
    float headerTop = 0, footerTop = 0;
    float internalMargin = 0;
    bool displayGrid = false;
    QString textFontName;
    qint32 textFontSize = 0;
    qint32 rowsPerPage = 0, columnsPerPage = 0;
    QList<LayoutRect> cells;
    QList<LayoutRect> innerCells;
    CellLayout cellLayout;
    QList<LockedControlEntry> lockedControls;

    // ---- answers during events ----
    void SetFileName(const QString& strFilename, qint32 rotation, qint32 driveSerial, const QString& volLab);
    void SetDescriptiveText(const QString& strDescription) { descriptiveText = strDescription; }
    void SetTitleText(const QString& strDescription) { titleText = strDescription; }

    // ---- page geometry ----
    bool isPrinter(const forms::DrawSurface& target) const;
    void GetPrinterDetails();
    void DetermineLayout(forms::DrawSurface& target);
    float GetPageHeaderHeight(forms::DrawSurface& target);
    float GetPageFooterHeight(forms::DrawSurface& target);
    void CreateLayout(forms::DrawSurface& target, CellLayout& layout, qint32 width, qint32 height);
    // Sets the printer's orientation; a refusal is handed back (the error number, 0 when accepted).
    qint32 PrinterSetOrientation(qint32 orientation);
    void DisplayLayout(forms::DrawSurface& obj);
    // Twips of a length typed in the settings' unit (X: across).
    double toTwips(const QString& text, bool across) const;

    // ---- rendering ----
    void RenderImage(forms::DrawSurface& target, const QString& path, qint32 cellIndex);
    // The two lines of the error picture of a code (empty for codes below -6). A load
    // result (loadResult) of -1 or -2 is the loader's own failure: an invalid image format.
    QString errorImageText(forms::DrawSurface& target, const QString& path, qint32 code,
                           bool loadResult = false) const;
    // Makes the error picture in lead for a picture area of rw by rh target twips.
    void CreateErrorImage(forms::DrawSurface& target, imaging::ImageControl& lead, const QString& path, qint32 code,
                          float rw, float rh, bool loadResult = false);
    void PrintText(forms::DrawSurface& target, const QString& text, qint32 cellIndex);
    void DisplayTitle(forms::DrawSurface& target, float left, float width, float top, const QString (&contents)[3],
                      const QString (&fonts)[3], const QString (&sizes)[3], const QString (&styles)[3],
                      bool isHeader, qint32 page);
    void DisplayHdrFtrImage(forms::DrawSurface& target, bool isHeader);
    // The region text with "{#}", "{Date}" and "{Time}" replaced.
    static QString expandFields(const QString& text, qint32 page, const QDateTime& now);

    // ---- the run ----
    void PrintDocument(forms::DrawSurface& obj, qint32 StartPage, qint32 EndPage);
    void PrintPage(forms::DrawSurface& obj, qint32 page);
    // The Print command's run: LockForm, DetermineLayout on the printer, checkSpoolSpace,
    // PrintDocument, UnLockForm (always).
    void RunPrint(qint32 firstPage, qint32 lastPage);
    qint32 pageCount() const;
    // The last page of the whole list (the Print command's range).
    qint32 lastPageOfList() const;

    // ---- safeguards ----
    void LockForm();
    void UnLockForm();
    // Whether to print pages firstPage..lastPage as far as the spool space goes.
    bool checkSpoolSpace(qint32 firstPage, qint32 lastPage);
    // Estimate in bytes for the spool check: the pictures of the pages printed.
    double spoolEstimate(qint32 firstPage, qint32 lastPage) const;
    // The spool folder: the registry value, else CUPS's spool folder, else the temporary folder.
    static QString spoolFolder();
    // Free bytes of the spool folder's file system (tests may replace it).
    std::function<double(const QString& folder)> freeSpace;
    static QString PrinterErrorAdvice();

    // ---- preview ----
    void btnPreview_Click();
    void PreviewPage(qint32 page);
    // A new preview run: "Update Preview" starts one, the paging buttons go on in it. A
    // banner that cannot be read is told once per preview run and once per print run.
    void newPreviewRun();

    // The message shown for error 485.
    static void showPrinterInformationMessage();

private:
    enum class StepResult { Done, Ignored, Aborted };
    // Runs a printer step under the printer-error dialog.
    StepResult printerStep(forms::DrawSurface& obj, const QString& text, bool pageText,
                           const std::function<void()>& step);
    void endRun(forms::DrawSurface& obj, bool kill);
    void hidePanel();
    grenlow::TextFormatting& formatter();

    forms::DrawSurface* printer_ = nullptr;
    forms::DrawSurface* preview_ = nullptr;
    PrintEvents* events_ = nullptr;
    PrintEvents noEvents_;
    std::shared_ptr<grenlow::TextFormatting> formatter_;
    const scripting::Dictionary* addins_ = nullptr;
    scripting::Dictionary noAddins_;
    imaging::ImageControl lead_;
    PrintForm form_;
    bool runAborted_ = false;
    // Banner paths that failed to load in this print run, or in this preview run (from
    // "Update Preview" over the pages the paging buttons show): skipped, told once.
    QString headerBannerFailed_;
    QString footerBannerFailed_;
};

} // namespace printmanager
