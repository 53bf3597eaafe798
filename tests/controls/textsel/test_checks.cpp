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

class TextSelWindowedTest : public TextSelTest {
protected:
    testsupport::WindowedServices windowed; // outlives the form, which TearDown ends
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return sel->CurrentRow() == 0; }, testsupport::ChildProgramAllowanceMs));
    row0->txtText->selectAll();
    QTest::keyClicks(row0->txtText, QStringLiteral("123456"));
    const QString codes0 = row0->Formatting(), codes1 = row1->Formatting();
    QWidget* targets[] = {row1->txtPrefix, row1->txtText, row1->chkValue};
    for (QWidget* target : targets) {
        SCOPED_TRACE(qPrintable(target->objectName()));
        windowed.clear();
        QTest::mouseClick(target, Qt::LeftButton);
        EXPECT_EQ(windowed.callsTo(QStringLiteral("Msgbox")).size(), 1);
        EXPECT_TRUE(row0->txtText->hasFocus());
        // The row's report of the focus would come 100 ms after the focus came: it never does.
        EXPECT_FALSE(row1->tmrFocus->isActive());
        QTest::qWaitFor([&] { return !row1->tmrFocus->isActive(); }, testsupport::ChildProgramAllowanceMs);
        EXPECT_EQ(sel->CurrentRow(), 0);
        EXPECT_TRUE(row0->Selected());
        EXPECT_FALSE(row1->Selected());
    }
    // The "i" button acts on the row being checked, not on the row clicked.
    auto* italic = dynamic_cast<KvToggleButton*>(sel->findChild<QWidget*>(QStringLiteral("KvToggleButton1_1")));
    ASSERT_NE(italic, nullptr);
    QTest::mouseClick(italic->findChild<QLabel*>(QStringLiteral("lblButton")), Qt::LeftButton);
    EXPECT_NE(row0->Formatting(), codes0);
    EXPECT_EQ(row1->Formatting(), codes1);
}
