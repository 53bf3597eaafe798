/*
 * Shows a small top-most preview of sample picture text above a text selector and keeps it in step
 * with that selector. textSelectorDetails records the selector's screen position and width in
 * twips. ShowSample pushes the stored text arrays into an information-text object created on first
 * use, has the shared formatter measure and then draw the text into image_, and calls DisplayForm.
 * DisplayForm feeds those sizes and the screen's work area to placePreview, shows the form without
 * the focus and starts a 250 ms timer. On each tick placementTick either unloads the form or
 * places it again when the selector moved. Errors go to the application services when
 * SetApplicationContext gave them, and to reportTrapped otherwise.
 */
#include "controls/textsel/frmTextSample.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/imageinfo/TextTargets.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Object.h"
#include "platform/forms/Foreground.h"
#include "platform/forms/ToolWindow.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Fonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <limits>

namespace tessaly {

namespace {

constexpr int Tpp = forms::TwipsPerPixel;
constexpr grenlow::OleColor SysInfoBackground = 0x80000018;
constexpr grenlow::OleColor SysWindowTextColour = 0x80000008;

// Rounds to the nearest integer in the current rounding mode; in the default mode halves go to
// even, so 2.5 becomes 2 and 3.5 becomes 4.
qint32 whole(double v) { return static_cast<qint32>(std::nearbyint(v)); }

// True for the qint16 range, -32768 to 32767, which placePreview demands of every scroll bar
// value.
bool fits16(qint64 v) { return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max(); }

} // namespace

// Works entirely in twips: the preview first sits just above the selector, as wide as the selector
// plus the frame and centred on it; e.g. picHeight 3000, py 15, selTop 2000 and frameV 30 give
// height 3030 and top 2000-3030-60 = -1090.
PreviewPlacement placePreview(const PreviewPlacementInput& in)
{
    PreviewPlacement out;
    out.height = whole(double(in.picHeight) + 2.0 * in.py);
    out.left = whole(in.selLeft - in.frameH / 2.0);
    out.top = in.selTop - out.height - 2 * in.frameV;
    out.width = in.selWidth + in.frameH;
    // Too high for minTop: the form is cut to the space between minTop and the selector and gets a
    // scroll bar; with lineHeight 240 and minTop 200, n = floor(1800/240) = 7, so top =
    // 2000-(1680+100+30) = 190, height 1800, scrollHeight 1770 and scrollMax 3000-1770 = 1230.
    if (out.top < in.minTop) {
        // Guards the division below against a zero line height.
        if (in.lineHeight == 0) {
            out.ok = false;
            out.failure = QStringLiteral("The preview needs a scroll bar but its text has no line height.");
            return out;
        }
        const qint64 n = static_cast<qint64>(std::floor(double(in.selTop - in.minTop) / in.lineHeight));
        out.top = in.selTop - whole(double(n) * in.lineHeight + 100 + 2.0 * in.py);
        out.height = in.selTop - in.minTop;
        out.scroll = true;
        out.scrollHeight = std::max(out.height - in.frameV, in.py);
        out.width = whole(double(out.width) + in.scrollWidth);
        const qint64 max = qint64(in.picHeight) - out.scrollHeight;
        // The scroll bar's range and steps must be 16-bit values; any value that would not fit
        // ends the placement as a failure rather than a truncated range.
        if (!fits16(max) || !fits16(in.agHeight) || !fits16(out.scrollHeight)) {
            out.ok = false;
            out.failure = QStringLiteral("The preview's text is too long for its scroll bar.");
            return out;
        }
        // The small step is one line of the form's font and the large step one visible height of
        // the bar.
        out.scrollMax = static_cast<qint32>(max);
        out.scrollSmall = in.agHeight;
        out.scrollLarge = out.scrollHeight;
    }
    // Past the right edge of the work area the preview is pulled left by its width plus one "Ag"
    // width; the left clamp after it wins when both apply.
    if (in.workRight < out.left + out.width)
        out.left = whole(double(in.workRight) - out.width - in.agWidth);
    // Inside the work area on the left too.
    if (out.left < in.workLeft)
        out.left = in.workLeft;
    return out;
}

// Another program in front closes the preview and one of the application's own windows keeps it.
// Any other window of the application closes it only when that window's title is non-empty and
// does not start with "· ", so an empty title or "· Details" keeps it open.
bool previewClosesFor(bool otherProgram, bool ownWindow, const QString& title)
{
    if (otherProgram)
        return true;
    if (ownWindow)
        return false;
    return !title.isEmpty() && !title.startsWith(QStringLiteral("\u00B7 "));
}

frmTextSample::frmTextSample() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("frmTextSample"));
    forms::makeTopMostToolWindow(this, nullptr);
    setAutoFillBackground(true);
    // The one-pixel margin leaves room for the border drawn in paintEvent; the label and the
    // scroll bar are placed from (1, 1) for the same reason.
    setContentsMargins(1, 1, 1, 1);
    forms::useFormFont(this);
    picTextSample = new QLabel(this);
    picTextSample->setObjectName(QStringLiteral("picTextSample"));
    picTextSample->setAutoFillBackground(true);
    setPaletteColour(picTextSample, QPalette::Window, toQColor(SysInfoBackground));
    // Mouse presses on the label reach eventFilter, which unloads the preview.
    picTextSample->installEventFilter(this);
    vscText = new QScrollBar(Qt::Vertical, this);
    vscText->setObjectName(QStringLiteral("vscText"));
    // Starts at the 16-bit maximum; DisplayForm sets the real range before the bar is shown.
    vscText->setRange(0, 32767);
    vscText->hide();
    QObject::connect(vscText, &QScrollBar::valueChanged, this,
                     [this](int v) { picTextSample->move(picTextSample->x(), 1 - forms::twipsToPixels(v)); });
    tmrFormPlacement = makeTimer(this, "tmrFormPlacement", 250);
    tmrFreeWindow = makeTimer(this, "tmrFreeWindow", 5000);
    QObject::connect(tmrFormPlacement, &QTimer::timeout, this, [this] { placementTick(); });
    // Acts once per start: it logs a line and stops itself, and SetTopMostWindow restarts it on
    // every display.
    QObject::connect(tmrFreeWindow, &QTimer::timeout, this, [this] {
        verboseLine(QStringLiteral("Tessaly/frmTextSample/tmrFreeWindow_Timer"));
        tmrFreeWindow->stop();
    });
}

