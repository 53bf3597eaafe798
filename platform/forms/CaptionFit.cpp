#include "platform/forms/CaptionFit.h"

#include "platform/forms/Twips.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QChildEvent>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace forms {

namespace {

struct Measure {
    QRect room;  // where the style draws the text, in the control's coordinates
    QSize text;  // the text's measured size
    Qt::Alignment align = Qt::AlignLeft;
    QRect ink;   // the letters where they land (one line of plain text; else the text's box)
    QRect band;  // a frame's title: the part the style gives it
    QRect heading; // a frame's title and the frame's line under it
    bool valid = false;
};

// What a text takes in a face, kept: a fit measures the same captions again and again
// (every control at each pass, and those it moves once more), and shaping the text is
// what each measure costs. An answer is kept for its face (and the resolution the face is
// measured at), its text and what else the measure takes; the fonts installed changing
// empties the store, and so does its growing large.
class TextMeasures {
public:
    static TextMeasures& instance()
    {
        static TextMeasures* kept = [] {
            auto* t = new TextMeasures;
            if (qGuiApp)
                QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [t] { t->kept_.clear(); });
            return t;
        }();
        return *kept;
    }
    QRect boundingRect(const QFont& font, const QRect& room, int flags, const QString& text)
    {
        return keep({Bounding, font, QFontMetrics(font).fontDpi(), flags, room, text},
                    [&] { return QFontMetrics(font).boundingRect(room, flags, text); });
    }
    QRect tightBoundingRect(const QFont& font, const QString& text)
    {
        return keep({Tight, font, QFontMetrics(font).fontDpi(), 0, QRect(), text},
                    [&] { return QFontMetrics(font).tightBoundingRect(text); });
    }
    QSize size(const QFont& font, int flags, const QString& text)
    {
        return keep({Size, font, QFontMetrics(font).fontDpi(), flags, QRect(), text},
                    [&] { return QRect(QPoint(0, 0), QFontMetrics(font).size(flags, text)); })
            .size();
    }
    int horizontalAdvance(const QFont& font, const QString& text)
    {
        return keep({Advance, font, QFontMetrics(font).fontDpi(), 0, QRect(), text},
                    [&] { return QRect(0, 0, QFontMetrics(font).horizontalAdvance(text), 0); })
            .width();
    }

private:
    enum Kind { Bounding, Tight, Size, Advance };
    struct Key {
        Kind kind;
        QFont font;
        qreal dpi;
        int flags;
        QRect room;
        QString text;
        bool operator==(const Key& o) const
        {
            return kind == o.kind && font == o.font && dpi == o.dpi && flags == o.flags && room == o.room
                && text == o.text;
        }
        friend size_t qHash(const Key& k, size_t seed = 0)
        {
            return qHashMulti(seed, int(k.kind), k.font, k.flags, k.room.x(), k.room.y(), k.room.width(),
                              k.room.height(), k.text);
        }
    };
    static constexpr qsizetype Most = 20000;
    QHash<Key, QRect> kept_;

    template <typename F>
    QRect keep(const Key& key, F&& measure)
    {
        if (const auto it = kept_.constFind(key); it != kept_.cend())
            return *it;
        if (kept_.size() >= Most)
            kept_.clear();
        const QRect r = measure();
        kept_.insert(key, r);
        return r;
    }
};

// A caption as drawn: its mnemonic marks ('&' before a letter) are not shown (the
// pattern is made once: the fit measures captions very often).
QString withoutMnemonicMarks(QString text)
{
    static const QRegularExpression mark(QStringLiteral("&(?!&)"));
    return text.remove(mark);
}

// Where the letters of a measured text land: the text's box aligned in its room and,
// for one line, narrowed to the letters themselves.
void placeInk(Measure& m, const QWidget* w, const QString& text, bool mnemonic)
{
    Qt::Alignment a = m.align;
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    const QRect box = QStyle::alignedRect(w->layoutDirection(), a, m.text, m.room);
    const QFontMetrics fm(w->font());
    const QString shown = mnemonic ? withoutMnemonicMarks(text) : text;
    if (box.height() > fm.height() || shown.contains(u'\n') || shown.trimmed().isEmpty())
        m.ink = box;
    else
        m.ink = TextMeasures::instance().tightBoundingRect(w->font(), shown).translated(box.left(), box.top() + fm.ascent());
}

Measure measureLabel(const QLabel* l)
{
    Measure m;
    if (l->text().isEmpty() || !l->pixmap().isNull())
        return m;
    const QFontMetrics fm(l->font());
    QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
    const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    const bool rich =
        l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(l->text());
        if (l->wordWrap())
            doc.setTextWidth(room.width());
        // Wrapped, the widest line (a word longer than the room sticks out).
        m.text = QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
    } else {
        int flags = int(align) | Qt::TextExpandTabs;
        if (l->wordWrap())
            flags |= Qt::TextWordWrap;
        m.text = TextMeasures::instance().boundingRect(l->font(), room, flags, l->text()).size();
    }
    m.room = room;
    m.align = align;
    m.valid = true;
    placeInk(m, l, rich ? QString() : l->text(), false);
    return m;
}

// Where a check box or an option draws its box or circle (empty for other controls).
QRect indicatorOf(const QWidget* w)
{
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    const bool check = qobject_cast<const QCheckBox*>(w);
    if (!b || (!check && !qobject_cast<const QRadioButton*>(w)))
        return QRect();
    QStyleOptionButton opt;
    opt.initFrom(b);
    return b->style()->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, b);
}

