// The print manager's field checks driven by real clicks and keys on the shown form: "»"
// pages without a check, and every later action that uses the box it left (Print,
// Update Preview, Save, a Tab, a spin arrow, the wheel, the selector's position bar)
// runs that check first, once; no refused value reaches a page, a print or a layout
// file; the range messages name bounds the checks take; one message per refused key.

#include "PrManagerFixture.h"
#include "tests/common/WindowedServices.h"

#include "controls/printing/UpDown.h"
#include "controls/textsel/KvTextLine.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace printtest;
using tessaly::KvPRManager;

namespace {

class PrChecksTest : public PrManagerTest {
protected:
    // The form shown and active, with pictures for several pages and the preview drawn.
    bool showForm()
    {
        addDefaultPdf("Alpha-PDF");
        setUpControl();
        pm->ImageArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
        if (!testsupport::showActive(form.get()))
            return false;
        QTest::mouseClick(pm->btnPreview, Qt::LeftButton);
        return pm->btnPreviewNext->isEnabled();
    }
    // Clicks into the box and types text over what it holds.
    static void type(QLineEdit* box, const QString& text)
    {
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    // Pastes text over what the box holds, so that no shorter number passes on the way.
    static void paste(QLineEdit* box, const QString& text)
    {
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
    void next()
    {
        const qint32 page = pm->state().CurrentPreviewPage;
        services.calls.clear();
        QTest::mouseClick(pm->btnPreviewNext, Qt::LeftButton);
        EXPECT_EQ(pm->state().CurrentPreviewPage, page + 1);
        EXPECT_TRUE(msgboxPrompts().isEmpty()) << msgboxPrompts(); // "»" checks nothing
    }
};

QToolButton* upArrow(tessaly::UpDown* u) { return u->findChild<QToolButton*>(QStringLiteral("up")); }

} // namespace

// "»" leaves the box unchecked; the check runs before whatever next uses the value, and a
// refusal puts the focus back into the box, shows the box's message once and stops the
// action: nothing is printed, previewed with the value or saved.
TEST_F(PrChecksTest, APutOffCheckRunsBeforeEveryActionThatUsesTheBox)
{
    if (!showForm())
        GTEST_SKIP() << "the platform activates no window";
    const QString top = "The top margin must be between 0 and 11.69 inches.";
    struct Case {
        QLineEdit* box;
        QString text;
        QString action;
        QString message;
    } cases[] = {
        {pm->txtMargins[0], "abc", "print", "Margin settings must be numeric."},
        {pm->txtMargins[0], "-1", "print", top},
        {pm->txtMargins[0], "1e9", "preview", top},
        {pm->txtInternalMargin, "-1", "preview", "The internal margin must be between 0 and 8.26 inches."},
        {pm->txtRows[1], "0", "save", "Rows and columns must be between 1 and 20"},
        {pm->txtMargins[3], "abc", "save", "Margin settings must be numeric."},
        {pm->txtMargins[0], "abc", "tab", "Margin settings must be numeric."},
        {pm->txtFrameWidth, "80", "spin", "The frame width must be between 0 and 72 points"},
        {pm->txtMargins[0], "-1", "wheel", top},
        {pm->txtLines, "26", "orientation", "The number of text lines must be between 0 and 25"},
    };
    const QString layout = pm->layoutFolder() + "/PRINT_Checked.kvx";
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.box->objectName() + " " + c.text + " " + c.action));
        const QString good = c.box->text();
        const QString rows = pm->txtRows[0]->text();
        const QString units = pm->cmbUnits->currentText();
        type(c.box, c.text);
        next();
        services.calls.clear();
        if (c.action == "print") {
            QTest::mouseClick(pm->btnPrint, Qt::LeftButton);
        } else if (c.action == "preview") {
            QTest::mouseClick(pm->btnPreview, Qt::LeftButton);
        } else if (c.action == "save") {
            pm->cmbPrintConfig->setEditText("Checked");
            QTest::mouseClick(pm->btnSavePrintConfig, Qt::LeftButton);
        } else if (c.action == "tab") {
            QTest::keyClick(pm->btnPreviewNext, Qt::Key_Tab);
        } else if (c.action == "spin") {
            QTest::mouseClick(upArrow(pm->UpDownRows[0]), Qt::LeftButton);
        } else if (c.action == "wheel") {
            const QPointF at(pm->cmbUnits->width() / 2.0, pm->cmbUnits->height() / 2.0);
            QWheelEvent turn(at, pm->cmbUnits->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pm->cmbUnits, &turn);
        } else if (c.action == "orientation") {
            QTest::mouseClick(pm->optOrientation[1], Qt::LeftButton);
        }
        EXPECT_EQ(msgboxPrompts(), QStringList{c.message});
        EXPECT_TRUE(c.box->hasFocus());
        EXPECT_EQ(host.printStarts, 0);
        EXPECT_FALSE(QFileInfo::exists(layout));
        EXPECT_EQ(pm->txtRows[0]->text(), rows);
        EXPECT_EQ(pm->cmbUnits->currentText(), units);
        EXPECT_TRUE(pm->optOrientation[0]->isChecked());
        EXPECT_EQ(testsupport::errorMessages(services), 0);
        // Put right, the box lets the focus go without a message.
        type(c.box, good);
        services.calls.clear();
        QTest::mouseClick(pm->btnPreviewPrior, Qt::LeftButton);
        EXPECT_TRUE(msgboxPrompts().isEmpty()) << msgboxPrompts();
    }
    // Once accepted, "»" and Print print.
    next();
    QTest::mouseClick(pm->btnPrint, Qt::LeftButton);
    EXPECT_EQ(host.printStarts, 1);
    EXPECT_TRUE(msgboxPrompts().isEmpty()) << msgboxPrompts();
}

