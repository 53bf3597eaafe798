/*
 * Edits one TextStyleValues record, keeping the working copy in current_ and the sample label and
 * colour buttons in step with it. Each widget's change signal writes its own field into current_
 * and redraws the sample. setValues goes the other way: it fills the widgets with their signals
 * blocked. showModal saves current_ into given_, runs the dialog, and puts the saved copy back
 * unless done() saw an accept.
 */
#include "platform/forms/TextStyleDialog.h"

#include "platform/forms/ColorDialog.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Fonts.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace forms {

namespace {

// Unpacks 0x00BBGGRR with red in the low byte: 0x0000FF00 gives red 0, green 255, blue 0.
QColor qcolour(quint32 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Black or white, whichever contrasts more with `background` (by relative luminance).
QColor readableOn(const QColor& background)
{
    // Each 0..1 sRGB channel is turned into linear light before the channels are weighted into
    // relative luminance l (0 for black, 1 for white).
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // Black wins when (l + 0.05)^2 >= 0.0525, that is l above about 0.18. Mid grey 128 linearises
    // to about 0.22, so it gets black text; pure blue has l 0.0722, so it gets white.
    const double l = 0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF())
        + 0.0722 * linear(background.blueF());
    // Contrast with black (l + 0.05) / 0.05 against white 1.05 / (l + 0.05).
    return (l + 0.05) * (l + 0.05) >= 0.05 * 1.05 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

// The widgets are filled before anything is connected, so no handler runs during setup.
TextStyleDialog::TextStyleDialog(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Text Style"));
    auto* form = new QFormLayout;
    cmbStyle = new QComboBox(this);
    spnShadowX = new QSpinBox(this);
    spnShadowY = new QSpinBox(this);
    for (QSpinBox* s : {spnShadowX, spnShadowY})
        s->setRange(-100, 100);
    cmbFont = new QComboBox(this);
    // The font box is editable so a face missing from faceList() can be typed; currentTextChanged
    // then carries the typed name.
    cmbFont->setEditable(true);
    cmbFont->addItems(faceList());
    spnSize = new QDoubleSpinBox(this);
    spnSize->setRange(1, 500);
    spnSize->setDecimals(2);
    btnTextColor = new QPushButton(QStringLiteral("Text colour"), this);
    btnHiliteColor = new QPushButton(QStringLiteral("Highlight colour"), this);
    btnShadowColor = new QPushButton(QStringLiteral("Shadow colour"), this);
    form->addRow(QStringLiteral("Style"), cmbStyle);
    form->addRow(QStringLiteral("Shadow across"), spnShadowX);
    form->addRow(QStringLiteral("Shadow down"), spnShadowY);
    form->addRow(QStringLiteral("Font"), cmbFont);
    form->addRow(QStringLiteral("Size"), spnSize);
    auto* colours = new QHBoxLayout;
    colours->addWidget(btnTextColor);
    colours->addWidget(btnHiliteColor);
    colours->addWidget(btnShadowColor);
    lblSample = new QLabel(this);
    lblSample->setTextFormat(Qt::PlainText);
    lblSample->setWordWrap(true);
    lblSample->setMinimumHeight(60);
    lblSample->setAutoFillBackground(true);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(colours);
    all->addWidget(lblSample);
    all->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Clearing the combo box reports index -1. That case is skipped so textStyle keeps its value,
    // but the sample still redraws.
    connect(cmbStyle, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            current_.textStyle = qint16(cmbStyle->itemData(i).toInt());
        updateSample();
    });
    connect(spnShadowX, &QSpinBox::valueChanged, this, [this](int v) { current_.shadowXDepth = qint16(v); updateSample(); });
    connect(spnShadowY, &QSpinBox::valueChanged, this, [this](int v) { current_.shadowYDepth = qint16(v); updateSample(); });
    connect(cmbFont, &QComboBox::currentTextChanged, this, [this](const QString& t) { current_.fontName = t; updateSample(); });
    connect(spnSize, &QDoubleSpinBox::valueChanged, this, [this](double v) { current_.fontSize = v; updateSample(); });
    connect(btnTextColor, &QPushButton::clicked, this, [this] { pickColour(current_.textColor, btnTextColor->text()); });
    connect(btnHiliteColor, &QPushButton::clicked, this,
            [this] { pickColour(current_.hiliteColor, btnHiliteColor->text()); });
    connect(btnShadowColor, &QPushButton::clicked, this,
            [this] { pickColour(current_.shadowColor, btnShadowColor->text()); });
}

void TextStyleDialog::setStyles(const QList<QPair<qint32, QString>>& styles)
{
    // Refilling the box fires currentIndexChanged: -1 on clear, then 0 on the first item added.
    // That would overwrite textStyle with the first code, so the saved copy is put back
    // afterwards.
    const TextStyleValues keep = current_;
    cmbStyle->clear();
    for (const auto& s : styles)
        cmbStyle->addItem(s.second, s.first);
    setValues(keep);
}

void TextStyleDialog::setPartName(const QString& part)
{
    setWindowTitle(QStringLiteral("Text Style - ") + part);
}

void TextStyleDialog::setSampleText(const QString& text)
{
    sampleText_ = text;
    updateSample();
}

void TextStyleDialog::setValues(const TextStyleValues& v)
{
    // The widgets follow; current_ is set last, as given, so that a value a widget
    // cannot show (an unknown style, a size out of range) is kept unchanged.
    const QSignalBlocker b1(cmbStyle), b2(spnShadowX), b3(spnShadowY), b4(cmbFont), b5(spnSize);
    // findData gives -1 for a code not in the list. The box then shows no selection while current_
    // keeps the code.
    cmbStyle->setCurrentIndex(cmbStyle->findData(qint32(v.textStyle)));
    spnShadowX->setValue(v.shadowXDepth);
    spnShadowY->setValue(v.shadowYDepth);
    cmbFont->setEditText(v.fontName);
    spnSize->setValue(v.fontSize);
    current_ = v;
    showColours();
    updateSample();
}

TextStyleValues TextStyleDialog::values() const { return current_; }

bool TextStyleDialog::showModal()
{
    given_ = current_;
    accepted_ = false;
    execModal(*this);
    // accepted_ is true only if done() last saw Accepted. Cancel, Escape and the close box all end
    // through reject, so each of them restores given_.
    if (!accepted_)
        setValues(given_);
    return accepted_;
}

void TextStyleDialog::done(int result)
{
    // Every way of closing passes through done(), so the outcome is recorded once here.
    accepted_ = result == QDialog::Accepted;
    QDialog::done(result);
}

void TextStyleDialog::showColours()
{
    // Each colour button shows its colour as its face, its caption in black or white,
    // whichever stands out more from that colour.
    auto paint = [](QPushButton* b, quint32 c) {
        QPalette p = b->palette();
        const QColor face = qcolour(c);
        p.setColor(QPalette::Button, face);
        p.setColor(QPalette::ButtonText, readableOn(face));
        b->setPalette(p);
    };
    paint(btnTextColor, current_.textColor);
    paint(btnHiliteColor, current_.hiliteColor);
    paint(btnShadowColor, current_.shadowColor);
}

void TextStyleDialog::updateSample()
{
    QFont f = designFont(current_.fontName);
    // Falls back to 8 points for a stored size of zero or less. setValues can store such a size
    // because it does not clamp.
    f.setPointSizeF(current_.fontSize > 0 ? current_.fontSize : 8);
    lblSample->setFont(f);
    QPalette p = lblSample->palette();
    p.setColor(QPalette::WindowText, qcolour(current_.textColor));
    p.setColor(QPalette::Window, qcolour(current_.hiliteColor));
    lblSample->setPalette(p);
    lblSample->setText(sampleText_);
}

// colour refers to one of current_'s fields, so a chosen value lands straight in the working copy.
void TextStyleDialog::pickColour(quint32& colour, const QString& title)
{
    ColorDialog chooser;
    chooser.Color(colour);
    // Only a confirmed choice replaces the colour; a cancelled picker leaves it unchanged.
    if (chooser.ShowColor(this, title))
        colour = chooser.Color();
    showColours();
    updateSample();
}

} // namespace forms
