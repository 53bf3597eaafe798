/*
 * Builds a toggle button from a framed label and six one-pixel frames. When released, the frames
 * form a raised edge around a flat boxed label; when pressed, they are hidden and the label is
 * sunken. resizeEvent places the label one pixel below the top, and SetButtonState places the
 * frames from the label's geometry. So the look is redrawn on each resize, on each write of state
 * and, while released, on each move or resize of the label. An event filter on the label forwards
 * clicks to the events object with this button's index, and the button never changes its own
 * state.
 */
#include "controls/textsel/KvToggleButton.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/utilities/LibraryState.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

namespace tessaly {

using grenlow::OleColor;

namespace {
// A bare QFrame with no frame shape draws nothing of its own, so auto-filled background in the
// Window colour is what paints the line.
QFrame* makeLine(QWidget* parent, OleColor colour)
{
    auto* f = new QFrame(parent);
    f->setAutoFillBackground(true);
    setPaletteColour(f, QPalette::Window, toQColor(colour));
    return f;
}
constexpr OleColor Sys3DLight = 0x80000016;
constexpr OleColor SysMenu = 0x80000004;
} // namespace

KvToggleButton::KvToggleButton(QWidget* parent, int index) : QWidget(parent), index_(index)
{
    lblButton = new QLabel(this);
    lblButton->setObjectName(QStringLiteral("lblButton"));
    lblButton->setAlignment(Qt::AlignCenter);
    lblButton->setTextFormat(Qt::PlainText);
    lblButton->setAutoFillBackground(true);
    lblButton->setFrameShape(QFrame::Box);
    lblButton->setFrameShadow(QFrame::Plain);
    // The raised edge's inner lines lie one pixel inside the label's box at its left,
    // right and bottom (SetButtonState): the caption keeps clear of them.
    lblButton->setContentsMargins(1, 0, 1, 1);
    // Lets the button see the label's releases, moves and resizes in eventFilter.
    lblButton->installEventFilter(this);
    setDesignWhatsThis(lblButton, 0);
    for (auto& l : LineTop)
        l = makeLine(this, Sys3DLight);
    for (auto& l : LineLeft)
        l = makeLine(this, Sys3DLight);
    LineBottom = makeLine(this, SysButtonShadow);
    LineRight = makeLine(this, SysButtonShadow);
    state_ = false;
}

void KvToggleButton::SetWhatsThisHelpId(qint32 id)
{
    whatsThisId_ = id;
    // ApplyWhatsThisHelpId reads the member, so the id must be stored before it runs.
    ApplyWhatsThisHelpId();
}

void KvToggleButton::ApplyWhatsThisHelpId()
{
    // Only the label has a What's-this id; the lines have none.
    lblButton->setProperty(WhatsThisProperty, whatsThisId_);
}

void KvToggleButton::Enabled(bool on)
{
    // Enabled() and writeProperties report the stored flag, while eventFilter gates clicks on the
    // label's own enabled state.
    enabled_ = on;
    lblButton->setEnabled(on);
}

void KvToggleButton::SetContext(grenlow::IAppServices* FoundationApp, qint32, qint32, const QString& ApplicationName)
{
    setLibraryFoundation(FoundationApp);
    // The library gets the services object before the trapped block runs, so it is set even if
    // that block fails. The help file is taken only when a services object was given.
    reporting("Tessaly/KvToggleButton/SetContext", [&](automation::Trap&) {
        libraryState().applicationTitle = ApplicationName;
        if (FoundationApp)
            libraryState().helpFile = FoundationApp->HelpLocation();
    });
}

void KvToggleButton::LabelFont(const QFont& f)
{
    // The font lives on the widget itself (LabelFont() and writeProperties read font()) and is
    // then copied to the label that draws the caption.
    setFont(f);
    ApplyLabelFont();
}

void KvToggleButton::ApplyLabelFont() { lblButton->setFont(font()); }

void KvToggleButton::caption(const QString& text)
{
    caption_ = text;
    lblButton->setText(text);
}

void KvToggleButton::state(bool pressed)
{
    state_ = pressed;
    SetButtonState(pressed);
}

// SetButtonState hides all six lines together and shows all six together, so the bottom line
// stands for all of them.
bool KvToggleButton::edgeLinesVisible() const { return !LineBottom->isHidden(); }

QList<QPair<QString, QVariant>> KvToggleButton::writeProperties() const
{
    return {{QStringLiteral("State"), state_},
            {QStringLiteral("Caption"), caption_},
            {QStringLiteral("LabelFont"), font()},
            {QStringLiteral("Enabled"), enabled_}};
}

void KvToggleButton::readProperties(const QVariantMap& bag)
{
    // Keys match in any letter case. When two keys differ only in case, the first in the map's key
    // order wins. A missing key gives an invalid QVariant.
    auto find = [&](const char* key) -> QVariant {
        for (auto it = bag.begin(); it != bag.end(); ++it)
            if (it.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return it.value();
        return {};
    };
    const QVariant s = find("State");
    state_ = s.isValid() && s.toBool();
    caption_ = find("Caption").toString();
    // A missing Enabled is an invalid variant whose toBool is false, so the label ends up
    // disabled.
    Enabled(find("Enabled").toBool());
    const QVariant f = find("LabelFont");
    // Without a usable LabelFont, the current font stays.
    if (f.canConvert<QFont>() && f.isValid())
        LabelFont(f.value<QFont>());
    // Only the text is set here: state_ was written directly, so the raised or pressed look
    // follows at the next resize or state write.
    lblButton->setText(caption_);
}

QSize KvToggleButton::neededSize() const
{
    // The label stands a pixel down; inside its box line come the edge's inner lines.
    const QMargins m = lblButton->contentsMargins();
    const int frame = 2 * lblButton->frameWidth();
    const QSize text = QFontMetrics(lblButton->font()).size(0, lblButton->text());
    // With a 40 by 14 caption, a frame width of 1 and margins 1, 0, 1, 1, the width is 40+2+1+1 =
    // 44 and the height is 1+14+2+0+1 = 18. The leading 1 is the label's offset below the top.
    return QSize(text.width() + frame + m.left() + m.right(), 1 + text.height() + frame + m.top() + m.bottom());
}

void KvToggleButton::resizeEvent(QResizeEvent*)
{
    // The label covers all but the top pixel row, where the outer top line is drawn at y 0. The
    // height is kept at 0 or more for a widget less than one pixel high.
    lblButton->setGeometry(0, 1, width(), std::max(0, height() - 1));
    SetButtonState(state_);
}

bool KvToggleButton::eventFilter(QObject* o, QEvent* e)
{
    // The raised edge follows the label wherever it is placed (a caption's fit may
    // move or widen it before the button itself grows).
    if (o == lblButton && (e->type() == QEvent::Resize || e->type() == QEvent::Move) && !state_)
        SetButtonState(false);
    // A release counts as a click only while the label is enabled and the release point lies
    // inside it; the press point is not checked. Returning false lets the label handle the event
    // as well.
    if (o == lblButton && e->type() == QEvent::MouseButtonRelease && lblButton->isEnabled()) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (lblButton->rect().contains(me->position().toPoint()) && events_)
            events_->Click(index_);
        return false;
    }
    return QWidget::eventFilter(o, e);
}

void KvToggleButton::SetButtonState(bool pressed)
{
    // Any exception in the redraw is caught and passed to reportOrRethrow with this trap.
    automation::Trap t(QStringLiteral("Tessaly/KvToggleButton/SetButtonState"));
    try {
        if (pressed) {
            // Pressed changes only the frame. The label's background keeps the colour the released
            // branch last set.
            lblButton->setFrameShape(QFrame::Panel);
            lblButton->setFrameShadow(QFrame::Sunken);
            for (QFrame* l : {LineTop[0], LineTop[1], LineLeft[0], LineLeft[1], LineBottom, LineRight})
                l->hide();
        } else {
            lblButton->setFrameShape(QFrame::Box);
            lblButton->setFrameShadow(QFrame::Plain);
            setPaletteColour(lblButton, QPalette::Window, toQColor(SysMenu));
            // The label is a child of this widget, so these are the button's coordinates in which
            // the lines are placed.
            const int L = lblButton->x(), T = lblButton->y(), W = lblButton->width(), H = lblButton->height();
            // Lines in pixels: (x1, y1) to (x2, y2) inclusive, one pixel thick.
            auto put = [](QFrame* f, int x1, int y1, int x2, int y2) {
                f->setGeometry(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
                f->show();
                // The lines overlap the label's pixels, so raising them keeps them drawn on top.
                f->raise();
            };
            // With the label at (0, 1) sized 50 by 20, the outer top line is y 0, x 0–49 and the
            // inner one y 1, x 0–48. The left lines are x 0, y 1–20 and x 1, y 1–19. The bottom
            // shadow is y 19, x 1–48, and the right shadow x 48, y 2–19.
            put(LineTop[0], L, 0, L + W - 1, 0);
            put(LineTop[1], L, T, L + W - 2, T);
            put(LineLeft[0], L, T, L, T + H - 1);
            put(LineLeft[1], L + 1, T, L + 1, T + H - 2);
            put(LineBottom, L + 1, T + H - 2, L + W - 2, T + H - 2);
            put(LineRight, L + W - 2, T + 1, L + W - 2, T + H - 2);
        }
        update();
    } catch (...) {
        reportOrRethrow(t);
    }
}

} // namespace tessaly
