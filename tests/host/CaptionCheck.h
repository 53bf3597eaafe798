#pragma once
// Whether every caption a form shows is whole: the text of each label, button, check
// box, option and frame, the chosen entry of a drop-down list, the value of a spin box
// (and the line of each text box, and each text painted into a picture), measured in
// the font it is drawn in, lies within the part of the control its style draws text
// into; its letters (a text box's whole box) are neither cut off by the control's
// containers nor covered by any control drawn above them (a sibling, or a control of
// another container); a frame is not overlapped by a control of another container;
// no two captions' letters are drawn over each other; and the letters of an enabled
// caption stand out from what is drawn behind them in the window's pixels. A text box
// with arrows beside it (a number box of the form's own, or a spin box) shows its value
// whole, as a caption; a text box shows its text from its start (the program's text, not
// scrolled to its end). Two one-line captions beside each other that the design put on
// different lines (their letters share no row in the design face at their designed
// places: the places in twips a form keeps for its controls, else where they were first
// shown) do not share one.
//
// A child larger than its container is taken as scrolled only in a direction in which
// the container scrolls it (a scroll bar of that direction in the container, or the
// viewport of a scroll area); in any other direction what sticks out is cut off.
//
// CaptionWatch checks every caption control when it paints, in whichever form and
// whichever state it appears, and keeps the misfits it saw.

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QScrollBar>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QWidget>

#include "controls/printing/UpDown.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Twips.h"
#include "platform/forms/UpDown.h"
#include "platform/imaging/ImageControl.h"

#include <QPointer>
#include <QTimer>
#include <typeinfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace captions {

struct TextPlace {
    QRect room;  // where the style draws the text
    QRect drawn; // where the text's lines land (may stick out of room)
    QRect ink;   // the letters themselves (one line of plain text; else drawn)
    QRect letters; // what a control drawn over it must leave clear (when not ink)
    QRect shown;   // what its containers must not cut (when not ink): a text box's box
    QRect mark;    // a check box's or option's indicator, which the control must hold whole
    bool checkWidth = true;
};

// The letters of one line of text whose line box is `box`.
inline QRect inkOf(const QFont& font, const QString& text, const QRect& box, int flags = 0)
{
    const QFontMetrics fm(font);
    static const QRegularExpression mnemonicMark(QStringLiteral("&(?!&)"));
    QString shown = text;
    if (flags & Qt::TextShowMnemonic)
        shown.remove(mnemonicMark);
    if (shown.contains(u'\n') || shown.trimmed().isEmpty())
        return box;
    return fm.tightBoundingRect(shown).translated(box.left(), box.top() + fm.ascent());
}

// Whether the text box has arrows of its own beside it that step its number (the
// form's number boxes): it shows its value whole, as a spin box does.
inline bool hasArrows(const QLineEdit* e)
{
    const QWidget* p = e->parentWidget();
    if (!p)
        return false;
    for (const QObject* o : p->children()) {
        if (const auto* u = dynamic_cast<const tessaly::UpDown*>(o); u && u->buddy() == e)
            return true;
        if (const auto* u = dynamic_cast<const forms::UpDown*>(o); u && u->buddy() == e)
            return true;
    }
    return false;
}

// How the style is asked about a frame: its title, a one-pixel line.
inline QStyleOptionGroupBox groupBoxOption(const QGroupBox* g)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    return opt;
}

// The part of a text box that its style leaves for the text (inside its frame and text
// margins); the box draws its line two pixels in from each side of it.
inline QRect lineEditRoom(const QLineEdit* e)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    return e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
}

