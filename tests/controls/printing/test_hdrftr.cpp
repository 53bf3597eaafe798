// The header and footer editor and its hand-over: title field samples, caret splices,
// the font tools, the image browse, and Set, Cancel and the close box.

#include "PrManagerFixture.h"

#include "controls/printing/frmHdrFtr.h"
#include "controls/fundamentals/Global.h"
#include "foundation/utilities/LibraryState.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWhatsThis>

#include <cmath>

#include <sys/stat.h>

using namespace printtest;
using tessaly::frmHdrFtr;

namespace {

// Shows the editor without blocking and puts the focus into a region box.
void focusRegion(frmHdrFtr& dlg, int i)
{
    // The editor has to be shown and active before setFocus takes effect. The second processEvents
    // delivers the focus-in, so the dialog's active region and its font tools follow the box
    // before the caller checks them.
    dlg.show();
    dlg.activateWindow();
    QApplication::processEvents();
    dlg.txtHdr[i]->setFocus();
    QApplication::processEvents();
}

// This is the prefix that txtHFDisplay puts before a band's summary while that band has an image.
// The Set case compares against it with an image and again after the image is cleared.
const QString kMarker = QString(QChar(0x7f)) + QChar(0xa5) + QChar(0x7f) + "    ";

} // namespace

// A token is replaced only when it is spelled exactly, case and spacing included. "{date}", "{ PS
// }" and "{Page}" pass through unchanged, while "{Date}" becomes the day's date. Text that looks
// like markup stays literal.
TEST_F(PrManagerTest, SamplesReplaceExactTokensOnly)
{
    // The editor takes the application title from the library state, so setting it here makes
    // "{Lumori}" expand to kApp followed by "V3.0".
    tessaly::setLibraryFoundation(&services);
    tessaly::libraryState().applicationTitle = kApp;
    frmHdrFtr dlg;
    // The expected date is formatted in the C locale as day, abbreviated month and four-digit
    // year, matching the editor's "{Date}" output.
    const QString date = QLocale::c().toString(QDate::currentDate(), "dd MMM, yyyy");
    struct Case {
        QString in, out;
    } cases[] = {{"{PS} and {PS}", "My Picture Set and My Picture Set"}, {"Page {#}", "Page 1"},
        {"{Lumori}", kApp + "V3.0"}, {"{date} { PS } {Page}", "{date} { PS } {Page}"}, {"{Date}", date},
        {"", ""}, {"<b>plain</b>", "<b>plain</b>"}};
    for (const Case& c : cases)
        EXPECT_EQ(dlg.InsertSpecialText(c.in), c.out) << qPrintable(c.in);
    // "{Time}" cannot be compared exactly, so only its shape is checked: two digits each for hour,
    // minute and second.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(dlg.InsertSpecialText("{Time}")).hasMatch());
    // The preview label follows the box.
    dlg.txtHdr[0]->setText("{PS}!");
    // The sample label is plain text, so markup typed into a region box is shown literally rather
    // than rendered.
    EXPECT_EQ(dlg.lblSample[0]->text(), "My Picture Set!");
    EXPECT_EQ(dlg.lblSample[0]->textFormat(), Qt::PlainText);
}

TEST_F(PrManagerTest, FieldsAreSplicedAtTheCaret)
{
    tessaly::setLibraryFoundation(&services);
    frmHdrFtr dlg;
    // A fresh editor starts with region 1 active, before any box has had the focus.
    EXPECT_EQ(dlg.mFocusIndex, 1);
    focusRegion(dlg, 1);
    dlg.txtHdr[1]->setText("Page ");
    dlg.txtHdr[1]->setCursorPosition(5);
    // Button 0 inserts "{#}" at the caret. "Page " with the caret at 5 becomes "Page {#}" with the
    // caret at 5 + 3 = 8, and the toggle button is released again afterwards.
    dlg.KvToggleButton1_Click(0);
    EXPECT_EQ(dlg.txtHdr[1]->text(), "Page {#}");
    EXPECT_EQ(dlg.txtHdr[1]->cursorPosition(), 8);
    EXPECT_EQ(dlg.lblSample[1]->text(), "Page 1");
    EXPECT_FALSE(dlg.KvToggleButton1[0]->state());

    focusRegion(dlg, 2);
    dlg.txtHdr[2]->setText("abc");
    // The one selected character "b" is replaced rather than kept: "a" + "{Date}" + "c", with the
    // caret at 1 + 6 = 7 and no selection left.
    dlg.txtHdr[2]->setSelection(1, 1);
    dlg.InsertSpecialField("{Date}");
    EXPECT_EQ(dlg.txtHdr[2]->text(), "a{Date}c");
    EXPECT_EQ(dlg.txtHdr[2]->cursorPosition(), 7);
    EXPECT_FALSE(dlg.txtHdr[2]->hasSelectedText());
    EXPECT_EQ(dlg.mFocusIndex, 2);

    // With the focus elsewhere a field button changes nothing.
    dlg.txtFontSize->setFocus();
    QApplication::processEvents();
    // A field is inserted only while a region box holds the focus. mFocusIndex keeps the last
    // region, so the font tools still act on it.
    dlg.InsertSpecialField("{PS}");
    EXPECT_EQ(dlg.txtHdr[2]->text(), "a{Date}c");
    EXPECT_EQ(dlg.txtHdr[1]->text(), "Page {#}");
    EXPECT_EQ(dlg.mFocusIndex, 2); // the active region stays
}

