// KvTextSel: construction, the rows and their events, the formatting buttons, the
// position bar and the restore-prefix image.
#include "controls/textsel/KvTextSel.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/Utilities.h"
#include "controls/textsel/TextStrings.h"
#include "controls/textsel/frmTextSample.h"
#include "platform/automation/Error.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Twips.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace tessaly {

using namespace textsel;

namespace {
// One formatting button's design: its caption, its design width in twips and its label style.
// Index i of the table is button i, and setUpFormattingButtons and SetFormattingButtonState pair
// button i with FormattingCodes().at(i), so the rows must stay in the codes' order.
struct ButtonDesign {
    const char* caption;
    int width;
    int style; // 0 plain, 1 bold, 2 italic, 3 underlined
};
// Eight entries, one per KvToggleButton1 index. Button 3 (centre) and button 5 (right) are offered
// only to single items, and buttons 6 and 7 only to multi items (showRowFocus). The widths stay
// the buttons' minimum widths in layoutPass and neededTwips.
const ButtonDesign Buttons[8] = {{"b", 225, 1},        {"i", 225, 2},        {"u", 225, 3},   {"center ^", 660, 0},
                                 {"new line ¶", 870, 0}, {"right", 450, 0}, {"^ |", 255, 0}, {"¶ |", 285, 0}};

// Draws a 26-pixel transparent square holding an open ring with an arrowhead at its top. drawArc
// counts in sixteenths of a degree, so the ring starts at 60° and spans 300°, leaving a 60° gap.
// The label scales the picture to whatever square layoutPass gives the image.
QPixmap restoreArtwork()
{
    QPixmap pm(26, 26);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 90, 160), 3));
    p.drawArc(QRectF(5, 5, 16, 16), 60 * 16, 300 * 16);
    p.setBrush(QColor(40, 90, 160));
    p.setPen(Qt::NoPen);
    const QPointF tip(17, 3);
    p.drawPolygon(QPolygonF({tip, QPointF(23, 7), QPointF(16, 11)}));
    return pm;
}
} // namespace

