// The print manager: set-up with and without printers, the host interface, printer
// choice, copies and passes, page counts and ranges, units, field checks, orientation,
// the form layout and the printer information texts.

#include "PrManagerFixture.h"

#include "controls/printing/MsetDefaultPrinter.h"
#include "controls/printing/PrinterInformation.h"
#include "controls/printing/UpDown.h"

#include "platform/automation/Error.h"
#include "platform/forms/Twips.h"
#include "tests/common/Allowance.h"

#include <QApplication>
#include <QGroupBox>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

using namespace printtest;
using tessaly::KvPRManager;

namespace {

QString inches(qint32 twips) { return tessaly::UnitText(double(twips) / 1440.0); }

} // namespace

// ---- set-up ----

TEST_F(PrManagerTest, FirstSetUpShowsTheStartValuesAndTheUsersDefaultPrinter)
{
    addPdf("Alpha-PDF");
    addPdf("Beta-PDF");
    testsupport::writeFile(printing::userOptionsFile(), "Default Beta-PDF\n");
    setUpControl();

    EXPECT_FALSE(pm->state().SetupPending);
    EXPECT_FALSE(pm->state().SuppressFieldEvents);
    EXPECT_EQ(host.events, QStringList{"GetAvailableTextFields"});
    EXPECT_EQ(pm->txtRows[0]->text(), "3");
    EXPECT_EQ(pm->txtRows[1]->text(), "2");
    EXPECT_TRUE(pm->optTextPosition[2]->isChecked());
    EXPECT_EQ(pm->lblTextLines->text(), "Text Lines");
    EXPECT_EQ(pm->txtLines->text(), "1");
    EXPECT_EQ(pm->state().TextLineCount, 1);
    EXPECT_EQ(pm->txtInternalMargin->text(), QLocale().toString(0.15));
    EXPECT_EQ(pm->state().InternalMarginTwips, 216);
    EXPECT_EQ(pm->cmbUnits->currentText(), "inches");
    EXPECT_EQ(pm->state().MarginUnit, "inches");
    for (QLabel* l : pm->lblUnits)
        EXPECT_EQ(l->text(), "inches");
    EXPECT_EQ(pm->txtHFDisplay[0]->text(), " | {PS} | ");
    EXPECT_EQ(pm->txtHFDisplay[1]->text(), "{Lumori} | Page {#} | {Date}");
    EXPECT_EQ(pm->txtPrintRange->text(), "All");
    EXPECT_TRUE(pm->state().PrintAllPages);

    // The user's default is chosen and printed on; the default itself is left alone.
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Beta-PDF");
    EXPECT_EQ(printing::printerObject().deviceName(), "Beta-PDF");
    EXPECT_EQ(testsupport::readFile(printing::userOptionsFile()), "Default Beta-PDF\n");
    EXPECT_EQ(pm->cmbUsePrinter->count(), 2);
    EXPECT_EQ(pm->cmbUsePrinter->itemText(0), "Alpha-PDF");
    // The revert list starts at the default found, and storing nothing during set-up.
    EXPECT_EQ(pm->cmbRevertPrinter->currentText(), "Beta-PDF");
    EXPECT_EQ(setting("RevertPrinter"), "");

    // Margins are the printer's unprintable strips, in inches.
    const printing::PrinterDetails d = printing::printerObject().details();
    EXPECT_EQ(pm->txtMargins[0]->text(), inches(d.minMarginTop));
    EXPECT_EQ(pm->txtMargins[3]->text(), inches(d.minMarginRight));
    EXPECT_EQ(pm->state().PageMargins.Top, d.minMarginTop);
    EXPECT_EQ(pm->state().PrinterMinMargins.Left, d.minMarginLeft);
    EXPECT_EQ(pm->lblInfo[2]->text(), "A4");
    EXPECT_EQ(pm->lblInfo[1]->text(), "Color Output");
    // The picture-text font is "Times New Roman" when the printer has it, else none.
    EXPECT_GT(pm->cmbFonts->count(), 0);
    EXPECT_TRUE(pm->cmbFonts->currentText() == "Times New Roman" || pm->cmbFonts->currentIndex() == -1);

    // What's-this ids moved by the base; frames without one keep none.
    EXPECT_EQ(pm->txtLines->property("WhatsThisHelpID").toInt(), 1012);
    EXPECT_EQ(pm->frameMargins->property("WhatsThisHelpID").toInt(), 0);
    EXPECT_EQ(services.linesOf("userInteraction").size(), services.count("userInteraction"));
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

TEST_F(PrManagerTest, WithoutAnyPrinterTheSetUpCompletesSilently)
{
    setUpControl();
    EXPECT_FALSE(pm->state().SetupPending);
    EXPECT_EQ(pm->cmbUsePrinter->count(), 0);
    EXPECT_EQ(pm->cmbRevertPrinter->count(), 0);
    EXPECT_EQ(pm->cmbUsePrinter->currentIndex(), -1);
    EXPECT_EQ(services.count("Msgbox"), 0);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
    EXPECT_TRUE(forms::shownLog().isEmpty());
    EXPECT_FALSE(host.events.contains("FatalError"));

    // Print says what is missing and starts nothing.
    pm->btnPrint_Click();
    EXPECT_EQ(msgboxPrompts(), QStringList{"You must select a printer first."});
    EXPECT_EQ(host.printStarts, 0);
    EXPECT_TRUE(services.logLines.join("\n").contains("Print Start -"));
    // Show draws nothing and raises nothing; it reads the rows and columns.
    host.events.clear();
    pm->Show();
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(pm->state().LayoutRows, 3);
    EXPECT_EQ(pm->state().LayoutColumns, 2);
    // The layout pass takes Letter proportions.
    pm->UserControl_Resize();
    const QRectF box = KvPRManager::twips(pm->picPreview);
    EXPECT_NEAR(box.width() / box.height(), 8.5 / 11.0, 0.01);
    EXPECT_NEAR(pm->state().PreviewScale, box.width() / (8.5 * 1440), 1e-4);
}

TEST_F(PrManagerTest, PrinterInformationThatCannotBeReadIsToldOnceTheSetUpIsDone)
{
    setUpControl();
    EXPECT_EQ(services.count("Msgbox"), 0);
    EXPECT_FALSE(services.linesOf("log").filter("retrieving font list").isEmpty());
    pm->ShowPrinterInformation(false);
    const auto boxes = services.callsTo("Msgbox");
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes[0].args.value(0),
              "There was a problem getting printer information from your system.\n"
              "Make sure the printer is set up correctly and\n"
              "if it is a network printer you have the correct permissions to access it.");
    EXPECT_EQ(boxes[0].args.value(2), "Printer Error Altering Orientation");
    EXPECT_EQ(pm->cmbFonts->itemText(0), "<Printer Error retrieving font list>");
    EXPECT_EQ(pm->cmbFonts->currentIndex(), -1);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

TEST_F(PrManagerTest, ASetUpStepThatFailsIsLoggedWithItsName)
{
    struct FailingHost : RecordingHost {
        void GetAvailableTextFields(scripting::Dictionary*&) override
        {
            throw automation::Error(5, "Invalid procedure call or argument", "host");
        }
    } failing;
    addDefaultPdf("Alpha-PDF");
    pm = new tessaly::KvPRManager(form.get());
    pm->setEvents(&failing);
    pm->SetContext(&services, 1000, 2000, kApp);
    EXPECT_FALSE(pm->state().SetupPending); // the set-up went on
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Alpha-PDF");
    const QStringList lines = services.linesOf("log").filter("TextSelector");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("Error 5")) << qPrintable(lines[0]);
    EXPECT_EQ(services.count("Msgbox"), 0);
}