inline bool placeOf(const QWidget* w, TextPlace& out)
{
    // Data that its control clips by its own rules (a grid cell's description) is no caption.
    if (w->property("clippedContent").toBool())
        return false;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return false;
        const QFontMetrics fm(l->font());
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        int indent = l->indent() >= 0 ? l->indent() : (l->frameWidth() > 0 ? fm.horizontalAdvance('x') / 2 : 0);
        const Qt::Alignment a = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
        if (indent > 0) {
            if (a & Qt::AlignLeft)
                room.setLeft(room.left() + indent);
            if (a & Qt::AlignRight)
                room.setRight(room.right() - indent);
        }
        QSize text;
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()))) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setDocumentMargin(0);
            doc.setHtml(l->text());
            if (l->wordWrap())
                doc.setTextWidth(room.width());
            text = QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
        } else {
            const int flags = int(a) | Qt::TextExpandTabs | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
            text = fm.boundingRect(room, flags, l->text()).size();
        }
        out.room = room;
        out.drawn = QStyle::alignedRect(l->layoutDirection(), a, text, room);
        out.ink = out.drawn.height() <= fm.height() ? inkOf(l->font(), l->text(), out.drawn) : out.drawn;
        return true;
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return false;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        QStyle::SubElement e;
        Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter;
        if (qobject_cast<const QCheckBox*>(b)) {
            e = QStyle::SE_CheckBoxContents;
            out.mark = b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, b);
        } else if (qobject_cast<const QRadioButton*>(b)) {
            e = QStyle::SE_RadioButtonContents;
            out.mark = b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, b);
        } else if (const auto* p = qobject_cast<const QPushButton*>(b)) {
            e = QStyle::SE_PushButtonContents;
            a = Qt::AlignCenter;
            if (p->isDefault() || p->autoDefault())
                opt.features |= QStyleOptionButton::AutoDefaultButton;
            if (p->isFlat())
                opt.features |= QStyleOptionButton::Flat;
        } else
            return false;
        QRect room = b->style()->subElementRect(e, &opt, b);
        if (e == QStyle::SE_PushButtonContents && !b->icon().isNull())
            room.setLeft(room.left() + b->iconSize().width() + 4);
        const QSize text = QFontMetrics(b->font()).size(Qt::TextShowMnemonic, b->text());
        out.room = room;
        out.drawn = QStyle::alignedRect(b->layoutDirection(), a, text, room);
        out.ink = inkOf(b->font(), b->text(), out.drawn, Qt::TextShowMnemonic);
        return true;
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return false;
        const QStyleOptionGroupBox opt = groupBoxOption(g);
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        out.drawn = label;
        out.room = QRect(label.left(), label.top(), g->width() - 2 * std::max(0, label.left()), label.height());
        out.ink = inkOf(g->font(), g->title(), label, Qt::TextShowMnemonic);
        return true;
    }
    if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        // A drop-down list draws its chosen entry into its field (an editable one has a
        // text box there, checked as one).
        if (c->isEditable() || c->currentText().isEmpty())
            return false;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        opt.frame = c->hasFrame();
        opt.currentText = c->currentText();
        opt.subControls = QStyle::SC_All;
        QRect room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        const QFontMetrics fm(c->font());
        const QSize text(fm.horizontalAdvance(c->currentText()), fm.height());
        out.room = room;
        out.drawn = QStyle::alignedRect(c->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, text, room);
        out.ink = inkOf(c->font(), c->currentText(), out.drawn);
        return true;
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (!e->hasFrame() && e->height() <= 0)
            return false;
        const QRect room = lineEditRoom(e);
        const QFontMetrics fm(e->font());
        out.room = room;
        out.drawn = QRect(room.left(), room.top() + (room.height() - fm.height()) / 2, room.width(), fm.height());
        out.ink = out.drawn;
        out.shown = e->rect();
        // A text box scrolls its text across; a spin box shows its value whole.
        out.checkWidth = false;
        if (!e->text().isEmpty() && e->echoMode() == QLineEdit::Normal) {
            const QSize text(fm.horizontalAdvance(e->text()), fm.height());
            const QRect line =
                QStyle::alignedRect(e->layoutDirection(), e->alignment() | Qt::AlignVCenter, text, room);
            // The box's whole line must show; a neighbour drawn over the box's empty
            // end (a spin button attached to it) covers no letter.
            out.letters = line.intersected(out.drawn);
            if (qobject_cast<const QAbstractSpinBox*>(e->parentWidget()) || hasArrows(e)) {
                // Its line is drawn two pixels in from each side of that part, and keeps a
                // pixel after the text for the cursor (without it the text scrolls by one).
                out.room = room.adjusted(2, 0, -3, 0);
                out.drawn = QStyle::alignedRect(e->layoutDirection(), e->alignment() | Qt::AlignVCenter, text, out.room);
                out.letters = out.drawn.intersected(room);
                out.checkWidth = true;
            }
        }
        return true;
    }
    return false;
}