// The row array calls makeRow for every row it loads. initialSizing reads picContainer's,
// vscPosition's and the buttons' twips rectangles, so every child is placed and every button is
// created before it runs.
KvTextSel::KvTextSel(QWidget* parent)
    : QWidget(parent), rows_([this](QWidget* p, int i) { return makeRow(p, i); })
{
    setObjectName(QStringLiteral("KvTextSel"));
    setAutoFillBackground(true);
    // The captions are laid out for the form's design face.
    forms::useFormFont(this);
    lblInfo = new QLabel(QStringLiteral("Slide text to be displayed"), this);
    lblPrefix = new QLabel(QStringLiteral("Prefix"), this);
    lblSeparator = new QLabel(QStringLiteral("Separator"), this);
    // The headings draw their text from their top edge, so that the three stand on one
    // line although their labels differ in height.
    for (QLabel* l : {lblInfo, lblPrefix, lblSeparator}) {
        // Plain text keeps captionSize and the heading measurements exact: no rich-text parsing
        // changes what is measured.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    picContainer = new QFrame(this);
    picContainer->setObjectName(QStringLiteral("picContainer"));
    picContainer->setFrameShape(QFrame::Panel);
    picContainer->setFrameShadow(QFrame::Sunken);
    picContainer->setLineWidth(2);
    picContainer->setAutoFillBackground(true);
    picScroll = new QWidget(picContainer);
    picScroll->setObjectName(QStringLiteral("picScroll"));
    picScroll->setAutoFillBackground(true);
    // layoutPass replaces this caption with the number of whole rows that fit the visible area.
    lblRowCount = new QLabel(QStringLiteral("Label2"), picScroll);
    vscScroll = new QScrollBar(Qt::Vertical, picContainer);
    vscScroll->setObjectName(QStringLiteral("vscScroll"));
    vscPosition = new QScrollBar(Qt::Vertical, this);
    vscPosition->setObjectName(QStringLiteral("vscPosition"));
    // This is only the design range. layoutPass sets the range to 0..2 at value 1, so one step up
    // gives 0 and one step down gives 2, and vscPosition_Change reads either as a move.
    vscPosition->setRange(0, 32000);
    vscPosition->setValue(16000);
    imgRestoreDefaultPrefix = new QLabel(this);
    imgRestoreDefaultPrefix->setObjectName(QStringLiteral("imgRestoreDefaultPrefix"));
    imgRestoreDefaultPrefix->setPixmap(restoreArtwork());
    imgRestoreDefaultPrefix->setScaledContents(true);
    imgRestoreDefaultPrefix->setToolTip(QStringLiteral("Click here to reset the selected prefix to its default value"));
    // eventFilter turns a mouse release on this label into imgRestoreDefaultPrefix_Click.
    imgRestoreDefaultPrefix->installEventFilter(this);

    // These are the design rectangles in twips. place records each one in the twipsRect property,
    // and the passes later read positions from that property rather than from pixel geometry.
    place(lblInfo, 0, 0, 1992, 192);
    place(lblPrefix, 1935, 15, 510, 180);
    place(lblSeparator, 2820, 0, 825, 195);
    place(picContainer, 0, 210, 4260, 1305);
    // picScroll is taller than the container and slides inside it: vscScroll_Change sets its top
    // to minus the scroll bar's value.
    place(picScroll, 0, -15, 3480, 5000);
    place(lblRowCount, 90, 645, 2925, 240);
    place(vscScroll, 3930, 30, 195, 1155);
    place(vscPosition, 4320, 615, 240, 540);
    place(imgRestoreDefaultPrefix, 4275, 1200, 390, 390);

    // The first row exists from construction. layoutPass and AddTextRow take its rectangle as the
    // template for every later row's left edge, width and top.
    KvTextLine* first = rows_.load(picScroll);
    place(first, 108, 96, 3132, 288);

    for (int i = 0; i < 8; ++i) {
        auto* b = new KvToggleButton(this, i);
        b->setObjectName(QStringLiteral("KvToggleButton1_%1").arg(i));
        b->setEvents(this);
        b->caption(QString::fromUtf8(Buttons[i].caption));
        QFont f = forms::designFont(QStringLiteral("MS Sans Serif"), 8.25);
        f.setBold(Buttons[i].style == 1);
        f.setItalic(Buttons[i].style == 2);
        f.setUnderline(Buttons[i].style == 3);
        b->LabelFont(f);
        // Buttons start disabled and off. Only showRowFocus enables 3, 5, 6 and 7, and the strip
        // in layoutPass counts only the enabled buttons among 0 to 5.
        b->Enabled(false);
        b->state(false);
        setDesignWhatsThis(b, 0);
        // Every button starts at the origin; layoutPass moves it into the strip under the rows.
        place(b, 0, 0, Buttons[i].width, buttonDesignHeight_);
        buttonDesignWidth_[i] = Buttons[i].width;
        buttons_[i] = b;
    }

    // valueChanged also fires for setValue calls made in code. That is why layoutPass blocks
    // vscScroll's signals and surrounds its own position-bar changes with positionGuard_.
    QObject::connect(vscScroll, &QScrollBar::valueChanged, this, [this] { vscScroll_Change(); });
    QObject::connect(vscPosition, &QScrollBar::valueChanged, this, [this] { vscPosition_Change(); });
    // The application's focus signal lets the selector open the preview when the focus enters it
    // and close the preview when the focus leaves.
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* o, QWidget* n) { onFocusChanged(o, n); });

    // UserControl_Initialize.
    loadingRows_ = true;
    currentRow_ = -1;
    previewWidth_ = 4260;
    tag_ = QStringLiteral("SS");
    options_ = 8;
    // loadingRows_ is still true here, so the first layoutPass lays out the controls but
    // SetupScrollbar and the preview refresh both return at once.
    initialSizing();
    forms::keepCaptionsWhole(this);
}

KvTextSel::~KvTextSel()
{
    // The rows go after this destructor, and a row that has the focus gives it up as it
    // goes: that focus change is no longer the selector's.
    disconnect(qApp, nullptr, this, nullptr);
    // UserControl_Terminate.
    if (preview_) {
        // The floating preview is closed before the unique_ptr frees it.
        reporting("Tessaly/KvTextSel/UserControl_Terminate", [&](automation::Trap&) { preview_->RemovePreview(); });
        preview_.reset();
    }
}

// A fresh row has empty text, prefix and caption and sends its events to this selector. It is
// shown at once because its visibility follows its parent's.
KvTextLine* KvTextSel::makeRow(QWidget* parent, int index)
{
    auto* row = new KvTextLine(parent, index);
    row->setObjectName(QStringLiteral("KvTextLine1_%1").arg(index));
    row->setEvents(this);
    row->Text(QString());
    row->Prefix(QString());
    row->caption(QString());
    row->show();
    return row;
}

