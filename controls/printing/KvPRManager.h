#pragma once
// KvPRManager: the print manager, in which a user prints a set of the host's pictures,
// rows by columns per page, each with a text block, under a page header and over a page
// footer, with a preview, a choice of printer and named print layouts.
//
// Flow. Construction sets Title "My Picture Set" and SetupPending. The host attaches its
// KvPRManagerEvents, then calls SetContext: the text selector KvTextSel1 gets its context,
// a new "Print" ContextCls is made and InitializeControl runs with SuppressFieldEvents
// set: printer lists (cmbUsePrinter, cmbRevertPrinter), start values, colours, What's-this
// ids, the layout folder and the layout used last ("LastPrintConfig"), the host's offer of
// information items (GetAvailableTextFields) for the selector, the printer of the layout
// or the user's default printer, the copies probe, the printer information, and a layout
// pass (UserControl_Resize). The host then hands ImageArray, Title and the rest and calls
// Show; each preview page and each print run raises GetFileDetails, RequireDescriptiveText
// and GetTitleInformation per picture and region. "Close" raises Completed; the control's
// end gives the user's default printer back ("Revert at end", else the one it found).
//
// Files: KvPRManager.cpp (interface, construction, form), PRManagerSetup.cpp (set-up and
// named layouts), PRManagerPrinter.cpp (printer choice, print dialog, print command,
// paging, printer information), PRManagerFields.cpp (field handlers and checks),
// PRManagerResize.cpp (form layout), PRManagerHeader.cpp (header and footer hand-over),
// PrintRunHooks.cpp (the entry points of the page machinery: page layout, preview page,
// print run, form lock). PrintState.h holds the state both halves share; UpDown.h the
// spin buttons; frmHdrFtr the header and footer editor; MsetDefaultPrinter the default
// printer; PrinterInformation the paper, quality, range and unit texts.
//
// Linux mapping. The printers are the CUPS destinations Qt PrintSupport lists plus the
// PDF destinations a host adds (platform/printing); the platform's printer object is
// printing::printerObject(). The "Windows default printer" is the user's CUPS default in
// $HOME/.cups/lpoptions: SetDefaultPrinter always points the printer object at the
// printer, but changes the user's default only on an explicit choice (the "Use:" list or
// the print dialog), never from the set-up or a loaded layout. The print dialog is
// QPrintDialog (no print to file), the open dialog QFileDialog, both shown through the
// forms layer so that a test answers them.

#include "controls/printing/PrintState.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/forms/ControlArray.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace grenlow {
class ContextCls;
}
namespace scripting {
class Dictionary;
}

namespace tessaly {

class KvTextSel;
class UpDown;

// The print manager's events; the host overrides what it answers.
class LUMORI_EXPORT KvPRManagerEvents {
public:
    virtual ~KvPRManagerEvents() = default;
    virtual void RequireFileName(qint32 /*Id*/) {}
    virtual void GetFileDetails(qint32& /*Id*/, QString& /*filename*/, qint32& /*rotation*/, qint32& /*sn*/,
                                QString& /*volLab*/, qint32& /*srcTop*/, qint32& /*srcLeft*/, qint32& /*srcHeight*/,
                                qint32& /*srcWidth*/, QString& /*PopUpNote*/, qint32& /*PopupPosition*/)
    {
    }
    virtual void GetAvailableTextFields(scripting::Dictionary*& /*txtColn*/) {}
    virtual void RequireDescriptiveText(qint32 /*Id*/, QList<bool>& /*textRequired*/, QStringList& /*textDescriptor*/,
                                        QStringList& /*textPrefix*/, QStringList& /*textSeparator*/)
    {
    }
    virtual void GetTitleInformation(const QString& /*TitleDetails*/) {}
    virtual void PrintStart(bool /*toPrinter*/) {}
    virtual void FatalError() {}
    virtual void Completed() {}
};

class LUMORI_EXPORT KvPRManager : public QWidget {
public:
    explicit KvPRManager(QWidget* parent = nullptr);
    ~KvPRManager() override;

    void setEvents(KvPRManagerEvents* events) { events_ = events; }

