// The text-style dialog and the colour chooser: modal through the answer queue; a
// cancel (button, close box or no answer) gives back the values the dialog was given.

#include "platform/forms/Modal.h"
#include "platform/forms/TextStyleDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// These are the values handed to the dialog. Colours use the same 0x00BBGGRR order, so shadowColor
// 0x191919 is the grey the colour chooser is expected to open on.
forms::TextStyleValues given()
{
    forms::TextStyleValues v;
    v.textStyle = 5;
    v.shadowXDepth = 1;
    v.shadowYDepth = 2;
    v.fontName = QStringLiteral("No Such Font Family");
    v.fontSize = 8.25;
    v.textColor = 0x0000FF;
    v.hiliteColor = 0x808080;
    v.shadowColor = 0x191919;
    return v;
}

// Style id 5 in this list is the one textStyle 5 selects, so after setValues the combo box shows
// "Shadow and rim".
forms::TextStyleDialog& prepared(forms::TextStyleDialog& d)
{
    d.setStyles({{0, QStringLiteral("Plain")}, {5, QStringLiteral("Shadow and rim")}});
    d.setValues(given());
    d.setSampleText(QStringLiteral("Sample"));
    return d;
}

TEST(TextStyleDialog, OkKeepsTheChangesEveryCancelPutsTheGivenValuesBack)
{
    forms::clearAnswers();
    forms::TextStyleDialog d;
    prepared(d);
    EXPECT_EQ(d.values(), given()); // a font it does not know is kept as given
    EXPECT_EQ(d.cmbStyle->currentText(), "Shadow and rim");

    // The queued answer runs on the dialog once showModal opens it. Only style, shadow Y and size
    // change before OK, so those three fields alone differ from given().
    forms::queueAnswer([](QWidget& w) {
        auto& dlg = static_cast<forms::TextStyleDialog&>(w);
        dlg.cmbStyle->setCurrentIndex(0);
        dlg.spnShadowY->setValue(7);
        dlg.spnSize->setValue(11);
        dlg.btnOK->click();
    });
    EXPECT_TRUE(d.showModal());
    forms::TextStyleValues changed = given();
    changed.textStyle = 0;
    changed.shadowYDepth = 7;
    changed.fontSize = 11;
    EXPECT_EQ(d.values(), changed);

    using Act = std::function<void(forms::TextStyleDialog&)>;
    const Act cancels[] = {[](forms::TextStyleDialog& dlg) { dlg.btnCancel->click(); },
                           [](forms::TextStyleDialog& dlg) { dlg.close(); }};
    for (const Act& act : cancels) {
        // The OK round left changed values, so they are reset first. Each cancel must then undo
        // the edits made inside its own answer.
        d.setValues(given());
        forms::queueAnswer([act](QWidget& w) {
            auto& dlg = static_cast<forms::TextStyleDialog&>(w);
            dlg.spnShadowX->setValue(9);
            dlg.cmbFont->setEditText(QStringLiteral("Other"));
            act(dlg);
        });
        EXPECT_FALSE(d.showModal());
        EXPECT_EQ(d.values(), given());
    }
    // Nobody answers (offscreen): closed, nothing changed.
    EXPECT_FALSE(d.showModal());
    EXPECT_EQ(d.values(), given());
}

TEST(TextStyleDialog, ColourButtonsOpenOnTheirColour)
{
    forms::clearAnswers();
    forms::TextStyleDialog d;
    prepared(d);
    QColor opened;
    forms::queueAnswer([&](QWidget& w) {
        auto& dlg = static_cast<forms::TextStyleDialog&>(w);
        // This answer is queued while the dialog's answer runs, so it serves the colour chooser
        // that the shadow-colour click opens. It accepts red 1, green 2, blue 3.
        forms::queueAnswer([&](QWidget& c) {
            auto& chooser = static_cast<QColorDialog&>(c);
            opened = chooser.currentColor();
            chooser.setCurrentColor(QColor(1, 2, 3));
            chooser.accept();
        });
        dlg.btnShadowColor->click();
        dlg.btnOK->click();
    });
    EXPECT_TRUE(d.showModal());
    EXPECT_EQ(opened, QColor(0x19, 0x19, 0x19));
    // Red lands in the low byte, so QColor(1, 2, 3) is stored as 0x030201.
    EXPECT_EQ(d.values().shadowColor, 0x030201u);
}

} // namespace