TEST_F(PrManagerTest, ASecondContextRefillsTheListsAndMovesIdsOnce)
{
    addPdf("Alpha-PDF");
    setUpControl();
    pm->SetContext(&services, 1000, 2000, kApp);
    EXPECT_EQ(pm->cmbUsePrinter->count(), 1);
    EXPECT_EQ(pm->cmbRevertPrinter->count(), 1);
    EXPECT_EQ(pm->txtLines->property("WhatsThisHelpID").toInt(), 1012);
    EXPECT_EQ(host.events.count("GetAvailableTextFields"), 2);
}

// ---- the host interface ----

TEST_F(PrManagerTest, InterfaceBasics)
{
    designTextSize = true;
    setUpControl();
    EXPECT_EQ(pm->Title(), "My Picture Set");
    pm->resize(100, 100);
    qint32 w = 0, h = 0;
    pm->GetOptimalSize(w, h);
    EXPECT_EQ(w, 10710);
    EXPECT_EQ(h, 8700);
    EXPECT_EQ(pm->width(), 714);
    EXPECT_EQ(pm->height(), 580);
    pm->resize(900, 700);
    pm->GetOptimalSize(w, h);
    EXPECT_EQ(pm->width(), 900);

    pm->ImageArray({7, 8, 9, 10, 11}, 1); // bounds 1 to 5: stored from 0
    EXPECT_EQ(pm->state().pictureLowerBound, 0);
    EXPECT_EQ(pm->state().upperBound(), 4);
    pm->ImageArray({7, 8}, -1); // stored from 0 as well
    EXPECT_EQ(pm->state().pictureLowerBound, 0);
    EXPECT_EQ(pm->state().upperBound(), 1);
    EXPECT_EQ(pm->state().pictureIds, (QList<qint32>{7, 8}));

    pm->SetFileName("/p/a.jpg", 90, 1234, "VOL");
    EXPECT_EQ(pm->state().details.filename, "/p/a.jpg");
    EXPECT_EQ(pm->state().details.rotation, 90);
    pm->SetTitleText("T");
    pm->SetDescriptiveText("D");
    EXPECT_EQ(pm->state().titleText, "T");
    EXPECT_EQ(pm->state().descriptiveText, "D");

    host.events.clear();
    pm->btnClose->click();
    EXPECT_EQ(host.events, QStringList{"Completed"});
}

