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

TEST(TextStyleDialog, ColourChooser)
{
    forms::clearAnswers();
    quint32 colour = 0x102030;
    QColor opened;
    forms::queueAnswer([&](QWidget& w) {
        auto& dlg = static_cast<QColorDialog&>(w);
        opened = dlg.currentColor();
        dlg.setCurrentColor(QColor(1, 2, 3));
        dlg.accept();
    });
    EXPECT_TRUE(forms::chooseColour(colour));
    EXPECT_EQ(opened, QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(colour, 0x030201u);
    forms::queueClose();
    EXPECT_FALSE(forms::chooseColour(colour));
    EXPECT_EQ(colour, 0x030201u);
}

} // namespace
