/*
 * Shows one picture fitted on a black full-screen window until a key or a click closes it. open
 * hands out the single view kept in a guarded static pointer; the host sets gamma, zoom limit and
 * add-ins, then LoadImage decodes through the shared loader, turns, fits with fullscreen::fit,
 * resamples the bitmap and records its place in leadRect_, which paintEvent draws into. Closing
 * deletes the view, so the pointer reads null and the next open builds a fresh one.
 */
#include "controls/thumbgrid/dialogs/FullScreenView.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/utilities/PictureLoader.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/Twips.h"
#include "platform/scripting/Dictionary.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace tessaly {

namespace {
// A guarded pointer turns null by itself when the view is deleted on close, which tells open to
// build a new one.
QPointer<FullScreenView>& theView()
{
    static QPointer<FullScreenView> view;
    return view;
}
// Empty until setScreenSize gives a size; while it is empty, the real screens count.
QSize& screenOverride()
{
    static QSize size;
    return size;
}
// The shortest decimal text of a number.
QString number(double v) { return QString::number(v, 'g', 15); }
} // namespace

// Width fit first, then height fit when too tall, then the zoom cap. Example: screen 1920 x 1080,
// picture 800 x 600, limit 100: the width fit gives 1920 x 1440, which is too tall, so 1440 x
// 1080; that is 180 %, above 100, so the result is 800 x 600. A limit of 0 or below leaves 1440 x
// 1080.
QSizeF fullscreen::fit(float sw, float sh, float bw, float bh, qint32 maxMagnification)
{
    float w = sw;
    float h = sw * bh / bw;
    if (sh < h) {
        h = sh;
        w = bw * sh / bh;
    }
    if (maxMagnification > 0) {
        const float zoom = h * 100.0f / bh;
        if (zoom > float(maxMagnification)) {
            w = bw * float(maxMagnification) / 100.0f;
            h = bh * float(maxMagnification) / 100.0f;
        }
    }
    return QSizeF(w, h);
}

FullScreenView* FullScreenView::open(QWidget* near)
{
    if (!theView())
        theView() = new FullScreenView(near);
    // Replaced at every opening, so a reused view covers the screen of the latest caller.
    theView()->near_ = near;
    return theView();
}

FullScreenView* FullScreenView::current() { return theView(); }

void FullScreenView::setScreenSize(const QSize& pixels) { screenOverride() = pixels; }