TEST_F(PrManagerTest, FontToolsActOnTheActiveRegion)
{
    tessaly::setLibraryFoundation(&services);
    frmHdrFtr dlg;
    // The font list is filled by hand so that the preview's family can be found in it.
    dlg.cmbFonts->addItems({"Liberation Sans", "Liberation Serif", "Times New Roman"});
    QFont f = dlg.lblSample[0]->font();
    f.setFamily("Liberation Sans");
    f.setPointSizeF(7.5);
    f.setBold(true);
    f.setItalic(true);
    dlg.lblSample[0]->setFont(f);
    // Focusing region 0 loads the tools from its preview label's font: 7.5 points, and bold plus
    // italic shown as "Bold Italic".
    focusRegion(dlg, 0);
    EXPECT_EQ(dlg.txtFontSize->text(), "7.5");
    EXPECT_EQ(dlg.cmbStyle->currentText(), "Bold Italic");
    EXPECT_EQ(dlg.cmbFonts->currentText(), "Liberation Sans");
    // Each change in the tools is written straight back into the active region's preview font.
    dlg.cmbStyle->setCurrentText("Normal");
    EXPECT_FALSE(dlg.lblSample[0]->font().bold());
    EXPECT_FALSE(dlg.lblSample[0]->font().italic());
    dlg.txtFontSize->setText("48"); // beyond the spin range: applied as typed
    EXPECT_EQ(dlg.lblSample[0]->font().pointSizeF(), 48);
    dlg.txtFontSize->setText("4x"); // no number while typing: the preview stays, nothing is reported
    EXPECT_EQ(dlg.lblSample[0]->font().pointSizeF(), 48);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
    // A font the list lacks keeps its name in the preview and the list its selection.
    QFont g = dlg.lblSample[2]->font();
    g.setFamily("No Such Font");
    dlg.lblSample[2]->setFont(g);
    focusRegion(dlg, 2);
    // The list keeps its earlier selection because "No Such Font" is not an item. The style reads
    // Normal because this label is neither bold nor italic.
    EXPECT_EQ(dlg.cmbFonts->currentText(), "Liberation Sans");
    EXPECT_EQ(dlg.lblSample[2]->font().family(), "No Such Font");
    EXPECT_EQ(dlg.cmbStyle->currentText(), "Normal");
}