Measure measureButton(const QAbstractButton* b)
{
    Measure m;
    if (b->text().isEmpty()) {
        // A check box or an option without a caption holds its box or circle whole: the
        // style sizes it by the text's resolution.
        const QRect mark = indicatorOf(b);
        if (mark.isEmpty())
            return m;
        m.room = b->rect();
        m.text = mark.size();
        m.align = QStyle::visualAlignment(b->layoutDirection(), Qt::AlignLeft);
        m.valid = true;
        placeInk(m, b, QString(), false);
        return m;
    }
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QStyle::SubElement element;
    if (qobject_cast<const QCheckBox*>(b)) {
        element = QStyle::SE_CheckBoxContents;
        m.align = QStyle::visualAlignment(b->layoutDirection(), Qt::AlignLeft);
    } else if (qobject_cast<const QRadioButton*>(b)) {
        element = QStyle::SE_RadioButtonContents;
        m.align = QStyle::visualAlignment(b->layoutDirection(), Qt::AlignLeft);
    } else if (const auto* p = qobject_cast<const QPushButton*>(b)) {
        element = QStyle::SE_PushButtonContents;
        if (p->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        if (p->isDefault() || p->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (p->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        m.align = Qt::AlignHCenter;
    } else {
        return m; // tool buttons and the like draw their own way
    }
    QRect room = b->style()->subElementRect(element, &opt, b);
    if (element == QStyle::SE_PushButtonContents && !b->icon().isNull())
        room.setLeft(room.left() + b->iconSize().width() + 4);
    m.text = TextMeasures::instance().size(b->font(), Qt::TextShowMnemonic, b->text());
    m.room = room;
    m.valid = true;
    placeInk(m, b, b->text(), true);
    // A check box or option also holds its indicator, which the style sizes by the
    // text's resolution: the control must be as high as that as well.
    if (element != QStyle::SE_PushButtonContents) {
        const QRect mark = b->style()->subElementRect(
            element == QStyle::SE_CheckBoxContents ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt,
            b);
        m.text.setHeight(std::max(m.text.height(), mark.height() + room.height() - b->height()));
    }
    return m;
}

Measure measureGroupBox(const QGroupBox* g)
{
    Measure m;
    if (g->title().isEmpty())
        return m;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    // The label stands in from the frame's left edge; the same margin is kept at the right.
    const int margin = std::max(0, label.left());
    m.room = QRect(margin, label.top(), std::max(0, g->width() - 2 * margin), label.height());
    m.band = label;
    // The style draws the frame's line above its contents by as much as the contents
    // stand in from the frame's side.
    const QRect contents = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, g);
    const int line = contents.top() - std::max(0, contents.left());
    m.heading = QRect(0, 0, g->width(), std::max(label.bottom(), line) + 1);
    m.text = label.size();
    m.align = Qt::AlignLeft;
    m.valid = true;
    placeInk(m, g, g->title(), true);
    return m;
}

// How far a text box draws its line in from each side of its text's part.
constexpr int LineMargin = 2;
// A text box keeps a pixel after its text for the cursor: a line that lacks it scrolls
// its text by that pixel.
constexpr int CursorWidth = 1;

// A text box: its line must stand in the box's height; a box that shows a value whole
// (WholeValueProperty) also needs the width of that value and of its text.
Measure measureLineEdit(const QLineEdit* e)
{
    Measure m;
    // The box of a drop-down list or a spin box is placed by its owner, which is fitted.
    const QWidget* p = e->parentWidget();
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
        return m;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
    const QFontMetrics fm(e->font());
    // A text box draws its line two pixels in from each side of that part.
    int width = 0;
    const QVariant whole = e->property(WholeValueProperty);
    if (whole.isValid() && e->echoMode() == QLineEdit::Normal)
        width = std::max(TextMeasures::instance().horizontalAdvance(e->font(), whole.toString()),
                         TextMeasures::instance().horizontalAdvance(e->font(), e->text()))
            + 2 * LineMargin
            + CursorWidth;
    m.room = room;
    m.text = QSize(width, fm.height());
    m.align = Qt::AlignLeft;
    m.ink = QRect(room.left(), room.top() + (room.height() - fm.height()) / 2, std::max(width, room.width()),
                  fm.height());
    m.valid = true;
    return m;
}

// A drop-down list shows its chosen entry in its field; an editable one has its text
// box there. Either must be as high as a line, and a list that is not editable as wide
// as the entry shown.
Measure measureComboBox(const QComboBox* c)
{
    Measure m;
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    opt.subControls = QStyle::SC_All;
    QRect room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    // The entry of a list that is not editable is drawn a pixel in from each side of the field.
    if (!c->isEditable())
        room.adjust(1, 0, -1, 0);
    const QFontMetrics fm(c->font());
    const int width = c->isEditable() ? 0 : TextMeasures::instance().horizontalAdvance(c->font(), c->currentText());
    m.room = room;
    m.text = QSize(width, fm.height());
    m.align = Qt::AlignLeft;
    m.ink = QRect(room.left(), room.top() + (room.height() - fm.height()) / 2, std::max(width, room.width()),
                  fm.height());
    m.valid = true;
    return m;
}

// A spin box shows its value whole in its field.
Measure measureSpinBox(const QAbstractSpinBox* s)
{
    Measure m;
    QStyleOptionSpinBox opt;
    opt.initFrom(s);
    opt.frame = s->hasFrame();
    opt.subControls = QStyle::SC_All;
    opt.buttonSymbols = s->buttonSymbols();
    const QRect room = s->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, s);
    const QFontMetrics fm(s->font());
    const int width = TextMeasures::instance().horizontalAdvance(s->font(), s->text()) + 2 * LineMargin + CursorWidth;
    m.room = room;
    m.text = QSize(width, fm.height());
    m.align = Qt::AlignLeft;
    m.ink = QRect(room.left(), room.top() + (room.height() - fm.height()) / 2, std::max(width, room.width()),
                  fm.height());
    m.valid = true;
    return m;
}

Measure measure(const QWidget* w)
{
    if (w->property(ClippedContentProperty).toBool())
        return Measure();
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return measureLineEdit(e);
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return measureComboBox(c);
    if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return measureSpinBox(s);
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return measureLabel(l);
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return measureButton(b);
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return measureGroupBox(g);
    return Measure();
}

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

bool inLayout(const QWidget* w)
{
    const QWidget* p = w->parentWidget();
    return p && p->layout() && p->layout()->indexOf(const_cast<QWidget*>(w)) >= 0;
}

// The part of a container its children may take.
QRect innerArea(const QWidget* container)
{
    if (const auto* g = qobject_cast<const QGroupBox*>(container)) {
        // Inside the frame line; the title's band stays the title's.
        return g->rect().adjusted(2, 0, -2, -2);
    }
    return container->rect();
}

// A control's size before any fit grew it (QSize, pixels), kept once: what the fits
// added to it is its size now less this, never a sum of the growths given.
constexpr const char* DesignSizeProperty = "captionDesignSize";
// Set on a control whose growth, given again clear of a neighbour, once made its
// container grow: a pass that places it over the neighbour again at the larger size
// shows that more room does not help, and the container grows for it no more.
constexpr const char* RegrewProperty = "captionRegrew";
// Set on a control that ran off its window and once made a container grow for it: a
// form whose pass places it off the window again at the larger size (a frame kept at
// the form's right edge) shows that more room does not help, and nothing grows for it
// again.
constexpr const char* KeptInWindowProperty = "captionKeptInWindow";
// Set on a frame that grew in a fit to take its children clear of its title.
constexpr const char* ClearedTitleProperty = "captionClearedTitle";
// Set on a caption whose container grew to give it room between its letters and the box
// beside it.
constexpr const char* KeptClearProperty = "captionKeptClear";
// The pixels a caption keeps between its letters and the box its text runs to, as the
// letters' bounds measure them (their edge is drawn up to a pixel further).
constexpr int CaptionAir = 3;
// How far a container that grows keeps from its own container's sides, where its
// design left it at least that much.
constexpr int ContainerMargin = 4;
// How deep two controls may share an edge and still stand one beside (below) the other:
// controls the design stacked a line's height apart overlap by a pixel or two where
// their twips round.
constexpr int EdgeOverlap = 2;

// Whether `now`, the part of a sibling that a control takes after a growth, lies along
// the same edge strip as `was`, the part it took before: a strip at most EdgeOverlap
// deep that the growth made longer, not deeper.
bool alongSharedEdge(const QRect& was, const QRect& now)
{
    return (was.height() <= EdgeOverlap && now.top() == was.top() && now.bottom() == was.bottom())
        || (was.width() <= EdgeOverlap && now.left() == was.left() && now.right() == was.right());
}

// Whether w stands in a form that waits for its room (FitDeferredProperty): w itself or
// a container of it below `form`.
bool deferredIn(const QWidget* w, const QWidget* form)
{
    for (const QWidget* c = w; c && c != form; c = c->parentWidget())
        if (c->property(FitDeferredProperty).toBool())
            return true;
    return false;
}

QSize growthOf(const QWidget* w)
{
    const QVariant d = w->property(DesignSizeProperty);
    if (!d.isValid())
        return QSize(0, 0);
    const QSize g = w->size() - d.toSize();
    return QSize(std::max(0, g.width()), std::max(0, g.height()));
}

// A panel shown over its siblings by design (OverlayProperty), which the fit takes for
// no sibling.
bool overlay(const QWidget* w) { return w->property(OverlayProperty).toBool(); }

class Fitter {
public:
    explicit Fitter(QWidget* form) : form_(form) {}

    QList<Grown> run()
    {
        // Each growth can move others; a few rounds settle it.
        for (int round = 0; round < 8; ++round) {
            bool changed = false;
            const QList<QWidget*> all = controls();
            for (QWidget* w : all) {
                const QSize lack = captionShortfall(w);
                if (lack.width() > 0 || lack.height() > 0) {
                    // The size before the first growth is kept for the next fits: a
                    // form's own pass may place the grown control where it covers a
                    // neighbour, and its growth is then what it has beyond that size.
                    if (!w->property(DesignSizeProperty).isValid())
                        w->setProperty(DesignSizeProperty, w->size());
                    grow(w, lack.width(), lack.height(), measure(w).align);
                    changed = true;
                } else if (uncut(w) || uncover(w) || clearTitle(w) || keepInWindow(w) || keepClear(w)) {
                    changed = true;
                }
            }
            for (QWidget* w : grownControls())
                if (regrowClear(w))
                    changed = true;
            if (!changed)
                break;
        }
        QList<Grown> out;
        for (auto it = before_.cbegin(); it != before_.cend(); ++it)
            if (it.key() && it.key()->geometry() != it.value())
                out << Grown{nameOf(it.key()), it.value(), it.key()->geometry()};
        return out;
    }

private:
    QWidget* form_;
    QHash<QWidget*, QRect> before_;
    bool grewContainer_ = false; // set by a growth that made a container grow
    QSet<QWidget*> clearedTitles_; // frames that grew in this fit to clear their titles

    QList<QWidget*> controls() const
    {
        QList<QWidget*> out;
        // Only what is shown: a hidden control has not had its pending resize and
        // layout yet, so its geometry is not yet the one it will show with.
        if (!form_->isVisible())
            return out;
        QList<QWidget*> all = form_->findChildren<QWidget*>();
        all.prepend(form_);
        // (A dialog of the form and its controls are its own keeper's.)
        for (QWidget* w : all)
            if ((!w->isWindow() || w == form_) && w->window() == form_->window() && w->isVisible()
                && measure(w).valid && !inLayout(w) && !deferredIn(w, form_))
                out << w;
        return out;
    }

    // Every shown control whose caption made an earlier fit grow it.
    QList<QWidget*> grownControls() const
    {
        QList<QWidget*> out;
        if (!form_->isVisible())
            return out;
        for (QWidget* w : form_->findChildren<QWidget*>())
            if (!w->isWindow() && w->window() == form_->window() && w->isVisible() && !inLayout(w)
                && !growthOf(w).isNull() && !deferredIn(w, form_))
                out << w;
        return out;
    }

    // A control whose growth covers a visible sibling that the control at its size
    // before the growth would leave clear (a form's pass placed the grown control by
    // the rules for its design size): the growth is taken back on that side and given
    // again by the rules of a new growth, into free room or by moving the neighbour.
    // True when something changed.
    bool regrowClear(QWidget* w)
    {
        const QWidget* p = w->parentWidget();
        if (!p || overlay(w))
            return false;
        const QSize g = growthOf(w);
        const QRect r = w->geometry();
        for (const QObject* o : p->children()) {
            const auto* s = qobject_cast<const QWidget*>(o);
            if (!s || s == w || s->isWindow() || overlay(s) || !s->isVisibleTo(p) || !s->geometry().intersects(r))
                continue;
            const QRect sg = s->geometry();
            // (One that only shares an edge with it, as the design's rounding stacked them
            // and a growth that moved it kept them, is not covered.)
            const QRect shared = sg.intersected(r);
            if (shared.width() <= EdgeOverlap || shared.height() <= EdgeOverlap)
                continue;
            // The container grows for the growth given again once at most: a form whose
            // pass places the control over its neighbour again at the larger size is not
            // made larger at every pass; then the growth goes only where the container
            // has the room (free, or made by moving the siblings beyond the control).
            const bool mayGrow = !w->property(RegrewProperty).toBool();
            grewContainer_ = false;
            const auto regrown = [&] {
                if (grewContainer_)
                    w->setProperty(RegrewProperty, true);
                return true;
            };
            if (g.width() > 0) {
                const bool onLeft = sg.center().x() < r.center().x();
                const QRect before = onLeft ? r.adjusted(g.width(), 0, 0, 0) : r.adjusted(0, 0, -g.width(), 0);
                if (!before.intersects(sg)) {
                    setGeometry(w, before);
                    // Away from the neighbour first.
                    if (growAcross(w, w->parentWidget(), g.width(), onLeft ? Qt::AlignLeft : Qt::AlignRight, mayGrow))
                        return regrown();
                    setGeometry(w, r);
                }
            }
            if (g.height() > 0) {
                const bool above = sg.center().y() < r.center().y();
                const QRect before = above ? r.adjusted(0, g.height(), 0, 0) : r.adjusted(0, 0, 0, -g.height());
                if (!before.intersects(sg)) {
                    setGeometry(w, before);
                    if (growDown(w, w->parentWidget(), g.height(), mayGrow))
                        return regrown();
                    setGeometry(w, r);
                }
            }
        }
        return false;
    }

    void setGeometry(QWidget* w, const QRect& r)
    {
        const QRect prev = w->geometry();
        if (r == prev)
            return;
        if (!before_.contains(w))
            before_.insert(w, prev);
        // The designed place in twips follows by the same amounts, before the control
        // moves: a pass its move sets off already finds it.
        const QVariant t = w->property(TwipsRectProperty);
        if (t.isValid()) {
            QRectF tw = t.toRectF();
            tw.moveLeft(tw.left() + (r.x() - prev.x()) * double(TwipsPerPixel));
            tw.moveTop(tw.top() + (r.y() - prev.y()) * double(TwipsPerPixel));
            tw.setWidth(tw.width() + (r.width() - prev.width()) * double(TwipsPerPixel));
            tw.setHeight(tw.height() + (r.height() - prev.height()) * double(TwipsPerPixel));
            w->setProperty(TwipsRectProperty, tw);
        }
        if (w->isWindow()) {
            if (w->minimumSize() == w->maximumSize())
                w->setFixedSize(r.size());
            else
                w->resize(r.size());
        } else {
            w->setGeometry(r);
        }
        // A form or container that a Qt layout places is given its room by the layout:
        // the least size it asks for takes the growth.
        if (inLayout(w))
            w->setMinimumSize(w->minimumSize().expandedTo(r.size()));
    }

    // The gap between two rectangles that do not overlap (0 when they touch).
    static int gapBetween(const QRect& a, const QRect& b)
    {
        const int dx = std::max(0, std::max(a.left() - b.right() - 1, b.left() - a.right() - 1));
        const int dy = std::max(0, std::max(a.top() - b.bottom() - 1, b.top() - a.bottom() - 1));
        return std::max(dx, dy);
    }

    // True when w can take `to` instead of `from` without covering a visible sibling it
    // did not cover already, and without coming closer to one than the smaller of its
    // old distance and keepApart pixels (controls growing across do not end up touching;
    // a caption a line higher may come down to the control below it).
    static bool clearOfSiblings(const QWidget* w, const QRect& from, const QRect& to, int keepApart = 0)
    {
        const QWidget* p = w->parentWidget();
        if (!p || overlay(w))
            return true;
        for (const QObject* o : p->children()) {
            const auto* s = qobject_cast<const QWidget*>(o);
            if (!s || s == w || s->isWindow() || overlay(s) || !s->isVisibleTo(p))
                continue;
            const QRect g = s->geometry();
            if (g.intersects(from)) {
                // One it overlapped already (by design): no further over it; where the two
                // only share an edge (stacked by the design's rounding), the control may
                // run on along that edge.
                const QRect was = from.intersected(g), now = to.intersected(g);
                if (!was.contains(now) && !alongSharedEdge(was, now))
                    return false;
                continue;
            }
            if (g.intersects(to) || gapBetween(to, g) < std::min(gapBetween(from, g), keepApart))
                return false;
        }
        return true;
    }

    // A caption cut off by the edge of a container: w moves in by the cut at a top or
    // left edge, the container grows by it at a right or bottom edge. True when
    // something changed.
    bool uncut(QWidget* w)
    {
        QRect t = measure(w).ink;
        for (QWidget* c = w; !c->isWindow() && c->parentWidget(); c = c->parentWidget()) {
            QWidget* p = c->parentWidget();
            QRect inP = t.translated(c->pos());
            const QRect area = p->rect();
            // c is a canvas scrolled inside p (larger than p in a direction p scrolls
            // it): what lies outside p that way is scrolled out of view, not cut.
            const bool across = c->width() > p->width() && scrolls(p, Qt::Horizontal);
            const bool down = c->height() > p->height() && scrolls(p, Qt::Vertical);
            if (across || down) {
                if (across)
                    inP = inP.intersected(QRect(area.left(), inP.top(), area.width(), inP.height()));
                if (down)
                    inP = inP.intersected(QRect(inP.left(), area.top(), inP.width(), area.height()));
                if (inP.isEmpty())
                    return false;
            }
            const int left = area.left() - inP.left();
            const int top = area.top() - inP.top();
            const int right = inP.right() - area.right();
            const int bottom = inP.bottom() - area.bottom();
            if (left > 0 || top > 0) {
                // (Not out of its own container on the other side: where a container of it
                // sticks out further than the control has room to move in it, its letters
                // are not the control's place to mend.)
                const QRect r = w->geometry();
                const QRect moved = r.translated(std::max(0, left), std::max(0, top));
                const QRect own = w->parentWidget()->rect();
                if (moved == r || moved.right() > std::max(r.right(), own.right())
                    || moved.bottom() > std::max(r.bottom(), own.bottom()) || !clearOfSiblings(w, r, moved))
                    return false;
                setGeometry(w, moved);
                return true;
            }
            if (right > 0 || bottom > 0) {
                growContainer(p, std::max(0, right), std::max(0, bottom));
                return true;
            }
            t = inP;
        }
        return false;
    }

    // A frame's children stand clear of its title: where one that paints over what lies
    // under it reaches into the title's band (a title a line higher in this face), or
    // one's letters or check box reach into the title or onto the frame's line under
    // it, it and every child below its top move down, by as much as takes the first
    // past the band and the others past the line, and the frame grows by what then
    // sticks out of it. True when something changed.
    bool clearTitle(QWidget* w)
    {
        auto* g = qobject_cast<QGroupBox*>(w);
        if (!g || inLayout(w))
            return false;
        const Measure gm = measure(g);
        const QRect band = gm.band;
        const QRect heading = gm.heading;
        if (band.isEmpty())
            return false;
        int from = INT_MAX;
        int d = 0; // how far the children move down
        for (QObject* o : g->children()) {
            auto* s = qobject_cast<QWidget*>(o);
            if (!s || s->isWindow() || overlay(s) || !s->isVisibleTo(g) || inLayout(s))
                continue;
            const QRect r = s->geometry();
            const Measure sm = measure(s);
            const QRect ink = sm.valid ? sm.ink.translated(r.topLeft()) : QRect();
            const QRect mark = indicatorOf(s).translated(r.topLeft());
            int need = 0;
            if (paintsOver(s) && r.intersects(band))
                need = std::max(need, band.bottom() + 1 - r.top());
            // (A child whose caption still lacks room grows first: its letters and its
            // box are then where it shows them, not a text too large for it sticking out.)
            const bool lacks = sm.valid && (sm.text.width() > sm.room.width() || sm.text.height() > sm.room.height());
            if (!lacks && ink.isValid() && ink.intersects(heading))
                need = std::max(need, heading.bottom() + 1 - ink.top());
            if (!lacks && mark.isValid() && mark.intersects(heading))
                need = std::max(need, heading.bottom() + 1 - mark.top());
            if (need > 0) {
                from = std::min(from, r.top());
                d = std::max(d, need);
            }
        }
        if (from == INT_MAX)
            return false;
        // The frame grows for this in one fit only (as often as that fit needs): a pass
        // that puts the children back on the title at the larger size does not make it
        // grow at every pass; the children then move only where the frame has room.
        const bool mayGrow = !g->property(ClearedTitleProperty).toBool() || clearedTitles_.contains(g);
        grewContainer_ = false;
        const bool moved = push(g, g, Qt::Vertical, from, d, mayGrow);
        if (grewContainer_) {
            g->setProperty(ClearedTitleProperty, true);
            clearedTitles_.insert(g);
        }
        return moved;
    }

    // A control stays inside its window: one that runs off the window's right or bottom
    // edge (a container that grew, or its siblings moved over, beyond the room its holder
    // gave it) makes the innermost container it sticks out of grow by as much, up to the
    // window. A canvas scrolled inside its container counts with the part it shows.
    // The containers grow for this once per control: a form whose own pass places the
    // control off the window again at the larger size (by the form's right edge) would
    // otherwise grow at every pass without end. True when something changed.
    bool keepInWindow(QWidget* w)
    {
        if (w == form_ || w->isWindow() || w->property(KeptInWindowProperty).toBool())
            return false;
        QRect r = w->rect();
        QWidget* inner = nullptr; // the innermost container it sticks out of
        int dx = 0, dy = 0;
        QWidget* c = w;
        for (; !c->isWindow() && c->parentWidget(); c = c->parentWidget()) {
            QWidget* p = c->parentWidget();
            r.translate(c->pos());
            const QRect area = p->rect();
            if (c->width() > p->width() && scrolls(p, Qt::Horizontal))
                r = r.intersected(QRect(area.left(), r.top(), area.width(), r.height()));
            if (c->height() > p->height() && scrolls(p, Qt::Vertical))
                r = r.intersected(QRect(r.left(), area.top(), r.width(), area.height()));
            if (r.isEmpty())
                return false;
            if (!inner && (r.right() > area.right() || r.bottom() > area.bottom())) {
                inner = p;
                dx = std::max(0, r.right() - area.right());
                dy = std::max(0, r.bottom() - area.bottom());
            }
        }
        if (!inner || !c->isWindow() || (r.right() <= c->rect().right() && r.bottom() <= c->rect().bottom()))
            return false;
        w->setProperty(KeptInWindowProperty, true);
        growContainer(inner, dx, dy);
        return true;
    }

    // A caption keeps its letters clear of the box its text runs towards: a label placed
    // flush against a box, where the design face left room between the letters and the
    // box, is given that room again by the rules of a growth (the box moves over, or the
    // label takes free room on its other side).
    // True when something changed.
    bool keepClear(QWidget* w)
    {
        auto* l = qobject_cast<QLabel*>(w);
        QWidget* p = w->parentWidget();
        if (!l || !p || inLayout(w))
            return false;
        const Measure m = measure(w);
        if (!m.valid || (m.align & (Qt::AlignRight | Qt::AlignHCenter)))
            return false;
        // The letters' right edge: a letter may reach past the text's advance (where the
        // label is too low for a line, the measure holds the text's box, not its letters).
        QRect ink = m.ink.translated(w->pos());
        const bool rich =
            l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        if (!rich && !l->wordWrap() && !l->text().contains(u'\n')) {
            const QString shown = l->buddy() ? withoutMnemonicMarks(l->text()) : l->text();
            const int letters =
                w->x() + m.room.left() + TextMeasures::instance().tightBoundingRect(l->font(), shown).right();
            ink.setRight(std::max(ink.right(), letters));
        }
        int gap = INT_MAX;
        int boxLeft = INT_MAX;
        for (const QObject* o : p->children()) {
            const auto* s = qobject_cast<const QWidget*>(o);
            if (!s || s == w || s->isWindow() || overlay(s) || !s->isVisibleTo(p) || !paintsOver(s))
                continue;
            // (A box may also start under the label's letters, right of its left edge:
            // its first column is not drawn over the letter, but the two touch.)
            const QRect g = s->geometry();
            if (g.left() > w->x() && g.top() <= ink.bottom() && g.bottom() >= ink.top()
                && g.left() - ink.right() - 1 < gap) {
                gap = g.left() - ink.right() - 1;
                boxLeft = g.left();
            }
        }
        if (gap >= CaptionAir)
            return false;
        if (!w->property(DesignSizeProperty).isValid())
            w->setProperty(DesignSizeProperty, w->size());
        // A label that runs on under the box ends where the box starts, so that the box
        // is beside it and moves over with a growth (growing under the box would give
        // the letters no room).
        const QRect r = w->geometry();
        if (boxLeft <= r.right())
            setGeometry(w, QRect(r.left(), r.top(), boxLeft - r.left(), r.height()));
        // The container grows for this once per control: a pass of the form's that puts
        // the box back against the letters at the larger size is not answered by growing
        // at every pass.
        grewContainer_ = false;
        if (!growAcross(w, p, CaptionAir - gap, Qt::AlignLeft, !w->property(KeptClearProperty).toBool())) {
            if (w->geometry() != r)
                setGeometry(w, r);
            return false;
        }
        if (grewContainer_)
            w->setProperty(KeptClearProperty, true);
        return true;
    }

    // Whether s paints over what lies under it (its background, a box, or letters).
    static bool paintsOver(const QWidget* s)
    {
        if (const auto* l = qobject_cast<const QLabel*>(s))
            return l->autoFillBackground() || !l->pixmap().isNull();
        return s->autoFillBackground() || qobject_cast<const QLineEdit*>(s) || qobject_cast<const QAbstractButton*>(s)
            || qobject_cast<const QComboBox*>(s) || qobject_cast<const QAbstractSpinBox*>(s);
    }

    // A caption whose letters a sibling drawn above it covers, where the two overlap by
    // design (a check box reaching a pixel into the one below it): the sibling and what
    // stands below it (right of it) move off the letters, and the container grows by
    // what then sticks out of it. True when something changed.
    bool uncover(QWidget* w)
    {
        QWidget* p = w->parentWidget();
        if (!p || w == form_ || w->isWindow() || inLayout(w))
            return false;
        const QRect r = w->geometry();
        const QRect ink = measure(w).ink.translated(r.topLeft());
        const QObjectList& kids = p->children();
        for (qsizetype i = kids.indexOf(w) + 1; i < kids.size(); ++i) {
            auto* s = qobject_cast<QWidget*>(kids[i]);
            if (!s || s->isWindow() || overlay(s) || !s->isVisibleTo(p) || inLayout(s))
                continue;
            const QRect g = s->geometry();
            const Measure sm = measure(s);
            const bool covers = (paintsOver(s) && g.intersects(ink))
                || (sm.valid && sm.ink.translated(g.topLeft()).intersects(ink));
            if (!covers)
                continue;
            // As for a growth given again, the container grows for this once per
            // control: a pass that places the sibling over the letters again at the
            // larger size is not answered by growing at every pass.
            const bool mayGrow = !w->property(RegrewProperty).toBool();
            grewContainer_ = false;
            bool moved = false;
            if (g.top() > r.top() && g.top() <= r.bottom())
                moved = push(w, p, Qt::Vertical, g.top(), ink.bottom() - g.top() + 1, mayGrow);
            else if (g.left() > r.left() && g.left() <= r.right())
                moved = push(w, p, Qt::Horizontal, g.left(), ink.right() - g.left() + 1, mayGrow, r.united(ink));
            if (grewContainer_)
                w->setProperty(RegrewProperty, true);
            if (moved)
                return true;
        }
        return false;
    }

    // The siblings of w that move right when w needs more room before column `from`:
    // those from that column on that share a row with w or with one that moves, or stand
    // in a column with one that moves: their left edges in line, both where this fit
    // found them and now, one above the other no further apart than the shorter of the
    // two is high (a control that an earlier growth brought in line by chance, a part of
    // the form away, makes no column). The rows w's growth reaches move, with the columns
    // they hold; other rows keep their places. w's row is `row` (w's letters where they
    // reach out of it), else w's own.
    QList<QWidget*> movingRight(const QWidget* w, const QWidget* p, int from, const QRect& row = QRect()) const
    {
        const auto leftAtStart = [this](const QWidget* s) {
            const auto it = before_.constFind(const_cast<QWidget*>(s));
            return it != before_.cend() ? it->left() : s->x();
        };
        QList<QWidget*> candidates;
        for (QObject* c : p->children()) {
            auto* s = qobject_cast<QWidget*>(c);
            if (s && s != w && !s->isWindow() && !inLayout(s) && !overlay(s) && s->x() >= from)
                candidates << s;
        }
        QList<QWidget*> moving;
        QList<QRect> rows{row.isValid() ? row : w->geometry()};
        QList<const QWidget*> columns;
        for (bool more = true; more;) {
            more = false;
            for (auto it = candidates.begin(); it != candidates.end();) {
                const QRect g = (*it)->geometry();
                bool joins = false;
                for (const QWidget* c : columns)
                    joins = joins
                        || (leftAtStart(c) == leftAtStart(*it) && c->x() == g.left()
                            && gapBetween(c->geometry(), g) <= std::min(c->height(), g.height()));
                for (const QRect& row : rows)
                    joins = joins || (g.top() <= row.bottom() && g.bottom() >= row.top());
                if (!joins) {
                    ++it;
                    continue;
                }
                moving << *it;
                rows << g;
                columns << *it;
                it = candidates.erase(it);
                more = true;
            }
        }
        return moving;
    }

    // The siblings of w from row `from` on move down by d (from column `from` on, those
    // of w's rows, as movingRight picks them, with `row` as w's row, move right by d); the
    // container grows by what then sticks out of it, unless mayGrowContainer is false
    // (then nothing moves and the answer is false, as it is when nothing is there to move).
    bool push(QWidget* w, QWidget* p, Qt::Orientation o, int from, int d, bool mayGrowContainer,
              const QRect& row = QRect())
    {
        const bool down = o == Qt::Vertical;
        const QRect area = innerArea(p);
        const int end = down ? area.bottom() : area.right();
        int reach = end;
        QList<QWidget*> moving;
        if (down) {
            for (QObject* c : p->children()) {
                auto* s = qobject_cast<QWidget*>(c);
                if (s && s != w && !s->isWindow() && !inLayout(s) && !overlay(s) && s->y() >= from)
                    moving << s;
            }
        } else {
            moving = movingRight(w, p, from, row);
        }
        if (moving.isEmpty())
            return false;
        for (QWidget* s : moving) {
            // A hidden child counts where it lay inside the container: it is shown
            // later (a preview once a run has pictures) and must still be inside then.
            // One kept outside it (parked off the form) does not count.
            const int far = down ? s->geometry().bottom() : s->geometry().right();
            if (!s->isHidden() || area.contains(s->geometry()))
                reach = std::max(reach, far + d);
        }
        if (reach > end && !mayGrowContainer)
            return false;
        for (QWidget* s : moving)
            setGeometry(s, s->geometry().translated(down ? 0 : d, down ? d : 0));
        if (reach > end) {
            grewContainer_ = true;
            growContainer(p, down ? 0 : reach - end, down ? reach - end : 0);
        }
        return true;
    }

    // Whether p scrolls its children in direction o: the viewport of a scroll area, or a
    // container with a scroll bar of that direction of its own.
    static bool scrolls(const QWidget* p, Qt::Orientation o)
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

    // Grows w by dx, dy. Its container finds the room, or makes it.
    void grow(QWidget* w, int dx, int dy, Qt::Alignment align)
    {
        if (w == form_ || w->isWindow() || !w->parentWidget()) {
            const QRect r = w->geometry();
            setGeometry(w, QRect(r.topLeft(), r.size() + QSize(dx, dy)));
            return;
        }
        QWidget* p = w->parentWidget();
        if (dx > 0)
            growAcross(w, p, dx, align);
        if (dy > 0)
            growDown(w, p, dy);
    }

    // True when w grew; false when it would take the container growing and
    // mayGrowContainer is false (then nothing changed). w keeps at least the smaller of
    // its old gap and keepMargin pixels from the container's left and right sides
    // (a caption that grows into free room does not take the form's margin), except
    // where the container may not grow and only the margin has the room; with keepLeft
    // it grows to the right only.
    bool growAcross(QWidget* w, QWidget* p, int dx, Qt::Alignment align, bool mayGrowContainer = true,
        bool keepLeft = false, int keepMargin = ContainerMargin)
    {
        const QRect r = w->geometry();
        const QRect whole = innerArea(p);
        const int leftGap = std::clamp(r.left() - whole.left(), 0, keepMargin);
        const int rightGap = std::clamp(whole.right() - r.right(), 0, keepMargin);
        const QRect area = whole.adjusted(leftGap, 0, -rightGap, 0);
        const QRect right = r.adjusted(0, 0, dx, 0);
        const QRect left = r.adjusted(-dx, 0, 0, 0);
        const QRect both = r.adjusted(-dx / 2, 0, dx - dx / 2, 0);
        // A check box or an option grows away from its box or circle, which stays in the
        // column of its neighbours' (and clear of its frame's border).
        const bool mark = qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
        const bool markOnLeft = mark && w->layoutDirection() == Qt::LeftToRight;
        const bool markOnRight = mark && !markOnLeft;
        QList<QRect> tries;
        if (keepLeft || markOnLeft)
            tries = {right}; // (as a container keeps its left where its siblings line up)
        else if (markOnRight)
            tries = {left};
        else if (align & Qt::AlignRight)
            tries = {left, right, both};
        else if (align & Qt::AlignHCenter)
            tries = {both, right, left};
        else
            tries = {right, left, both};
        for (const QRect& t : tries)
            if (area.contains(t) && clearOfSiblings(w, r, t, 4)) {
                setGeometry(w, t);
                return true;
            }
        // No free room: the siblings right of w in its rows and their columns move over
        // (one touching it as well, or sharing its edge by the design's rounding) and the
        // container grows by what then sticks out of it. (w with the margin it keeps; a
        // sibling it moves keeps the container's margin, where it had that much.)
        int reach = right.right() + rightGap;
        // (An overlay's growth moves none of the siblings it lies over.)
        const QList<QWidget*> beyond =
            overlay(w) ? QList<QWidget*>() : movingRight(w, p, std::max(r.left() + 1, r.right() + 1 - EdgeOverlap));
        for (QWidget* s : beyond) {
            const QRect g = s->geometry();
            // (A hidden child as in push.)
            if (!s->isHidden() || whole.contains(g))
                reach = std::max(reach, g.right() + dx + std::clamp(whole.right() - g.right(), 0, ContainerMargin));
        }
        const int overflow = reach - whole.right();
        if (overflow > 0 && !mayGrowContainer)
            return keepMargin > 0 && growAcross(w, p, dx, align, false, keepLeft, 0);
        for (QWidget* s : beyond)
            setGeometry(s, s->geometry().translated(dx, 0));
        setGeometry(w, right);
        if (overflow > 0) {
            grewContainer_ = true;
            growContainer(p, overflow, 0);
        }
        return true;
    }

    // As growAcross, downwards: w keeps at least the smaller of its old gap and the
    // container's margin from the container's top and bottom, and a sibling it moves
    // down keeps the margin it had below it. A caption beside the caption w whose rows
    // the design staggered half a line or more from w's stays on its own line: w grows
    // only down from one a line higher (its line does not come up to that one's), and
    // with one a line lower beside it, that one moves down with the rows below, its box
    // with it (w's line does not come down to it).
    bool growDown(QWidget* w, QWidget* p, int dy, bool mayGrowContainer = true, int keepMargin = ContainerMargin)
    {
        const QRect r = w->geometry();
        const QRect whole = innerArea(p);
        const int topGap = std::clamp(r.top() - whole.top(), 0, keepMargin);
        const int bottomGap = std::clamp(whole.bottom() - r.bottom(), 0, keepMargin);
        const QRect area = whole.adjusted(0, topGap, 0, -bottomGap);
        const QRect down = r.adjusted(0, 0, 0, dy);
        const QRect up = r.adjusted(0, -dy, 0, 0);
        const QRect both = r.adjusted(0, -dy / 2, 0, dy - dy / 2);
        // A frame's title keeps its band: a child grows up into it no further than it reaches.
        int top = area.top();
        if (const auto* g = qobject_cast<const QGroupBox*>(p); g && !g->title().isEmpty())
            top = std::min(r.top(), measure(g).room.bottom() + 1);
        const Lines lines = staggeredBeside(w, r);
        QList<QRect> tries;
        if (!lines.below)
            tries << down;
        if (!lines.below && !lines.above)
            tries << both << up;
        for (const QRect& t : tries)
            if (area.contains(t) && t.top() >= top && clearOfSiblings(w, r, t)) {
                setGeometry(w, t);
                return true;
            }
        // No free room: the siblings below w move down (one sharing its bottom edge by
        // the design's rounding as well, and one a line lower beside it) and the container
        // grows by what then sticks out.
        const int edge = lines.below ? lines.middle : std::max(r.top(), r.bottom() - EdgeOverlap);
        int reach = down.bottom() + bottomGap;
        QList<QWidget*> beyond;
        for (QObject* o : p->children()) {
            auto* s = qobject_cast<QWidget*>(o);
            // (No overlay moves, nor does anything for an overlay's growth.)
            if (!s || s == w || s->isWindow() || inLayout(s) || overlay(s) || overlay(w))
                continue;
            const QRect g = s->geometry();
            if (g.top() > edge) {
                beyond << s;
                // (A hidden child as in push.)
                if (!s->isHidden() || whole.contains(g))
                    reach = std::max(reach, g.bottom() + dy + std::clamp(whole.bottom() - g.bottom(), 0, keepMargin));
            }
        }
        const int overflow = reach - whole.bottom();
        // (Where the container may not grow, the growth takes the margin rather than fail.)
        if (overflow > 0 && !mayGrowContainer)
            return keepMargin > 0 && growDown(w, p, dy, false, 0);
        for (QWidget* s : beyond)
            setGeometry(s, s->geometry().translated(0, dy));
        setGeometry(w, down);
        if (overflow > 0) {
            grewContainer_ = true;
            growContainer(p, 0, overflow);
        }
        return true;
    }

    // Whether captions beside the caption w (clear of it across, sharing some of its rows)
    // stand staggered from it: one that starts below w's middle is a line lower, one that
    // ends above it a line higher. (Captions: labels, check boxes and options, whose
    // letters stand free; a box or a button frames its text.)
    struct Lines {
        int middle = 0; // w's middle row
        bool above = false;
        bool below = false;
    };
    static bool freeCaption(const QWidget* w)
    {
        return qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w)
            || qobject_cast<const QRadioButton*>(w);
    }
    static Lines staggeredBeside(const QWidget* w, const QRect& r)
    {
        Lines out;
        out.middle = r.top() + (r.height() - 1) / 2;
        const QWidget* p = w->parentWidget();
        if (!p || overlay(w) || !freeCaption(w))
            return out;
        for (const QObject* o : p->children()) {
            const auto* s = qobject_cast<const QWidget*>(o);
            if (!s || s == w || s->isWindow() || overlay(s) || inLayout(s) || !s->isVisibleTo(p) || !freeCaption(s)
                || !measure(s).valid)
                continue;
            const QRect g = s->geometry();
            if (g.right() >= r.left() && g.left() <= r.right())
                continue; // above or below w, not beside it
            out.below = out.below || (g.top() > out.middle && g.top() <= r.bottom());
            out.above = out.above || (g.bottom() < out.middle && g.bottom() >= r.top());
        }
        return out;
    }

    void growContainer(QWidget* c, int dx, int dy)
    {
        // Up to the window: a form inside another control or window makes its holder
        // grow as a control does.
        if (c->isWindow() || !c->parentWidget() || inLayout(c)) {
            const QRect r = c->geometry();
            setGeometry(c, QRect(r.topLeft(), r.size() + QSize(dx, dy)));
            return;
        }
        QWidget* p = c->parentWidget();
        // A container that grows keeps its margin in its own container: a frame is
        // not pushed against the face's edge.
        if (dx > 0)
            growAcross(c, p, dx, Qt::AlignLeft, true, true);
        // (Down, a container takes free room to its container's edge: the form's own pass
        // places it by its margin.)
        if (dy > 0)
            growDown(c, p, dy, true, 0);
    }
};