TEST(PrintState, PageCountsAndTheRecordKeys)
{
    struct Case {
        qint32 upper, rows, cols, pages;
    } cases[] = {{-1, 3, 2, 0}, {0, 3, 2, 1}, {5, 3, 2, 1}, {6, 3, 2, 2}, {11, 3, 2, 2}, {12, 3, 2, 3},
        {0, 0, 2, 0}, {99, 20, 20, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(tessaly::PageCount(c.upper, c.rows, c.cols), c.pages) << c.upper << " " << c.rows << "x" << c.cols;
    const QStringList keys = tessaly::PrintLayoutKeys();
    EXPECT_EQ(keys.size(), 52);
    EXPECT_TRUE(keys.contains("HdrContentCentre"));
    EXPECT_TRUE(keys.contains("HdrFontCENTRE"));
    EXPECT_TRUE(keys.contains("DisplayLayoutGrid"));
    EXPECT_FALSE(keys.contains("HdrContentCENTRE"));
}

// ---- copies, passes, ranges ----

// A PDF destination writes one document: whatever the copies box holds (a loaded
// layout's 9999 included), it prints one copy in one pass.
TEST_F(PrManagerTest, APdfDestinationTakesOneCopyInOnePass)
{
    const QString pdf = addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ImageArray({1, 2, 3, 4, 5, 6, 7}); // 2 pages at 3 x 2
    struct Case {
        const char* copies;
        bool collate;
    } cases[] = {{"2", false}, {"2", true}, {"9999", true}, {"1000000000", false}};
    for (const Case& c : cases) {
        QFile::remove(pdf);
        pm->txtCopies->setText(c.copies);
        pm->chkCollate->setChecked(c.collate);
        host.printStarts = 0;
        pm->btnPrint_Click();
        EXPECT_EQ(host.printStarts, 1);
        EXPECT_EQ(pm->state().PrintPasses, 1) << c.copies;
        EXPECT_EQ(printing::printerObject().copies(), 1) << c.copies;
        EXPECT_FALSE(pm->state().CancelPrint);
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            continue;
        QProcess info;
        info.start("pdfinfo", {pdf});
        ASSERT_TRUE(info.waitForFinished(testsupport::ChildProgramAllowanceMs));
        EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+2\\n")))
            << c.copies;
    }
    EXPECT_EQ(testsupport::errorMessages(services), 0);
    const QStringList lines = services.logLines.filter("Print -");
    EXPECT_FALSE(lines.filter("Finish").isEmpty());
    EXPECT_FALSE(services.logLines.filter("Alpha-PDF (PDF) Pages: All").isEmpty());
}

TEST_F(PrManagerTest, RangesAreShownAndKeptWithinThePageCount)
{
    EXPECT_EQ(tessaly::PrintRangeText(3, 3), "3");
    EXPECT_EQ(tessaly::PrintRangeText(2, 5), "2 - 5");
    EXPECT_EQ(tessaly::PrintRangeText(5, 2), "5");
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ImageArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}); // 13 pictures, 3 x 2: 3 pages
    pm->state().LayoutRows = 3;
    pm->state().LayoutColumns = 2;
    EXPECT_EQ(pm->pageCount(), 3);
    qint32 first = 0, last = 0;
    pm->chosenPageRange(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    pm->state().PrintAllPages = false;
    pm->state().PrintFromPage = 2;
    pm->state().PrintToPage = 9;
    pm->chosenPageRange(first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    pm->ImageArray({});
    pm->state().PrintAllPages = true;
    pm->chosenPageRange(first, last);
    EXPECT_EQ(last, 0); // an empty list prints no page
}

TEST_F(PrManagerTest, PagingAndCancel)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ImageArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    pm->btnPreview_Click();
    EXPECT_EQ(host.previewStarts, 1);
    EXPECT_FALSE(pm->btnPreviewPrior->isEnabled());
    EXPECT_TRUE(pm->btnPreviewNext->isEnabled());
    EXPECT_EQ(pm->btnPreviewNext->toolTip(), "Page 2");
    pm->btnPreviewNext_Click();
    pm->btnPreviewNext_Click();
    EXPECT_EQ(pm->state().CurrentPreviewPage, 3);
    EXPECT_FALSE(pm->btnPreviewNext->isEnabled());
    EXPECT_EQ(pm->btnPreviewPrior->toolTip(), "Page 2");
    EXPECT_EQ(pm->picPreview->toolTip(), "Page 3 of 3");
    pm->btnPrintCancel_Click();
    EXPECT_TRUE(pm->state().CancelPrint);
    EXPECT_FALSE(services.logLines.filter("Cancel").isEmpty());
}

// ---- printer choice ----

TEST_F(PrManagerTest, ChoosingAPrinterMakesItTheUsersDefaultAndTheEndGivesItBack)
{
    addPdf("Alpha-PDF");
    addPdf("Beta-PDF");
    testsupport::writeFile(printing::userOptionsFile(), "# mine\nDefault Alpha-PDF\n");
    setUpControl();
    pm->txtCopies->setText("5");
    choosePrinter("Beta-PDF");
    EXPECT_EQ(printing::printerObject().deviceName(), "Beta-PDF");
    EXPECT_EQ(printing::userDefaultPrinter(), "Beta-PDF");
    if (pm->state().PrinterDoesCopies) {
        EXPECT_EQ(pm->txtCopies->text(), "1");
    }
    // Choosing the current printer again changes nothing.
    pm->txtCopies->setText("4");
    choosePrinter("Beta-PDF");
    EXPECT_EQ(pm->txtCopies->text(), "4");
    form.reset();
    EXPECT_EQ(printing::userDefaultPrinter(), "Alpha-PDF");
    EXPECT_TRUE(testsupport::readFile(printing::userOptionsFile()).startsWith("# mine\nDefault Alpha-PDF\n"));
}

TEST_F(PrManagerTest, TheRevertPrinterIsStoredAndMadeTheDefaultAtTheEnd)
{
    addPdf("Alpha-PDF");
    addPdf("Beta-PDF");
    testsupport::writeFile(printing::userOptionsFile(), "Default Alpha-PDF\n");
    setUpControl();
    pm->cmbRevertPrinter->setCurrentIndex(pm->cmbRevertPrinter->findText("Beta-PDF"));
    EXPECT_EQ(setting("RevertPrinter"), "Beta-PDF");
    form.reset();
    EXPECT_EQ(printing::userDefaultPrinter(), "Beta-PDF");
    EXPECT_FALSE(services.linesOf("SessionLogAddVerbose").filter("Revert to printer: Beta-PDF").isEmpty());
    // The next set-up selects the stored revert printer.
    form = std::make_unique<QWidget>();
    testsupport::writeFile(printing::userOptionsFile(), "Default Alpha-PDF\n");
    setUpControl();
    EXPECT_EQ(pm->cmbRevertPrinter->currentText(), "Beta-PDF");
}

TEST(DefaultPrinter, SplitDriverAndPort)
{
    struct Case {
        QString entry, driver, port;
    } cases[] = {{"winspool,Ne00:,15,45", "winspool", "Ne00:"}, {"drv,port,", "drv", "port"},
        {"drv,port", "drv", ""}, {"drv", "", ""}, {"", "", ""}, {",,", "", ""}, {",p,", "", "p"}};
    for (const Case& c : cases) {
        QString d = "x", p = "y";
        tessaly::SplitDriverAndPort(c.entry, d, p);
        EXPECT_EQ(d, c.driver) << qPrintable(c.entry);
        EXPECT_EQ(p, c.port) << qPrintable(c.entry);
    }
}

TEST(DefaultPrinter, PdfDestinationsHaveAProfileEntryAndUnknownNamesNone)
{
    freshPrintingState();
    const QString file = testsupport::makeFolder("pdfprofile") + "/a.pdf";
    printing::addPdfDestination("Alpha-PDF", file);
    EXPECT_EQ(tessaly::PrinterPortsEntry("Alpha-PDF"), "PDF,file:" + file);
    EXPECT_EQ(tessaly::PrinterPortsEntry("Nobody"), "");
    EXPECT_EQ(tessaly::PrinterPortsEntry("alpha-pdf"), "");
    // Not the default: the object only.
    tessaly::SetDefaultPrinter("Alpha-PDF", false);
    EXPECT_EQ(printing::printerObject().deviceName(), "Alpha-PDF");
    EXPECT_EQ(printing::userDefaultPrinter(), "");
    tessaly::SetDefaultPrinter("", true);
    tessaly::SetDefaultPrinter("Nobody", true);
    EXPECT_EQ(printing::userDefaultPrinter(), "");
    tessaly::SetDefaultPrinter("Alpha-PDF", true);
    EXPECT_EQ(printing::userDefaultPrinter(), "Alpha-PDF");
    freshPrintingState();
}

// ---- printer information texts ----

TEST(PrinterInformation, PaperNamesQualitiesAndMeasuredSizes)
{
    const QPair<qint32, QString> papers[] = {{1, "Letter"}, {9, "A4"}, {10, "Small"}, {28, "Envelope C5"},
        {29, "Envelope C3"}, {41, "German Legal Fanfold"}, {256, "User-defined"}, {0, ""}, {42, ""}, {118, ""}};
    for (const auto& [code, name] : papers)
        EXPECT_EQ(tessaly::PaperSizeName(code), name) << code;
    EXPECT_EQ(tessaly::MeasuredPaperSize(11906, 16838), "210mm x 297mm");
    EXPECT_EQ(tessaly::PrintQualityName(-4), "High resolution");
    EXPECT_EQ(tessaly::PrintQualityName(-1), "Draft resolution");
    EXPECT_EQ(tessaly::PrintQualityName(600), "");
    EXPECT_EQ(tessaly::UnitText(240 / 1440.0), "0.17");
    EXPECT_EQ(tessaly::UnitText(300 / 1440.0), "0.21");
    EXPECT_EQ(tessaly::UnitText(1.0), "1");
}

// ---- units and field checks ----

TEST_F(PrManagerTest, UnitsRoundTripUnderTwoLocales)
{
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        QLocale::setDefault(locale);
        form = std::make_unique<QWidget>();
        addPdf("Alpha-PDF");
        setUpControl();
        EXPECT_EQ(pm->txtInternalMargin->text(), locale.toString(0.15));
        pm->txtMargins[0]->setText(locale.toString(1.5));
        bool cancel = false;
        pm->txtMargins_Validate(0, cancel);
        EXPECT_FALSE(cancel);
        EXPECT_EQ(pm->state().PageMargins.Top, 2160);
        pm->cmbUnits->setCurrentIndex(1); // cm
        // Shown values are the kept twips plus 0.005, rounded to two decimals.
        EXPECT_EQ(pm->txtMargins[0]->text(), locale.toString(3.82));
        EXPECT_EQ(pm->lblUnits[1]->text(), "cm");
        EXPECT_EQ(pm->txtInternalMargin->text(), locale.toString(0.39));
        pm->cmbUnits->setCurrentIndex(3); // points
        EXPECT_EQ(pm->txtMargins[0]->text(), "108");
        pm->cmbUnits->setCurrentIndex(0);
        EXPECT_EQ(pm->txtMargins[0]->text(), locale.toString(1.5));
        EXPECT_EQ(pm->txtInternalMargin->text(), locale.toString(0.16)); // 216 twips: 0.155 rounds up
        EXPECT_EQ(pm->state().InternalMarginTwips, 216);
        printing::removePdfDestinations();
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(PrManagerTest, MarginsBelowThePrinterMinimumAsk)
{
    addPdf("Alpha-PDF");
    setUpControl();
    pm->state().PrinterMinMargins.Top = 300;
    pm->state().PrinterMinMargins.Bottom = 300;
    bool cancel = false;
    pm->txtMargins[0]->setText(tessaly::UnitText(300 / 1440.0)); // 0.21 in: 302 twips, inside
    pm->txtMargins_Validate(0, cancel);
    EXPECT_TRUE(msgboxPrompts().isEmpty());
    pm->txtMargins[0]->setText("0.1");
    services.msgboxAnswers.push_back(6); // Yes
    pm->txtMargins_Validate(0, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(msgboxPrompts().value(0),
              "This top margin setting is outside the print area, do you wish to set the margin to the printer minimum?");
    EXPECT_EQ(pm->txtMargins[0]->text(), "0.21");
    EXPECT_EQ(pm->state().PageMargins.Top, 300);
    // No keeps the typed margin, also for the unit change.
    pm->txtMargins[1]->setText("0.1");
    services.msgboxAnswers.push_back(7);
    pm->txtMargins_Validate(1, cancel);
    EXPECT_TRUE(msgboxPrompts().value(1).startsWith("This bottom margin"));
    EXPECT_EQ(pm->txtMargins[1]->text(), "0.1");
    EXPECT_EQ(pm->state().PageMargins.Bottom, 144);
    pm->txtMargins[2]->setText("abc");
    pm->txtMargins_Validate(2, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(msgboxPrompts().last(), "Margin settings must be numeric.");
}

TEST_F(PrManagerTest, FieldChecksOnLeavingABox)
{
    addPdf("Alpha-PDF");
    setUpControl();
    struct Case {
        QLineEdit* box;
        std::function<void(bool&)> validate;
        QString text;
        bool refused;
        QString message;   // "" none
        QString afterText; // the box afterwards
    };
    auto rows = [this](bool& c) { pm->txtRows_Validate(0, c); };
    auto frame = [this](bool& c) { pm->txtFrameWidth_Validate(c); };
    auto font = [this](bool& c) { pm->txtFontSize_Validate(c); };
    auto copies = [this](bool& c) { pm->txtCopies_Validate(c); };
    auto lines = [this](bool& c) { pm->txtLines_Validate(c); };
    auto internal = [this](bool& c) { pm->txtInternalMargin_Validate(c); };
    const Case cases[] = {
        {pm->txtRows[0], rows, "", true, "Rows and columns must be numeric", ""},
        {pm->txtRows[0], rows, "21", true, "Rows and columns must be between 1 and 20", "21"},
        {pm->txtRows[0], rows, "0", true, "Rows and columns must be between 1 and 20", "0"},
        {pm->txtRows[0], rows, "20", false, "", "20"},
        {pm->txtFrameWidth, frame, "x", true, "The frame width must be numeric", "x"},
        {pm->txtFrameWidth, frame, "73", true, "The frame width must be between 0 and 72 points", "73"},
        {pm->txtFrameWidth, frame, "72", false, "", "72"},
        {pm->txtFontSize, font, "big", true, "The text font size must be numeric", "big"},
        {pm->txtFontSize, font, "5.4", true, "The minimum font size that can be set is 6", "5.4"},
        {pm->txtFontSize, font, "5.6", false, "", "5.6"},
        {pm->txtCopies, copies, "0", false, "", "1"},
        {pm->txtCopies, copies, "-3", false, "", "1"},
        {pm->txtCopies, copies, "two", true, "Number of copies must be numeric", "two"},
        {pm->txtLines, lines, "", true, "The number of text lines must be numeric", ""},
        {pm->txtLines, lines, "26", true, "The number of text lines must be between 0 and 25", "26"},
        {pm->txtLines, lines, "25", false, "", "25"},
        {pm->txtInternalMargin, internal, "wide", true, "The internal margin setting must be numeric", "wide"},
    };
    for (const Case& c : cases) {
        services.calls.clear();
        // The text is typed with the change handlers held: their page layout would
        // otherwise limit the text lines to what fits before the check runs.
        pm->state().SuppressFieldEvents = true;
        c.box->setText(c.text);
        pm->state().SuppressFieldEvents = false;
        bool cancel = false;
        c.validate(cancel);
        EXPECT_EQ(cancel, c.refused) << qPrintable(c.box->objectName() + " " + c.text);
        EXPECT_EQ(msgboxPrompts().value(0), c.message) << qPrintable(c.text);
        EXPECT_EQ(c.box->text(), c.afterText) << qPrintable(c.text);
    }
    // The side positions hold the text width to 30..70 percent.
    pm->optTextPosition[1]->setChecked(true);
    pm->txtLines->setText("75");
    bool cancel = false;
    pm->txtLines_Validate(cancel);
    EXPECT_TRUE(cancel);
    // Typing a letter into the rows box empties it.
    pm->txtRows[1]->setText("q");
    EXPECT_EQ(pm->txtRows[1]->text(), "");
    // The frame width drives the drop shadow.
    pm->txtFrameWidth->setText("3");
    EXPECT_TRUE(pm->optDropShadow->isEnabled());
    pm->optDropShadow->setChecked(true);
    pm->txtFrameWidth->setText("0");
    EXPECT_FALSE(pm->optDropShadow->isEnabled());
    EXPECT_FALSE(pm->optDropShadow->isChecked());
}

// A box whose check refuses its value keeps the focus, and the click that would have
// moved it away does not happen: Print prints nothing and says nothing more.
TEST_F(PrManagerTest, ARefusedCheckCancelsTheClickThatCausedIt)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ImageArray({0, 1, 2});
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get(), testsupport::ChildProgramAllowanceMs))
        GTEST_SKIP() << "the platform activates no window";
    // Margins off the sheet are refused as a loaded layout's are: below 0, or beyond the
    // sheet's side (the internal margin beyond its shorter side). The bound named is the
    // largest two-decimal length taken.
    const auto inches = [](qint32 twips) { return QString::number(std::floor(twips / 14.4) / 100.0) + " inches."; };
    const qint32 paperWidth = pm->state().printer.paperWidth, paperHeight = pm->state().printer.paperHeight;
    ASSERT_GT(paperWidth, 0);
    const QString tooTall = tessaly::UnitText((paperHeight + 20) / 1440.0);
    struct Case {
        QLineEdit* box;
        QString text;
        QString message;
    } cases[] = {
        {pm->txtMargins[0], "abc", "Margin settings must be numeric."},
        {pm->txtRows[0], "0", "Rows and columns must be between 1 and 20"},
        {pm->txtInternalMargin, "wide", "The internal margin setting must be numeric"},
        {pm->txtInternalMargin, "-1", "The internal margin must be between 0 and " + inches(paperWidth)},
        {pm->txtInternalMargin, tooTall, "The internal margin must be between 0 and " + inches(paperWidth)},
        {pm->txtMargins[0], tooTall, "The top margin must be between 0 and " + inches(paperHeight)},
        {pm->txtMargins[3], "-0.5", "The right margin must be between 0 and " + inches(paperWidth)},
    };
    for (const Case& c : cases) {
        const QString good = c.box->text();
        c.box->setFocus();
        c.box->setText(c.text);
        services.calls.clear();
        QTest::mouseClick(pm->btnPrint, Qt::LeftButton);
        EXPECT_EQ(msgboxPrompts(), QStringList{c.message}) << qPrintable(c.text);
        EXPECT_EQ(host.printStarts, 0) << qPrintable(c.text);
        EXPECT_TRUE(c.box->hasFocus()) << qPrintable(c.text);
        EXPECT_EQ(testsupport::errorMessages(services), 0) << qPrintable(c.text);
        c.box->setText(good);
    }
    // With every box accepted the same click prints.
    services.calls.clear();
    QTest::mouseClick(pm->btnPrint, Qt::LeftButton);
    EXPECT_EQ(host.printStarts, 1);
    EXPECT_TRUE(msgboxPrompts().isEmpty()) << msgboxPrompts();
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

// The spin arrows and the wheel act without the focus coming to them: the box being
// left is checked first. A refusal leaves the spin box's number as it was and shows the
// box's own message only; a margin that passes is kept before the unit turns.
TEST_F(PrManagerTest, SpinArrowsAndTheWheelActOnlyAfterTheBoxIsChecked)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ImageArray({0, 1, 2});
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get(), testsupport::ChildProgramAllowanceMs))
        GTEST_SKIP() << "the platform activates no window";
    const auto arrow = [](tessaly::UpDown* u) { return u->findChild<QToolButton*>(QStringLiteral("up")); };
    struct Case {
        tessaly::UpDown* spin;
        QLineEdit* spinBox;
    } cases[] = {{pm->UpDownRows[0], pm->txtRows[0]}, {pm->UpDownRowsText, pm->txtLines}};
    for (const Case& c : cases) {
        const QString before = c.spinBox->text();
        pm->txtMargins[0]->setFocus();
        pm->txtMargins[0]->setText(QStringLiteral("abc"));
        services.calls.clear();
        QTest::mouseClick(arrow(c.spin), Qt::LeftButton);
        EXPECT_EQ(msgboxPrompts(), QStringList{"Margin settings must be numeric."}) << c.spin->objectName();
        EXPECT_EQ(testsupport::errorMessages(services), 0) << c.spin->objectName();
        EXPECT_EQ(c.spinBox->text(), before) << c.spin->objectName();
        EXPECT_TRUE(pm->txtMargins[0]->hasFocus()) << c.spin->objectName();
        // Checked and accepted, the arrow steps and its box takes the focus, asking nothing more.
        pm->txtMargins[0]->setText(QStringLiteral("1"));
        services.calls.clear();
        QTest::mouseClick(arrow(c.spin), Qt::LeftButton);
        EXPECT_EQ(c.spinBox->text(), QString::number(before.toInt() + 1)) << c.spin->objectName();
        EXPECT_TRUE(c.spinBox->hasFocus()) << c.spin->objectName();
        EXPECT_TRUE(msgboxPrompts().isEmpty()) << msgboxPrompts();
        EXPECT_EQ(pm->state().PageMargins.Top, 1440);
    }
    // "1.5" typed in Top margin, then the wheel over Units: the margin is taken in inches
    // first, and the unit shows it in cm.
    pm->txtMargins[0]->setFocus();
    pm->txtMargins[0]->setText(QStringLiteral("1.5"));
    const QPointF at(pm->cmbUnits->width() / 2.0, pm->cmbUnits->height() / 2.0);
    QWheelEvent turn(at, pm->cmbUnits->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(pm->cmbUnits, &turn);
    EXPECT_EQ(pm->cmbUnits->currentText(), "cm");
    EXPECT_EQ(pm->state().PageMargins.Top, 2160);
    EXPECT_EQ(pm->txtMargins[0]->text(), "3.82");
    // Refused, the wheel turns nothing.
    pm->txtMargins[0]->selectAll();
    QTest::keyClicks(pm->txtMargins[0], QStringLiteral("abc"));
    services.calls.clear();
    QApplication::sendEvent(pm->cmbUnits, &turn);
    EXPECT_EQ(pm->cmbUnits->currentText(), "cm");
    EXPECT_EQ(msgboxPrompts(), QStringList{"Margin settings must be numeric."});
}