TEST_F(PrManagerTest, SetTakesTheBandBackAndRebuildsTheSummary)
{
    // The control is set up with a default PDF destination as its printer.
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->txtHdrFontStyle[0]->setText("bold"); // lower case: still bold
    pm->txtHdrFontSize[2]->setText("huge");  // no number: the band's default
    int offered = -1;
    // This answer runs when btnHeader_Click opens the editor modally. It checks what the control
    // handed over: bold from the lower-case "bold", size 10 in place of "huge", "{PS}" in the
    // centre box, and the help ids. It then edits three regions, sets an image and clicks Set.
    forms::queueAnswer([&](QWidget& w) {
        auto& dlg = static_cast<frmHdrFtr&>(w);
        offered = dlg.cmbFonts->count();
        EXPECT_EQ(dlg.windowTitle(), "Page Header/Footer Setup");
        EXPECT_EQ(dlg.txtHdr[1]->text(), "{PS}");
        EXPECT_TRUE(dlg.lblSample[0]->font().bold());
        EXPECT_EQ(dlg.lblSample[2]->font().pointSizeF(), 10);
        EXPECT_EQ(dlg.helpTopicId(), 2050);
        EXPECT_EQ(dlg.txtHdr[0]->property("WhatsThisHelpID").toInt(), 1109);
        dlg.txtHdr[0]->setText("Left {Date}");
        QFont f = dlg.lblSample[1]->font();
        f.setItalic(true);
        f.setPointSizeF(12.25);
        dlg.lblSample[1]->setFont(f);
        dlg.txtImage->setText("/pictures/banner.png");
        dlg.btnSet->click();
    });
    pm->btnHeader_Click(0);
    // The editor offers exactly as many fonts as the control's own list.
    EXPECT_EQ(offered, pm->cmbFonts->count());
    EXPECT_EQ(pm->txtHdrContent[0]->text(), "Left {Date}");
    EXPECT_EQ(pm->txtHdrFontStyle[0]->text(), "Bold");
    EXPECT_EQ(pm->txtHdrFontStyle[1]->text(), "Bold Italic");
    // A fractional size is written back in the current locale's number format.
    EXPECT_EQ(pm->txtHdrFontSize[1]->text(), QLocale().toString(12.25));
    EXPECT_EQ(pm->txtHdrFontSize[2]->text(), "10");
    EXPECT_EQ(pm->txtHeaderImage->text(), "/pictures/banner.png");
    // The summary joins the three header regions with " | " after the image marker. The empty
    // right region leaves a trailing separator.
    EXPECT_EQ(pm->txtHFDisplay[0]->text(), kMarker + "Left {Date} | {PS} | ");
    EXPECT_EQ(pm->txtFtrContent[1]->text(), "Page {#}"); // the footer is untouched

    // Clearing the image removes the marker.
    forms::queueAnswer([](QWidget& w) {
        auto& dlg = static_cast<frmHdrFtr&>(w);
        // mSuccess being false shows that each click opens a new editor, not the one that returned
        // with Set.
        EXPECT_FALSE(dlg.mSuccess); // a fresh editor
        dlg.txtImage->clear();
        dlg.btnSet->click();
    });
    pm->btnHeader_Click(0);
    EXPECT_EQ(pm->txtHFDisplay[0]->text(), "Left {Date} | {PS} | ");
}

// A region's font size taller than the page is refused as a margin beyond the sheet is:
// the message, and the editor again with what was set; a size that fits is taken.
TEST_F(PrManagerTest, AHeaderSizeTallerThanThePageIsRefused)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    const qint32 paperHeight = pm->state().printer.paperHeight;
    ASSERT_GT(paperHeight, 0);
    // paperHeight is in twips, at 20 per point, so this size is one point taller than the page.
    // For example, 16838 twips gives floor(841.9) + 1 = 842 points, and the message then names
    // 841.
    const double tooTall = std::floor(paperHeight / 20.0) + 1;
    forms::queueAnswer([&](QWidget& w) {
        auto& dlg = static_cast<frmHdrFtr&>(w);
        QFont f = dlg.lblSample[1]->font();
        f.setPointSizeF(tooTall);
        dlg.lblSample[1]->setFont(f);
        dlg.btnSet->click();
    });
    double reopenedWith = 0;
    // This second answer belongs to the editor reopened after the refusal. It lowers the size to
    // one that fits.
    forms::queueAnswer([&](QWidget& w) {
        auto& dlg = static_cast<frmHdrFtr&>(w);
        reopenedWith = dlg.lblSample[1]->font().pointSizeF();
        QFont f = dlg.lblSample[1]->font();
        f.setPointSizeF(24);
        dlg.lblSample[1]->setFont(f);
        dlg.btnSet->click();
    });
    pm->btnHeader_Click(0);
    // Both queued answers were used, so the refusal reopened the editor exactly once.
    EXPECT_EQ(forms::pendingAnswers(), 0);
    // The reopened editor carries the refused size, not the band's earlier one.
    EXPECT_EQ(reopenedWith, tooTall);
    EXPECT_EQ(msgboxPrompts(), QStringList{"A font size of the page header or footer must be at most "
                                           + QString::number(tooTall - 1) + " points, the height of the page."});
    EXPECT_EQ(pm->txtHdrFontSize[1]->text(), "24");
}