// Watches a form and its controls; fits the form's captions before its window paints
// whenever something that changes a caption's room happened since the last fit.
class CaptionKeeper : public QObject {
public:
    explicit CaptionKeeper(QWidget* form) : QObject(form), form_(form)
    {
        setObjectName(QStringLiteral("captionKeeper"));
        watch(form);
        for (QWidget* w : form->findChildren<QWidget*>())
            watch(w);
        watchWindow();
        dirty_ = true; // fitted when the form first paints, after its own layout
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::UpdateRequest:
            // The last moment before pixels: the window is about to paint.
            if (dirty_ && o == window_)
                fit();
            break;
        case QEvent::Show:
            // A window paints first when it is exposed, without asking for an update:
            // a form that is a window (a dialog) is fitted as it is shown, its controls
            // shown and its size set.
            if (o == form_ && form_->isWindow() && !fitting_) {
                dirty_ = true;
                fit();
                break;
            }
            if (!fitting_)
                dirty_ = true;
            break;

        case QEvent::Polish:
            keepTexts(static_cast<QWidget*>(o));
            break;
        case QEvent::FocusOut:
            if (auto* box = textBox(o); box && !box->property(textsKept_.constData()).isNull())
                showStart(box);
            break;
        // A drag over a text box moves its cursor to where a drop would go, and a drop
        // inserts there: the box shows that place while the drag is over it and until
        // the drop has been taken (without the focus, which a drag does not give).
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (auto* box = textBox(o))
                box->setProperty(DragOver, true);
            break;
        case QEvent::DragLeave:
        case QEvent::Drop:
            if (auto* box = textBox(o); box && box->property(DragOver).toBool()) {
                QTimer::singleShot(0, box, [box] {
                    box->setProperty(DragOver, QVariant());
                    showStart(box);
                });
            }
            break;
        case QEvent::ChildAdded:
            if (auto* c = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child()))
                watch(c);
            dirty_ = true;
            break;
        case QEvent::ParentChange:
            if (o == form_)
                watchWindow();
            dirty_ = true;
            break;
        case QEvent::LayoutRequest:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            if (!fitting_)
                dirty_ = true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* form_;
    QPointer<QWidget> window_;
    const QByteArray mark_ = "captionKeeperWatched" + QByteArray::number(quintptr(this), 16);
    const QByteArray textsKept_ = "captionKeeperTexts" + QByteArray::number(quintptr(this), 16);
    bool dirty_ = false;
    bool fitting_ = false;