// The paging buttons check nothing: "»" with a margin that is no number pages with the
// last good margins, without an error report.
TEST_F(PrManagerTest, PagingWithAMarginThatIsNoNumberUsesTheLastGoodOne)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ImageArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get(), testsupport::ChildProgramAllowanceMs))
        GTEST_SKIP() << "the platform activates no window";
    pm->btnPreview_Click();
    ASSERT_TRUE(pm->btnPreviewNext->isEnabled());
    const QImage good = pm->picPreview->pixmap().toImage();
    pm->btnPreviewPrior->setEnabled(true);
    for (QLineEdit* box : {pm->txtMargins[0], pm->txtInternalMargin}) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("abc"));
    }
    services.calls.clear();
    QTest::mouseClick(pm->btnPreviewNext, Qt::LeftButton);
    EXPECT_EQ(pm->state().CurrentPreviewPage, 2);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
    EXPECT_TRUE(msgboxPrompts().isEmpty()) << msgboxPrompts();
    // Back on page 1 the page is the one the good margins gave.
    pm->btnPreviewPrior_Click();
    EXPECT_EQ(pm->state().CurrentPreviewPage, 1);
    EXPECT_EQ(pm->picPreview->pixmap().toImage(), good);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

// The checks and the page layout read a box's number one way, the user's locale's: in
// German "1,5" in Left margin is 1.5 inches for both, "1.500" is 1500 inches for both (the
// check refuses it, and the page is not laid out with 1.5 inches meanwhile).
TEST_F(PrManagerTest, ChecksAndPageLayoutReadNumbersAlike)
{
    QLocale::setDefault(QLocale(QLocale::German));
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ImageArray({1, 2, 3});
    pm->txtMargins[2]->setText(QStringLiteral("1,5"));
    bool cancel = false;
    pm->txtMargins_Validate(2, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(pm->state().PageMargins.Left, 2160);
    pm->btnPreview_Click();
    const QImage oneAndAHalf = pm->picPreview->pixmap().toImage();
    pm->txtMargins[2]->setText(QStringLiteral("1"));
    pm->txtMargins_Validate(2, cancel);
    EXPECT_FALSE(cancel);
    pm->btnPreview_Click();
    const QImage one = pm->picPreview->pixmap().toImage();
    EXPECT_NE(one, oneAndAHalf);
    pm->txtMargins[2]->setText(QStringLiteral("1.500"));
    pm->txtMargins_Validate(2, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(msgboxPrompts().value(0).startsWith("The left margin must be between 0 and ")) << msgboxPrompts();
    // Refused, the box's text reaches no page: the last good margin (1 inch) is laid out.
    pm->btnPreview_Click();
    EXPECT_EQ(pm->picPreview->pixmap().toImage(), one);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
    QLocale::setDefault(QLocale::c());
}

TEST_F(PrManagerTest, TextPositionSwitchesBetweenLinesAndWidth)
{
    addPdf("Alpha-PDF");
    setUpControl();
    pm->txtLines->setText("3");
    EXPECT_EQ(pm->state().TextLineCount, 3);
    pm->optTextPosition[1]->setChecked(true);
    EXPECT_EQ(pm->lblTextLines->text(), "% width");
    EXPECT_EQ(pm->txtLines->text(), "40");
    pm->txtLines->setText("55");
    EXPECT_EQ(pm->state().TextWidthPercent, 55);
    pm->optTextPosition[2]->setChecked(true);
    EXPECT_EQ(pm->lblTextLines->text(), "Text Lines");
    EXPECT_EQ(pm->txtLines->text(), "3");
    EXPECT_EQ(pm->state().TextPosition, 2);
}

// ---- orientation and the layout pass ----

TEST_F(PrManagerTest, OrientationTurnsThePrinterAndTheForm)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    const QRectF portraitBox = KvPRManager::twips(pm->picPreview);
    EXPECT_LT(portraitBox.width(), portraitBox.height());
    pm->optOrientation[1]->setChecked(true);
    EXPECT_EQ(printing::printerObject().orientation(), 2);
    EXPECT_FALSE(pm->state().LayoutInProgress);
    const QRectF landscapeBox = KvPRManager::twips(pm->picPreview);
    EXPECT_GT(landscapeBox.width(), landscapeBox.height());
    EXPECT_NEAR(pm->state().PreviewScale, landscapeBox.width() / 16838.0, 1e-4);
    // The landscape arrangement depends on the size alone.
    const QRectF frame = KvPRManager::twips(pm->FrameImageLayout);
    pm->UserControl_Resize();
    EXPECT_EQ(KvPRManager::twips(pm->FrameImageLayout), frame);
    EXPECT_GE(frame.top(), 0);
    // A click while a pass runs is ignored.
    pm->state().LayoutInProgress = true;
    pm->optOrientation[0]->setChecked(true);
    EXPECT_EQ(printing::printerObject().orientation(), 2);
    pm->state().LayoutInProgress = false;
}

TEST_F(PrManagerTest, PortraitLayoutPlacesTheColumnAndFitsThePreview)
{
    addDefaultPdf("Alpha-PDF");
    designTextSize = true;
    setUpControl();
    pm->UserControl_Resize();
    const double W = 10710, H = 8700;
    EXPECT_EQ(KvPRManager::twips(pm->framePrinterSetup).left(), W - 4740 - 100);
    EXPECT_EQ(KvPRManager::twips(pm->frameMargins).top(), H - 1920 - 60);
    EXPECT_EQ(KvPRManager::twips(pm->btnClose).top(), H - 468 - 60);
    const QRectF box = KvPRManager::twips(pm->picPreview);
    EXPECT_NEAR(box.width() / box.height(), 11906.0 / 16838.0, 0.01);
    const QRectF prior = KvPRManager::twips(pm->btnPreviewPrior);
    const QRectF next = KvPRManager::twips(pm->btnPreviewNext);
    EXPECT_EQ(prior.bottom(), box.bottom());
    EXPECT_EQ(next.bottom(), box.bottom());
    // The paging buttons stand beside the page, never on it, even where the preview
    // area is scarcely wider than the page.
    for (const QSize size : {QSize(714, 580), QSize(560, 580), QSize(520, 700)}) {
        pm->resize(size);
        pm->UserControl_Resize();
        const QRectF page = KvPRManager::twips(pm->picPreview);
        EXPECT_LE(KvPRManager::twips(pm->btnPreviewPrior).right(), page.left()) << size.width();
        EXPECT_GE(KvPRManager::twips(pm->btnPreviewNext).left(), page.right()) << size.width();
        EXPECT_GE(KvPRManager::twips(pm->btnPreviewPrior).left(), 0) << size.width();
        EXPECT_NEAR(page.width() / page.height(), 11906.0 / 16838.0, 0.01);
    }
    // Wide and low: the preview takes the full height and is centred across.
    pm->resize(1400, 580);
    pm->UserControl_Resize();
    const QRectF wide = KvPRManager::twips(pm->picPreview);
    EXPECT_NEAR(wide.top(), 0, 1);
}

// The pass places everything in the size its host gives the control and leaves that size
// alone, down to 300 px high: in portrait the gap is a fifth of what the four frames
// leave of the height, negative where they do not fit (they overlap), in landscape it
// stops at 0; the buttons stand at the foot of the given room. (Shown, so that the
// control's captions are fitted as a window shows them.)
TEST_F(PrManagerTest, TheLayoutPassKeepsTheSizeItsHostGives)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    form->resize(1200, 900);
    form->show();
    // The control's captions fitted at the optimal size, as a host gives it.
    for (int i = 0; i < 3; ++i) {
        qint32 w = 0, h = 0;
        pm->GetOptimalSize(w, h);
        QApplication::processEvents();
    }
    const QSize least = pm->minimumSizeHint().expandedTo(QSize(714, 580)); // (10710 x 8700 twips or more)
    const auto T = [](const QWidget* w) { return KvPRManager::twips(w).top(); };
    const auto H = [](const QWidget* w) { return KvPRManager::twips(w).height(); };
    for (const bool landscape : {false, true}) {
        pm->optOrientation[landscape ? 1 : 0]->setChecked(true);
        for (const int high : {least.height(), 520, 480, 400, 300}) {
            const std::string at = (landscape ? "landscape, " : "portrait, ") + std::to_string(high) + " px";
            const QSize given(least.width(), high);
            pm->resize(given);
            QApplication::processEvents();
            EXPECT_EQ(pm->height(), high) << at;
            EXPECT_EQ(pm->width(), given.width()) << at;
            EXPECT_DOUBLE_EQ(KvPRManager::twips(pm->btnClose).bottom(), high * 15.0 - 60) << at;
            if (landscape) {
                EXPECT_GE(T(pm->FrameImageLayout), 0) << at;
            } else {
                const double frames = H(pm->framePrinterSetup)
                    + std::max(H(pm->FrameImageLayout), H(pm->frameTextOrientation)) + H(pm->frameIncludedText)
                    + H(pm->frameMargins);
                EXPECT_NEAR(T(pm->framePrinterSetup), (high * 15.0 - frames) / 5, 0.01) << at;
            }
        }
    }
}

