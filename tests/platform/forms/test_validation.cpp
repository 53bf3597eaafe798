// Validation when the focus leaves a control, control arrays, and the foreground answer.
#include "tests/common/Allowance.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Foreground.h"
#include "platform/forms/UpDown.h"
#include "platform/forms/Validation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {
void activate(QWidget* w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::ChildProgramAllowanceMs));
}
} // namespace

TEST(Validation, CancelKeepsTheFocusAndSomeControlsCauseNone)
{
    QWidget form;
    auto* a = new QLineEdit(&form);
    auto* b = new QLineEdit(&form);
    auto* help = new QPushButton(QStringLiteral("Help"), &form);
    b->move(0, 30);
    help->move(0, 60);
    forms::setCausesValidation(help, false);
    int asked = 0;
    bool refuse = true;
    forms::watchValidation(a, [&](bool& cancel) {
        ++asked;
        cancel = refuse;
    });
    activate(&form);
    a->setFocus();
    b->setFocus();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(a->hasFocus());
    help->setFocus(); // causes no validation: the focus arrives unasked
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(help->hasFocus());
    a->setFocus();
    refuse = false;
    b->setFocus();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(b->hasFocus());
}

// A refused check cancels the click that moved the focus: the button is not pressed,
// the check box not toggled; once the check passes the same click goes through.
TEST(Validation, CancelTakesAwayTheClickThatMovedTheFocus)
{
    QWidget form;
    auto* box = new QLineEdit(&form);
    auto* print = new QPushButton(QStringLiteral("Print"), &form);
    auto* shown = new QCheckBox(QStringLiteral("Shown"), &form);
    print->move(0, 30);
    shown->move(0, 60);
    int clicks = 0;
    QObject::connect(print, &QPushButton::clicked, [&] { ++clicks; });
    bool refuse = true;
    int asked = 0;
    forms::watchValidation(box, [&](bool& cancel) {
        ++asked;
        cancel = refuse;
    });
    activate(&form);
    box->setFocus();
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(box->hasFocus());
    QTest::mouseClick(shown, Qt::LeftButton);
    EXPECT_FALSE(shown->isChecked());
    EXPECT_TRUE(box->hasFocus());
    // The next click is a click of its own.
    refuse = false;
    QTest::mouseClick(shown, Qt::LeftButton);
    EXPECT_TRUE(shown->isChecked());
    box->setFocus();
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // A refusal made by the keyboard leaves the next click alone.
    box->setFocus();
    refuse = true;
    shown->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(box->hasFocus());
    refuse = false;
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

// Spin arrows, a scroll bar and a combo box turned by the wheel act without the focus
// coming to them: the box that keeps the focus is checked before they act, a refusal
// takes the press or the turn away, and a pass is not asked again when the focus then
// leaves the unchanged box.
TEST(Validation, AControlActingWithoutTheFocusAsksTheCheckFirst)
{
    QWidget form;
    form.resize(300, 260);
    auto* box = new QLineEdit(&form);
    auto* other = new QLineEdit(QStringLiteral("3"), &form);
    other->move(0, 30);
    auto* spin = new forms::UpDown(&form);
    spin->setGeometry(150, 30, 16, 24);
    spin->setRange(1, 20);
    spin->setBuddy(other);
    auto* bar = new QScrollBar(Qt::Vertical, &form);
    bar->setGeometry(200, 0, 16, 120);
    bar->setRange(0, 2);
    bar->setValue(1);
    auto* units = new QComboBox(&form);
    units->addItems({QStringLiteral("inches"), QStringLiteral("cm")});
    units->move(0, 140);
    bool refuse = true;
    int asked = 0;
    forms::watchValidation(box, [&](bool& cancel) {
        ++asked;
        cancel = refuse;
    });
    activate(&form);
    box->setFocus();
    const auto wheel = [&] {
        const QPointF at(units->width() / 2.0, units->height() / 2.0);
        QWheelEvent e(at, units->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(units, &e);
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> acted;
    } cases[] = {
        {"spin arrow", [&] { QTest::mouseClick(spin->upButton(), Qt::LeftButton); },
         [&] { return other->text() == QLatin1String("4"); }},
        {"scroll bar arrow", [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(8, 115)); },
         [&] { return bar->value() == 2; }},
        {"wheel", wheel, [&] { return units->currentIndex() == 1; }},
    };
    for (const Case& c : cases) {
        refuse = true;
        asked = 0;
        c.act();
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_FALSE(c.acted()) << c.what;
        EXPECT_TRUE(box->hasFocus()) << c.what;
        refuse = false;
        c.act();
        EXPECT_EQ(asked, 2) << c.what;
        EXPECT_TRUE(c.acted()) << c.what;
        other->setText(QStringLiteral("3"));
        bar->setValue(1);
        units->setCurrentIndex(0);
        // Passed and unchanged: leaving the box asks nothing more.
        other->setFocus();
        EXPECT_EQ(asked, 2) << c.what;
        box->setFocus();
    }
    // A scrolled view turned by the wheel only moves the view: it asks nothing.
    auto* list = new QListWidget(&form);
    list->setGeometry(0, 170, 120, 60);
    for (int i = 0; i < 20; ++i)
        list->addItem(QString::number(i));
    list->show();
    refuse = true;
    asked = 0;
    QScrollBar* viewBar = list->verticalScrollBar();
    ASSERT_TRUE(viewBar->isVisible());
    const QPointF mid(list->viewport()->width() / 2.0, list->viewport()->height() / 2.0);
    QWheelEvent roll(mid, list->viewport()->mapToGlobal(mid), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &roll);
    EXPECT_EQ(asked, 0);
    EXPECT_GT(viewBar->value(), 0);
    EXPECT_TRUE(box->hasFocus());
    refuse = false;
    // Something typed after a pass is checked again when the focus leaves.
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_X);
    asked = 0;
    other->setFocus();
    EXPECT_EQ(asked, 1);
}