// A separator the selector refuses, then "»": the position bar checks it before it moves
// the row, so the refused text never travels into another row.
TEST_F(PrChecksTest, APutOffSeparatorCheckRunsBeforeThePositionBar)
{
    if (!showForm())
        GTEST_SKIP() << "the platform activates no window";
    tessaly::KvTextSel* sel = pm->KvTextSel1;
    tessaly::KvTextLine* row0 = sel->row(0);
    const QString caption0 = row0->caption(), text1 = sel->row(1)->Text();
    type(row0->txtText, "x[y]z");
    next();
    services.calls.clear();
    const QPoint lowerArrow(sel->vscPosition->width() / 2, sel->vscPosition->height() - 3);
    QTest::mouseClick(sel->vscPosition, Qt::LeftButton, {}, lowerArrow);
    ASSERT_EQ(msgboxPrompts().size(), 1) << msgboxPrompts();
    EXPECT_TRUE(msgboxPrompts()[0].startsWith("The separator cannot hold")) << msgboxPrompts()[0];
    EXPECT_EQ(row0->caption(), caption0);
    EXPECT_EQ(sel->row(1)->Text(), text1);
    EXPECT_TRUE(row0->txtText->hasFocus());
}

// "»" pages with the last good values: a margin below 0, rows out of range (in the
// thousands, which would hold the form) and a frame too wide never reach the page.
TEST_F(PrChecksTest, PagingUsesTheLastGoodValues)
{
    if (!showForm())
        GTEST_SKIP() << "the platform activates no window";
    next();
    const QImage good = pm->picPreview->pixmap().toImage();
    QTest::mouseClick(pm->btnPreviewPrior, Qt::LeftButton);
    struct Case {
        QLineEdit* box;
        QString text;
    } cases[] = {{pm->txtMargins[2], "-1"}, {pm->txtInternalMargin, "-0.5"}, {pm->txtRows[0], "0"},
                 {pm->txtRows[1], "3000"}, {pm->txtRows[0], "45"}, {pm->txtFrameWidth, "500"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.box->objectName() + " " + c.text));
        const QString before = c.box->text();
        paste(c.box, c.text);
        ASSERT_EQ(c.box->text(), c.text);
        next();
        EXPECT_EQ(pm->state().LayoutRows, 3);
        EXPECT_EQ(pm->state().LayoutColumns, 2);
        EXPECT_EQ(pm->picPreview->pixmap().toImage(), good);
        QTest::mouseClick(c.box, Qt::LeftButton); // back in the box: the check waits for the focus to leave
        c.box->selectAll();
        QTest::keyClicks(c.box, before);
        QTest::mouseClick(pm->btnPreviewPrior, Qt::LeftButton);
        EXPECT_TRUE(msgboxPrompts().isEmpty()) << msgboxPrompts();
    }
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

