/*
 * Drives the forms layer without a screen. Message boxes are answered by queued clicks or closes,
 * and shownLog() records each box with its buttons. StepTurn throttles how often the event loop is
 * turned. OLE colour values convert to and from QColor, and system colours are read from a palette
 * role.
 */
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/OleColor.h"
#include "platform/forms/Yield.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace forms;

TEST(SystemMessageBox, QueuedAnswersAndStyles)
{
    // Each case names the button to click and the answer code it must give. The style bits also
    // set the buttons and their order: AbortRetryIgnore with the help flag lists Abort, Retry,
    // Ignore, Help, and clicking Retry gives 4.
    struct Case { qint32 style; QString click; qint16 answer; QStringList buttons; } cases[] = {
        {0, "OK", 1, {"OK"}},
        {MbOKCancel, "Cancel", 2, {"OK", "Cancel"}},
        {MbAbortRetryIgnore | MbMsgBoxHelpButton, "Retry", 4, {"Abort", "Retry", "Ignore", "Help"}},
        {MbYesNoCancel, "No", 7, {"Yes", "No", "Cancel"}},
        {MbYesNo, "Yes", 6, {"Yes", "No"}},
        {MbRetryCancel, "Retry", 4, {"Retry", "Cancel"}},
    };
    for (const auto& c : cases) {
        clearShownLog();
        queueClick(c.click);
        EXPECT_EQ(systemMsgBox("text", c.style, "title"), c.answer) << c.style;
        ASSERT_EQ(shownLog().size(), 1);
        EXPECT_EQ(shownLog()[0].buttons, c.buttons);
    }
}

TEST(SystemMessageBox, ClosedWithoutButton)
{
    // When a box is closed without a button, the answer is Cancel if the box has one, OK for an
    // OK-only box, and No for a Yes/No box.
    queueClose();
    EXPECT_EQ(systemMsgBox("t", MbOKCancel, "x"), AnsCancel);
    queueClose();
    EXPECT_EQ(systemMsgBox("t", MbOKOnly, "x"), AnsOK);
    queueClose();
    EXPECT_EQ(systemMsgBox("t", MbYesNo | MbDefaultButton2, "x"), AnsNo);
    // Unanswered on the offscreen platform: never waits.
    EXPECT_EQ(systemMsgBox("t", MbOKOnly, "x"), AnsOK);
}

TEST(StepTurnTest, TheFirstStepTurnsThenAtMostOncePerInterval)
{
    int ran = 0;
    forms::StepTurn turn(1000);
    turn.start();
    QTimer::singleShot(0, [&] { ++ran; });
    EXPECT_TRUE(turn());
    EXPECT_EQ(ran, 1);
    QTimer::singleShot(0, [&] { ++ran; });
    // These calls come at once, inside the interval, so none of them turns the loop. The second
    // queued callback stays pending until start() lets the next call turn.
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(turn());
    EXPECT_EQ(ran, 1);
    turn.start();
    EXPECT_TRUE(turn());
    EXPECT_EQ(ran, 2);
}

TEST(OleColors, PlainColoursAndSystemColoursThroughThePalette)
{
    // Plain colours are laid out as 0x00BBGGRR: 0x00336699 gives red 0x99, green 0x66 and blue
    // 0x33. fromQColor drops the alpha of 0x10.
    EXPECT_EQ(toQColor(0x00336699u), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(fromQColor(QColor(0x99, 0x66, 0x33, 0x10)), 0x00336699u);
    EXPECT_EQ(fromQColor(toQColor(0x00010203u)), 0x00010203u);

    // Each role gets red = role * 10, so a system colour mapped to the wrong role reads back a
    // different colour.
    QPalette pal;
    const struct {
        OleColor colour;
        QPalette::ColorRole role;
    } cases[] = {
        {SysWindow, QPalette::Base},           {SysWindowText, QPalette::Text},
        {SysHighlight, QPalette::Highlight},   {SysHighlightText, QPalette::HighlightedText},
        {SysButtonFace, QPalette::Button},     {SysButtonShadow, QPalette::Dark},
        {SysButtonText, QPalette::ButtonText}, {SysButtonHighlight, QPalette::Light},
        {0x80000004u, QPalette::Window}, // an index without a role of its own
    };
    // Every role a colour of its own.
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        if (role != QPalette::NoRole)
            pal.setColor(QPalette::ColorRole(role), QColor(role * 10, 0, 0));
    for (const auto& c : cases)
        EXPECT_EQ(toQColor(c.colour, pal), pal.color(c.role)) << std::hex << c.colour;
    // Only the low byte names the system colour.
    EXPECT_EQ(toQColor(0x80001210u, pal), pal.color(QPalette::Dark));
}