frmTextSample::~frmTextSample() = default;

void frmTextSample::SetApplicationContext(grenlow::IAppServices* services)
{
    // A null pointer is stored too, which later sends errors to reportTrapped; the library's
    // application title changes only when services are given.
    services_ = services;
    if (services)
        libraryState().applicationTitle = services->ApplicationName();
}

void frmTextSample::RequiredTextArrays(const QList<bool>& InfoRequiredInd, const QStringList& InfoDescriptor,
                                       const QStringList& InfoPrefix, const QStringList& InfoSeparator)
{
    // Only stored here; ShowSample pushes these lists into the information-text object on each
    // rendering.
    required_ = InfoRequiredInd;
    descriptors_ = InfoDescriptor;
    prefixes_ = InfoPrefix;
    separators_ = InfoSeparator;
}

// Screen position in twips (pixels times Tpp); 0 when no selector is set or it has been destroyed,
// since the QPointer then reads null.
qint32 frmTextSample::selectorLeftTw() const { return selector_ ? selector_->mapToGlobal(QPoint(0, 0)).x() * Tpp : 0; }
qint32 frmTextSample::selectorTopTw() const { return selector_ ? selector_->mapToGlobal(QPoint(0, 0)).y() * Tpp : 0; }

void frmTextSample::textSelectorDetails(QWidget* parentWindow, QWidget* selector, const QVariant& selLines)
{
    automation::Trap t(QStringLiteral("Tessaly/frmTextSample/textSelectorDetails"));
    try {
        parentWindow_ = parentWindow;
        selector_ = selector;
        // The parent window and the null selector are already stored when this raises.
        if (!selector)
            automation::raise(automation::ErrObjectRequired, t.source());
        selLeft_ = selectorLeftTw();
        selTop_ = selectorTopTw();
        selWidth_ = selector->width() * Tpp;
        lines_ = selLines;
        // Resets the lowest top, in twips, that placePreview lets the preview take.
        minTop_ = 200;
    } catch (...) {
        // Before SetApplicationContext the preview has nobody to report through.
        if (!services_)
            throw;
        t.capture();
        grenlow::reportError(services_, t);
    }
}

