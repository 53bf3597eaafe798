// The form and display routines of Utilities.

#include "controls/modules/Utilities.h"
#include "platform/system/Desktop.h"
#include "tests/common/TestSupport.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tessaly;
using testsupport::errorRaisedBy;
using testsupport::raisedError;

// Each byte of the colour is multiplied by the factor, rounded half to even and held to 0..255:
// for 0x00FF8040 at 0.8, 0x40 = 64 gives 51.2 → 51 = 0x33, 0x80 = 128 gives 102.4 → 102 = 0x66 and
// 0xFF gives 204 = 0xCC; at 1.2, 255 gives 306, which is held to 255. System colours and black are
// mapped to fixed system values instead.
TEST(ShadeColor, Cases)
{
    struct Case {
        grenlow::OleColor colour;
        float factor;
        grenlow::OleColor result;
    } cases[] = {
        {0x00FF8040u, 0.8f, 0x00CC6633u},
        {0x00FF8040u, 1.2f, 0x00FF9A4Du}, // blue capped at 255
        {0x00FFFFFFu, 0.6f, 0x00999999u},
        {0x00000507u, 0.5f, 0x00000204u}, // 2.5 -> 2, 3.5 -> 4
        {0x8000000Fu, 0.5f, 0x80000010u}, // button face -> button shadow
        {0x8000000Fu, 1.2f, 0x80000010u},
        {0x80000005u, 0.8f, 0x80000015u}, // any other system colour -> dark shadow
        {0x00000000u, 1.2f, 0x80000015u}, // black too
        {0x00102030u, 1e30f, 0x00102030u}, // products beyond any whole number keep the channel
        {0x00102030u, -1.0f, 0x00000000u}, // never below 0
        {0x01102030u, 1.0f, 0x00102030u},  // the high byte is no channel
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadeColor(c.colour, c.factor), c.result) << std::hex << c.colour << " " << c.factor;
}

