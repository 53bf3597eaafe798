#pragma once
// A spin button attached to a text box: its arrows step the box's number by 1 within
// [min, max] and then report the change; the box itself stays free text (the print
// manager's checks judge it when the user leaves it).

#include "platform/forms/CaptionFit.h"
#include "platform/forms/Twips.h"

#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <functional>

namespace tessaly {

class UpDown : public QWidget {
public:
    UpDown(QWidget* parent, QLineEdit* buddy, int min, int max) : QWidget(parent), buddy_(buddy), min_(min), max_(max)
    {
        up_ = new QToolButton(this);
        up_->setArrowType(Qt::UpArrow);
        up_->setObjectName(QStringLiteral("up"));
        down_ = new QToolButton(this);
        down_->setArrowType(Qt::DownArrow);
        down_->setObjectName(QStringLiteral("down"));
        QObject::connect(up_, &QToolButton::clicked, this, [this] { step(1); });
        QObject::connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
        showWhole();
        buddy_->installEventFilter(this);
    }
    void setRange(int min, int max) { min_ = min, max_ = max, showWhole(); }
    void setMin(int v) { min_ = v, showWhole(); }
    void setMax(int v) { max_ = v, showWhole(); }
    int min() const { return min_; }
    int max() const { return max_; }
    QLineEdit* buddy() const { return buddy_; }
    // A label after the arrows (the unit of the box's number) keeps its distance from
    // them as they follow the box.
    void keepBeside(QWidget* label)
    {
        trailer_ = label;
        trailerGap_ = label->x() - (x() + width());
        label->installEventFilter(this);
    }
    std::function<void()> onChange;

    // One step as the arrows make it: the box's number (min when it is none) moved by
    // delta and kept in range.
    void step(int delta)
    {
        bool ok = false;
        const double v = QLocale().toDouble(buddy_->text().trimmed(), &ok);
        int n = ok ? int(std::nearbyint(v)) : min_;
        n = qBound(min_, n + delta, max_);
        buddy_->setText(QString::number(n));
        if (onChange)
            onChange();
    }

protected:
    // The arrows stand at the box's right edge and are as high as the box, wherever the
    // box is moved or however it grows (a caption fit moves the controls of a frame).
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if ((o == buddy_ || (trailer_ && o == trailer_)) && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
            followBuddy();
        return QWidget::eventFilter(o, e);
    }
    void moveEvent(QMoveEvent*) override { followBuddy(); }
    void resizeEvent(QResizeEvent*) override
    {
        followBuddy();
        const int h = height() / 2;
        up_->setGeometry(0, 0, width(), h);
        down_->setGeometry(0, h, width(), height() - h);
    }

private:
    void followBuddy()
    {
        if (following_ || buddy_->parentWidget() != parentWidget())
            return;
        following_ = true;
        const QRect b = buddy_->geometry();
        moveTo(this, QRect(b.right() + 1, b.top(), width(), b.height()));
        if (trailer_ && trailer_->parentWidget() == parentWidget())
            moveTo(trailer_, QRect(QPoint(x() + width() + trailerGap_, trailer_->y()), trailer_->size()));
        following_ = false;
    }

    // The place in twips (where the form keeps one) follows by the same amounts.
    static void moveTo(QWidget* w, const QRect& r)
    {
        if (r == w->geometry())
            return;
        const QVariant t = w->property(forms::TwipsRectProperty);
        if (t.isValid()) {
            QRectF tw = t.toRectF();
            tw.translate((r.x() - w->x()) * double(forms::TwipsPerPixel), (r.y() - w->y()) * double(forms::TwipsPerPixel));
            tw.setHeight(tw.height() + (r.height() - w->height()) * double(forms::TwipsPerPixel));
            w->setProperty(forms::TwipsRectProperty, tw);
        }
        w->setGeometry(r);
    }

    // The box shows every number the arrows give whole, as a spin box does.
    void showWhole()
    {
        const QString a = QString::number(min_), b = QString::number(max_);
        buddy_->setProperty(forms::WholeValueProperty, a.size() > b.size() ? a : b);
    }

    QLineEdit* buddy_;
    int min_, max_;
    QToolButton* up_;
    QToolButton* down_;
    QPointer<QWidget> trailer_;
    int trailerGap_ = 0;
    bool following_ = false;
};

} // namespace tessaly