void frmTextSample::ShowSample()
{
    automation::Trap t(QStringLiteral("Tessaly/frmTextSample/ShowSample"));
    try {
        // -1 records that the bar sat at its bottom, so DisplayForm returns there even when the
        // new range differs; any other value is kept as it is.
        remembered_ = vscText->value() == vscText->maximum() ? -1 : vscText->value();
        // The information-text object is created once per load and released by unload.
        if (!info_) {
            t.section(QStringLiteral("Initialize: information text"));
            infoObject_ = automation::createObject(QString::fromLatin1(grenlow::ImageInfoTextProgId));
            info_ = dynamic_cast<grenlow::ISampleInfoText*>(infoObject_.get());
            // An object of another type is dropped at once, so the next ShowSample tries the
            // creation again.
            if (!info_) {
                infoObject_.reset();
                automation::raise(automation::ErrTypeMismatch, QString::fromLatin1(grenlow::ImageInfoTextProgId));
            }
            info_->SetApplicationContext(LibraryFoundation());
        }
        info_->TextRequired(required_);
        info_->Descriptors(descriptors_);
        info_->Prefixes(prefixes_);
        info_->Separators(separators_);
        sample_ = info_->GetSampleImageInfoText();

        t.section(QStringLiteral("Initialize: text formatter"));
        auto formatter = std::dynamic_pointer_cast<grenlow::TextFormatting>(LibraryTextFormatter());
        if (!formatter)
            automation::raise(automation::ErrObjectRequired, QStringLiteral("Grenlow.TextFormatting"));
        // The first pass only measures: a one-pixel-high image as wide as the selector, 100-twip
        // margins, and a bottom limit of twice the screen height (768 pixels when the form has no
        // screen) so the whole text is counted.
        const int widthPx = std::max(1, forms::twipsToPixels(selWidth_));
        QImage measure(widthPx, 1, QImage::Format_RGB32);
        auto target = std::make_shared<grenlow::PaintTextTarget>(grenlow::PaintTextTarget::PictureBox, measure);
        target->setFont(picTextSample->font());
        formatter->OutputTarget(target);
        formatter->LeftLimit(100);
        formatter->TopLimit(100);
        formatter->RightLimit(float(selWidth_ - 100));
        formatter->BottomLimit(float(2 * (screen() ? screen()->geometry().height() : 768) * Tpp));
        formatter->InterLinePercent(0);
        formatter->FontSize(fontSize_);
        formatter->FontName(fontName_);
        formatter->OutputText(sample_);
        formatter->GetPrintHeightOnly(true);
        formatter->RenderText();
        lineHeight_ = whole(formatter->LineHeight());
        qint32 picH;
        // With no line count the picture is the whole text's printed height plus 200 twips; with
        // one it is 200 plus that many lines, e.g. 3 lines of 240 give 920 twips, and the bottom
        // limit below cuts off what does not fit.
        if (!lines_.isValid() || lines_.isNull() || lines_.toString().isEmpty())
            picH = whole(formatter->PrintHeight() + 200);
        else
            picH = whole(200 + lines_.toDouble() * formatter->LineHeight());
        formatter->BottomLimit(float(picH - 100));
        // The second pass draws into image_, sized in pixels from picH and filled with the
        // background colour first.
        image_ = QImage(widthPx, std::max(1, forms::twipsToPixels(picH)), QImage::Format_RGB32);
        image_.fill(toQColor(SysInfoBackground));
        auto drawTarget = std::make_shared<grenlow::PaintTextTarget>(grenlow::PaintTextTarget::PictureBox, image_);
        drawTarget->setFont(picTextSample->font());
        drawTarget->setForeColor(toQColor(SysWindowTextColour));
        formatter->OutputTarget(drawTarget);
        formatter->GetPrintHeightOnly(false);
        formatter->RenderText();
        formatter->PrintHeight();
        // Leaves the shared formatter without a target that refers to this form's image.
        formatter->OutputTarget(nullptr);
        picTextSample->setPixmap(QPixmap::fromImage(image_));
        picTextSample->setGeometry(1, 1, image_.width(), image_.height());
        DisplayForm();
    } catch (...) {
        t.capture();
        if (services_)
            grenlow::reportError(services_, t);
        else
            reportTrapped(t);
    }
}

