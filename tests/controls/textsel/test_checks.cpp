// A click that a row's check refuses reaches nothing: the row clicked is not
// highlighted, and the formatting buttons keep acting on the row being checked.
#include "tests/common/Allowance.h"
#include "TextSelFixture.h"
#include "tests/common/WindowedServices.h"

#include "controls/textsel/KvTextLine.h"
#include "controls/textsel/KvToggleButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace textseltest;
using namespace tessaly;

namespace {

// Message boxes that are real windows and, when `late`, come only after the focus report
// of the row clicked has fallen due, as on a machine too busy to show a box within the
// report's 100 ms.
struct LateBoxServices : testsupport::WindowedServices {
    bool late = false;
    KvTextLine* clicked = nullptr;
    int reportsDue = 0; // the ticks of the clicked row's focus timer seen before a box
    qint16 Msgbox(const QString& prompt, qint16 buttons, const QString& title, const QString& helpfile,
                  qint32 helpContextId) override
    {
        if (late && clicked && clicked->tmrFocus->isActive()) {
            QTimer* report = clicked->tmrFocus;
            bool ticked = false;
            const QMetaObject::Connection tick = QObject::connect(report, &QTimer::timeout, [&] { ticked = true; });
            testsupport::waitUntil([&] { return ticked || !report->isActive(); });
            QObject::disconnect(tick);
            reportsDue += ticked ? 1 : 0;
        }
        return WindowedServices::Msgbox(prompt, buttons, title, helpfile, helpContextId);
    }
};

class TextSelWindowedTest : public TextSelTest {
protected:
    LateBoxServices windowed; // outlives the form, which TearDown ends
};

} // namespace

TEST_F(TextSelWindowedTest, ARefusedClickOnAnotherRowLeavesTheHighlightAndTheButtonsWhereTheyWere)
{
    hostSetUp(ctx, 255, &windowed);
    form->resize(500, 300);
    ASSERT_TRUE(testsupport::showActive(form.get()));
    KvTextLine* row0 = sel->row(0);
    KvTextLine* row1 = sel->row(1);
    QTest::mouseClick(row0->txtText, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sel->CurrentRow() == 0 && !row0->tmrFocus->isActive(); }));
    row0->txtText->selectAll();
    QTest::keyClicks(row0->txtText, QStringLiteral("123456"));
    const QString codes0 = row0->Formatting(), codes1 = row1->Formatting();
    QWidget* targets[] = {row1->txtPrefix, row1->txtText, row1->chkValue};
    windowed.clicked = row1;
    // The refusal's message box comes at once, and after the clicked row's report of the
    // focus fell due (the order a slow machine gives).
    for (const bool late : {false, true}) {
        windowed.late = late;
        for (QWidget* target : targets) {
            SCOPED_TRACE(qPrintable(target->objectName() + (late ? QStringLiteral(", the box late") : QString())));
            windowed.clear();
            windowed.reportsDue = 0;
            QTest::mouseClick(target, Qt::LeftButton);
            EXPECT_EQ(windowed.callsTo(QStringLiteral("Msgbox")).size(), 1);
            EXPECT_EQ(windowed.reportsDue, late ? 1 : 0);
            EXPECT_TRUE(row0->txtText->hasFocus());
            // The row's report of the focus would come 100 ms after the focus came: it never does.
            EXPECT_FALSE(row1->tmrFocus->isActive());
            QTest::qWaitFor([&] { return !row1->tmrFocus->isActive(); }, testsupport::ChildProgramAllowanceMs);
            EXPECT_EQ(sel->CurrentRow(), 0);
            EXPECT_TRUE(row0->Selected());
            EXPECT_FALSE(row1->Selected());
        }
    }
    // The "i" button acts on the row being checked, not on the row clicked.
    auto* italic = dynamic_cast<KvToggleButton*>(sel->findChild<QWidget*>(QStringLiteral("KvToggleButton1_1")));
    ASSERT_NE(italic, nullptr);
    QTest::mouseClick(italic->findChild<QLabel*>(QStringLiteral("lblButton")), Qt::LeftButton);
    EXPECT_NE(row0->Formatting(), codes0);
    EXPECT_EQ(row1->Formatting(), codes1);
}
