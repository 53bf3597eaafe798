// The colour dialog through the answer queue and the up-down control with its buddy.

#include "platform/forms/CaptionFit.h"
#include "platform/forms/ColorDialog.h"
#include "platform/forms/Modal.h"
#include "platform/forms/UpDown.h"

#include <QLabel>
#include <QLineEdit>
#include <QColorDialog>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace forms;

TEST(ColorDialogTest, StartsBlackKeepsLastChoiceAndCancelChangesNothing)
{
    clearAnswers();
    ColorDialog d;
    EXPECT_EQ(d.Color(), 0u);
    queueColorChoice(QColor(10, 20, 30));
    EXPECT_TRUE(d.ShowColor());
    EXPECT_EQ(d.Color(), fromQColor(QColor(10, 20, 30)));

    // Cancel (or the close box) keeps the last colour, and the next display starts from it.
    queueClick(QStringLiteral("Cancel"));
    EXPECT_FALSE(d.ShowColor());
    EXPECT_EQ(d.Color(), fromQColor(QColor(10, 20, 30)));
    queueClose();
    EXPECT_FALSE(d.ShowColor());
    EXPECT_EQ(d.Color(), fromQColor(QColor(10, 20, 30)));

    QColor seen;
    queueAnswer([&seen](QWidget& w) {
        seen = static_cast<QColorDialog&>(w).currentColor();
        w.close();
    });
    d.ShowColor();
    EXPECT_EQ(seen, QColor(10, 20, 30));
    EXPECT_EQ(pendingAnswers(), 0);
}

TEST(UpDownTest, ArrowsStepTheBuddyWithinTheRange)
{
    QLineEdit buddy;
    UpDown ud;
    ud.setRange(100, 1000);
    buddy.setText(QStringLiteral("200"));
    ud.setBuddy(&buddy);
    EXPECT_EQ(ud.Value(), 200);
    ud.upButton()->click();
    EXPECT_EQ(buddy.text(), QStringLiteral("201"));
    buddy.setText(QStringLiteral("999"));
    ud.stepUp();
    ud.stepUp();
    EXPECT_EQ(buddy.text(), QStringLiteral("1000")); // held at the top
    buddy.setText(QStringLiteral("abc"));            // not a number: value stays
    EXPECT_EQ(ud.Value(), 1000);
    buddy.setText(QStringLiteral("50"));             // below the range: held to it
    EXPECT_EQ(ud.Value(), 100);
    ud.downButton()->click();
    EXPECT_EQ(buddy.text(), QStringLiteral("100"));
    QTest::keyClick(&buddy, Qt::Key_Up);
    EXPECT_EQ(buddy.text(), QStringLiteral("101"));

    UpDown signedRange;
    signedRange.setRange(-100, 100);
    signedRange.setValue(-150);
    EXPECT_EQ(signedRange.Value(), -100);
}

// The arrows stay beside their box wherever a caption's fit or a form's pass puts the box:
// a wider label before them moves both, the box widens to show the range's "1000" whole,
// and a box moved or made higher takes its arrows along.
TEST(UpDownTest, ArrowsFollowTheirBoxWhereverItIsPut)
{
    QWidget form;
    form.resize(400, 100);
    auto* label = new QLabel(QStringLiteral("Font  size adjustment %"), &form);
    label->setGeometry(10, 10, 40, 19);
    auto* box = new QLineEdit(&form);
    box->setGeometry(60, 10, 20, 19);
    auto* spin = new UpDown(&form);
    spin->setGeometry(78, 10, 17, 19); // two pixels over the box's right edge, as designed
    spin->setRange(100, 1000);
    spin->setBuddy(box);
    spin->setValue(100);
    keepCaptionsWhole(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    const auto beside = [&] {
        EXPECT_EQ(spin->x(), box->geometry().right() - 1);
        EXPECT_EQ(spin->y(), box->y());
        EXPECT_EQ(spin->height(), box->height());
    };
    EXPECT_GT(box->x(), 60);     // moved by the wider label
    EXPECT_GT(box->width(), 20); // "1000" whole
    beside();
    box->setGeometry(box->x() + 30, box->y() + 5, box->width() + 4, box->height() + 3);
    beside();
}