// At a larger text size the frames, labels and buttons grow for their captions (the
// caption fit), and the optimal size with them: a control smaller than that is made that
// large, and there both arrangements keep every frame and button clear of the others
// and inside the control, and the header frame's rows below its title.
TEST_F(PrManagerTest, TheOptimalSizeGrowsWithTheText)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    qint32 designW = 0, designH = 0;
    pm->GetOptimalSize(designW, designH);
    QFont larger = pm->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.6);
    pm->setFont(larger);
    form->resize(1600, 1200);
    form->show();
    QApplication::processEvents();
    pm->resize(400, 300);
    qint32 w = 0, h = 0;
    pm->GetOptimalSize(w, h);
    EXPECT_GT(w, designW);
    EXPECT_GT(h, designH);
    EXPECT_EQ(pm->width(), int(std::ceil(w / 15.0)));
    EXPECT_EQ(pm->height(), int(std::ceil(h / 15.0)));
    const QList<QWidget*> parts = {pm->framePrinterSetup, pm->FrameImageLayout, pm->frameTextOrientation,
                                   pm->frameIncludedText,  pm->frameMargins,     pm->frameHdrFtr,
                                   pm->btnPreview,         pm->btnPrint,         pm->btnClose};
    for (const int orientation : {1, 0}) {
        const char* at = orientation == 0 ? "portrait" : "landscape";
        pm->optOrientation[orientation]->setChecked(true);
        QApplication::processEvents();
        ASSERT_EQ(pm->width(), int(std::ceil(w / 15.0))) << at;
        ASSERT_EQ(pm->height(), int(std::ceil(h / 15.0))) << at;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QRect a = parts[i]->geometry();
            EXPECT_TRUE(pm->rect().contains(a)) << parts[i]->objectName().toStdString() << ", " << at;
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(a.intersects(parts[j]->geometry()))
                    << parts[i]->objectName().toStdString() << " on " << parts[j]->objectName().toStdString()
                    << ", " << at;
        }
        QStyleOptionGroupBox opt;
        opt.initFrom(pm->frameHdrFtr);
        opt.text = pm->frameHdrFtr->title();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title =
            pm->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, pm->frameHdrFtr);
        for (const QWidget* row : {static_cast<QWidget*>(pm->lblHeader), static_cast<QWidget*>(pm->txtHFDisplay[0]),
                                   static_cast<QWidget*>(pm->btnHeader[0])})
            EXPECT_GT(row->y(), title.bottom()) << row->objectName().toStdString() << ", " << at;
    }
}