// IsFormLoaded matches the object name exactly, letter case included, and a non-empty caption must
// also equal the window title; IsFormNameLoaded ignores case.
TEST(LoadedForms, ByNameAndCaption)
{
    // These widgets have no parent, so they are top-level windows, and only those are found as
    // forms.
    QWidget message;
    message.setObjectName("frmMessage");
    message.setWindowTitle("Lumori");
    QWidget preview;
    preview.setObjectName("frmPreview");

    struct Case {
        QString name, caption;
        bool loaded;
    } cases[] = {
        {"frmMessage", "", true},        {"frmMessage", "Lumori", true}, {"frmMessage", "Other", false},
        {"FRMMESSAGE", "", false},       {"frmPreview", "", true},       {"frmNone", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFormLoaded(c.name, c.caption), c.loaded) << c.name.toStdString() << "/" << c.caption.toStdString();
    EXPECT_TRUE(IsFormNameLoaded("FRMMESSAGE"));
    EXPECT_TRUE(IsFormNameLoaded("frmpreview"));
    EXPECT_FALSE(IsFormNameLoaded("frmNone"));

    // Child widgets are no forms.
    QWidget child(&message);
    child.setObjectName("frmChild");
    // frmChild has a parent, so it is not a top-level window and is not found.
    EXPECT_FALSE(IsFormLoaded("frmChild", ""));
}

// A caption that differs from the title leaves the form hidden, an empty caption matches any
// title, and an unknown name is expected to return without raising.
TEST(LoadedForms, ActivateShowsTheForm)
{
    QWidget message;
    message.setObjectName("frmMessage");
    message.setWindowTitle("Lumori message");
    QWidget plain;
    plain.setObjectName("frmPlain");
    EXPECT_FALSE(message.isVisible());
    ActivateForm("frmMessage", "Another caption"); // no match: nothing happens
    EXPECT_FALSE(message.isVisible());
    ActivateForm("frmMessage", "");
    EXPECT_TRUE(message.isVisible());
    ActivateForm("frmPlain", "");
    EXPECT_TRUE(plain.isVisible());
    ActivateForm("frmNone", "");
}

TEST(SetDisplayMode, ParsesTheModeText)
{
    os::clearDisplayModeRequests();
    // Empty or blank text asks the platform for nothing and succeeds.
    EXPECT_TRUE(SetDisplayMode(""));
    EXPECT_TRUE(SetDisplayMode("   "));
    EXPECT_TRUE(os::displayModeRequests().isEmpty());

    // Another mode: asked for, refused by this platform.
    EXPECT_FALSE(SetDisplayMode("801x600 [16 bit] 60 Hz"));
    // 801x600 is not the screen's mode, so exactly one request is recorded and the call returns
    // false with a failure text.
    ASSERT_EQ(os::displayModeRequests().size(), 1);
    const os::DisplayMode m = os::displayModeRequests()[0];
    EXPECT_EQ(m.width, 801);
    EXPECT_EQ(m.height, 600);
    EXPECT_EQ(m.bitsPerPixel, 16);
    EXPECT_EQ(m.frequency, 60);
    EXPECT_FALSE(m.frequencyGiven); // left to the platform
    EXPECT_FALSE(os::displayModeFailure().isEmpty());

    // The screen's own mode is "set".
    QScreen* s = QGuiApplication::primaryScreen();
    // The mode is compared in device pixels, hence the logical size times the ratio; the 75 Hz
    // need not be the screen's rate and the extra spaces don't stop the match.
    const QSize size = s->geometry().size() * s->devicePixelRatio();
    EXPECT_TRUE(SetDisplayMode(QStringLiteral(" %1x%2 [%3 bit]  75 Hz").arg(size.width()).arg(size.height()).arg(s->depth())));
}

// Texts missing a separator give 5, a part that does not read as a number gives 13, and 70000 bits
// or an eleven-digit width give 6; every error carries the routine as its source.
TEST(SetDisplayMode, BadTextsRaiseAndLeaveTheScreen)
{
    os::clearDisplayModeRequests();
    struct Case {
        QString mode;
        qint32 number;
    } cases[] = {
        {"1024", 5},                      // no "x"
        {"1024x768", 5},                  // no blank after the height
        {"1024x768 [32", 5},               // no blank after the bits
        {"1024x768 [32bit] 75 Hz", 13},   // so the bits are "32bit]"
        {"1024x768 [32 bit] 75", 5},      // no "H"
        {"axb [32 bit] 75 Hz", 13},
        {"1024x768 [thirty bit] 75 Hz", 13},
        {"1024x768 [32 bit] fast Hz", 13},
        {"1024x768 [70000 bit] 75 Hz", 6},
        {"99999999999x768 [32 bit] 75 Hz", 6},
    };
    for (const Case& c : cases) {
        const automation::Error e = errorRaisedBy([&] { SetDisplayMode(c.mode); });
        EXPECT_EQ(e.number, c.number) << c.mode.toStdString();
        EXPECT_EQ(e.source, "Utilities/SetDisplayMode");
    }
    // Because each text is rejected while it is parsed, no request ever reaches the platform.
    EXPECT_TRUE(os::displayModeRequests().isEmpty());
}

// Each "&" is doubled, so "&&" becomes "&&&&" and a text without one is unchanged.
TEST(AmpersandFix, Cases)
{
    struct Case {
        QString in, out;
    } cases[] = {
        {"Tom & Jerry && Co", "Tom && Jerry &&&& Co"},
        {"&", "&&"},
        {"no ampersand", "no ampersand"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AmpersandFix(c.in), c.out);
}

// The value is matched case-sensitively against the items; with no match a plain list keeps its
// item, while an editable box shows the text with index -1, and neither a null nor an empty value
// moves the selection.
TEST(SelectComboValue, Cases)
{
    // Each case gets a fresh combo that starts on A4, so no case's selection carries over into the
    // next; the unique_ptr deletes it.
    auto make = [](bool editable) {
        auto* c = new QComboBox;
        c->setEditable(editable);
        c->addItems({"A4", "Letter", "letter"});
        c->setCurrentIndex(0);
        return c;
    };
    struct Case {
        const char* what;
        bool editable;
        QVariant value;
        int index;
        QString text;
    } cases[] = {
        {"match", false, "Letter", 1, "Letter"},
        {"exact case", false, "letter", 2, "letter"},
        {"no match, list", false, "Legal", 0, "A4"},
        {"no match, editable", true, "Legal", -1, "Legal"},
        {"match, editable", true, "letter", 2, "letter"},
        {"Null", true, QVariant::fromValue(nullptr), 0, "A4"},
        {"Empty matches nothing here", false, QVariant(), 0, "A4"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QComboBox> combo(make(c.editable));
        SelectComboValue(c.value, combo.get());
        EXPECT_EQ(combo->currentIndex(), c.index) << c.what;
        EXPECT_EQ(combo->currentText(), c.text) << c.what;
    }

    // A null combo raises 91, and this source starts with " -> ", unlike the SetDisplayMode
    // errors.
    const automation::Error e = errorRaisedBy([] { SelectComboValue("x", nullptr); });
    EXPECT_EQ(e.number, 91);
    EXPECT_EQ(e.source, " -> Utilities/SelectComboValue");
}

// Each Top becomes the line minus half the height: 1000 - 300/2 = 850 and 1000 - 200/2 = 900.
TEST(CentreOnLine, TopsFollowTheHeights)
{
    QObject a, b;
    a.setProperty("Top", 0.0);
    a.setProperty("Height", 300.0);
    b.setProperty("Top", 0.0);
    b.setProperty("Height", 200.0);
    QWidget w; // 20 pixels = 300 twips high
    w.setGeometry(10, 0, 50, 20);
    CentreOnLine(1000, {&a, &b, &w});
    EXPECT_DOUBLE_EQ(a.property("Top").toDouble(), 850.0);
    EXPECT_DOUBLE_EQ(b.property("Top").toDouble(), 900.0);
    // 850 twips at 15 twips per pixel (300 / 20) is 56.67, which rounds to 57; the x position is
    // left alone.
    EXPECT_EQ(w.y(), 57); // 850 twips
    EXPECT_EQ(w.x(), 10);

    QObject plain;
    // An object lacking Top or Height raises 438 and a null entry raises 91; Top alone is not
    // enough.
    EXPECT_EQ(raisedError([&] { CentreOnLine(1000, {&plain}); }), 438);
    EXPECT_EQ(raisedError([&] { CentreOnLine(1000, {nullptr}); }), 91);
    QObject noHeight;
    noHeight.setProperty("Top", 0.0);
    EXPECT_EQ(raisedError([&] { CentreOnLine(1000, {&noHeight}); }), 438);
    // Only expected to return without raising; no result is checked.
    CheckForWhatsThisHelp(&w);
}
