/*
 * Builds and lays out one text-selector row, and turns its children's signals into calls on the
 * owner's KvTextLineEvents. The constructor creates the children with design sizes in twips
 * divided into pixels, installs the row as event filter on the check box, both boxes and the
 * caption, and wires the timer, click, edit and validation handlers. resizeEvent later places the
 * children right to left from the row's width. The property setters raise suppress_ around each
 * write, so the click and edit handlers, which check it, stay silent. PrefixFieldLeft, boxHeight
 * and layoutHeight repeat the arithmetic of resizeEvent, so callers can know positions and heights
 * without a layout pass.
 */
#include "controls/textsel/KvTextLine.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Validation.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tessaly {

using grenlow::OleColor;

namespace {
constexpr OleColor SysWindowText = 0x80000008;
constexpr OleColor SysHighlightColour = 0x8000000D;
// Twips per pixel. Every design size below is in twips and integer-divided by it, so 465 twips at
// 15 twips per pixel is 31 pixels.
constexpr int px = forms::TwipsPerPixel;
} // namespace

// Lets the line edit draw first, then overlays a dot of one-pixel radius in the placeholder colour
// at the centre of each space's advance. The dots are measured from where the alignment puts the
// text's left edge; text without a space paints nothing extra.
void SpaceShowingEdit::paintEvent(QPaintEvent* e)
{
    QLineEdit::paintEvent(e);
    const QString t = text();
    if (!t.contains(QLatin1Char(' ')))
        return;
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(t);
    // Left-aligned text starts two pixels in. Centred text splits the spare width: an area 100
    // wide with text 60 wide gives x0 = left + 20. Right-aligned text ends two pixels before the
    // right edge.
    int x0 = area.left() + 2;
    if (alignment() & Qt::AlignHCenter)
        x0 = area.left() + (area.width() - textWidth) / 2;
    else if (alignment() & Qt::AlignRight)
        x0 = area.right() - textWidth - 2;
    if (textWidth > area.width() - 4)
        return; // scrolled text: the dots could not stand under their spaces
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.setBrush(palette().color(QPalette::PlaceholderText));
    const int y = area.center().y();
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) != QLatin1Char(' '))
            continue;
        // The dot's left edge is the advance of everything before this space, so with proportional
        // faces it still stands under the space itself.
        const int left = x0 + fm.horizontalAdvance(t.left(i));
        const int w = fm.horizontalAdvance(QLatin1Char(' '));
        p.drawEllipse(QPointF(left + w / 2.0, y + 0.5), 1.0, 1.0);
    }
}