// The arrows stand at their box's right edge, as high as the box, wherever the box is
// moved or grown and wherever they are moved themselves (a fit moves a frame's controls
// by columns); "Points" keeps its distance from the Frame Width arrows.
TEST_F(PrManagerTest, SpinArrowsStayBesideTheirBox)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    form->show();
    QApplication::processEvents();
    auto* points = pm->FrameImageLayout->findChild<QLabel*>(QStringLiteral("lblPoints"));
    ASSERT_NE(points, nullptr);
    const int gap = points->x() - pm->UpDown2->geometry().right();
    struct Case {
        tessaly::UpDown* spin;
        QLineEdit* box;
    } cases[] = {{pm->UpDownRows[0], pm->txtRows[0]}, {pm->UpDownRows[1], pm->txtRows[1]},
                 {pm->UpDown2, pm->txtFrameWidth}, {pm->UpDownRowsText, pm->txtLines},
                 {pm->UpDownRows[3], pm->txtFontSize}};
    for (const Case& c : cases) {
        const std::string name = c.spin->objectName().toStdString();
        // As designed, the arrows touch the box.
        EXPECT_EQ(c.spin->geometry().topLeft(), c.box->geometry().topRight() + QPoint(1, 0)) << name;
        c.box->setGeometry(c.box->geometry().adjusted(20, 2, 30, 6));
        EXPECT_EQ(c.spin->geometry().topLeft(), c.box->geometry().topRight() + QPoint(1, 0)) << name;
        EXPECT_EQ(c.spin->height(), c.box->height()) << name;
        c.spin->move(c.spin->pos() + QPoint(40, 0));
        EXPECT_EQ(c.spin->geometry().topLeft(), c.box->geometry().topRight() + QPoint(1, 0)) << name;
    }
    EXPECT_EQ(points->x() - pm->UpDown2->geometry().right(), gap);
    points->move(points->pos() + QPoint(50, 0));
    EXPECT_EQ(points->x() - pm->UpDown2->geometry().right(), gap);
}