    void watch(QWidget* w)
    {
        // Marked for this keeper: a dialog of the form has a keeper of its own as well.
        if (w && w->property(mark_.constData()).isNull()) {
            w->setProperty(mark_.constData(), true);
            w->installEventFilter(this);
            // (A control added now may still be under construction: what it is counts
            // once it is polished, before it is first shown.)
            if (w->testAttribute(Qt::WA_WState_Polished))
                keepTexts(w);
        }
    }

    // The texts a control shows that change without a caption's events.
    void keepTexts(QWidget* w)
    {
        if (!w->property(textsKept_.constData()).isNull())
            return;
        w->setProperty(textsKept_.constData(), true);
        // A drop-down list whose chosen entry changes shows another text in its
        // field, which it only paints again for: it is fitted before that paint.
        if (auto* c = qobject_cast<QComboBox*>(w))
            connect(c, &QComboBox::currentTextChanged, this, [this] {
                if (!fitting_)
                    dirty_ = true;
            });
        // A text box without the focus shows the program's text from its start (the box
        // keeps its cursor in view, and a text set puts it at the end, also the text it
        // has): where the cursor moves past the start while the box lacks the focus, or
        // the box loses the focus, the cursor goes back to the start. The box with its
        // window's focus (also while another window is in front, or a menu is open), a
        // text the user changed and a selection show where they are. (A list's or spin
        // box's box is its owner's.)
        if (auto* e = textBox(w)) {
            showStart(e);
            connect(e, &QLineEdit::textChanged, this, [e] { showStart(e); });
            connect(e, &QLineEdit::cursorPositionChanged, this, [e] { showStart(e); });
            // (Leaving the box clears its selection.)
            connect(e, &QLineEdit::selectionChanged, this, [e] { showStart(e); });
        }
    }