// The bound a range message names is one the same check takes, in every unit and in both
// orientations of the sheet; "1e9" is a number beyond it.
TEST_F(PrChecksTest, ARangeMessageNamesABoundTheCheckTakes)
{
    if (!showForm())
        GTEST_SKIP() << "the platform activates no window";
    const QRegularExpression bound(QStringLiteral("between 0 and (\\S+) "));
    for (int orientation = 0; orientation < 2; ++orientation) {
        QTest::mouseClick(pm->optOrientation[orientation], Qt::LeftButton);
        for (const char* unit : {"inches", "cm", "pixels", "points"}) {
            pm->cmbUnits->setCurrentIndex(pm->cmbUnits->findText(unit));
            for (QLineEdit* box : {pm->txtMargins[0], pm->txtMargins[1], pm->txtMargins[2], pm->txtMargins[3],
                                   pm->txtInternalMargin}) {
                SCOPED_TRACE(qPrintable(box->objectName() + " " + unit + " " + QString::number(orientation)));
                const QString before = box->text();
                type(box, "1e9");
                services.calls.clear();
                QTest::keyClick(box, Qt::Key_Tab);
                ASSERT_EQ(msgboxPrompts().size(), 1);
                const QRegularExpressionMatch m = bound.match(msgboxPrompts()[0]);
                ASSERT_TRUE(m.hasMatch()) << msgboxPrompts()[0];
                EXPECT_TRUE(box->hasFocus());
                // The named bound passes the same check.
                box->selectAll();
                QTest::keyClicks(box, m.captured(1));
                services.calls.clear();
                QTest::keyClick(box, Qt::Key_Tab);
                EXPECT_TRUE(msgboxPrompts().isEmpty()) << m.captured(1) << msgboxPrompts();
                EXPECT_FALSE(box->hasFocus());
                type(box, before);
                QTest::keyClick(box, Qt::Key_Tab);
            }
        }
    }
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

// A key that makes Text Lines no number shows its message once, with the message box a
// real window that takes the focus; so does leaving the box empty.
class PrWindowedTest : public PrChecksTest {
protected:
    testsupport::WindowedServices windowed; // outlives the form, which TearDown ends
};

TEST_F(PrWindowedTest, TextLinesTellsARefusedKeyOnce)
{
    addDefaultPdf("Alpha-PDF");
    auto* m = new KvPRManager(form.get());
    m->resize(714, 580);
    m->setEvents(&host);
    m->SetContext(&windowed, 1000, 2000, kApp);
    pm = m;
    if (!testsupport::showActive(form.get()))
        GTEST_SKIP() << "the platform activates no window";
    const auto prompts = [&] {
        QStringList out;
        for (const auto& c : windowed.callsTo(QStringLiteral("Msgbox")))
            out << c.args.value(0);
        return out;
    };
    const QString numeric = "The number of text lines must be numeric";
    type(pm->txtLines, QString());
    windowed.calls.clear();
    QTest::keyClick(pm->txtLines, Qt::Key_X);
    EXPECT_EQ(prompts(), QStringList{numeric});
    pm->txtLines->selectAll();
    QTest::keyClick(pm->txtLines, Qt::Key_Backspace);
    windowed.calls.clear();
    QTest::keyClick(pm->txtLines, Qt::Key_Tab);
    EXPECT_EQ(prompts(), QStringList{numeric});
    EXPECT_TRUE(pm->txtLines->hasFocus());
    QTest::keyClicks(pm->txtLines, QStringLiteral("2"));
    windowed.calls.clear();
    QTest::keyClick(pm->txtLines, Qt::Key_Tab);
    EXPECT_TRUE(prompts().isEmpty()) << prompts();
}

// A loaded layout whose header or footer sizes the page cannot hold (5000 points, or no
// size) takes the band's start sizes, as the editor holds a size to the page: the page
// is laid out with pictures, not with the notice that there is no room for them.
TEST_F(PrChecksTest, ALoadedBandSizeBeyondThePageTakesTheStartSize)
{
    if (!showForm())
        GTEST_SKIP() << "the platform activates no window";
    pm->cmbPrintConfig->setEditText("Bands");
    QTest::mouseClick(pm->btnSavePrintConfig, Qt::LeftButton);
    QTest::mouseClick(pm->btnLoadPrintConfig, Qt::LeftButton);
    const QImage good = pm->picPreview->pixmap().toImage();
    const QString file = pm->layoutFolder() + "/PRINT_Bands.kvx";
    {
        grenlow::ContextCls c;
        c.SetApplicationContext(&services);
        ASSERT_TRUE(c.Load(file));
        c.Value("Print", "HdrFontSizeCENTRE", "5000");
        c.Value("Print", "FtrFontSizeLHS", "-4");
        c.Value("Print", "FtrFontSizeRHS", "big");
        ASSERT_TRUE(c.Save(file));
    }
    QTest::mouseClick(pm->btnLoadPrintConfig, Qt::LeftButton);
    EXPECT_EQ(pm->txtHdrFontSize[1]->text(), "18");
    EXPECT_EQ(pm->txtFtrFontSize[0]->text(), "8");
    EXPECT_EQ(pm->txtFtrFontSize[2]->text(), "8");
    EXPECT_EQ(pm->picPreview->pixmap().toImage(), good);
    QTest::mouseClick(pm->btnPrint, Qt::LeftButton);
    EXPECT_EQ(host.printStarts, 1);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}
