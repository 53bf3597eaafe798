// EmailImages: the description and sender text styles, their samples and the
// Background and Go buttons.

#include "picfunctions/emailimages/EmailImages.h"

#include "foundation/context/ContextCls.h"
#include "picfunctions/emailimages/EmailInternal.h"
#include "picfunctions/emailimages/StyledText.h"
#include "platform/forms/TextStyleDialog.h"
#include "platform/imaging/Effects.h"
#include "platform/forms/Fonts.h"

#include <QEventLoop>
#include <QLocale>

namespace ombrell {

namespace {

// The text and highlight colours a part falls back to, in the signed 32-bit form in which colours
// are stored.
struct PartDefaults {
    qint32 textColor, hiliteColor;
};

// "Desc" gets black text with a mid-grey highlight; every other part name, such as "Source", gets
// white text with a near-black highlight.
PartDefaults defaultsOf(const QString& part)
{
    if (part == QLatin1String("Desc"))
        return {qint32(imaging::rgb(0, 0, 0)), qint32(imaging::rgb(128, 128, 128))};
    return {qint32(imaging::rgb(255, 255, 255)), qint32(imaging::rgb(25, 25, 25))};
}

// A stored whole number; raises 13 (type mismatch) when it is none.
qint64 storedNumber(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        automation::raise(automation::ErrTypeMismatch);
    return v;
}

// Read in the C locale, so "10.5" means the same under any user locale and matches what
// SetTextOptions writes. A size must be above 0 and at most 1000; NaN fails the !(v > 0) test, and
// any failure raises 13.
double storedSize(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !(v > 0) || v > 1000)
        automation::raise(automation::ErrTypeMismatch);
    return v;
}

// The two failures stay apart: "abc" raises 13 inside storedNumber, while "40000" parses and then
// raises overflow here.
qint16 storedShort(const QString& text)
{
    const qint64 v = storedNumber(text);
    if (v < -32768 || v > 32767)
        automation::raise(automation::ErrOverflow);
    return qint16(v);
}

} // namespace

// Keyed by the control's address, so each sample control keeps its own code; 5 when
// ApplyTextOptions has recorded none for it.
qint32 EmailImages::appliedStyle(const imaging::ImageControl& drawing) const
{
    return styles_->applied.value(&drawing, 5);
}

// Reads the part's options from the context under keys made of part plus word, such as
// "DescFontSize". An empty TextStyle means nothing is stored and goes straight to the defaults.
// With a TextStyle present, every other value must read; the first failure, like a missing
// context, is caught and its error cleared. The defaults below then overwrite every field the try
// had already set, so a sample never mixes stored and default values.
void EmailImages::ApplyTextOptions(imaging::ImageControl& drawing, const QString& part)
{
    imaging::TextSettings& s = drawing.text();
    auto id = [&](const char* word) { return part + QLatin1String(word); };
    try {
        if (!context_)
            automation::raise(automation::ErrObjectNotSet);
        grenlow::ContextCls& c = *context_;
        const QString style = c.Value(EmailTag, id("TextStyle"));
        if (!style.isEmpty()) {
            styles_->applied[&drawing] = storedShort(style);
            s.shadowXDepth = storedShort(c.Value(EmailTag, id("ShadowXDepth")));
            s.shadowYDepth = storedShort(c.Value(EmailTag, id("ShadowYDepth")));
            s.shadowColor = imaging::Color(storedNumber(c.Value(EmailTag, id("ShadowColor"))));
            const QString font = c.Value(EmailTag, id("FontName"));
            if (font.isEmpty())
                automation::raise(automation::ErrInvalidProperty);
            s.font = forms::designFont(font);
            s.font.setPointSizeF(storedSize(c.Value(EmailTag, id("FontSize"))));
            s.textColor = imaging::Color(storedNumber(c.Value(EmailTag, id("TextColor"))));
            s.hiliteColor = imaging::Color(storedNumber(c.Value(EmailTag, id("TextHiliteColor"))));
            return;
        }
    } catch (...) {
        automation::Err().clear();
    }
    const PartDefaults d = defaultsOf(part);
    styles_->applied[&drawing] = 5;
    s.shadowXDepth = 1;
    s.shadowYDepth = 1;
    s.shadowColor = imaging::rgb(128, 128, 128);
    s.font = forms::designFont(QStringLiteral("Verdana"));
    s.font.setPointSizeF(8);
    s.textColor = imaging::Color(d.textColor);
    s.hiliteColor = imaging::Color(d.hiliteColor);
}

// Draws "Sample" on a fresh 24-bit bitmap of the control's size, at least 1 x 1, filled with its
// back colour. The text box is 75 times the bitmap in each direction, 9000 x 2250 for a 120 x 30
// control, so with wrapping off and top-left alignment the box never limits the line. Failures go
// to passEmail, while the button handlers use reportEmail.
void EmailImages::ShowTextSample(LeadView& drawing, const QString& part)
{
    automation::Trap t(emailSource("ShowTextSample"));
    try {
        const int w = qMax(1, drawing.width()), h = qMax(1, drawing.height());
        drawing.createBitmap(w, h, 24);
        drawing.fill(drawing.BackColor());
        ApplyTextOptions(drawing, part);
        drawing.text().rect = QRect(0, 0, w * 15 * 5, h * 15 * 5);
        drawing.text().wordWrap = false;
        drawing.text().alignment = Qt::AlignLeft | Qt::AlignTop;
        imaging::drawStyledText(drawing, QStringLiteral("Sample"), appliedStyle(drawing));
    } catch (...) {
        passEmail(t);
    }
}