// A watched control that is gone (its form closed) is no longer watched: clicks and
// wheel turns on other forms go through without asking it or touching it.
TEST(Validation, AControlThatIsGoneIsAskedNothing)
{
    int asked = 0;
    {
        QWidget gone;
        auto* a = new QLineEdit(&gone);
        auto* arrow = new QToolButton(&gone);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->move(0, 40);
        forms::watchValidation(a, [&](bool& cancel) {
            ++asked;
            cancel = false;
        });
        activate(&gone);
        a->setFocus();
        QTest::mouseClick(arrow, Qt::LeftButton); // asked, and passed
        ASSERT_EQ(asked, 1);
    }
    asked = 0;
    QWidget form;
    auto* box = new QLineEdit(&form);
    auto* button = new QPushButton(QStringLiteral("Go"), &form);
    button->move(0, 40);
    int clicked = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    activate(&form);
    box->setFocus();
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(asked, 0);
}

TEST(ControlArrays, LoadByIndex)
{
    QWidget parent;
    forms::ControlArray<QLineEdit> boxes([](QWidget* p, int i) {
        auto* e = new QLineEdit(p);
        e->setText(QString::number(i));
        return e;
    });
    boxes.load(&parent);
    boxes.load(&parent);
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes[1]->text(), "1");
    EXPECT_EQ(boxes.indexOf(boxes[1]), 1);
    EXPECT_EQ(boxes.indexOf(&parent), -1);
}

TEST(ForegroundWindow, ActiveWindowOrPinnedAnswer)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("Options"));
    activate(&form);
    forms::Foreground f = forms::foregroundWindow();
    EXPECT_EQ(f.window, &form);
    EXPECT_EQ(f.title, "Options");
    forms::setForegroundOverride(forms::Foreground{nullptr, true, {}});
    EXPECT_TRUE(forms::foregroundWindow().otherProgram);
    forms::setForegroundOverride(std::nullopt);
    EXPECT_FALSE(forms::foregroundWindow().otherProgram);
}
