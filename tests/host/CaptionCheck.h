#pragma once
// Whether every caption a form shows is whole: the text of each label, button, check
// box, option and frame (and the line of each text box), measured in the font it is
// drawn in, lies within the part of the control its style draws text into; and its
// letters are neither cut off by the control's containers nor covered by a sibling
// stacked above.
//
// CaptionWatch checks every caption control when it paints, in whichever form and
// whichever state it appears, and keeps the misfits it saw.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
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
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

namespace captions {

struct TextPlace {
    QRect room;  // where the style draws the text
    QRect drawn; // where the text's lines land (may stick out of room)
    QRect ink;   // the letters themselves (one line of plain text; else drawn)
    bool checkWidth = true;
};

// The letters of one line of text whose line box is `box`.
inline QRect inkOf(const QFont& font, const QString& text, const QRect& box, int flags = 0)
{
    const QFontMetrics fm(font);
    QString shown = text;
    if (flags & Qt::TextShowMnemonic)
        shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    if (shown.contains(u'\n') || shown.trimmed().isEmpty())
        return box;
    return fm.tightBoundingRect(shown).translated(box.left(), box.top() + fm.ascent());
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
        if (qobject_cast<const QCheckBox*>(b))
            e = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton*>(b))
            e = QStyle::SE_RadioButtonContents;
        else if (const auto* p = qobject_cast<const QPushButton*>(b)) {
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
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        out.drawn = label;
        out.room = QRect(label.left(), label.top(), g->width() - 2 * std::max(0, label.left()), label.height());
        out.ink = inkOf(g->font(), g->title(), label, Qt::TextShowMnemonic);
        return true;
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (!e->hasFrame() && e->height() <= 0)
            return false;
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins m = e->textMargins();
        room = room.marginsRemoved(m);
        const QFontMetrics fm(e->font());
        out.room = room;
        out.drawn = QRect(room.left(), room.top() + (room.height() - fm.height()) / 2, room.width(), fm.height());
        out.ink = out.drawn;
        out.checkWidth = false; // a text box scrolls its text across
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
    // Letters cut off by a container.
    QRect visible = t.ink;
    for (const QWidget* c = w; c && !c->isWindow(); c = c->parentWidget()) {
        const QWidget* p = c->parentWidget();
        if (!p)
            break;
        QRect inP = visible.translated(c->pos());
        if (c->width() > p->width() || c->height() > p->height()) {
            // A canvas scrolled inside p (the rows of a list): what lies outside p is
            // scrolled out of view, not cut.
            inP = inP.intersected(p->rect());
            if (inP.isEmpty())
                return QString();
        } else if (!p->rect().contains(inP)) {
            return what + QStringLiteral("cut off by %1").arg(pathOf(p));
        }
        visible = inP;
    }
    // Letters covered by a visible sibling stacked above.
    if (const QWidget* p = w->parentWidget()) {
        const QRect inP = t.ink.translated(w->pos());
        bool above = false;
        for (const QObject* o : p->children()) {
            if (o == w) {
                above = true;
                continue;
            }
            const auto* s = qobject_cast<const QWidget*>(o);
            if (!above || !s || s->isWindow() || !s->isVisible())
                continue;
            if (s->geometry().intersects(inP) && !s->testAttribute(Qt::WA_TranslucentBackground)
                && (s->autoFillBackground() || qobject_cast<const QLineEdit*>(s)
                    || qobject_cast<const QAbstractButton*>(s)))
                return what + QStringLiteral("covered by %1").arg(pathOf(s));
        }
    }
    return QString();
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
    CaptionWatch() { qApp->installEventFilter(this); }
    ~CaptionWatch() override { qApp->removeEventFilter(this); }
    QStringList misfits() const { return seen_.values(); }
    int checked() const { return checked_.size(); }
    // Checks a window and its controls now (a dialog about to be answered).
    void checkNow(const QWidget* window)
    {
        for (const QString& m : misfitsIn(window))
            seen_.insert(m);
        checked_.insert(pathOf(window));
        for (const QWidget* w : window->findChildren<const QWidget*>()) {
            TextPlace t;
            if (w->isVisible() && placeOf(w, t))
                checked_.insert(seenAs(w));
        }
    }
    // The controls checked, as their path and text, to see that a form was seen.
    QSet<QString> checkedPaths() const { return checked_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            const auto* w = static_cast<const QWidget*>(o);
            TextPlace t;
            if (w->isVisible() && placeOf(w, t)) {
                checked_.insert(seenAs(w));
                const QString m = misfit(w);
                if (!m.isEmpty())
                    seen_.insert(m);
            }
        }
        return false;
    }

private:
    static QString seenAs(const QWidget* w) { return pathOf(w) + QStringLiteral(" \"") + textOf(w) + u'"'; }
    QSet<QString> seen_;
    QSet<QString> checked_;
};

} // namespace captions