void frmTextSample::DisplayForm()
{
    automation::Trap t(QStringLiteral("Tessaly/frmTextSample/DisplayForm"));
    try {
        PreviewPlacementInput in;
        in.selLeft = selLeft_;
        in.selTop = selTop_;
        in.selWidth = selWidth_;
        // Every input is in twips: the image height is converted back from pixels, and the frame
        // is two pixels each way.
        in.picHeight = image_.height() * Tpp;
        in.frameH = 2 * Tpp;
        in.frameV = 2 * Tpp;
        in.lineHeight = lineHeight_;
        in.minTop = minTop_;
        const QRect work = forms::workAreaOf(selector_ ? selector_.data() : nullptr);
        in.workLeft = work.left() * Tpp;
        // QRect::right is the last pixel inside the area, so one is added to get the right edge.
        in.workRight = (work.right() + 1) * Tpp;
        in.scrollWidth = vscText->sizeHint().width() * Tpp;
        const QFontMetrics fm(font());
        // The form's own font sets the right-edge margin and the scroll bar's small step.
        in.agWidth = fm.horizontalAdvance(QStringLiteral("Ag")) * Tpp;
        in.agHeight = fm.height() * Tpp;
        const PreviewPlacement p = placePreview(in);
        // A failed placement hides the form and stops following the selector before raising, so
        // the catch below reports p.failure.
        if (!p.ok) {
            hide();
            tmrFormPlacement->stop();
            automation::raise(automation::ErrOverflow, t.source(), p.failure);
        }
        if (p.scroll) {
            // The bar sits to the right of the image inside the one-pixel margin; its maximum goes
            // to pixels and back so that it is a multiple of Tpp.
            vscText->setGeometry(1 + image_.width(), 1, in.scrollWidth / Tpp, forms::twipsToPixels(p.scrollHeight));
            vscText->setRange(0, forms::twipsToPixels(p.scrollMax) * Tpp);
            vscText->setSingleStep(p.scrollSmall);
            vscText->setPageStep(p.scrollLarge);
            // Reset to 0 for now; the remembered position is restored only after the form is
            // shown.
            vscText->setValue(0);
            vscText->show();
        } else {
            vscText->hide();
        }
        // placed_ keeps the twips rectangle for placedTwips, while the window is shown at its
        // pixel equivalent without taking the focus.
        placed_ = QRect(p.left, p.top, p.width, p.height);
        picTextSample->move(1, 1);
        forms::showTopMostWithoutFocus(this,
                                       QRect(p.left / Tpp, p.top / Tpp, forms::twipsToPixels(p.width),
                                             forms::twipsToPixels(p.height)),
                                       selector_);
        SetTopMostWindow();
        tmrFormPlacement->start();
        if (p.scroll) {
            // -1 from ShowSample, or a value the new range cannot hold, goes to the bottom; e.g. a
            // remembered 900 with a new maximum of 600 lands at 600.
            if (remembered_ == -1 || remembered_ > vscText->maximum())
                vscText->setValue(vscText->maximum());
            else
                vscText->setValue(remembered_);
        }
    } catch (...) {
        t.capture();
        if (services_)
            grenlow::reportError(services_, t);
        else
            reportTrapped(t);
    }
}

void frmTextSample::SetTopMostWindow()
{
    // Raises the form and restarts the one-shot tmrFreeWindow.
    raise();
    tmrFreeWindow->start();
}

void frmTextSample::placementTick()
{
    automation::Trap t(QStringLiteral("Tessaly/frmTextSample/tmrFormPlacement_Timer"));
    try {
        verboseLine(QStringLiteral("Tessaly/frmTextSample/tmrFormPlacement_Timer"));
        const forms::Foreground fg = forms::foregroundWindow();
        // The application's own windows here are the preview, the selector's parent window, the
        // selector and the selector's top-level window.
        const bool own = fg.window == this || (parentWindow_ && fg.window == parentWindow_.data()) ||
                         (selector_ && (fg.window == selector_.data() || fg.window == selector_->window()));
        if (!fg.otherProgram && !fg.window) {
            // Nothing of the application is active and no other program is known to be:
            // the empty title's exception.
        } else if (previewClosesFor(fg.otherProgram, own, fg.title)) {
            unload();
            return;
        }
        if (!selector_)
            return;
        const qint32 l = selectorLeftTw(), tp = selectorTopTw();
        // Only a move of the selector, compared in twips, triggers a new placement; a change of
        // width alone does not.
        if (l == selLeft_ && tp == selTop_)
            return;
        selLeft_ = l;
        selTop_ = tp;
        // DisplayForm reuses the image from the last ShowSample; only the placement is computed
        // again.
        DisplayForm();
    } catch (...) {
        t.capture();
        if (services_)
            grenlow::reportError(services_, t);
        else
            reportTrapped(t);
    }
}

void frmTextSample::unload()
{
    // Stops both timers so no tick acts on the hidden form; releasing the information-text object
    // makes the next ShowSample create a new one.
    tmrFormPlacement->stop();
    tmrFreeWindow->stop();
    hide();
    loaded_ = false;
    info_ = nullptr;
    infoObject_.reset();
}

void frmTextSample::RemovePreview() { unload(); }

// Any key closes the preview.
void frmTextSample::keyPressEvent(QKeyEvent*) { unload(); }

void frmTextSample::paintEvent(QPaintEvent*)
{
    // The fixed single-line border.
    QPainter p(this);
    p.setPen(toQColor(SysWindowTextColour));
    // Shrunk by one pixel so the pen's right and bottom lines fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool frmTextSample::eventFilter(QObject* o, QEvent* e)
{
    // A mouse press on the picture closes the preview and is consumed; every other event goes on
    // to QWidget.
    if (o == picTextSample && e->type() == QEvent::MouseButtonPress) {
        unload();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

} // namespace tessaly