// The path of a control inside its window ("KvPRManager/frameMargins/Label12").
inline QString pathOf(const QWidget* w)
{
    QStringList parts;
    for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        parts.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
    return parts.join(u'/');
}

inline QString textOf(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return QString();
}

// Whether p scrolls its children in direction o: the viewport of a scroll area, or a
// container with a scroll bar of that direction of its own.
inline bool scrolls(const QWidget* p, Qt::Orientation o)
{
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()))
        if (area->viewport() == p)
            return true;
    for (const QObject* c : p->children())
        if (const auto* bar = qobject_cast<const QScrollBar*>(c))
            if (bar->orientation() == o)
                return true;
    return false;
}

// Whether s is a picture that paints itself: a control of this program's own (its
// class lives in one of the program's namespaces, Qt's do not) that holds no controls.
inline bool paintsItself(const QWidget* s)
{
    if (typeid(*s).name()[0] != 'N')
        return false;
    for (const QObject* c : s->children())
        if (c->isWidgetType())
            return false;
    return true;
}

// Whether s paints over what lies under it.
inline bool opaque(const QWidget* s)
{
    if (paintsItself(s))
        return true;
    if (s->testAttribute(Qt::WA_TranslucentBackground))
        return false;
    if (const auto* l = qobject_cast<const QLabel*>(s))
        return l->autoFillBackground() || !l->pixmap().isNull();
    return s->autoFillBackground() || qobject_cast<const QLineEdit*>(s) || qobject_cast<const QAbstractButton*>(s)
        || qobject_cast<const QComboBox*>(s) || qobject_cast<const QAbstractSpinBox*>(s)
        || qobject_cast<const QScrollBar*>(s) || qobject_cast<const QAbstractScrollArea*>(s);
}

// Whether s is drawn above w: at the level where their chains of containers meet, s's
// branch comes later in its container's stacking order (or s lies inside w).
inline bool stackedAbove(const QWidget* s, const QWidget* w)
{
    QList<const QWidget*> chain;
    for (const QWidget* c = w; c; c = c->isWindow() ? nullptr : c->parentWidget())
        chain << c;
    const QWidget* sa = s;
    for (const QWidget* c = s; c; c = c->isWindow() ? nullptr : c->parentWidget()) {
        const qsizetype i = chain.indexOf(c);
        if (i == 0)
            return true; // s inside w
        if (i > 0) {
            if (sa == c)
                return false; // s contains w
            const QWidget* wa = chain[i - 1];
            const QObjectList& kids = c->children();
            return kids.indexOf(sa) > kids.indexOf(wa);
        }
        sa = c;
    }
    return false;
}

// The part of w that its containers leave visible, in window coordinates.
inline QRect visibleInWindow(const QWidget* w, const QRect& r)
{
    QRect out = QRect(w->mapTo(w->window(), r.topLeft()), r.size());
    for (const QWidget* c = w->parentWidget(); c; c = c->isWindow() ? nullptr : c->parentWidget())
        out = out.intersected(QRect(c->mapTo(c->window(), QPoint(0, 0)), c->size()));
    return out;
}

// The checks below that concern a frame's title and its line work in the window's
// device pixels, as they are drawn: at a fractional or whole scale a line of the style
// and a text box rounded to whole pixels of the form share a pixel of the form where
// their device pixels do not meet.

// The device pixels of w's that the rectangle r of w's pixels covers, wholly or in part.
inline QRect toDevice(const QWidget* w, const QRect& r)
{
    if (!r.isValid())
        return QRect();
    const qreal dpr = w->devicePixelRatioF();
    return QRect(QPoint(int(std::floor(r.left() * dpr)), int(std::floor(r.top() * dpr))),
                 QPoint(int(std::ceil((r.right() + 1) * dpr)) - 1, int(std::ceil((r.bottom() + 1) * dpr)) - 1));
}