void EmailImages::SetTextOptions(LeadView& drawing, const QString& part)
{
    automation::Trap t(emailSource("SetTextOptions"));
    try {
        forms::TextStyleDialog dialog(this);
        dialog.setStyles(textStyleNames());
        // The dialog starts from the part's defaults; stored options replace them one
        // by one, and one that cannot be read keeps the dialog's value.
        const PartDefaults d = defaultsOf(part);
        forms::TextStyleValues v;
        v.textStyle = 5;
        v.shadowXDepth = 1;
        v.shadowYDepth = 1;
        v.fontName = QStringLiteral("Verdana");
        v.fontSize = 8;
        v.textColor = quint32(d.textColor);
        v.hiliteColor = quint32(d.hiliteColor);
        v.shadowColor = imaging::rgb(128, 128, 128);
        auto id = [&](const char* word) { return part + QLatin1String(word); };
        auto tryRead = [](auto&& f) {
            try {
                f();
            } catch (...) {
                automation::Err().clear();
            }
        };
        // Without a context the dialog still opens on the defaults; the write-back after it closes
        // then raises object-not-set, so nothing is stored.
        if (context_) {
            grenlow::ContextCls& c = *context_;
            tryRead([&] { v.textStyle = storedShort(c.Value(EmailTag, id("TextStyle"))); });
            tryRead([&] { v.shadowXDepth = storedShort(c.Value(EmailTag, id("ShadowXDepth"))); });
            tryRead([&] { v.shadowYDepth = storedShort(c.Value(EmailTag, id("ShadowYDepth"))); });
            tryRead([&] {
                const QString f = c.Value(EmailTag, id("FontName"));
                if (f.isEmpty())
                    automation::raise(automation::ErrInvalidProperty);
                v.fontName = f;
            });
            tryRead([&] { v.fontSize = storedSize(c.Value(EmailTag, id("FontSize"))); });
            tryRead([&] { v.textColor = quint32(storedNumber(c.Value(EmailTag, id("TextColor")))); });
            tryRead([&] { v.hiliteColor = quint32(storedNumber(c.Value(EmailTag, id("TextHiliteColor")))); });
            tryRead([&] { v.shadowColor = quint32(storedNumber(c.Value(EmailTag, id("ShadowColor")))); });
        }
        dialog.setValues(v);
        t.at(10);
        dialog.setPartName(part);
        dialog.setSampleText(SampleDialogText);
        dialog.showModal();
        t.at(20);
        if (!context_)
            automation::raise(automation::ErrObjectNotSet);
        // Whatever values the dialog holds when showModal returns are written, all eight, then
        // saved in one Save call.
        const forms::TextStyleValues r = dialog.values();
        grenlow::ContextCls& c = *context_;
        c.Value(EmailTag, id("TextStyle"), QString::number(r.textStyle));
        c.Value(EmailTag, id("ShadowXDepth"), QString::number(r.shadowXDepth));
        c.Value(EmailTag, id("ShadowYDepth"), QString::number(r.shadowYDepth));
        c.Value(EmailTag, id("FontName"), r.fontName);
        // Written in the C locale with four decimals, so 8 becomes "8.0000", which storedSize
        // reads back under any locale; colours go out as signed 32-bit numbers for storedNumber to
        // read.
        c.Value(EmailTag, id("FontSize"), QLocale::c().toString(r.fontSize, 'f', 4));
        c.Value(EmailTag, id("TextColor"), QString::number(qint32(r.textColor)));
        c.Value(EmailTag, id("TextHiliteColor"), QString::number(qint32(r.hiliteColor)));
        c.Value(EmailTag, id("ShadowColor"), QString::number(qint32(r.shadowColor)));
        c.Save(QString());
        t.at(30);
        // The sample is redrawn through ApplyTextOptions, which now finds the values just stored.
        ShowTextSample(drawing, part);
    } catch (...) {
        passEmail(t);
    }
}

// A cancelled chooser changes nothing. The colour becomes the control's back colour, which
// ShowTextSample fills with, so it also holds for later redraws after a font change.
void EmailImages::chooseBackground(LeadView& sample, const QString& part)
{
    // The chooser opens on the colour chosen last in it, by either button.
    if (!cdlgOpen.ShowColor(this, QStringLiteral("Background")))
        return;
    sample.setBackColor(cdlgOpen.Color());
    ShowTextSample(sample, part);
}

// Each button handler has its own trap and reports a failure itself, whereas SetTextOptions and
// ShowTextSample hand theirs to passEmail.
void EmailImages::btnChgDescBack_Click()
{
    automation::Trap t(emailSource("btnChgDescBack_Click"));
    try {
        chooseBackground(*leadDescSample, QStringLiteral("Desc"));
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::btnChgSourceBack_Click()
{
    automation::Trap t(emailSource("btnChgSourceBack_Click"));
    try {
        chooseBackground(*leadSourceSample, QStringLiteral("Source"));
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::btnDescFont_Click()
{
    automation::Trap t(emailSource("btnDescFont_Click"));
    try {
        SetTextOptions(*leadDescSample, QStringLiteral("Desc"));
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::btnSourceFont_Click()
{
    automation::Trap t(emailSource("btnSourceFont_Click"));
    try {
        SetTextOptions(*leadSourceSample, QStringLiteral("Source"));
    } catch (...) {
        reportEmail(t);
    }
}

// go_ is set before the loop is quit, so whatever waits in waitLoop_ sees it as soon as the loop
// returns; with no loop only the flag is set.
void EmailImages::btnGo_Click()
{
    go_ = true;
    if (waitLoop_)
        waitLoop_->quit();
}

} // namespace ombrell
