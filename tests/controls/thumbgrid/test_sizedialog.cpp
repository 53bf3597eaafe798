// The thumbnail size dialog: validation table (bounds, half the screen, numbers that
// do not fit 32 bits), the modal answers and the help ids.
#include "GridFixture.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/thumbgrid/dialogs/TNSizeDialog.h"
#include "platform/forms/Modal.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>

using namespace tessaly;

namespace {

// Each test installs the recording services as the library foundation, so the dialog's message
// boxes are recorded instead of shown. TearDown clears it before the fixture member is destroyed.
class SizeDialogTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    void SetUp() override { setLibraryFoundation(&services); }
    void TearDown() override { setLibraryFoundation(nullptr); }
    // Reduces each recorded Msgbox call to "text|title", taking argument 0 and argument 2. The
    // case table compares its expected message against this form.
    QStringList messages() const
    {
        QStringList out;
        for (const auto& c : services.callsTo(QStringLiteral("Msgbox")))
            out.append(c.args.value(0) + u'|' + c.args.value(2));
        return out;
    }
};

} // namespace

TEST_F(SizeDialogTest, ValidationTable)
{
    TNSizeDialog dlg;
    dlg.show();
    // The half-screen bounds come from this size. On a 1920x1080 screen the table accepts 540 x
    // 960 and refuses a height of 541.
    const QSize screen = dlg.screen()->size();
    const QString halfH = QString::number(screen.height() / 2);
    const QString halfW = QString::number(screen.width() / 2);
    struct Case {
        QString height, width, message, focus;
    };
    // An empty message means the pair must validate. "59.5" and " 1e2 " show that a fraction, and
    // exponent text with spaces around it, are accepted. "10"/"x" shows that height is checked
    // before width, so only the first failing field is reported. 99999999999 does not fit 32 bits
    // yet still gets the half-screen message, and its negative the at-least message.
    const QList<Case> cases = {
        {"59", "100", "Height must be at least 60 pixels", "txtHeight"},
        {"60", "100", "", ""},
        {"59.5", "80", "", ""},
        {"100", "79", "Width must be at least 80 pixels", "txtWidth"},
        {"10", "x", "Height must be at least 60 pixels", "txtHeight"},
        {"100", "abc", "Width must be numeric", "txtWidth"},
        {"", "100", "Height must be numeric", "txtHeight"},
        {"-5", "100", "Height must be at least 60 pixels", "txtHeight"},
        {halfH, halfW, "", ""},
        {QString::number(screen.height() / 2 + 1), "100", "Height must be less than half the screen size",
         "txtHeight"},
        {"100", QString::number(screen.width() / 2 + 1), "Width must be less than half the screen size", "txtWidth"},
        {"99999999999", "100", "Height must be less than half the screen size", "txtHeight"},
        {"100", "-99999999999", "Width must be at least 80 pixels", "txtWidth"},
        {" 1e2 ", "100", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.height + " x " + c.width).toStdString());
        // Cleared per case, so messages() sees only this case's calls.
        services.clear();
        dlg.findChild<QLineEdit*>("txtHeight")->setText(c.height);
        dlg.findChild<QLineEdit*>("txtWidth")->setText(c.width);
        EXPECT_EQ(dlg.ValidateSettings(), c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages().isEmpty());
            continue;
        }
        // Exactly one box per failing case, titled "Set Thumbnail Size". ASSERT ends the whole
        // test on a mismatch.
        ASSERT_EQ(messages(), QStringList{c.message + "|Set Thumbnail Size"});
        auto* box = dlg.findChild<QLineEdit*>(c.focus);
        // The failing box has its whole text selected, ready to be overtyped.
        EXPECT_EQ(box->selectedText(), box->text());
    }
}

TEST_F(SizeDialogTest, OkCancelAndHelpIds)
{
    TNSizeDialog dlg;
    dlg.tnWidth(120);
    dlg.tnHeight(90);
    dlg.SetInfoMessage("Bigger is slower");
    dlg.HelpSettings(1200, 77);
    // HelpSettings(1200, 77) is expected to give the width box the id 1202 and the dialog the
    // context id 77 unchanged.
    EXPECT_EQ(dlg.findChild<QLineEdit*>("txtWidth")->property(WhatsThisProperty).toInt(), 1202);
    EXPECT_EQ(dlg.helpContextId(), 77);

    // Escape-like cancel: Status stays false.
    forms::queueClick("Cancel");
    forms::execModal(dlg);
    EXPECT_FALSE(dlg.Status);

    // An invalid entry keeps the dialog open; a valid one closes it with Status true.
    bool stayedOpen = false;
    // The answer first enters 40, which is below the 60 minimum, clicks OK and records whether the
    // dialog is still visible. It then enters 80.5, which validates and closes the dialog.
    forms::queueAnswer([&](QWidget& w) {
        w.findChild<QLineEdit*>("txtHeight")->setText("40");
        forms::clickButton(w, "OK");
        stayedOpen = w.isVisible();
        w.findChild<QLineEdit*>("txtHeight")->setText("80.5");
        forms::clickButton(w, "OK");
    });
    forms::execModal(dlg);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(dlg.Status);
    // 80.5 reads back as 80, while the width set before opening keeps 120.
    EXPECT_EQ(dlg.tnHeight(), 80);
    EXPECT_EQ(dlg.tnWidth(), 120);
}