// The line the style draws under a frame's title, in the frame's device pixels across its
// width: the row of the frame's that stands above its contents by as much as the contents
// stand in from the frame's side, in the device pixels that row covers.
inline QRect lineUnderTitle(const QGroupBox* g)
{
    const QStyleOptionGroupBox opt = groupBoxOption(g);
    const QRect contents = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, g);
    const int line = contents.top() - std::max(0, contents.left());
    return toDevice(g, QRect(0, line, g->width(), 1));
}

// The letters of a control's caption as they stand in its box: for one line of text,
// the letters themselves (a box with the line's leading reaches above and below them).
inline QRect lettersOf(const QWidget* w, const TextPlace& t)
{
    if (t.letters.isValid())
        return t.letters;
    const QString text = textOf(w);
    const QFontMetrics fm(w->font());
    if (text.contains(u'\n') || text.trimmed().isEmpty() || t.drawn.height() >= 2 * fm.lineSpacing()
        || qobject_cast<const QLineEdit*>(w))
        return t.ink;
    const bool mnemonic = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w);
    return inkOf(w->font(), text, t.drawn, mnemonic ? int(Qt::TextShowMnemonic) : 0);
}

// A frame's title and the line under it, in the frame's device pixels: every row from
// the frame's top to the line's last.
inline QRect headingOf(const QGroupBox* g)
{
    const QRect line = lineUnderTitle(g);
    TextPlace t;
    const int titleBottom = placeOf(g, t) ? toDevice(g, lettersOf(g, t)).bottom() : -1;
    return QRect(0, 0, int(std::ceil(g->width() * g->devicePixelRatioF())), std::max(line.bottom(), titleBottom) + 1);
}

// Where a check box or an option draws its box or circle (empty for other controls).
inline QRect indicatorOf(const QWidget* w)
{
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    const bool check = qobject_cast<const QCheckBox*>(w);
    if (!b || (!check && !qobject_cast<const QRadioButton*>(w)))
        return QRect();
    QStyleOptionButton opt;
    opt.initFrom(b);
    return b->style()->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, b);
}

// Empty when the control w lies inside its window's right and bottom edges; otherwise
// which edge it runs off. A canvas larger than a container that scrolls it counts only
// with the part its container shows.
inline QString offWindow(const QWidget* w)
{
    QRect r = w->rect();
    const QWidget* c = w;
    for (; c && !c->isWindow(); c = c->parentWidget()) {
        const QWidget* p = c->parentWidget();
        if (!p)
            return QString();
        r.translate(c->pos());
        const QRect area = p->rect();
        if (c->width() > p->width() && scrolls(p, Qt::Horizontal))
            r = r.intersected(QRect(area.left(), r.top(), area.width(), r.height()));
        if (c->height() > p->height() && scrolls(p, Qt::Vertical))
            r = r.intersected(QRect(r.left(), area.top(), r.width(), area.height()));
        if (r.isEmpty())
            return QString();
    }
    if (!c)
        return QString();
    if (r.right() > c->rect().right())
        return QStringLiteral("runs %1 px off the window's right edge").arg(r.right() - c->rect().right());
    if (r.bottom() > c->rect().bottom())
        return QStringLiteral("runs %1 px off the window's bottom edge").arg(r.bottom() - c->rect().bottom());
    return QString();
}