    static QLineEdit* textBox(QObject* o)
    {
        auto* e = qobject_cast<QLineEdit*>(o);
        if (!e || qobject_cast<QComboBox*>(e->parentWidget()) || qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            return nullptr;
        return e;
    }

    static constexpr const char* DragOver = "captionKeeperDragOver";

    static void showStart(QLineEdit* e)
    {
        if (e->cursorPosition() != 0 && e->window()->focusWidget() != e && !e->isModified() && !e->hasSelectedText()
            && !e->property(DragOver).toBool())
            e->setCursorPosition(0);
    }

    void watchWindow()
    {
        QWidget* win = form_->window();
        if (win == window_)
            return;
        if (window_ && window_ != form_)
            window_->removeEventFilter(this);
        window_ = win;
        if (win && win != form_)
            win->installEventFilter(this);
        else if (win == form_)
            watch(form_);
    }

    void fit()
    {
        if (fitting_)
            return;
        fitting_ = true;
        fitCaptions(form_);
        fitting_ = false;
        dirty_ = false;
    }
};

} // namespace

QSize captionShortfall(const QWidget* control)
{
    if (!control)
        return QSize();
    const Measure m = measure(control);
    if (!m.valid)
        return QSize();
    return QSize(std::max(0, m.text.width() - m.room.width()), std::max(0, m.text.height() - m.room.height()));
}