// As placed from the design, no label of a frame reaches into a box (a label touching
// its box in twips does not reach a pixel into it, where a fit would take it for one
// the box covers).
TEST_F(PrManagerTest, NoLabelReachesIntoABox)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    for (QGroupBox* frame : pm->findChildren<QGroupBox*>()) {
        for (QLabel* label : frame->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            for (QObject* o : frame->children())
                if (auto* box = qobject_cast<QWidget*>(o);
                    box && !box->isHidden() && (qobject_cast<QLineEdit*>(box) || qobject_cast<QComboBox*>(box)))
                    EXPECT_FALSE(label->geometry().intersects(box->geometry()))
                        << label->objectName().toStdString() << " on " << box->objectName().toStdString();
    }
}

// Frames a larger face made larger (as the caption fit grows them, in their twips as
// well): the optimal size the host asks for grows with them, and in it the pass stacks
// them by the sizes they have, so none stands on another, on the button column or off
// the control, in either orientation.
struct FrameGrowth {
    const char* name;
    bool landscape;
    QGroupBox* tessaly::KvPRManager::*frame;
    double wider, higher; // twips
};

class GrownFrames : public PrManagerTest, public ::testing::WithParamInterface<FrameGrowth> {};

TEST_P(GrownFrames, StandClearOfEachOther)
{
    const FrameGrowth& g = GetParam();
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    if (g.landscape)
        pm->optOrientation[1]->setChecked(true);
    QWidget* grown = pm->*g.frame;
    QRectF r = KvPRManager::twips(grown);
    r.setSize(r.size() + QSizeF(g.wider, g.higher));
    grown->setProperty(forms::TwipsRectProperty, r);
    grown->resize(forms::twipsToPixels(r.width()), forms::twipsToPixels(r.height()));
    qint32 w = 0, h = 0;
    pm->GetOptimalSize(w, h); // as the host asks, which makes the control that large
    pm->UserControl_Resize();
    const QList<QWidget*> parts = {pm->framePrinterSetup, pm->FrameImageLayout, pm->frameTextOrientation,
                                   pm->frameIncludedText,  pm->frameMargins,     pm->frameHdrFtr,
                                   pm->btnPreview,         pm->btnPrint,         pm->btnClose};
    const QRectF control(0, 0, pm->width() * double(forms::TwipsPerPixel), pm->height() * double(forms::TwipsPerPixel));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRectF a = KvPRManager::twips(parts[i]);
        EXPECT_TRUE(control.contains(a)) << parts[i]->objectName().toStdString();
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(a.intersects(KvPRManager::twips(parts[j])))
                << parts[i]->objectName().toStdString() << " on " << parts[j]->objectName().toStdString();
    }
    EXPECT_EQ(KvPRManager::twips(grown).size(), r.size());
    // A second pass changes nothing.
    QList<QRectF> placedOnce;
    for (QWidget* w : parts)
        placedOnce << KvPRManager::twips(w);
    pm->UserControl_Resize();
    for (qsizetype i = 0; i < parts.size(); ++i)
        EXPECT_EQ(KvPRManager::twips(parts[i]), placedOnce[i]) << parts[i]->objectName().toStdString();
}