// Whether a text box shows its text scrolled away from its start: the program's text (not
// one the user changed) wider than the box's line, with the cursor, which the box keeps
// in view, past its start, in a box without its window's focus or a selection (which
// show where they are). (A drop-down list's or spin box's box is its owner's.)
inline bool scrolledFromItsStart(const QLineEdit* e)
{
    const QWidget* p = e->parentWidget();
    if (e->isModified() || e->window()->focusWidget() == e || e->hasSelectedText() || e->echoMode() != QLineEdit::Normal
        || e->cursorPosition() == 0 || qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
        return false;
    // The line is drawn two pixels in from each side of the box's text part, and keeps a
    // pixel after the text for the cursor.
    return QFontMetrics(e->font()).horizontalAdvance(e->text()) + 1 > lineEditRoom(e).width() - 4;
}

// The property in which CaptionWatch keeps a control's place in its container as it was
// first shown: the place its form's design gave it, before any fit.
inline constexpr const char* FirstShownProperty = "captionCheckFirstShown";

// A control's designed place in its container: the place in twips its form keeps for it
// and lays it out from (forms::TwipsRectProperty), else where it was first shown.
inline QRect designedPlace(const QWidget* w)
{
    const QVariant twips = w->property(forms::TwipsRectProperty);
    if (!twips.isValid())
        return w->property(FirstShownProperty).toRect();
    const QRectF t = twips.toRectF();
    return QRect(forms::twipsToPixels(t.left()), forms::twipsToPixels(t.top()), forms::twipsToPixels(t.width()),
                 forms::twipsToPixels(t.height()));
}

// The rows (top and bottom) of the letters of a one-line caption (a label, a check box or
// an option) whose box is `box`, in its face measured on `device` (its own screen's
// resolution when null); empty for any other control.
inline std::pair<int, int> letterRows(const QWidget* w, const QRect& box, const QPaintDevice* device = nullptr)
{
    QString text;
    Qt::Alignment align = Qt::AlignVCenter;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || !l->pixmap().isNull() || l->property("clippedContent").toBool()
            || l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            return {};
        text = l->text();
        align = l->alignment() & Qt::AlignVertical_Mask;
    } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        static const QRegularExpression mark(QStringLiteral("&(?!&)"));
        text = static_cast<const QAbstractButton*>(w)->text().remove(mark);
    }
    if (text.trimmed().isEmpty() || text.contains(u'\n'))
        return {};
    const QFontMetricsF fm = device ? QFontMetricsF(w->font(), device) : QFontMetricsF(w->font());
    const QRectF ink = fm.tightBoundingRect(text);
    qreal line = box.top() + (box.height() - fm.height()) / 2;
    if (align & Qt::AlignTop)
        line = box.top();
    else if (align & Qt::AlignBottom)
        line = box.top() + box.height() - fm.height();
    const qreal baseline = line + fm.ascent();
    return {int(std::floor(baseline + ink.top())), int(std::ceil(baseline + ink.bottom())) - 1};
}

// Empty when the one-line caption w shares no line with a one-line caption beside it (in
// its container, clear of it across) that the design put on another line: their letters,
// at their designed places in the design face (96 dots an inch), share no row, and now
// share half their height or more. Otherwise with which it does.
inline QString sharesALine(const QWidget* w)
{
    const QWidget* p = w->parentWidget();
    const QRect wasAt = designedPlace(w);
    if (!p || wasAt.isNull() || letterRows(w, w->geometry()) == std::pair<int, int>())
        return QString();
    static const QImage designFace = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    // (Letters that share a row or two, where a taller face brought two lines a pixel
    // closer, still stand on two lines; sharing half their height, on one.)
    const auto share = [](std::pair<int, int> a, std::pair<int, int> b) {
        return a.first <= b.second && b.first <= a.second;
    };
    const auto shareALine = [](std::pair<int, int> a, std::pair<int, int> b) {
        const int rows = std::min(a.second, b.second) - std::max(a.first, b.first) + 1;
        return 2 * rows >= std::min(a.second - a.first, b.second - b.first) + 1;
    };
    const auto now = letterRows(w, w->geometry());
    const auto designed = letterRows(w, wasAt, &designFace);
    for (const QObject* o : p->children()) {
        const auto* s = qobject_cast<const QWidget*>(o);
        if (!s || s == w || s->isWindow() || !s->isVisible())
            continue;
        const QRect sWasAt = designedPlace(s);
        const QRect g = s->geometry();
        const auto sNow = letterRows(s, g);
        if (sWasAt.isNull() || sNow == std::pair<int, int>()
            || (g.right() >= w->x() && g.left() <= w->geometry().right()))
            continue;
        if (shareALine(now, sNow) && !share(designed, letterRows(s, sWasAt, &designFace)))
            return QStringLiteral("shares a line with \"%1\" (rows %2-%3 and %4-%5), a line apart in the design")
                      .arg(textOf(s).left(60))
                      .arg(now.first)
                      .arg(now.second)
                      .arg(sNow.first)
                      .arg(sNow.second);
    }
    return QString();
}