QSize captionNeed(const QWidget* control)
{
    if (!control)
        return QSize();
    const Measure m = measure(control);
    if (!m.valid)
        return control->size();
    return control->size() + (m.text - m.room.size());
}

QList<Grown> fitCaptions(QWidget* form)
{
    // A form that grows runs its own layout pass, which may ask for a fit: the fit under
    // way sees what the pass placed in its next round, so a fit asked for meanwhile has
    // nothing to do (the pass and the fit never set each other off).
    // (A form of another window, a dialog the pass opened, is fitted by itself.)
    static QList<QPointer<QWidget>> fitting;
    if (!form)
        return {};
    // (A form that waits for its room, or one inside it.)
    for (const QWidget* c = form; c; c = c->parentWidget())
        if (c->property(FitDeferredProperty).toBool())
            return {};
    for (const QPointer<QWidget>& f : fitting)
        if (f && (f == form || f->isAncestorOf(form) || form->isAncestorOf(f)))
            return {};
    fitting << QPointer<QWidget>(form);
    struct Leave {
        ~Leave() { fitting.removeLast(); }
    } leave;
    return Fitter(form).run();
}

void keepCaptionsWhole(QWidget* form)
{
    if (!form || form->findChild<QObject*>(QStringLiteral("captionKeeper"), Qt::FindDirectChildrenOnly))
        return;
    new CaptionKeeper(form);
}

} // namespace forms