TEST_F(PrManagerTest, CancelEscAndTheCloseBoxChangeNothing)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    const QString summary = pm->txtHFDisplay[1]->text();
    // These are three ways of leaving the editor after an edit: the Cancel button, reject as Esc
    // does, and closing the window.
    const std::function<void(QWidget&)> leave[] = {
        [](QWidget& w) {
            static_cast<frmHdrFtr&>(w).txtHdr[0]->setText("changed");
            forms::clickButton(w, "Cancel");
        },
        [](QWidget& w) {
            static_cast<frmHdrFtr&>(w).txtHdr[0]->setText("changed");
            static_cast<QDialog&>(w).reject(); // Esc
        },
        [](QWidget& w) {
            static_cast<frmHdrFtr&>(w).txtHdr[0]->setText("changed");
            w.close();
        }};
    for (const auto& answer : leave) {
        forms::queueAnswer(answer);
        pm->btnHeader_Click(1);
        // Index 1 edits the footer, and its left region keeps "{Lumori}" whichever way the editor
        // was left.
        EXPECT_EQ(pm->txtFtrContent[0]->text(), "{Lumori}");
        EXPECT_EQ(pm->txtHFDisplay[1]->text(), summary);
    }
    EXPECT_EQ(forms::pendingAnswers(), 0);
    // Other indexes open nothing and change nothing.
    forms::queueClick("Set");
    pm->btnHeader_Click(5);
    // An index past the two bands opens no dialog, so the queued click stays pending. It is
    // cleared so it cannot answer a later dialog.
    EXPECT_EQ(forms::pendingAnswers(), 1);
    forms::clearAnswers();
}

TEST_F(PrManagerTest, BrowseTestLoadsRegularPictureFilesOnly)
{
    tessaly::setLibraryFoundation(&services);
    const QString folder = testsupport::makeFolder("browse");
    const QString good = folder + "/banner.png";
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(good));
    const QString truncated = folder + "/cut.png";
    // These are the first 20 bytes of a valid PNG: a file with a picture's name and start that
    // still cannot be decoded.
    testsupport::writeFile(truncated, testsupport::readFile(good).left(20));
    const QString fifo = folder + "/pipe.png";
    // This is a FIFO named like a picture. Opening it for reading can wait for a writer, so the
    // browse has to refuse it and still return.
    ASSERT_EQ(mkfifo(qPrintable(fifo), 0600), 0);

    frmHdrFtr dlg;
    dlg.txtImage->setText("/old.png");
    // Each answer types the path into the file dialog's name box and accepts, as a user would.
    const auto choose = [](const QString& path) {
        forms::queueAnswer([path](QWidget& w) {
            auto* fd = qobject_cast<QFileDialog*>(&w);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->windowTitle(), "Select graphic for Header/Footer");
            // Typed into the file name box, as a user types a path.
            auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(path);
            QMetaObject::invokeMethod(fd, "accept");
        });
    };
    // The file dialog is closed without a choice: the image box keeps its text and no message is
    // shown.
    forms::queueClose(); // cancelled
    dlg.btnBrowse_Click();
    EXPECT_EQ(dlg.txtImage->text(), "/old.png");
    EXPECT_EQ(services.count("Msgbox"), 0);
    for (const QString& bad : {truncated, fifo}) {
        // The recorded calls are cleared each round, so value(0) is this round's message.
        services.calls.clear();
        choose(bad);
        dlg.btnBrowse_Click();
        EXPECT_EQ(dlg.txtImage->text(), "/old.png") << qPrintable(bad);
        EXPECT_EQ(msgboxPrompts().value(0), "Could not open the selected image.") << qPrintable(bad);
    }
    services.calls.clear();
    choose(good);
    dlg.btnBrowse_Click();
    EXPECT_EQ(services.count("Msgbox"), 0);
    EXPECT_EQ(dlg.txtImage->text(), good);
}

// The What's-this button records the request like the help button, then enters the
// What's-this mode.
TEST_F(PrManagerTest, WhatsThisIsRecordedAndEntersTheMode)
{
    tessaly::setLibraryFoundation(&services);
    frmHdrFtr dlg;
    dlg.show();
    QApplication::processEvents();
    // The calls are cleared so that only those made by the click are counted.
    services.calls.clear();
    QTest::mouseClick(dlg.btnWhatsThis, Qt::LeftButton);
    const auto calls = services.callsTo("userInteraction");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args.value(0), "Help -");
    EXPECT_EQ(calls[0].args.value(1), "What's This");
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    // The mode is left again so later cases do not start inside it.
    QWhatsThis::leaveWhatsThisMode();
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}