    // ---- the interface, in its order ----
    QString Title() const { return title_; }
    void Title(const QString& t) { title_ = t; }
    void ParentFormAndOffSet(QWidget* ParentForm, qint32 xOffSet, qint32 yOffSet);
    void SetGammaCorrection(qint16 gamma);
    void ImageFormatAddins(scripting::Dictionary* addIns);
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    // lowerBound: the index of the list's first entry as the host numbers it; the list is
    // always stored from 0.
    void ImageArray(const QList<qint32>& imageLst, qint32 lowerBound = 0);
    void Show();
    void SetFileName(const QString& strFilename, qint32 rotation, qint32 driveSerial, const QString& volLab);
    void SetDescriptiveText(const QString& strDescription);
    void SetTitleText(const QString& strDescription);
    // The control's minimum size (twips): the sizes of its frames added as designed, grown
    // by what the text needs at the text size in use. A control smaller than that is made
    // that large. The layout pass itself enforces no minimum: the host asks for it here (or
    // as the widget's minimumSizeHint) and gives the control at least that room; the
    // control tells its host when it has changed (updateGeometry). Captions are fitted
    // once the control is shown: before that the answer holds the frames' design sizes
    // (10710 x 8700 at 15 twips per pixel, with the text selector's room), after it the
    // room the fit gave captions that need more in the faces in use, also at the design
    // text size (the stand-in of the design face is wider than it for some captions).
    void GetOptimalSize(qint32& optWidth, qint32& optHeight);
    // The page machinery's public members (PrintRunHooks.cpp).
    void DisplayLayout(QPaintDevice* obj);
    void PrintDocument(QPaintDevice* obj, qint32& StartPage, qint32& EndPage);
    void PrintPage(QPaintDevice* obj, qint32 page);

    // ---- for the page machinery, the host and tests ----
    PrintState& state() { return st_; }
    const PrintState& state() const { return st_; }
    KvPRManagerEvents* events() const { return events_; }
    grenlow::ContextCls* settingsContext() const { return ctx_.get(); }
    QString layoutFolder() const { return layoutFolder_; }
    qint32 pageCount() const; // of the picture list at LayoutRows x LayoutColumns
    qint32 whatsThisBase() const { return whatsThisBase_; }
    // The tagged child controls of the print layout record, in the form's order.
    QList<QWidget*> taggedControls() const;
    static QRectF twips(const QWidget* child);
    // The pages the print command prints: all pages, or the dialog's range kept within
    // the current page count.
    void chosenPageRange(qint32& first, qint32& last) const;

    // ---- child controls (the form's names) ----
    KvTextSel* KvTextSel1;
    QGroupBox* framePrinterSetup;
    QGroupBox* FrameImageLayout;
    QGroupBox* frameTextOrientation;
    QGroupBox* frameIncludedText;
    QGroupBox* frameMargins;
    QGroupBox* frameHdrFtr;
    QGroupBox* FrameOrientation;
    QLabel* Label1;
    QComboBox* cmbUsePrinter;
    QLabel* Label6;
    QComboBox* cmbRevertPrinter;
    QPushButton* btnPrinterSetup;
    QLabel* Label7;
    QLineEdit* txtPrintRange;
    QLabel* Label2;
    QLineEdit* txtCopies;
    QLabel* Label3;
    QCheckBox* chkCollate;
    QRadioButton* optOrientation[2];
    QLabel* lblConfigs;
    QComboBox* cmbPrintConfig;
    QPushButton* btnLoadPrintConfig;
    QPushButton* btnSavePrintConfig;
    QLabel* lblInfo[4];
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* txtRows[2];
    UpDown* UpDownRows[4]; // 0 rows, 1 columns, 3 font size (2 unused)
    QLabel* Label18;
    QLineEdit* txtFrameWidth;
    UpDown* UpDown2;
    QCheckBox* optDropShadow;
    QCheckBox* chkRotatemages;
    QCheckBox* chkDisplyGrid;
    QLabel* Label12;
    QRadioButton* optTextPosition[4];
    QLabel* lblTextLines;
    QLineEdit* txtLines;
    UpDown* UpDownRowsText;
    QLabel* Label17;
    QLineEdit* txtInternalMargin;
    QLabel* lblUnits[5];
    QLabel* Label21;
    QComboBox* cmbFonts;
    QLabel* Label14;
    QLineEdit* txtFontSize;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLineEdit* txtMargins[4];
    QLabel* Label16;
    QComboBox* cmbUnits;
    QLabel* lblHeader;
    QLabel* lblFooter;
    QLineEdit* txtHFDisplay[2];
    QPushButton* btnHeader[2];
    QLineEdit* txtHeaderImage;
    QLineEdit* txtFooterImage;
    QLineEdit* txtHdrContent[3];
    QLineEdit* txtHdrFont[3];
    QLineEdit* txtHdrFontSize[3];
    QLineEdit* txtHdrFontStyle[3];
    QLineEdit* txtFtrContent[3];
    QLineEdit* txtFtrFont[3];
    QLineEdit* txtFtrFontSize[3];
    QLineEdit* txtFtrFontStyle[3];
    QPushButton* btnPreview;
    QPushButton* btnPrint;
    QPushButton* btnClose;
    QLabel* picPreview;
    QPushButton* btnPreviewPrior;
    QPushButton* btnPreviewNext;
    QWidget* picPrintStatus;
    QLabel* lblPrintTo;
    QLabel* lblPageProgress;
    QProgressBar* prgPrintProgress;
    QPushButton* btnPrintCancel;
    QTimer* tmrPreviewWatch;

