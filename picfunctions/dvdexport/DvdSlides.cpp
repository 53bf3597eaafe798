// ExportForDVD: composing and writing one slide (WriteSlide) and drawing the title,
// caption and pop-up slides with the "SS" text styles.

#include "picfunctions/dvdexport/ExportForDVD.h"

#include "controls/slideshow/ShowRules.h"
#include "foundation/context/ContextCls.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/imageinfo/TextTargets.h"
#include "foundation/utilities/ValueRoutines.h"
#include "picfunctions/dvdexport/DvdInternal.h"
#include "picfunctions/dvdexport/DvdRules.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"
#include "platform/forms/OleColor.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/Effects.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Resample.h"
#include "platform/forms/Fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace ombrell {

using namespace dvd;

namespace {

// The imaging control as a target of the markup renderer, drawing each portion in the
// control's text style.
class StyledTextTarget : public grenlow::ImagingTextTarget {
public:
    StyledTextTarget(imaging::ImageControl& c, qint32 style) : ImagingTextTarget(c), style_(style) {}
    void print(const QString& text) override
    {
        imaging::TextSettings& s = control().text();
        const imaging::TextSettings kept = s;
        s.wordWrap = false;
        s.alignment = Qt::AlignLeft | Qt::AlignTop;
        s.rect.setHeight(int(std::ceil(control().textHeight(text))) + 2);
        s.rect.setWidth(int(std::ceil(control().textWidth(text))) + 8);
        imaging::drawStyledText(control(), text, style_);
        s.wordWrap = kept.wordWrap;
        s.alignment = kept.alignment;
        s.rect.setSize(kept.rect.size());
    }

private:
    qint32 style_;
};

// The longest file name the folder's file system takes, in bytes.
qsizetype nameLimit(const QString& folder)
{
    const long limit = ::pathconf(fsname::encode(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : 255;
}

// Writes bytes as the file at path through the files layer's save routine, never
// writing through what stands there: the bytes go into a new file of the same folder,
// made exclusively, checked, flushed to the disk and only then renamed onto the name.
// An earlier slide of that name, or a link planted under it, is replaced; a link's
// target is never opened. On failure nothing is left behind and an earlier slide of
// that name stays as it was.
files::SaveStatus writeReplacing(const QString& path, const QByteArray& bytes)
{
    return automation::saveWhole(path, bytes, files::AtLink::Replace);
}

imaging::Color plainColour(quint32 c) { return forms::fromQColor(forms::toQColor(c)); }

double numberOf(const QLineEdit* box)
{
    double v = 0;
    if (!ParseNumber(box->text(), v))
        automation::raise(automation::ErrTypeMismatch, {}, QStringLiteral("Type mismatch"));
    return v;
}

} // namespace

// ---- text styles ----

void ExportForDVD::GetTextOptions(const QString& part, imaging::ImageControl& ctl)
{
    automation::Trap t(src("GetTextOptions"));
    try {
        // The slide show's own styles stand for what the settings lack or cannot give.
        imaging::TextSettings& ts = ctl.text();
        const QRect keptRect = ts.rect;
        ts = imaging::TextSettings();
        const bool popup = part == QLatin1String("Popup");
        QFont font = forms::designFont(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        double size = part == QLatin1String("Title") ? 36 : part == QLatin1String("Subt") ? 30 : popup ? 12 : 18;
        font.setBold(part == QLatin1String("Title"));
        ts.textColor = popup ? imaging::rgb(0, 0, 0) : imaging::rgb(255, 255, 255);
        ts.shadowXDepth = popup ? 0 : 2;
        ts.shadowYDepth = popup ? 0 : 2;
        textStyle_ = popup ? imaging::TextPlain : imaging::TextDropShadow;
        const QStringList ids = tessaly::slideshow::textStyleIds(part);
        auto value = [&](int i) { return settings_ ? settings_->Value(StyleTag, ids[i]) : QString(); };
        auto number = [&](int i, double& out) { return ParseNumber(value(i), out); };
        double n = 0;
        if (number(0, n) && std::fabs(n) < 1e9)
            textStyle_ = qint32(n);
        if (number(1, n) && std::fabs(n) < 1000)
            ts.shadowXDepth = qint32(n);
        if (number(2, n) && std::fabs(n) < 1000)
            ts.shadowYDepth = qint32(n);
        if (number(3, n))
            ts.shadowColor = plainColour(quint32(qint64(n)));
        const QString name = value(4).trimmed();
        if (!name.isEmpty())
            forms::setFace(font, name);
        if (number(5, n) && n > 0 && n < 2000)
            size = n;
        if (number(6, n))
            ts.textColor = plainColour(quint32(qint64(n)));
        if (number(7, n))
            ts.hiliteColor = plainColour(quint32(qint64(n)));
        font.setPointSizeF(std::max(1.0, double(float(size) * fontSizeFactor_)));
        ts.font = font;
        ts.rect = keptRect;
        // Alignment code 4 (centred), angle 0, word wrap on.
        ts.alignment = Qt::AlignCenter;
        ts.wordWrap = true;
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---- title slides ----

void ExportForDVD::GenerateTitleSlide(imaging::ImageControl& ctl, const QString& kind, const QString& text)
{
    automation::Trap t(src("GenerateTitleSlide"));
    try {
        grenlow::IAppServices* f = LibraryFoundation();
        // System colour references resolved first, so that halving works on RGB.
        const imaging::Color edge = f ? plainColour(f->EdgeColor()) : imaging::rgb(120, 160, 200);
        const imaging::Color contrast = f ? plainColour(f->ContrastColor()) : imaging::rgb(232, 240, 248);
        const bool subtitle = kind == QLatin1String("Subtitle");
        const bool end = kind == QLatin1String("TheEnd");
        GetTextOptions(subtitle ? QStringLiteral("Subt") : QStringLiteral("Title"), ctl);
        const qint32 W = std::max(1, slideWidth_), H = std::max(1, slideHeight_);
        if (qint32 c = ctl.createBitmap(W, H, 32))
            automation::raise(c, QStringLiteral("imaging"), imaging::codeDescription(c));
        t.at(10, QStringLiteral("DstRect"));
        t.at(20, QStringLiteral("ShapeLocn"));
        imaging::BandedShape s;
        s.rect = QRectF(0.05 * W, 0.05 * H, 0.9 * W, 0.9 * H);
        s.borderStyle = 1;
        s.borderWidth = 10;
        s.inner = {1, 2, imaging::rgb(200, 200, 200), imaging::rgb(128, 128, 128)};
        s.outer = {1, 2, imaging::rgb(128, 128, 128), imaging::rgb(200, 200, 200)};
        t.at(30, QStringLiteral("ShapeGrad"));
        s.shape = end ? imaging::ShapeCodeEllipse : imaging::ShapeCodeRoundedRectangle;
        s.gradient = end ? imaging::GradientRadial : imaging::GradientLinearDown;
        s.gradientStart = subtitle ? contrast : edge;
        s.gradientEnd = subtitle ? imaging::rgb(30, 30, 30) : imaging::rgb(0, 0, 0);
        s.borderColor = subtitle ? HalfColour(edge) : contrast;
        s.gradientSteps = 256;
        if (imaging::drawBandedShape(ctl, s) != imaging::Ok) {
            // The plain painted slide: the contrast colour with an edge-coloured outline.
            ctl.fill(contrast);
            imaging::BandedShape plain;
            plain.rect = QRectF(0, 0, W, H);
            plain.backColor = contrast;
            plain.borderStyle = 1;
            plain.borderWidth = 5;
            plain.borderColor = edge;
            imaging::drawBandedShape(ctl, plain);
        }
        t.at(40);
        ctl.text().rect = QRect(qRound(0.15 * W), qRound(0.15 * H), qRound(0.7 * W), qRound(0.7 * H));
        // The imaging layer draws texts as they are: "&" needs no doubling.
        imaging::drawStyledText(ctl, text, textStyle_);
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---- captions ----

qint32 ExportForDVD::PrintText(imaging::ImageControl& ctl, const QString& text, qint16 draw)
{
    automation::Trap t(src("PrintText"));
    try {
        if (!slideTextFormatter_) {
            slideTextFormatter_ = std::make_shared<grenlow::TextFormatting>();
            slideTextFormatter_->SetApplicationContext(LibraryFoundation());
        }
        grenlow::TextFormatting& f = *slideTextFormatter_;
        f.OutputTarget(std::make_shared<StyledTextTarget>(ctl, textStyle_));
        const QRect r = ctl.text().rect;
        f.LeftLimit(float(r.left()));
        f.TopLimit(float(r.top()));
        f.RightLimit(float(r.left() + r.width()));
        f.BottomLimit(float(r.top() + r.height()));
        f.InterLinePercent(0);
        f.OutputText(text); // the host's text as markup, through the renderer only
        f.GetPrintHeightOnly(draw == 0);
        f.RenderText();
        ctl.text().rect = r;
        return qint32(RoundEven(f.PrintHeight()));
    } catch (...) {
        passTrapped(t);
    }
}

void ExportForDVD::CaptionImage(imaging::ImageControl& ctl, QString& caption)
{
    automation::Trap t(src("CaptionImage"));
    try {
        if (!caption.contains(QChar(0x00AB)) && !caption.contains(QLatin1String("\r\n")))
            caption = QStringLiteral("\u00ABcenter\u00BB") + caption + QStringLiteral("\u00AB/center\u00BB");
        GetTextOptions(QStringLiteral("Slide"), ctl);
        ctl.text().alignment = Qt::AlignLeft | Qt::AlignTop;
        const double W = ctl.bitmapWidth(), H = ctl.bitmapHeight();
        ctl.text().rect = QRect(qRound(0.1 * W), qRound(0.1 * H), qRound(0.8 * W), qRound(0.9 * H - 50));
        ctl.text().wordWrap = true;
        t.at(10, QStringLiteral("Height"));
        const qint32 P = PrintText(ctl, caption, 0);
        t.at(20, QStringLiteral("Adjust"));
        const double M = slideTextFormatter_->MaxPrintWidth(), L = slideTextFormatter_->LineHeight();
        if (RoundEven(L) < 1)
            automation::raise(automation::ErrDivisionByZero);
        // The display rectangle is the picture's own: its bottom is the bitmap's.
        const CaptionLayout c = ComputeCaptionLayout(W, H, H, P, L, M, forms::TwipsPerPixel);
        if (c.panel) {
            t.at(30, QStringLiteral("background"));
            const bool translucent =
                settings_ && utilities::EnglishBooleanValue(settings_->Value(StyleTag, QStringLiteral("TranslucentBkg")));
            imaging::BandedShape s;
            s.rect = c.panelRect;
            s.shape = imaging::ShapeCodeRoundedRectangle;
            s.translucent = translucent;
            s.backColor = translucent ? imaging::rgb(30, 30, 30) : imaging::rgb(0, 0, 0);
            if (qint32 code = imaging::drawBandedShape(ctl, s))
                automation::raise(code, QStringLiteral("imaging"), imaging::codeDescription(code));
        }
        // A little wider than the widest line, so that it is not wrapped again.
        ctl.text().rect = QRect(c.textLeft, c.textTop, qint32(std::ceil(M)) + 2, qRound(0.9 * H - 50));
        PrintText(ctl, caption, -1);
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---- pop-up notes ----

void ExportForDVD::ShowPopup(imaging::ImageControl& ctl, const QString& note, qint32& position)
{
    automation::Trap t(src("ShowPopup"));
    try {
        GetTextOptions(QStringLiteral("Popup"), ctl);
        ctl.text().alignment = Qt::AlignLeft | Qt::AlignTop;
        ctl.text().wordWrap = false;
        t.at(10, QStringLiteral("Triads"));
        if (position < 1 || position > 9)
            position = 5;
        t.at(20, QStringLiteral("BackRect"));
        const QRectF pic(0, 0, ctl.bitmapWidth(), ctl.bitmapHeight());
        const tessaly::slideshow::PopupLayout l = tessaly::slideshow::popupLayout(
            position, note, pic, [&ctl](const QString& s) { return ctl.textWidth(s); }, ctl.textHeight(note));
        t.at(30, QStringLiteral("Posn"));
        t.at(40, QStringLiteral("Display"));
        imaging::BandedShape box;
        box.rect = l.box;
        box.backColor = forms::fromQColor(QApplication::palette().color(QPalette::ToolTipBase));
        box.borderStyle = 1;
        box.borderWidth = 1;
        box.borderColor = imaging::rgb(0, 0, 0);
        if (qint32 code = imaging::drawBandedShape(ctl, box))
            automation::raise(code, QStringLiteral("imaging"), imaging::codeDescription(code));
        ctl.text().rect = l.text.adjusted(0, 0, 2, 2);
        ctl.text().textColor = imaging::rgb(0, 0, 0);
        imaging::drawStyledText(ctl, l.brokenLines.join(u'\n'), textStyle_);
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---- one slide ----

qint32 ExportForDVD::softenAmount() const
{
    // The box is read as a 16-bit integer (beyond it: 6, "Overflow"); the imaging
    // layer's softening takes -1000 to 1000 and refuses any other amount.
    const double soften = RoundEven(numberOf(f_.txtSoften));
    if (soften < -32768 || soften > 32767)
        automation::raise(automation::ErrOverflow);
    if (soften < -1000 || soften > 1000)
        automation::raise(imaging::ErrInvalidParameter, QStringLiteral("imaging"),
                          imaging::codeDescription(imaging::ErrInvalidParameter));
    return qint32(soften);
}

bool ExportForDVD::WriteSlide(imaging::ImageControl& source, const QString& folder, const QString& prefix,
                              const QString& name, bool soften)
{
    automation::Trap t(src("WriteSlide"));
    try {
        if (!source.hasPicture())
            automation::raise(imaging::ErrNoBitmap, QStringLiteral("imaging"), imaging::codeDescription(imaging::ErrNoBitmap));
        SlideOptions o;
        o.slideW = slideWidth_;
        o.slideH = slideHeight_;
        o.fixed = fixedSlideSize_;
        o.left = float(numberOf(f_.txtBorderLeft));
        o.right = float(numberOf(f_.txtBorderRight));
        o.top = float(numberOf(f_.txtBorderTop));
        o.bottom = float(numberOf(f_.txtBorderBottom));
        o.factorW = numberOf(f_.txtAspectAdjWidth);
        o.factorH = numberOf(f_.txtAspectAdjHeight);
        const qint32 amount = softenAmount();
        if (o.left < 0 || o.right < 0 || o.top < 0 || o.bottom < 0 || o.left > 1000 || o.right > 1000 || o.top > 1000 ||
            o.bottom > 1000)
            automation::raise(automation::ErrInvalidCall, {}, QStringLiteral("A border percentage is out of range"));
        const SlideGeometry g = ComputeSlideGeometry(source.bitmapWidth(), source.bitmapHeight(), o);
        t.at(10, QStringLiteral("Dest"));
        if (g.resize)
            source.resize(qint32(RoundEven(g.fitW)), qint32(RoundEven(g.fitH)), imaging::ResizeLanczos);
        // The slide is composed from a copy: the source keeps its unsoftened picture.
        QImage pic = imaging::to24Bits(source.picture());
        if (soften && amount != 0)
            pic = imaging::sharpenImage(pic, -amount);
        const QSize picSize(std::max(1, qint32(RoundEven(g.picW))), std::max(1, qint32(RoundEven(g.picH))));
        if (pic.size() != picSize)
            pic = imaging::resampleLanczos(pic, picSize.width(), picSize.height());
        const qint32 W = std::max(1, qint32(RoundEven(g.canvasW))), H = std::max(1, qint32(RoundEven(g.canvasH)));
        if (W > 32767 || H > 32767)
            automation::raise(automation::ErrOverflow);
        QImage canvas(W, H, QImage::Format_RGB32);
        canvas.fill(imaging::toQColor(borderColour_));
        imaging::combineImage(canvas, g.x, g.y, pic);
        if (g.stretch)
            canvas = imaging::resampleLanczos(canvas, std::max(1, qint32(RoundEven(g.finalW))),
                                              std::max(1, qint32(RoundEven(g.finalH))));
        LEADSave_->setPicture(canvas);
        QByteArray bytes;
        if (const qint32 coded = LEADSave_->saveMemory(bytes, imaging::FormatJpeg, 24, 99))
            automation::raise(coded, QStringLiteral("imaging"), imaging::codeDescription(coded));
        // The picture's name is cut where the whole file name would pass the file
        // system's limit (a picture's own name may already take all of it).
        const QString extension = QStringLiteral(".jpg");
        const QString path = JoinFolder(folder, prefix + FitSlideName(prefix, name, extension, nameLimit(folder)) +
                                                    extension);
        // The file's own error (a full disk is error 61, a refused folder 70); the
        // slide of that name stays as it was.
        if (const files::SaveStatus saved = writeReplacing(path, bytes); !saved.ok())
            automation::raiseSaveFailure(saved, QStringLiteral("imaging"));
        written_.append(path);

        // Preview: the largest rectangle of the slide's proportions in the free area.
        const QPoint at = f_.Label1->pos();
        const QSize free(std::max(1, f_.picBackground->width() - at.x()), std::max(1, f_.picBackground->height() - at.y()));
        const QSize shown = canvas.size().scaled(free, Qt::KeepAspectRatio);
        f_.leadThumb->hide();
        f_.leadThumb->setGeometry(QRect(at, shown));
        f_.leadThumb->setPixmap(QPixmap::fromImage(canvas.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        f_.leadThumb->show();
        forms::yield();
        return true;
    } catch (...) {
        passTrapped(t);
    }
}

} // namespace ombrell