FullScreenView::FullScreenView(QWidget* near) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool),
                                                lead_(QStringLiteral("LEAD1")), near_(near)
{
    setObjectName(QStringLiteral("frmFullScreen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

QSize FullScreenView::screenFor(QWidget* near) const
{
    // Order of choice: the test size, the screen of near, the primary screen, then 1024 x 768 when
    // no screen exists.
    if (!screenOverride().isEmpty())
        return screenOverride();
    QScreen* s = near ? near->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

QRect FullScreenView::pictureGeometry() const { return leadRect_; }

void FullScreenView::SetGammaCorrection(qint16 gamma)
{
    gamma_ = gamma;
    // Values of 0 and 1 are only stored; they leave the imaging layer's display gamma as it was.
    if (gamma > 1)
        lead_.setDisplayGamma(gamma);
}

void FullScreenView::LoadImage(const QString& filename, qint32 rotation)
{
    automation::Trap t(QStringLiteral("Tessaly/frmFullScreen/LoadImage"));
    try {
        t.at(10);
        screen_ = screenFor(near_);
        const qint32 tpp = forms::TwipsPerPixel;
        const double screenW = double(screen_.width()) * tpp;  // twips
        const double screenH = double(screen_.height()) * tpp;
        // screenW and screenH are twips, used for the log and the centring; sw and sh divide back
        // to pixels for fit.
        const float sw = float(screenW / tpp);
        const float sh = float(screenH / tpp);
        lead_.setBitmap(0);
        // Decoding may stop at the smallest reduced size that still covers the screen.
        lead_.setDecodeBox(screen_);

        t.at(20);
        const bool cancel = false;
        QString errText;
        // A host without add-ins: the loader's own routes alone.
        static const scripting::Dictionary noAddins;
        const qint32 code = utilities::GetImageFromFile(LibraryFoundation(), lead_, filename,
                                                        addins_ ? addins_.get() : &noAddins, cancel, errText);
        // Cleared right after the load, so the reduction bounds only this decode.
        lead_.setDecodeBox(QSize());
        if (code == 0 && lead_.hasPicture()) {
            t.at(30);
            // The picture's own size: the file's when the decode was reduced.
            double scale = 1.0;
            // Example: a 6000 x 4000 file decoded at 1500 x 1000 gives scale 4, so the fit and the
            // zoom limit work from 6000 x 4000.
            if (lead_.infoWidth() > lead_.bitmapWidth() && lead_.bitmapWidth() > 0 && lead_.infoHeight() > 0)
                scale = double(lead_.infoWidth()) / lead_.bitmapWidth();
            // Only a positive rotation turns the bitmap; the call takes the rotation times 100. It
            // runs before bw and bh are read, so a quarter turn swaps the sizes the fit sees,
            // while the uniform scale stays valid.
            if (rotation > 0)
                lead_.rotate(rotation * 100, imaging::RotateResize | imaging::RotateResample, imaging::rgb(0, 0, 0));
            const float bw = float(lead_.bitmapWidth() * scale);
            const float bh = float(lead_.bitmapHeight() * scale);
            t.at(40);
            if (grenlow::IAppServices* f = LibraryFoundation())
                f->SessionLogAdd(QStringLiteral("FULLSCREEN Width: ") + number(screenW) + QStringLiteral(" TPPX: ") +
                                 number(tpp) + QStringLiteral(" Height: ") + number(screenH) +
                                 QStringLiteral(" TPPY: ") + number(tpp));
            t.at(50);
            const QSizeF wh = fullscreen::fit(sw, sh, bw, bh, maxMagnification_);
            // Centring in twips, then back to pixels: on 1920 x 1080 with a fit of 1440 x 1080,
            // left is (28800 - 21600) / 2 = 3600 twips, which is 240 pixels, and top is 0.
            const double left = (screenW - tpp * wh.width()) / 2;
            const double top = (screenH - tpp * wh.height()) / 2;
            leadRect_ = QRect(forms::twipsToPixels(left), forms::twipsToPixels(top),
                              forms::twipsToPixels(tpp * wh.width()), forms::twipsToPixels(tpp * wh.height()));
            t.at(60);
            const qint32 w = std::max<qint32>(1, automation::toInt32(wh.width()));
            const qint32 h = std::max<qint32>(1, automation::toInt32(wh.height()));
            // The bitmap is resampled to the fitted size, at least 1 x 1, so paintEvent draws it
            // without more scaling; a bitmap already that size is left alone.
            if (w != lead_.bitmapWidth() || h != lead_.bitmapHeight())
                lead_.resize(w, h, imaging::ResizeResample);
        } else {
            t.at(70);
            // Failure path, also taken when the loader returns 0 but holds no picture: a black,
            // screen-sized image with the message fills the whole view.
            leadRect_ = QRect(QPoint(0, 0), screen_);
            QImage img(std::max(1, screen_.width()), std::max(1, screen_.height()), QImage::Format_RGB32);
            img.fill(Qt::black);
            const QRectF box(sw * 0.1, sh * 0.1, sw * 0.8, sh * 0.8);
            QString name = filename;
            const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
            if (cut >= 0)
                name = name.mid(cut + 1);
            const QString text =
                QStringLiteral("Cannot display ") + name + QStringLiteral("\nhas an invalid image format");
            {
                QPainter p(&img);
                QFont font = p.font();
                font.setBold(true);
                font.setPointSizeF(std::max(12.0, sh / 40.0));
                p.setFont(font);
                const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
                p.setPen(QColor(100, 100, 100));
                // The grey copy, 3 pixels down and right, is drawn first so the white text lands
                // on top of it as a shadow.
                p.drawText(box.translated(3, 3), flags, text);
                p.setPen(Qt::white);
                p.drawText(box, flags, text);
            }
            lead_.setPicture(img);
        }
        t.at(80);
        // With a test size the view is a plain window of that size at the origin; otherwise it
        // moves onto near's screen before going full screen.
        if (!screenOverride().isEmpty()) {
            setGeometry(QRect(QPoint(0, 0), screen_));
            show();
        } else {
            QScreen* s = near_ ? near_->screen() : nullptr;
            if (s)
                setGeometry(s->geometry());
            showFullScreen();
        }
        raise();
        activateWindow();
        setFocus(Qt::OtherFocusReason);
        update();
    } catch (...) {
        passTrapped(t);
    }
}

void FullScreenView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (lead_.hasPicture())
        lead_.paint(p, QRectF(leadRect_));
}

void FullScreenView::unload()
{
    // The view goes with its stored values; the next opening makes a fresh one.
    hide();
    close();
}

void FullScreenView::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    unload();
}

void FullScreenView::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    // A press on the picture closes the view when the button is released on it.
    if (leadRect_.contains(e->position().toPoint())) {
        pressedOnPicture_ = true;
        return;
    }
    // A press on the black margin closes the view on the press itself.
    unload();
}

void FullScreenView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Closes only when both the press and the release fall inside the picture; every release
    // clears the flag.
    if (pressedOnPicture_ && leadRect_.contains(e->position().toPoint()))
        unload();
    pressedOnPicture_ = false;
}

} // namespace tessaly