    // ---- handlers (public so that tests drive them as the form does) ----
    void btnClose_Click();
    void cmbFonts_Click();
    void cmbRevertPrinter_Click();
    void cmbRevertPrinter_Change();
    void KvTextSel1_GotFocus();
    void KvTextSel1_LostFocus();
    void tmrPreviewWatch_Timer();
    void cmbUsePrinter_Click();
    void btnPrinterSetup_Click();
    void btnPrint_Click();
    void btnPrintCancel_Click();
    void btnPreviewPrior_Click();
    void btnPreviewNext_Click();
    void btnPreview_Click();
    void UserControl_Resize();
    void btnLoadPrintConfig_Click();
    void btnSavePrintConfig_Click();
    void txtMargins_Validate(int Index, bool& Cancel);
    void cmbUnits_Click();
    void cmbUnits_Change();
    void txtInternalMargin_Validate(bool& Cancel);
    void txtFontSize_Validate(bool& Cancel);
    void txtFrameWidth_Change();
    void txtFrameWidth_Validate(bool& Cancel);
    void txtLines_Change();
    void txtLines_Validate(bool& Cancel);
    void optTextPosition_Click(int Index);
    void txtRows_Change(int Index);
    void txtRows_Validate(int Index, bool& Cancel);
    void txtCopies_Validate(bool& Cancel);
    void UpDown_Change(QLineEdit* box);
    void optOrientation_Click(int Index);
    void btnHeader_Click(qint16 Index);
    void picPrintStatus_MouseMove(double x);

    // ---- printer information (PRManagerPrinter.cpp) ----
    bool IsPrinterAccessible() const;
    void ShowPrinterInformation(bool keepCopies);
    QVariant GetPrinterPaperSize();
    void GetPrinterDetails();
    void PrinterSetOrientation(qint32 orientation);
    // The header or footer summary line of a band (0 header, 1 footer).
    QString bandSummary(int band) const;

    // The minimum size of GetOptimalSize in pixels, for a host's Qt layout.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildForm();
    void connectHandlers();
    void InitializeControl();
    void initLayouts();
    void copiesProbe();
    void followPrinterOrientation();
    void showPrinterMessage();
    void CompleteConfigChange();
    void refreshKeptValues();
    void applyLoadedChecks();
    void restoreDefaultPrinter();
    bool fieldsGuarded() const { return st_.SuppressFieldEvents; }
    QWidget* activeChild() const;
    qint32 toTwips(const QString& text, const QString& unit, bool vertical, bool* ok = nullptr) const;
    // The sheet's width and height in twips and the printer's unprintable strips.
    void sheet(qint32& width, qint32& height, PageSides* least = nullptr) const;
    // A margin or internal margin the page can hold: 0 up to the sheet's side.
    static bool onSheet(qint32 twips, qint32 side) { return twips >= 0 && twips <= side; }
    QString fromTwips(qint32 twips, const QString& unit, bool vertical) const;
    // What the boxes' checks take: a margin or the internal margin as a number on the
    // sheet (its twips in *twips), a whole number within lo..hi, the text lines for the
    // text position shown. The page layout takes a box's value only when its check does.
    bool marginTaken(int Index, const QString& text, const QString& unit, qint32* twips = nullptr) const;
    bool internalMarginTaken(const QString& text, const QString& unit, qint32* twips = nullptr) const;
    static bool wholeWithin(const QString& text, qint32 lo, qint32 hi);
    bool linesTaken(const QString& text) const;
    // The largest size in points a header or footer region may have: the sheet's height.
    double largestBandSize() const;
    // A loaded region size that is no size or beyond the sheet takes the band's start size
    // for that region (a loaded margin off the sheet likewise takes its start value).
    void holdBandSizes();
    // The upper bound a range message names: the largest two-decimal length the check takes.
    QString boundText(qint32 side, const QString& unit, bool vertical) const;