KvTextLine::KvTextLine(QWidget* parent, int index) : QWidget(parent), index_(index)
{
    setAutoFillBackground(true);
    chkValue = new QCheckBox(this);
    chkValue->setObjectName(QStringLiteral("chkValue"));
    // Design size 195 x 210 twips, which is 13 x 14 pixels at 15 twips per pixel; resizeEvent
    // replaces it once the row is laid out.
    chkValue->resize(195 / px, 210 / px);
    lblCaption = new QLabel(QStringLiteral("Label1"), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setTextFormat(Qt::PlainText);
    txtPrefix = new SpaceShowingEdit(QStringLiteral("Prefix"), this);
    txtPrefix->setObjectName(QStringLiteral("txtPrefix"));
    // The prefix box stays hidden until the first resizeEvent places and shows it.
    txtPrefix->hide();
    lblNewLine2 = new QLabel(QStringLiteral("¶|"), this);
    lblNewLine2->setObjectName(QStringLiteral("lblNewLine2"));
    lblNewLine2->setAlignment(Qt::AlignCenter);
    setPaletteColour(lblNewLine2, QPalette::WindowText, toQColor(SysHighlightColour));
    lblNewLine2->hide();
    lblNewLine = new QLabel(QStringLiteral("¶"), this);
    lblNewLine->setObjectName(QStringLiteral("lblNewLine"));
    lblNewLine->setAlignment(Qt::AlignCenter);
    lblNewLine->hide();
    txtText = new SpaceShowingEdit(QStringLiteral("wa|aw"), this);
    txtText->setObjectName(QStringLiteral("txtText"));
    for (QLineEdit* box : {static_cast<QLineEdit*>(txtPrefix), static_cast<QLineEdit*>(txtText)}) {
        box->setFrame(true);
        box->setTextMargins(0, 0, 0, 0);
        box->setContentsMargins(0, 0, 0, 0);
        // Both boxes get the same one-pixel grey border and no padding, which the two extra pixels
        // boxHeight adds to the font height make room for.
        box->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #808080; padding: 0px; }"));
    }
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setAutoFillBackground(true);
    setPaletteColour(Line1, QPalette::Window, QColor(0x80, 0x80, 0x80));
    tmrFocus = makeTimer(this, "tmrFocus", 100);
    // Repeating rather than single-shot, so a tick skipped during a check is tried again 100 ms
    // later; the tick that reports stops it.
    tmrFocus->setSingleShot(false);
    // Design size 3132 x 288 twips; resizeEvent then corrects the height to layoutHeight.
    resize(3132 / px, 288 / px);

    // The caption is filtered too, so a mouse release on it can start the focus report even though
    // a label takes no keyboard focus.
    for (QWidget* w : {static_cast<QWidget*>(chkValue), static_cast<QWidget*>(txtPrefix), static_cast<QWidget*>(txtText),
                       static_cast<QWidget*>(lblCaption)})
        w->installEventFilter(this);

    QObject::connect(tmrFocus, &QTimer::timeout, this, [this] {
        // The focus that started the timer may be under a check (the control it left
        // judging its value, its message open): a refusal takes the focus back, and with
        // it the report, which therefore waits for the check's end (eventFilter stops it
        // when the check takes the focus away).
        if (forms::checkUnderWay())
            return;
        reporting("Tessaly/KvTextLine/tmrFocus_Timer", [&](automation::Trap&) {
            verboseLine(QStringLiteral("Tessaly/KvTextLine/tmrFocus_Timer"));
            tmrFocus->stop();
            if (events_)
                events_->ReceivedFocus(index_);
        });
    });
    QObject::connect(chkValue, &QCheckBox::clicked, this, [this] {
        if (suppress_)
            return;
        reporting("Tessaly/KvTextLine/chkValue_Click", [&](automation::Trap&) {
            tmrFocus->stop();
            if (events_)
                events_->OptionChanged(index_);
        });
    });
    // Both boxes report through one handler, so the owner receives Changed with the row index but
    // not which box changed.
    QObject::connect(txtPrefix, &QLineEdit::textEdited, this, [this] { textEdited(txtPrefix); });
    QObject::connect(txtText, &QLineEdit::textEdited, this, [this] { textEdited(txtText); });

    forms::watchValidation(txtPrefix, [this](bool& cancel) {
        reporting("Tessaly/KvTextLine/txtPrefix_Validate", [&](automation::Trap&) {
            const qsizetype n = txtPrefix->text().size();
            // Forty-one characters or more are refused: cancel keeps the focus in the box, and
            // ValidatePrefix is not raised for that text.
            if (n > 40) {
                cancel = true;
                FoundationMsgbox(QStringLiteral("Prefix is limited to 40 characters, you have input ") +
                                     QString::number(n) + QStringLiteral(". Please adjust."),
                                 0, QStringLiteral("Prefix Validation"), {}, 0);
                return;
            }
            if (events_)
                events_->ValidatePrefix(index_);
        });
    });
    forms::watchValidation(txtText, [this](bool& cancel) {
        reporting("Tessaly/KvTextLine/txtText_Validate", [&](automation::Trap&) {
            QString val = txtText->text();
            // valid starts false, so the separator is accepted only when the owner's handler sets
            // it.
            bool valid = false;
            QString eMsg;
            if (events_)
                events_->ValidateSeparator(index_, val, valid, eMsg);
            if (valid)
                return;
            cancel = true;
            FoundationMsgbox(eMsg, 0, QStringLiteral("Text Settings"), {}, 0);
        });
    });
}

bool KvTextLine::eventFilter(QObject* o, QEvent* e)
{
    // The FocusOut branch acts only during a check, when the focus is pulled back to the control
    // whose value was refused. An ordinary focus change lets a started timer run on to its tick.
    if (e->type() == QEvent::FocusIn && o != lblCaption)
        tmrFocus->start();
    else if (e->type() == QEvent::FocusOut && o != lblCaption && forms::checkUnderWay())
        tmrFocus->stop(); // taken away again by a check (a refused click, its message): never reached
    else if (o == lblCaption && e->type() == QEvent::MouseButtonRelease)
        tmrFocus->start();
    // The event is passed on and never consumed, so the children still handle focus and clicks
    // themselves.
    return QWidget::eventFilter(o, e);
}

void KvTextLine::textEdited(SpaceShowingEdit*)
{
    if (suppress_)
        return;
    reporting("Tessaly/KvTextLine/txtText_Change", [&](automation::Trap&) {
        if (events_)
            events_->Changed(index_);
    });
}

int KvTextLine::markWidth(const QLabel* mark)
{
    // At 15 twips per pixel the floor is 10 pixels; a face whose letters need 12 pixels widens the
    // mark to 12.
    return std::max(150 / px, forms::captionNeed(mark).width());
}

qint32 KvTextLine::PrefixFieldLeft() const
{
    // As the layout places the box, also before the first resize event arrived.
    const int W = width();
    // Mirrors resizeEvent from the right: the separator box and its two-pixel margin, both marks,
    // then the prefix box's quarter of the width. With W = 400, 15 twips per pixel and 10-pixel
    // marks this is 400 - 31 - 2 - 10 - 10 - 100 = 247 pixels, returned as 3705 twips.
    const int left = W - 465 / px - 2 - markWidth(lblNewLine) - markWidth(lblNewLine2) - W / 4;
    return static_cast<qint32>(std::nearbyint(left * double(px)));
}

void KvTextLine::Enabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(chkValue), static_cast<QWidget*>(lblCaption),
                       static_cast<QWidget*>(txtPrefix), static_cast<QWidget*>(lblNewLine2),
                       static_cast<QWidget*>(lblNewLine), static_cast<QWidget*>(txtText)})
        w->setEnabled(on);
}