// With no application services, or with the Windows scheme, the colours are the system button
// shadow (focused) and button face. Otherwise they are the contrast colour, passed through
// ShadeColor at 0.8 when the row is focused.
OleColor KvTextSel::rowColour(bool focused) const
{
    grenlow::IAppServices* f = LibraryFoundation();
    const bool windows = !f || f->WindowsScheme();
    if (focused)
        return windows ? SysButtonShadow : ShadeColor(f->ContrastColor(), 0.8f);
    return windows ? SysButtonFace : f->ContrastColor();
}

// Paints the container, the scroll area and the selector in the scheme's colour, sets allowance_
// to 255 and offsets What's-this ids by whatsThisStart_. For example, a button with design id 5
// and a start of 1000 gets 1005; a design id of 0 stays unset.
void KvTextSel::InitializeControl()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTextSel/InitializeControl"));
    try {
        grenlow::IAppServices* f = LibraryFoundation();
        const OleColor c = (!f || f->WindowsScheme()) ? SysButtonFace : f->ContrastColor();
        for (QWidget* w : {static_cast<QWidget*>(picContainer), picScroll, static_cast<QWidget*>(this)})
            setPaletteColour(w, QPalette::Window, toQColor(c));
        rows_[0]->BackColor(c);
        allowance_ = 255;
        // findChildren is recursive. Buttons are handled wherever they sit, and the continue keeps
        // them out of moveWhatsThisId. Other objects are offset only when they are direct children
        // of the selector or of picContainer, so the rows inside picScroll are left alone.
        for (QObject* child : findChildren<QObject*>()) {
            if (auto* b = dynamic_cast<KvToggleButton*>(child)) {
                const qint32 id = b->property(DesignWhatsThisProperty).toInt();
                if (id != 0) {
                    b->SetWhatsThisHelpId(id + whatsThisStart_);
                    b->setProperty(WhatsThisProperty, id + whatsThisStart_);
                }
                continue;
            }
            if (child->parent() == this || child->parent() == picContainer)
                moveWhatsThisId(child, whatsThisStart_);
        }
    } catch (...) {
        reportTrapped(t);
    }
}

// Loads the next row and places it one pitch below the one before. For example, with the first
// row's top at 0 and a pitch of 288, the fourth row (n = 3) stands at 864 and picScroll grows to
// 1152. The row copies the first row's enabled state and takes the current tab index.
KvTextLine* KvTextSel::AddTextRow()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTextSel/AddTextRow"));
    KvTextLine* row = nullptr;
    try {
        row = rows_.load(picScroll);
        const int n = rows_.count() - 1;
        if (LibraryFoundation())
            row->SetContext(LibraryFoundation(), whatsThisStart_, helpBase_, applicationName_);
        row->setVisible(true);
        row->Enabled(rows_[0]->Enabled());
        grenlow::IAppServices* f = LibraryFoundation();
        row->BackColor(f ? f->ContrastColor() : SysButtonFace);
        row->SetTabOrder(tabIndex_);
        const QRectF first = twips(rows_[0]);
        const double top = first.top() + pitch_ * n;
        place(picScroll, twips(picScroll).left(), twips(picScroll).top(), twips(picScroll).width(), top + pitch_);
        place(row, first.left(), top, first.width(), KvTextLine::layoutHeight(font()) * double(forms::TwipsPerPixel));
    } catch (...) {
        const automation::Error e = t.capture();
        // An out-of-memory error goes on to the caller with this routine added to its source. Any
        // other error is reported here, and the caller receives whatever row pointer was reached,
        // which may be null.
        if (e.number == automation::ErrOutOfMemory)
            automation::raise(e.number, e.source + QStringLiteral(" -> Tessaly/KvTextSel/AddTextRow"), e.description);
        reportTrapped(t);
    }
    return row;
}

// Ignores a row that is already current or out of range. Otherwise it scrolls the row into view,
// records it as current and shows its codes on the buttons.
void KvTextSel::KvTextLine1_ReceivedFocus(int Index)
{
    reporting("Tessaly/KvTextSel/KvTextLine1_ReceivedFocus", [&](automation::Trap&) {
        if (Index == currentRow_ || Index < 0 || Index >= rows_.count())
            return;
        // Scroll into view.
        const double H = innerHeight(), p = pitch_;
        const double T = twips(rows_[Index]).top(), s = twips(picScroll).top();
        const double firstTop = twips(rows_[0]).top();
        double v = -1;
        // The row's bottom falls below the visible area. For example, with a visible height of
        // 1260, a pitch of 288, a row top of 1440 and an offset of 0, the value is 1440 − 972 =
        // 468, which brings the row to the bottom edge.
        if (H - p < T + s)
            v = std::nearbyint(T - (H - p));
        else if (firstTop > T + s)
            v = std::nearbyint(T - firstTop);
        // The scroll is applied only while the bar is shown and the value lies in its range;
        // otherwise the view stays where it is.
        if (v >= 0 && vscScroll->isVisible() && v <= vscScroll->maximum())
            vscScroll->setValue(static_cast<int>(v));
        currentRow_ = Index;
        showRowFocus(Index);
        // This refresh only opens a preview that does not exist yet. An open preview is refreshed
        // by the change events instead.
        if (!preview_ && !loadingRows_)
            UpdateSampleDisplay();
    });
}

