// KvPicShow: transitions, slide painting and panning, slide texts, title slides and
// pop-up notes.
#include "controls/slideshow/KvPicShow.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/slideshow/ShowView.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/imageinfo/TextTargets.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/Effects.h"
#include "platform/imaging/Transitions.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <cmath>

namespace tessaly {

namespace {

// Trap name for ShowPic and prefix of its verbose lines.
const QString PaintSource = QStringLiteral("KvPicShow/ShowPic");

double roundEven(double v) { return std::nearbyint(v); }

// Returns the library's text formatter as a TextFormatting, raising ErrObjectNotSet when the cast
// gives null; PrintText sets its target and limits again before each render.
grenlow::TextFormatting& sharedFormatter()
{
    auto* f = dynamic_cast<grenlow::TextFormatting*>(LibraryTextFormatter().get());
    if (!f)
        automation::raise(automation::ErrObjectNotSet, QStringLiteral("KvPicShow/PrintText"),
                          QStringLiteral("The shared text formatter is not set"));
    return *f;
}

imaging::Color toColor(grenlow::OleColor c)
{
    return forms::fromQColor(toQColor(c));
}

QColor qcolor(imaging::Color c) { return imaging::toQColor(c); }

// The imaging control as the markup renderer's target, drawing each portion of the text
// in the control's text style with its highlight and shadow colours.
class StyledTextTarget : public grenlow::ImagingTextTarget {
public:
    // style_ is the control's text style, handed to drawStyledText for each portion.
    StyledTextTarget(imaging::ImageControl& c, qint32 style) : ImagingTextTarget(c), style_(style) {}
    // Draws one portion of text. Word wrap, alignment and rectangle height are switched to a
    // single top-left line just for this draw and then put back, so the settings GetTextOptions
    // gave the control hold for the next portion.
    void print(const QString& text) override
    {
        // One line at the text position, as the plain target draws it.
        imaging::TextSettings& s = control().text();
        const bool wrap = s.wordWrap;
        const Qt::Alignment alignment = s.alignment;
        const int height = s.rect.height();
        s.wordWrap = false;
        s.alignment = Qt::AlignLeft | Qt::AlignTop;
        // One line high, rounded up, plus two pixels of room.
        s.rect.setHeight(int(std::ceil(control().textHeight(text))) + 2);
        imaging::drawStyledText(control(), text, style_);
        s.wordWrap = wrap;
        s.alignment = alignment;
        s.rect.setHeight(height);
    }

private:
    qint32 style_;
};

} // namespace

// ---- transitions ----

void KvPicShow::initializeSymEffects()
{
    // The tables are built once, on first use (ShowRules.cpp), and never change.
    (void)slideshow::transitionGroups();
}

// Fills effect, grain and delay for the next slide, and index only when an effect was drawn.
// "None" or a pending plainNextTransition_ gives the plain effect with grain 5 and no delay, and
// clears the pending flag. "Random", "Random - Symmetrical" or a group name draws an effect; an
// unknown group name also falls back to the plain effect.
void KvPicShow::getTransitionParameters(const QString& name, qint16& effect, qint16& grain, qint16& delay,
                                        qint16& index)
{
    automation::Trap t(QStringLiteral("KvPicShow/getTransitionParameters"));
    try {
        if (name == QLatin1String("None") || plainNextTransition_) {
            effect = slideshow::PlainEffect;
            grain = 5;
            delay = 0;
            plainNextTransition_ = false;
            return;
        }
        t.at(10, QStringLiteral("GetEffect"));
        if (name == QLatin1String("Random"))
            effect = slideshow::drawRandomEffect(rnd_, speedMhz_);
        else if (name == QLatin1String("Random - Symmetrical"))
            effect = slideshow::drawSymmetricalEffect(rnd_);
        else
            effect = slideshow::drawGroupEffect(rnd_, name);
        // Only drawGroupEffect returns a negative code, for a name that matches no group.
        if (effect < 0) {
            // Told once per show; the slides are painted plainly.
            if (!transitionTold_) {
                transitionTold_ = true;
                FoundationMsgbox(QStringLiteral("Transition effect '") + name + QStringLiteral("' not recognised"), 0,
                                 QString(), QString(), 0);
            }
            effect = slideshow::PlainEffect;
            grain = 5;
            delay = 0;
            return;
        }
        t.at(20, QStringLiteral("GetIndex"));
        index = slideshow::effectIndex(effect);
        t.at(30, QStringLiteral("Get speed"));
        // The host gets a copy of the index, so index keeps the value from effectIndex whatever
        // the host writes back; grain and delay come from the host, given ss_.AdjTrans.
        qint16 indx = index;
        ev().GetTransitionSpeedParameters(indx, ss_.AdjTrans, grain, delay);
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---- painting ----

bool KvPicShow::progressTick()
{
    // Yields so pending events are handled. On break-off it returns false to stop the paint and
    // turns progress events off, which the pan loop in ShowPic checks.
    forms::yield();
    if (breakOff()) {
        leadShow_->EnableProgressEvent = false;
        return false;
    }
    if (paused()) {
        // A pause holds the paint here until it is lifted or the end is requested; an end also
        // stops the paint.
        waitWhile([this] { return paused() && !endRequested_; });
        if (endRequested_) {
            leadShow_->EnableProgressEvent = false;
            return false;
        }
    }
    return true;
}

// Moves the prepared picture from leadPreLoad_ into the view and shows it with a transition, then
// draws its text and, for a panorama, pans across it page by page. The view's properties are set
// with auto repaint off, and the paint happens when auto repaint is switched on.
void KvPicShow::ShowPic(QString& text)
{
    automation::Trap t(PaintSource);
    ShowView& v = *leadShow_;
    try {
        feedbackShown_ = false;
        v.setAutoRepaint(false);
        v.EnableProgressEvent = false;
        // PrepareNextPic already scaled the picture, so W and H are its on-screen size unless it
        // is a panorama.
        const double W = leadPreLoad_->bitmapWidth(), H = leadPreLoad_->bitmapHeight();
        v.setBitmap(0);
        t.at(10, QStringLiteral("Load"));
        const QSize form = formSize();
        const bool panorama = slideshow::isPanorama(W, H, form.width(), form.height(), ss_);
        v.copyBitmapFrom(*leadPreLoad_);
        double dl, dt, dw, dh;
        if (panorama) {
            verboseLine(PaintSource + QStringLiteral(" Panorama"));
            dw = SW_;
            // A panorama is first shown reduced to the screen width and centred vertically: 6000
            // by 1000 on a 1920 by 1080 screen gives 1920 by 320 at top 380.
            dh = H * SW_ / W;
            dl = 0;
            dt = (SH_ - dh) / 2;
        } else {
            verboseLine(PaintSource + QStringLiteral(" Not a Panorama"));
            dw = W;
            dh = H;
            // Any other picture keeps its size and is centred: 1440 by 1080 on 1920 by 1080 lies
            // at left 240, top 0.
            dl = (SW_ - W) / 2;
            dt = (SH_ - H) / 2;
        }
        t.at(20, QStringLiteral("Dest"));
        // Both rectangles are set before either status is checked, and each failure gets its own
        // message box.
        for (qint32 status : {v.SetDstRect(dl, dt, dw, dh), v.SetDstClipRect(dl, dt, dw, dh)})
            if (status != 0)
                FoundationMsgbox(QStringLiteral("SetDstRect failed: ") + QString::number(status), 0, QString(),
                                 QString(), 0);
        v.SetSrcRect(0, 0, W, H);
        v.SetSrcClipRect(0, 0, W, H);

        t.at(30, QStringLiteral("trans"));
        qint16 effect = 0, grain = 0, delay = 0, index = 0;
        getTransitionParameters(ss_.Transition, effect, grain, delay, index);
        verboseLine(PaintSource + QStringLiteral(" Transition ") + ss_.Transition + u' ' + QString::number(effect));
        t.at(40, QStringLiteral("Paint"));
        v.PaintEffect = effect;
        v.EffectGrain = grain;
        v.EffectDelay = delay;
        // The first slide of a show uses fixed transition settings instead of the drawn effect;
        // lastEffect_ records whichever paint effect was used.
        if (slidesPainted_ == 0) {
            v.TransitionStyle = 2;
            v.TransitionEffect = 15001;
            v.PaintEffect = 16001;
            v.EffectGrain = 2;
            v.EffectDelay = 0;
        } else {
            v.TransitionStyle = 0;
            v.TransitionEffect = 1000;
        }
        lastEffect_ = v.PaintEffect;
        ++slidesPainted_;
        verboseLine(PaintSource + QStringLiteral(" Display"));
        // Switching auto repaint on paints the slide; the effect and transition are then reset
        // before the next paint.
        v.setAutoRepaint(true);
        v.PaintEffect = 1000;
        v.setAutoRepaint(false);
        v.TransitionStyle = 0;
        v.TransitionEffect = 1000;
        if (breakOff())
            return;

        t.at(50, QStringLiteral("SubTitle"));
        // A panorama gets text even when its own is blank, since slideTextToDraw may add the pan
        // notice.
        const bool showText = ss_.ShowText && (!text.trimmed().isEmpty() || panorama);
        if (!showText) {
            extraTextTime_ = 0;
        } else {
            verboseLine(PaintSource + QStringLiteral(" Text Display"));
            const QString toDraw = slideshow::slideTextToDraw(text, panorama, ss_);
            const qint16 n = SetupTitle(toDraw);
            t.at(60, QStringLiteral("TextWaitTime"));
            extraTextTime_ = slideshow::extraTextTimeFor(n, ss_);
            // The text stays up for a share of the picture time plus the extra for long texts:
            // PicTime 5000, TextPerTime 0.5 and no extra give 2500 ms.
            const qint64 wait = qint64(roundEven(double(ss_.PicTime) * double(ss_.TextPerTime) + extraTextTime_));
            const slideshow::TimerSetting ts = slideshow::timerForWait(wait);
            // A long wait is split; the remaining part is kept in textTimeLeft_ while the timer
            // takes the capped interval.
            if (ts.left > 0)
                textTimeLeft_ = ts.left;
            tmrText_->setInterval(ts.interval);
            tmrText_->start();
        }
        if (breakOff() || !panorama)
            return;

        t.at(70, QStringLiteral("Panorama"));
        verboseLine(PaintSource + QStringLiteral(" Panorama Display"));
        // The reduced panorama stays with its text until the text time is over.
        waitWhile([this] { return tmrText_->isActive() && !breakOff(); });
        const qint32 Wi = qint32(roundEven(W)), SWi = qint32(roundEven(SW_));
        const QList<slideshow::PanPage> pages = slideshow::panoramaPages(Wi, SWi);
        const double top = (SH_ - H) / 2;
        // Clearing paint: the picture lies outside the screen, only the transition is seen.
        v.TransitionStyle = 2;
        v.TransitionEffect = 2001;
        v.PaintEffect = 5000;
        v.EffectGrain = ss_.PanGranularity * 10;
        v.EffectDelay = 0;
        v.SetDstRect(SW_ + 1, 0, 1, SH_);
        v.SetDstClipRect(SW_ + 1, 0, 1, SH_);
        v.SetSrcRect(0, 0, 1, SH_);
        v.SetSrcClipRect(0, 0, 1, SH_);
        v.setAutoRepaint(true);
        v.setAutoRepaint(false);
        v.TransitionStyle = 0;
        v.TransitionEffect = 1000;
        v.EffectGrain = ss_.PanGranularity;
        // Each page's delay grows with the gap above the picture: a top of 300 adds 10 to
        // PanDelay.
        v.EffectDelay = ss_.PanDelay + (top > 0 ? qint32(top / 30) : 0);
        // Progress events let progressTick pause the pan or stop it, which turns them off again.
        v.EnableProgressEvent = true;
        panningActive_ = true;
        for (const slideshow::PanPage& page : pages) {
            v.setAutoRepaint(false);
            v.SetDstRect(page.destLeft, top, page.srcWidth, H);
            v.SetDstClipRect(page.destLeft, top, page.srcWidth, H);
            v.SetSrcRect(page.srcLeft, 0, page.srcWidth, H);
            v.SetSrcClipRect(page.srcLeft, 0, page.srcWidth, H);
            // progressTick turns progress events off when it stops a paint; only then is
            // breakOff() asked, before and after each page.
            if (!v.EnableProgressEvent && breakOff())
                break;
            v.setAutoRepaint(true);
            if (!v.EnableProgressEvent && breakOff())
                break;
            v.setAutoRepaint(false);
        }
        panningActive_ = false;
        v.EnableProgressEvent = false;
        v.setAutoRepaint(false);
        v.PaintEffect = 1000;
    } catch (...) {
        // Panning state is cleared before the error is passed on, so progress events are not left
        // on.
        panningActive_ = false;
        v.EnableProgressEvent = false;
        passOrRethrow(t);
    }
}

// ---- slide texts ----

qint16 KvPicShow::SetupTitle(const QString& text)
{
    automation::Trap t(QStringLiteral("KvPicShow/SetupTitle"));
    try {
        // Counts the words before drawing; ShowPic turns the count into extra text time.
        const qint16 n = slideshow::wordCountPlusOne(text);
        DrawTitle(text);
        return n;
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvPicShow::DrawTitle(QString text)
{
    automation::Trap t(QStringLiteral("KvPicShow/DrawTitle"));
    try {
        // Plain text, with no markup and no CR LF line break, is centred; any other text keeps its
        // own layout.
        if (!text.contains(QLatin1String("«right»")) && !text.contains(u'«') && !text.contains(QLatin1String("\r\n")))
            text = QStringLiteral("«center»") + text + QStringLiteral("«/center»");
        imaging::ImageControl& c = leadShow_->screen();
        GetTextOptions(QStringLiteral("Slide"), c);
        c.text().alignment = Qt::AlignLeft | Qt::AlignTop;
        const QRectF pic = leadShow_->dstRect();
        // This first rectangle serves only the height measurement. It starts 10 percent of the
        // picture's width in from the picture's left edge and 10 percent of the screen's height
        // down from its top, and is 80 percent of the picture wide.
        c.text().rect = QRect(qRound(pic.left() + pic.width() * 0.1), qRound(SH_ * 0.1), qRound(pic.width() * 0.8),
                              qRound(SH_ * 0.9 - 50));
        t.at(10, QStringLiteral("Height"));
        // The first pass only measures the height; titleLayout then places the text against the
        // picture's bottom and the screen.
        const qint32 height = PrintText(c, text, false);
        grenlow::TextFormatting& f = sharedFormatter();
        t.at(20, QStringLiteral("Adjust"));
        const slideshow::TitleLayout l =
            slideshow::titleLayout(pic, SW_, SH_, height, f.LineHeight(), f.MaxPrintWidth(), forms::TwipsPerPixel);
        // A panel is drawn behind the text only when the layout finds the text running up over the
        // picture.
        if (l.panel) {
            t.at(30, QStringLiteral("background"));
            imaging::ShapeSettings& s = c.shape();
            s.rect = l.panelRect;
            s.kind = imaging::ShapeRoundedRectangle;
            s.fill = ss_.TranslucentBkg ? imaging::FillTranslucent : imaging::FillSolid;
            s.color = ss_.TranslucentBkg ? imaging::rgb(30, 30, 30) : imaging::rgb(0, 0, 0);
            s.borderWidth = 0;
            c.drawShape();
        }
        c.text().rect = l.text;
        PrintText(c, text, true);
        lastDrawnText_ = text;
        leadShow_->update();
    } catch (...) {
        passOrRethrow(t);
    }
}

// Renders text through the shared formatter into ctrl's text rectangle, or with draw false only
// measures it. It returns the printed height rounded half to even. The target and all four limits
// are set on every call.
qint32 KvPicShow::PrintText(imaging::ImageControl& ctrl, const QString& text, bool draw)
{
    automation::Trap t(QStringLiteral("KvPicShow/PrintText"));
    try {
        grenlow::TextFormatting& f = sharedFormatter();
        f.OutputTarget(std::make_shared<StyledTextTarget>(ctrl, textStyleOf(ctrl)));
        const QRect r = ctrl.text().rect;
        f.LeftLimit(float(r.left()));
        f.TopLimit(float(r.top()));
        f.RightLimit(float(r.left() + r.width()));
        f.BottomLimit(float(r.top() + r.height()));
        f.InterLinePercent(0);
        f.OutputText(text);
        f.GetPrintHeightOnly(!draw);
        f.RenderText();
        ctrl.text().rect = r;
        return qint32(roundEven(f.PrintHeight()));
    } catch (...) {
        passTrapped(t);
    }
}

// ---- title, subtitle and end slides ----

void KvPicShow::BuildSlideShowTitle(const QString& text, bool major)
{
    automation::Trap t(QStringLiteral("KvPicShow/BuildSlideShowTitle"));
    try {
        const QSize form = formSize();
        // Both sides are at least one pixel, so an unsized form still yields a bitmap.
        const qint32 w = std::max(form.width(), 1), h = std::max(form.height(), 1);
        leadPreLoad_->createBitmap(w, h, 32);
        t.at(10, QStringLiteral("ShapeLocn"));
        // The panel has 10 percent margins: on 1920 by 1080 it is 1536 by 864 at 192, 108.
        const QRect panel(qRound(0.1 * w), qRound(0.1 * h), qRound(0.8 * w), qRound(0.8 * h));
        t.at(20, QStringLiteral("ShapeGrad"));
        grenlow::IAppServices* f = LibraryFoundation();
        // Without an app services object, fixed edge and contrast colours are used.
        const imaging::Color edge = f ? toColor(f->EdgeColor()) : imaging::rgb(120, 160, 200);
        const imaging::Color contrast = f ? toColor(f->ContrastColor()) : imaging::rgb(232, 240, 248);
        QList<imaging::Color> set;
        // A major title takes the edge colour for its gradient and the contrast colour for its
        // rim; a minor one does the reverse, with the edge colour halved for the rim.
        if (major)
            set = {edge, imaging::rgb(0, 0, 0), contrast, imaging::rgb(128, 128, 128), imaging::rgb(200, 200, 200),
                   imaging::rgb(200, 200, 200), imaging::rgb(128, 128, 128)};
        else
            set = {contrast, imaging::rgb(30, 30, 30), edge / 2, imaging::rgb(128, 128, 128),
                   imaging::rgb(200, 200, 200), imaging::rgb(128, 128, 128), imaging::rgb(80, 80, 80)};
        {
            // The panel: a drop shadow in the second colour, the gradient from the first
            // through the seventh colour to the second, a rim in the third.
            QImage img = leadPreLoad_->picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // The shadow is offset by a hundredth of each side plus one: 20 by 11 pixels on 1920
            // by 1080.
            imaging::paintGradientPanel(img, panel.translated(w / 100 + 1, h / 100 + 1), {qcolor(set[1])});
            imaging::paintGradientPanel(img, panel, {qcolor(set[0]), qcolor(set[6]), qcolor(set[1])});
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(qcolor(set[2]), std::max(2, w / 400)));
            p.setBrush(Qt::NoBrush);
            // The corner radius is a twelfth of the shorter side: 72 for an 864-pixel-high panel.
            const double r = std::min(panel.width(), panel.height()) / 12.0;
            p.drawRoundedRect(QRectF(panel).adjusted(1, 1, -1, -1), r, r);
            p.end();
            leadPreLoad_->setPicture(img);
        }
        t.at(30, QStringLiteral("Text"));
        // Title mode takes the "Title" text options; every other mode takes the "Subt" ones.
        GetTextOptions(picMode_ == PicModeTitle ? QStringLiteral("Title") : QStringLiteral("Subt"), *leadPreLoad_);
        imaging::TextSettings& ts = leadPreLoad_->text();
        ts.alignment = Qt::AlignCenter;
        ts.rect = QRect(qRound(0.15 * w), qRound(0.15 * h), qRound(0.7 * w), qRound(0.7 * h));
        // The imaging layer draws texts as they are: an ampersand needs no doubling.
        drawStyled(*leadPreLoad_, text);
        // Only a major title carries the space bar prompt, in 16-point type centred at the bottom
        // of the text rectangle.
        if (major) {
            t.at(40, QStringLiteral("sBar"));
            ts.alignment = Qt::AlignHCenter | Qt::AlignBottom;
            ts.font.setPointSizeF(16);
            drawStyled(*leadPreLoad_, QStringLiteral("Press space bar to continue"));
        }
        preparedText_.clear();
    } catch (...) {
        passOrRethrow(t);
    }
}

// Draws PopUpNote in a tooltip-coloured box in the ninth of the picture chosen by PopupPos, and
// sets extraTextTime_ from the note's word count. A PopupPos of 0 becomes 5, the centre, and is
// written back to the caller.
void KvPicShow::ShowPopup(qint32& PopupPos, QString& PopUpNote)
{
    automation::Trap t(QStringLiteral("KvPicShow/ShowPopup"));
    try {
        imaging::ImageControl& c = leadShow_->screen();
        GetTextOptions(QStringLiteral("Popup"), c);
        c.text().alignment = Qt::AlignLeft | Qt::AlignTop;
        c.text().wordWrap = false;
        t.at(10, QStringLiteral("Triads"));
        if (PopupPos == 0)
            PopupPos = 5;
        const QRectF pic = leadShow_->dstRect();
        const slideshow::PopupLayout l = slideshow::popupLayout(
            PopupPos, PopUpNote, pic, [&c](const QString& s) { return c.textWidth(s); }, c.textHeight(PopUpNote));
        t.at(20, QStringLiteral("Time"));
        extraTextTime_ = l.extraTextTime;
        t.at(30, QStringLiteral("Display"));
        imaging::ShapeSettings& s = c.shape();
        s.rect = l.box;
        s.kind = imaging::ShapeRectangle;
        s.fill = imaging::FillSolid;
        s.color = forms::fromQColor(QApplication::palette().color(QPalette::ToolTipBase));
        s.borderColor = imaging::rgb(0, 0, 0);
        s.borderWidth = 1;
        c.drawShape();
        c.text().rect = l.text.adjusted(0, 0, 2, 2);
        c.text().textColor = imaging::rgb(0, 0, 0);
        c.text().shadowXDepth = 0;
        c.text().shadowYDepth = 0;
        // popupLayout has already broken the lines, so word wrap stays off.
        drawStyled(c, l.brokenLines.join(u'\n'));
        leadShow_->update();
    } catch (...) {
        passOrRethrow(t);
    }
}

} // namespace tessaly