// Empty when the caption of w is whole; otherwise what is wrong with it.
inline QString misfit(const QWidget* w)
{
    TextPlace t;
    if (!placeOf(w, t))
        return QString();
    const QString what = pathOf(w) + QStringLiteral(" \"") + textOf(w).left(60) + QStringLiteral("\": ");
    const QRect d = t.drawn;
    if (t.checkWidth && d.width() > t.room.width())
        return what + QStringLiteral("text %1 px wide in %2 px").arg(d.width()).arg(t.room.width());
    if (d.height() > t.room.height())
        return what + QStringLiteral("text %1 px high in %2 px").arg(d.height()).arg(t.room.height());
    if (const auto* e = qobject_cast<const QLineEdit*>(w); e && !e->text().isEmpty() && scrolledFromItsStart(e))
        return what + QStringLiteral("shows its text from character %1 of %2 on, not from its start")
                          .arg(e->cursorPosition())
                          .arg(e->text().size());
    if (t.mark.isValid() && !w->rect().contains(t.mark))
        return what + QStringLiteral("indicator %1x%2 px in %3x%4 px")
                          .arg(t.mark.width())
                          .arg(t.mark.height())
                          .arg(w->width())
                          .arg(w->height());
    // Letters (a text box's box) cut off by a container.
    QRect visible = t.shown.isValid() ? t.shown : t.ink;
    for (const QWidget* c = w; c && !c->isWindow(); c = c->parentWidget()) {
        const QWidget* p = c->parentWidget();
        if (!p)
            break;
        QRect inP = visible.translated(c->pos());
        // A canvas scrolled inside p (the rows of a list): what lies outside p in the
        // direction p scrolls is scrolled out of view, not cut.
        const bool across = c->width() > p->width() && scrolls(p, Qt::Horizontal);
        const bool down = c->height() > p->height() && scrolls(p, Qt::Vertical);
        const QRect area = p->rect();
        QRect kept = inP;
        if (across)
            kept = kept.intersected(QRect(area.left(), kept.top(), area.width(), kept.height()));
        if (down)
            kept = kept.intersected(QRect(kept.left(), area.top(), kept.width(), area.height()));
        if (kept.isEmpty())
            return QString();
        if (!area.contains(kept))
            return what + QStringLiteral("cut off by %1").arg(pathOf(p));
        visible = kept;
    }
    // The control itself stays inside its window: what runs off its right or bottom
    // edge is not shown (a canvas scrolled inside its container excepted).
    if (const QString off = offWindow(w); !off.isEmpty())
        return what + off;
    // A frame's title is drawn clear of what the frame holds: no child's letters on the
    // title's letters, and no child that paints over what lies under it on the title's
    // band; and the line under the title runs through no child's letters or check box,
    // nor do they stand above it. (In device pixels, as drawn.)
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        const QRect heading = headingOf(g);
        const QRect titleInk = toDevice(g, lettersOf(g, t));
        for (const QObject* o : w->children()) {
            const auto* s = qobject_cast<const QWidget*>(o);
            if (!s || s->isWindow() || !s->isVisible())
                continue;
            TextPlace st;
            QRect letters;
            if (!textOf(s).trimmed().isEmpty() && placeOf(s, st)
                && (!qobject_cast<const QLineEdit*>(s) || st.letters.isValid()))
                letters = toDevice(g, lettersOf(s, st).translated(s->pos()));
            if (letters.intersects(titleInk) || (opaque(s) && s->geometry().intersects(t.drawn)))
                return what + QStringLiteral("title drawn over by its child %1").arg(pathOf(s));
            if (letters.intersects(heading) || toDevice(g, indicatorOf(s).translated(s->pos())).intersects(heading))
                return what + QStringLiteral("line under its title runs through its child %1").arg(pathOf(s));
        }
    }
    // Letters covered by a visible control drawn above them: a sibling, or a control of
    // another container; a frame also by a control of another container drawn over it.
    const QWidget* window = w->window();
    const QRect ink = visibleInWindow(w, t.letters.isValid() ? t.letters : t.ink);
    QRect whole; // a frame below its title's band: its border and what it holds
    if (qobject_cast<const QGroupBox*>(w))
        whole = visibleInWindow(w, w->rect().adjusted(0, t.drawn.bottom() + 1, 0, 0));
    const bool hasLetters =
        !textOf(w).trimmed().isEmpty() && (!qobject_cast<const QLineEdit*>(w) || t.letters.isValid());
    QList<const QWidget*> others = window->findChildren<const QWidget*>();
    for (const QWidget* s : others) {
        if (s == w || s->window() != window || !s->isVisible() || w->isAncestorOf(s) || s->isAncestorOf(w))
            continue;
        // Another caption's letters on these letters, whichever is drawn above.
        TextPlace st;
        if (hasLetters && !textOf(s).trimmed().isEmpty() && placeOf(s, st)) {
            const QRect sl = visibleInWindow(s, st.letters.isValid() ? st.letters : st.ink);
            if (!qobject_cast<const QLineEdit*>(s) || st.letters.isValid())
                if (sl.intersects(ink))
                    return what + QStringLiteral("drawn over by the letters of %1").arg(pathOf(s));
        }
        if (!opaque(s))
            continue;
        const QRect sr = visibleInWindow(s, s->rect());
        const bool overInk = sr.intersects(ink);
        const bool overFrame = whole.isValid() && sr.intersects(whole);
        if ((overInk || overFrame) && stackedAbove(s, w))
            return what + QStringLiteral("covered by %1").arg(pathOf(s));
    }
    if (const QString line = sharesALine(w); !line.isEmpty())
        return what + line;
    return QString();
}