// Only the focused row and rows still marked Selected are repainted. Each offered button is also
// gated by its bit in options_: with the default of 8 only bit 3 is set, so a single item gets
// button 3 and no other. Buttons 0, 1, 2 and 4 are not touched here.
void KvTextSel::showRowFocus(int Index)
{
    for (int r = 0; r < rows_.count(); ++r) {
        KvTextLine* row = rows_[r];
        if (r == Index) {
            row->Selected(true);
            row->BackColor(rowColour(true));
            setUpFormattingButtons(row->Formatting());
            const bool multi = isMulti(r);
            auto offer = [&](int i, bool show) {
                const bool on = show && (options_ & (1 << i));
                buttons_[i]->setVisible(on);
                buttons_[i]->Enabled(on);
            };
            offer(3, !multi);
            offer(5, !multi);
            offer(6, multi);
            offer(7, multi);
            if (!multi)
                row->setToolTipText(QString());
        } else if (row->Selected()) {
            row->Selected(false);
            row->BackColor(rowColour(false));
        }
    }
}

// The match is a case-sensitive substring test of each button's code against the row's code
// string.
void KvTextSel::setUpFormattingButtons(const QString& codes)
{
    reporting("Tessaly/KvTextSel/setUpFormattingButtons", [&](automation::Trap&) {
        // Shows the focused row's codes; the row itself is not changed.
        for (int i = 0; i < 8; ++i)
            buttons_[i]->state(codes.contains(FormattingCodes().at(i), Qt::CaseSensitive));
    });
}

// Toggles button i. With buttonOnly set, only the button changes; otherwise its code is also
// removed from or appended to the focused row's codes, and a missing focused row raises
// ErrSubscript.
void KvTextSel::SetFormattingButtonState(int i, bool buttonOnly)
{
    reporting("Tessaly/KvTextSel/SetFormattingButtonState", [&](automation::Trap& t) {
        const QString code = FormattingCodes().at(i);
        KvToggleButton* b = buttons_[i];
        auto focused = [&]() -> KvTextLine* {
            if (currentRow_ < 0 || currentRow_ >= rows_.count())
                automation::raise(automation::ErrSubscript, t.source(), QStringLiteral("No row has the focus."));
            return rows_[currentRow_];
        };
        // For the new-line and right codes, removing the code leaves "; " in a row whose text is
        // empty, and adding it clears a text that is exactly "; ".
        const bool newLineOrRight = code == QLatin1String("\\n") || code == QLatin1String("\\r");
        if (b->state()) {
            b->state(false);
            if (buttonOnly)
                return;
            KvTextLine* row = focused();
            QString codes = row->Formatting();
            codes.remove(code, Qt::CaseSensitive);
            row->Formatting(codes);
            if (newLineOrRight && row->Text().isEmpty())
                row->Text(QStringLiteral("; "));
        } else {
            b->state(true);
            if (buttonOnly)
                return;
            KvTextLine* row = focused();
            if (!row->Formatting().contains(code, Qt::CaseSensitive))
                row->Formatting(row->Formatting() + code);
            // Centre and right exclude each other. Switching right on while centre's code is
            // present toggles button 3 through this method, which, with button 3 showing on,
            // removes centre's code; the reverse case does the same with button 5.
            if (code == QLatin1String("\\r") && row->Formatting().contains(QLatin1String("\\c"), Qt::CaseSensitive))
                SetFormattingButtonState(3, false);
            else if (code == QLatin1String("\\c") && row->Formatting().contains(QLatin1String("\\r"), Qt::CaseSensitive))
                SetFormattingButtonState(5, false);
            if (newLineOrRight && row->Text() == QLatin1String("; "))
                row->Text(QString());
        }
    });
}