    // The page machinery's entry points (PrintRunHooks.cpp).
    void PreviewPage(qint32 page);
    void newPreviewRun(); // "Update Preview": banner failures are told afresh
    void DetermineLayout(QPaintDevice* obj);
    bool checkSpoolSpace();
    void LockForm();
    void UnLockForm();
    // Steps 7 and 8 of the print command: lock, lay out for the printer, spool check and
    // the print run over chosenPageRange (read after the layout, which sets the rows and
    // columns). The print command unlocks the form afterwards.
    void runPrint();
    void setRotateCaption();
    void setCheckCaption(QCheckBox* box, const QString& caption);
    // The page machinery behind the entry points (PrintRunHooks.cpp), made when first used.
    struct Machinery;
    Machinery& machinery();
    void syncMachinery();
    void takeMachineryResults();
    std::shared_ptr<Machinery> machinery_;

    PrintState st_;
    KvPRManagerEvents* events_ = nullptr;
    QString title_ = QStringLiteral("My Picture Set");
    qint32 whatsThisBase_ = 0;
    qint32 helpBase_ = 0;
    QPointer<QWidget> parentForm_;
    qint32 xOffset_ = 0, yOffset_ = 0;
    std::unique_ptr<grenlow::ContextCls> ctx_;
    std::unique_ptr<scripting::Dictionary> tagged_;
    std::unique_ptr<scripting::Dictionary> offered_; // a copy of the host's information items
    void offerTextChoice(); // the selector takes the settings context's text choice
    QString layoutFolder_;
    QString applicationName_;
    double minWidth_ = 0, minHeight_ = 0; // with the frames' design sizes
    // The minimum size in twips for either arrangement (PRManagerResize.cpp): the design
    // minimum, or more where the captions' sizes at this text size need it.
    QSizeF minimumTwips() const;
    // What one arrangement needs (portrait or landscape), not below the design minimum.
    QSizeF arrangementNeed(bool portrait) const;
    // The portrait column's width: the printer frame's, or what a larger face made the
    // frames and buttons of the column need. The header frame's height in either
    // arrangement.
    double portraitColumnWidth() const;
    // The Text Information frame's size with the room the text selector in it needs at
    // this text size; the pass gives the selector and the frame that room.
    QSizeF textFrameSize() const;
    void holdSelector();
    double headerFrameHeight(bool portrait) const;
    // The tops of the header frame's rows (the footer's in portrait), below its title.
    double headerRowTop() const;
    double footerRowTop() const;
    // Tells the host when the minimum changed since it was last told (after a pass).
    void noteMinimum();
    QSizeF notedMinimum_;
    // The design sizes (twips) of the controls whose text sizes the minimum follows.
    QHash<const QWidget*, QSizeF> designSize_;
    QString foundDefault_; // the user's default printer when the set-up started
    bool keeperArmed_ = false;
    bool fontListBusy_ = false; // ShowPrinterInformation refills the font list
    bool quietPrinter_ = false;  // the set-up without a usable printer: printer messages only logged
    bool holdUnguarded_ = false; // a layout load writes the fields: the text position keeps txtLines
    QList<QWidget*> tagged_controls_;
    QMetaObject::Connection focusWatch_;
};

} // namespace tessaly