bool KvTextLine::Enabled() const { return txtText->isEnabled(); }

void KvTextLine::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32,
                            const QString& ApplicationName)
{
    // Set outside the trap, so it takes effect even if a later step fails; the help-context
    // argument is not used by the row.
    setLibraryFoundation(FoundationApp);
    reporting("Tessaly/KvTextLine/SetContext", [&](automation::Trap&) {
        whatsThisStart_ = WhatsThisStartingID;
        libraryState().applicationTitle = ApplicationName;
        if (FoundationApp)
            libraryState().helpFile = FoundationApp->HelpLocation();
        // Renumbers the what's-this ids of every descendant widget, starting from
        // WhatsThisStartingID.
        moveWhatsThisIds(findChildren<QWidget*>(), WhatsThisStartingID);
    });
}

void KvTextLine::Value(bool shown)
{
    // suppress_ brackets the write so the click handler raises no OptionChanged while it runs;
    // caption, Text and Prefix follow the same pattern.
    suppress_ = true;
    chkValue->setChecked(shown);
    suppress_ = false;
}
bool KvTextLine::Value() const { return chkValue->isChecked(); }

void KvTextLine::caption(const QString& text)
{
    suppress_ = true;
    lblCaption->setText(text);
    suppress_ = false;
}
QString KvTextLine::caption() const { return lblCaption->text(); }

void KvTextLine::Text(const QString& text)
{
    suppress_ = true;
    txtText->setText(text);
    suppress_ = false;
}
QString KvTextLine::Text() const { return txtText->text(); }

void KvTextLine::Prefix(const QString& text)
{
    suppress_ = true;
    txtPrefix->setText(text);
    suppress_ = false;
}
QString KvTextLine::Prefix() const { return txtPrefix->text(); }

void KvTextLine::BackColor(OleColor colour)
{
    // Kept as given for backColor(); the palettes get its converted QColor.
    backColor_ = colour;
    setPaletteColour(this, QPalette::Window, toQColor(colour));
    setPaletteColour(chkValue, QPalette::Window, toQColor(colour));
}

void KvTextLine::SetTabOrder(qint32& tabidx)
{
    // Takes three consecutive indexes and advances the caller's counter: tabidx 5 gives {5, 6, 7}
    // and leaves tabidx at 8. The Qt focus chain runs check box, prefix box, separator box.
    tabIndex[0] = tabidx;
    tabIndex[1] = tabidx + 1;
    tabIndex[2] = tabidx + 2;
    setTabOrder(chkValue, txtPrefix);
    setTabOrder(txtPrefix, txtText);
    tabidx += 3;
}