void KvTextSel::Click(int index)
{
    reporting("Tessaly/KvTextSel/KvToggleButton1_Click", [&](automation::Trap&) {
        // Both flags are set before the toggle, so that if the toggle raises, the preview is still
        // refreshed as stale.
        changed_ = true;
        previewStale_ = true;
        // With no row focused the button still toggles; the missing row is then reported
        // by SetFormattingButtonState itself, and the preview refresh follows.
        SetFormattingButtonState(index, false);
        UpdateSampleDisplay();
    });
}

// Only the flags change here. The preview is redrawn at the next click, option change or
// validation that calls UpdateSampleDisplay.
void KvTextSel::Changed(int)
{
    changed_ = true;
    previewStale_ = true;
}

void KvTextSel::OptionChanged(int)
{
    reporting("Tessaly/KvTextSel/KvTextLine1_OptionChanged", [&](automation::Trap&) {
        changed_ = true;
        previewStale_ = true;
        UpdateSampleDisplay();
    });
}

void KvTextSel::ValidatePrefix(int)
{
    // previewStale_ is not set here, so the preview is redrawn only if an earlier Changed already
    // marked it stale.
    reporting("Tessaly/KvTextSel/KvTextLine1_ValidatePrefix", [&](automation::Trap&) { UpdateSampleDisplay(); });
}

void KvTextSel::ValidateSeparator(int index, QString& val, bool& valid, QString& eMsg)
{
    reporting("Tessaly/KvTextSel/KvTextLine1_ValidateSeparator", [&](automation::Trap&) {
        // separatorAccepted decides the value and the message from the typed separator, the row's
        // codes and whether the item is a multi item.
        valid = separatorAccepted(val, rows_[index]->Formatting(), isMulti(index), eMsg);
        // The separator box's text is what the row stores: refresh the preview from it.
        previewStale_ = true;
        UpdateSampleDisplay();
    });
}

void KvTextSel::imgRestoreDefaultPrefix_Click()
{
    reporting("Tessaly/KvTextSel/imgRestoreDefaultPrefix_Click", [&](automation::Trap& t) {
        if (currentRow_ < 0 || currentRow_ >= rows_.count())
            automation::raise(automation::ErrSubscript, t.source(), QStringLiteral("No row has the focus."));
        // The row's prefix is replaced by the prefix part of its item's default string from
        // DefaultOptions.
        rows_[currentRow_]->Prefix(textsel::Prefix(defaultOf(currentRow_)));
        changed_ = true;
        previewStale_ = true;
        UpdateSampleDisplay();
    });
}

void KvTextSel::vscPosition_Change()
{
    reporting("Tessaly/KvTextSel/vscPosition_Change", [&](automation::Trap&) {
        if (loadingRows_)
            return;
        // Under positionGuard_ only the reset to 1 runs. A value of 0 swaps the focused row with
        // the one above, and a value of 2 swaps it with the one below, within the filled rows
        // only. For example, with currentRow_ at 2 and a value of 0, the data of rows 2 and 1 swap
        // and the focus moves to row 1. With no row focused (−1), nothing moves.
        if (!positionGuard_) {
            changed_ = true;
            previewStale_ = true;
            const int c = currentRow_;
            const int v = vscPosition->value();
            auto swap = [&](int other) {
                KvTextLine* a = rows_[c];
                KvTextLine* b = rows_[other];
                const bool value = a->Value();
                const QString caption = a->caption(), prefix = a->Prefix(), text = a->Text(), codes = a->Formatting();
                a->Value(b->Value());
                a->caption(b->caption());
                a->Prefix(b->Prefix());
                a->Text(b->Text());
                a->Formatting(b->Formatting());
                b->Value(value);
                b->caption(caption);
                b->Prefix(prefix);
                b->Text(text);
                b->Formatting(codes);
                // The focus follows the moved item, so repeated steps keep moving the same item.
                KvTextLine1_ReceivedFocus(other);
            };
            if (c > 0 && v == 0)
                swap(c - 1);
            else if (c >= 0 && c < filled_ - 1 && v == 2)
                swap(c + 1);
        }
        // The bar returns to its middle value under the guard, so that this reset is not read as a
        // further move.
        positionGuard_ = true;
        vscPosition->setValue(1);
        positionGuard_ = false;
        UpdateSampleDisplay();
    });
}

bool KvTextSel::eventFilter(QObject* o, QEvent* e)
{
    // Only a release on an enabled image counts, and the event still goes on to the base filter.
    if (o == imgRestoreDefaultPrefix && e->type() == QEvent::MouseButtonRelease && imgRestoreDefaultPrefix->isEnabled())
        imgRestoreDefaultPrefix_Click();
    return QWidget::eventFilter(o, e);
}

} // namespace tessaly