// The contrast ratio of two colours (1 to 21), from their relative luminance.
inline double contrast(QRgb a, QRgb b)
{
    auto lum = [](QRgb c) {
        auto lin = [](int v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The least contrast by which an enabled caption's letters stand out from the colour
// drawn behind them.
inline constexpr double MinimumContrast = 3.0;

// Empty when the letters of w's caption, in the window's picture `shot`, stand out
// from their background (the colour most of the caption's box shows); otherwise what
// is wrong. Disabled captions are drawn faint on purpose and are not looked at.
inline QString unreadable(const QWidget* w, const QImage& shot)
{
    TextPlace t;
    if (!w->isEnabled() || !placeOf(w, t) || textOf(w).trimmed().isEmpty())
        return QString();
    // (The picture has the window's device pixels.)
    const qreal dpr = shot.devicePixelRatio();
    const QRect ink = visibleInWindow(w, t.ink);
    const QRect box = QRect(QPoint(int(std::floor(ink.left() * dpr)), int(std::floor(ink.top() * dpr))),
                            QPoint(int(std::ceil((ink.right() + 1) * dpr)) - 1, int(std::ceil((ink.bottom() + 1) * dpr)) - 1))
                          .intersected(shot.rect());
    if (box.width() < 2 || box.height() < 2)
        return QString();
    QHash<QRgb, int> count;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++count[shot.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        best = std::max(best, contrast(it.key(), background));
    if (best >= MinimumContrast)
        return QString();
    const QString colour = QStringLiteral("%1").arg(background & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    return pathOf(w) + QStringLiteral(" \"") + textOf(w).left(60)
        + QStringLiteral("\": letters stand out by %1:1 from #%2").arg(best, 0, 'f', 2).arg(colour);
}

// Every misfit of a window and its visible controls.
inline QStringList misfitsIn(const QWidget* window)
{
    QStringList out;
    QList<const QWidget*> all;
    all << window;
    for (const QWidget* w : window->findChildren<const QWidget*>())
        all << w;
    for (const QWidget* w : all)
        if (w->isVisible()) {
            const QString m = misfit(w);
            if (!m.isEmpty())
                out << m;
        }
    return out;
}

// Checks each caption control as it paints; keeps every distinct misfit.
class CaptionWatch : public QObject {
public:
    CaptionWatch()
    {
        qApp->installEventFilter(this);
        // A text painted into a picture lies whole inside it.
        imaging::watchTextDrawn([this](const QSize& picture, const QRect& lines, const QString& text) {
            if (!QRect(QPoint(0, 0), picture).contains(lines))
                seen_.insert(QStringLiteral("picture text \"%1\": lines %2,%3 %4x%5 in a picture of %6x%7")
                                 .arg(text.left(60))
                                 .arg(lines.x())
                                 .arg(lines.y())
                                 .arg(lines.width())
                                 .arg(lines.height())
                                 .arg(picture.width())
                                 .arg(picture.height()));
        });
    }
    ~CaptionWatch() override
    {
        imaging::watchTextDrawn({});
        qApp->removeEventFilter(this);
    }
    QStringList misfits()
    {
        lookAtPainted();
        return seen_.values();
    }
    int checked() const { return checked_.size(); }
    // Checks a window and its controls now (a dialog about to be answered).
    // and looks at its pixels: every enabled caption readable on what is behind it.
    void checkNow(const QWidget* window)
    {
        for (const QString& m : misfitsIn(window))
            seen_.insert(m);
        checked_.insert(pathOf(window));
        const QImage shot = const_cast<QWidget*>(window)->grab().toImage();
        for (const QWidget* w : window->findChildren<const QWidget*>()) {
            TextPlace t;
            if (w->isVisible() && placeOf(w, t)) {
                checked_.insert(seenAs(w));
                const QString m = unreadable(w, shot);
                if (!m.isEmpty())
                    seen_.insert(m);
            }
        }
    }
    // The controls checked, as their path and text, to see that a form was seen.
    QSet<QString> checkedPaths() const { return checked_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A control's place as it is first shown, before a fit: its design place.
        if (e->type() == QEvent::Show && o->isWidgetType() && o->property(FirstShownProperty).isNull())
            o->setProperty(FirstShownProperty, static_cast<QWidget*>(o)->geometry());
        if (e->type() == QEvent::Paint && o->isWidgetType() && !grabbing_) {
            auto* w = static_cast<QWidget*>(o);
            TextPlace t;
            if (w->isVisible() && placeOf(w, t)) {
                checked_.insert(seenAs(w));
                const QString m = misfit(w);
                if (!m.isEmpty())
                    seen_.insert(m);
                // Its pixels are looked at once the window has painted.
                painted_ << QPointer<QWidget>(w);
                if (painted_.size() == 1)
                    QTimer::singleShot(0, this, [this] { lookAtPainted(); });
            }
        }
        return false;
    }

private:
    // Whether the captions painted since the last look stand out from what is drawn
    // behind them: each window's picture is taken once for all its captions.
    void lookAtPainted()
    {
        const QList<QPointer<QWidget>> painted = std::exchange(painted_, {});
        QHash<QWidget*, QImage> shots;
        for (const QPointer<QWidget>& w : painted) {
            if (!w || !w->isVisible())
                continue;
            QWidget* window = w->window();
            if (!shots.contains(window)) {
                grabbing_ = true;
                shots.insert(window, window->grab().toImage());
                grabbing_ = false;
            }
            const QString m = unreadable(w, shots.value(window));
            if (!m.isEmpty())
                seen_.insert(m);
        }
    }

    static QString seenAs(const QWidget* w) { return pathOf(w) + QStringLiteral(" \"") + textOf(w) + u'"'; }
    QSet<QString> seen_;
    QSet<QString> checked_;
    QList<QPointer<QWidget>> painted_;
    bool grabbing_ = false;
};

} // namespace captions