void KvTextLine::Formatting(const QString& codes)
{
    formatting_ = codes;
    // Codes are matched anywhere in the string and case-sensitively, so \c and \C are different
    // codes.
    auto has = [&](const char* c) { return codes.contains(QLatin1String(c), Qt::CaseSensitive); };
    QFont f = lblCaption->font();
    f.setBold(has("\\b"));
    f.setItalic(has("\\i"));
    f.setUnderline(has("\\u"));
    lblCaption->setFont(f);
    Qt::Alignment a = Qt::AlignLeft;
    OleColor colour = SysWindowText;
    // Alignment codes are tried in the order \c, \C, \r, and the first one present wins: "\C\r"
    // centres the caption in the highlight colour, while "\r" alone aligns it right.
    if (has("\\c"))
        a = Qt::AlignHCenter;
    else if (has("\\C")) {
        a = Qt::AlignHCenter;
        colour = SysHighlightColour;
    } else if (has("\\r"))
        a = Qt::AlignRight;
    lblCaption->setAlignment(a | Qt::AlignVCenter);
    setPaletteColour(lblCaption, QPalette::WindowText, toQColor(colour));
    // \n shows the ¶ mark and \N the ¶| mark, each independent of the other codes.
    lblNewLine->setVisible(has("\\n"));
    lblNewLine2->setVisible(has("\\N"));
}

void KvTextLine::resizeEvent(QResizeEvent*)
{
    // In pixels: X2 two pixels across, Y1 one pixel down.
    const int X2 = 2, Y1 = 1, W = width();
    const int boxH = boxHeight(font());
    const int top = 2 * Y1;
    // Laid out right to left: the separator box ends two pixels short of the right edge, then come
    // ¶, ¶| and the prefix box at a quarter of the row's width.
    txtText->setGeometry(W - 465 / px - X2, top, 465 / px, boxH);
    txtPrefix->show();
    const int prefixW = W / 4;
    // The line-end marks are as wide as their letters need in their face, at least the
    // design's 150 twips.
    const int newLineW = markWidth(lblNewLine), newLine2W = markWidth(lblNewLine2);
    lblNewLine->setGeometry(txtText->x() - newLineW, top, newLineW, boxH);
    lblNewLine2->setGeometry(lblNewLine->x() - newLine2W, top, newLine2W, boxH);
    txtPrefix->setGeometry(lblNewLine2->x() - prefixW, top, prefixW, boxH);
    // The check box is as wide and as high as the style draws its box at this text size
    // (a pixel or two higher than the text boxes at some sizes, which the gap above the
    // rule takes), so that the box stays whole and the caption starts clear of it.
    const QStyle* style = chkValue->style();
    const int boxW = std::max(195 / px, style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chkValue));
    chkValue->setGeometry(X2, top, boxW, std::max(boxH, style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, chkValue)));
    const int capLeft = chkValue->x() + chkValue->width() + X2;
    // The caption takes what is left between the check box and the prefix box, and never a
    // negative width on a narrow row.
    lblCaption->setGeometry(capLeft, top, std::max(0, txtPrefix->x() - capLeft - X2), boxH);
    const int y = top + boxH + 2 * Y1;
    Line1->setGeometry(0, y, W, 1);
    // The row is as high as its boxes, the rule and a pixel below it: 300 twips.
    const int H = layoutHeight(font());
    // Resizing fires another resizeEvent, which lays out the same geometry and stops here because
    // the height now matches.
    if (height() != H)
        resize(W, H);
}

int KvTextLine::boxHeight(const QFont& font)
{
    // A face 16 pixels high gives 18, above the 14-pixel floor that 210 twips make at 15 twips per
    // pixel.
    return std::max(210 / px, QFontMetrics(font).height() + 2);
}

int KvTextLine::layoutHeight(const QFont& font)
{
    const int Y1 = 1;
    // Six pixels of gaps plus the box height: with 14-pixel boxes that is 20 pixels, or 300 twips
    // at 15 twips per pixel.
    return 2 * Y1 + boxHeight(font) + 2 * Y1 + 2 * Y1;
}

} // namespace tessaly