const FrameGrowth FrameGrowths[] = {
    {"PortraitImageLayoutWider", false, &tessaly::KvPRManager::FrameImageLayout, 900, 0},
    {"PortraitTextOrientationHigher", false, &tessaly::KvPRManager::frameTextOrientation, 0, 600},
    {"PortraitTextOrientationWider", false, &tessaly::KvPRManager::frameTextOrientation, 600, 0},
    {"PortraitMarginsWider", false, &tessaly::KvPRManager::frameMargins, 1800, 0},
    {"LandscapePrinterSetupHigher", true, &tessaly::KvPRManager::framePrinterSetup, 0, 600},
    {"LandscapeTextOrientationWider", true, &tessaly::KvPRManager::frameTextOrientation, 600, 0},
    {"LandscapeMarginsWider", true, &tessaly::KvPRManager::frameMargins, 600, 0},
};

INSTANTIATE_TEST_SUITE_P(PrManager, GrownFrames, ::testing::ValuesIn(FrameGrowths),
                         [](const ::testing::TestParamInfo<FrameGrowth>& i) { return std::string(i.param.name); });

TEST_F(PrManagerTest, TheTextPreviewLivesOnlyWhileTheSelectorHasTheFocus)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ParentFormAndOffSet(form.get(), 0, 0);
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    pm->KvTextSel1->row(0)->txtPrefix->setFocus();
    QApplication::processEvents();
    if (!pm->KvTextSel1->row(0)->txtPrefix->hasFocus())
        GTEST_SKIP() << "the platform gives no keyboard focus";
    EXPECT_TRUE(pm->tmrPreviewWatch->isActive());
    pm->txtCopies->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(pm->KvTextSel1->preview(), nullptr);
    // The watch stops at its next tick and writes its verbose line (on a busy machine
    // that tick may already have come while the focus moved).
    if (pm->tmrPreviewWatch->isActive())
        EXPECT_TRUE(testsupport::fire(pm->tmrPreviewWatch));
    EXPECT_FALSE(pm->tmrPreviewWatch->isActive());
    EXPECT_FALSE(services.linesOf("SessionLogAddVerbose").filter("Tessaly/KvPRManager/tmrPreviewWatch_Timer").isEmpty());
}

// Tabs quicker than a row's focus delay: the row reached last reports its focus after the
// focus has left the selector, and the preview refresh that follows leaves the focus (and
// the next key) where the Tabs took it.
TEST_F(PrManagerTest, AQuickTabOutOfTheSelectorIsNotPulledBack)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ParentFormAndOffSet(form.get(), 0, 0);
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get(), testsupport::ChildProgramAllowanceMs))
        GTEST_SKIP() << "the platform activates no window";
    tessaly::KvTextSel* sel = pm->KvTextSel1;
    ASSERT_EQ(sel->filledRows(), 3);
    sel->row(1)->txtText->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* gone = QApplication::focusWidget();
    ASSERT_TRUE(gone && !sel->isAncestorOf(gone));
    ASSERT_TRUE(sel->row(2)->tmrFocus->isActive());
    EXPECT_TRUE(testsupport::fire(sel->row(2)->tmrFocus)); // 100 ms on: row 2 reports its focus
    EXPECT_EQ(QApplication::focusWidget(), gone);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    EXPECT_FALSE(sel->row(2)->txtText->text().contains('5'));
    // A preview the late report opened is closed by the selector's watch at its next tick.
    testsupport::fire(pm->tmrPreviewWatch);
    EXPECT_EQ(sel->preview(), nullptr);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}
