// A click that a row's check refuses reaches nothing: the row clicked is not
// highlighted, and the formatting buttons keep acting on the row being checked.
#include "TextSelFixture.h"

#include "controls/textsel/KvTextLine.h"
#include "controls/textsel/KvToggleButton.h"
#include "platform/forms/Modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace textseltest;
using namespace tessaly;

namespace {

// Message boxes shown as real windows, as the application's own services show them: the
// box takes the focus while it is open, and the window it came from is active again
// afterwards, as a window manager makes it.
struct WindowedServices : testsupport::RecordingServices {
    qint16 Msgbox(const QString& prompt, qint16 buttons, const QString& title, const QString& helpfile,
                  qint32 helpContextId) override
    {
        const qint16 answer = RecordingServices::Msgbox(prompt, buttons, title, helpfile, helpContextId);
        QPointer<QWidget> owner = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Information, title, prompt, QMessageBox::Ok);
        forms::execModal(box);
        if (owner) {
            owner->activateWindow();
            QApplication::setActiveWindow(owner);
        }
        return answer;
    }
};

class TextSelWindowedTest : public TextSelTest {
protected:
    WindowedServices windowed; // outlives the form, which TearDown ends
};

} // namespace

TEST_F(TextSelWindowedTest, ARefusedClickOnAnotherRowLeavesTheHighlightAndTheButtonsWhereTheyWere)
{
    sel->SetContext(&windowed, 30800, 0, QStringLiteral("Lumori Test"));
    sel->FormattingOptions(255);
    sel->ContextTag(QStringLiteral("Print"));
    scripting::Dictionary d;
    offer(d);
    sel->DefaultOptions(&d);
    sel->setPreviousSettings(ctx);
    auto& services = windowed;
    form->resize(500, 300);
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    KvTextLine* row0 = sel->row(0);
    KvTextLine* row1 = sel->row(1);
    QTest::mouseClick(row0->txtText, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sel->CurrentRow() == 0; }, 60000));
    row0->txtText->selectAll();
    QTest::keyClicks(row0->txtText, QStringLiteral("123456"));
    const QString codes0 = row0->Formatting(), codes1 = row1->Formatting();
    QWidget* targets[] = {row1->txtPrefix, row1->txtText, row1->chkValue};
    for (QWidget* target : targets) {
        SCOPED_TRACE(qPrintable(target->objectName()));
        services.clear();
        QTest::mouseClick(target, Qt::LeftButton);
        EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox")).size(), 1);
        EXPECT_TRUE(row0->txtText->hasFocus());
        // The row's report of the focus would come 100 ms after the focus came: it never does.
        EXPECT_FALSE(row1->tmrFocus->isActive());
        QTest::qWaitFor([&] { return !row1->tmrFocus->isActive(); }, 60000);
        EXPECT_EQ(sel->CurrentRow(), 0);
        EXPECT_TRUE(row0->Selected());
        EXPECT_FALSE(row1->Selected());
    }
    // The "i" button acts on the row being checked, not on the row clicked.
    auto* italic = sel->findChild<KvToggleButton*>(QStringLiteral("KvToggleButton1_1"));
    ASSERT_NE(italic, nullptr);
    QTest::mouseClick(italic->findChild<QLabel*>(QStringLiteral("lblButton")), Qt::LeftButton);
    EXPECT_NE(row0->Formatting(), codes0);
    EXPECT_EQ(row1->Formatting(), codes1);
}
