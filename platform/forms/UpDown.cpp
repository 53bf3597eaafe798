/*
 * Steps a clamped 32-bit value with two arrow buttons and mirrors it into an optional buddy line
 * edit, reading the buddy's text back when it changes. setBuddy records where the arrows sit
 * beside the buddy; the buddy's move and resize events, reaching this through the event filter,
 * then move the arrows along with it.
 */
#include "platform/forms/UpDown.h"

#include "platform/forms/CaptionFit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace forms {

UpDown::UpDown(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    up_->setFocusPolicy(Qt::NoFocus);
    down_->setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(down_, &QToolButton::clicked, this, [this] { stepDown(); });
}

QLineEdit* UpDown::buddy() const { return qobject_cast<QLineEdit*>(buddy_.data()); }

void UpDown::setBuddy(QLineEdit* buddy)
{
    if (QLineEdit* old = this->buddy()) {
        old->removeEventFilter(this);
        disconnect(old, nullptr, this, nullptr);
    }
    buddy_ = buddy;
    if (!buddy)
        return;
    const QRect b = buddy->geometry();
    // Offsets in parent coordinates: a buddy at x 10, width 80 (right() 89) with the arrows at x
    // 90 gives an x offset of 1; equal heights give a height offset of 0.
    besideBuddy_ = QRect(x() - b.right(), y() - b.top(), 0, height() - b.height());
    buddy->installEventFilter(this);
    showWhole();
    connect(buddy, &QLineEdit::textChanged, this, [this] {
        if (!writing_)
            followBuddy();
    });
    followBuddy();
}

void UpDown::setRange(qint32 min, qint32 max)
{
    min_ = std::min(min, max);
    max_ = std::max(min, max);
    value_ = std::clamp(value_, min_, max_);
    showWhole();
}

void UpDown::showWhole()
{
    // The buddy shows every value of the range whole, as a spin box does.
    if (QLineEdit* b = buddy()) {
        const QString a = QString::number(min_), z = QString::number(max_);
        // The longer text wins: range -1000..10 gives "-1000", range 0..100 gives "100".
        b->setProperty(WholeValueProperty, a.size() > z.size() ? a : z);
    }
}

void UpDown::setValue(qint32 v)
{
    value_ = std::clamp(v, min_, max_);
    if (QLineEdit* b = buddy()) {
        // The text written is value_ itself, so the textChanged it raises is not parsed back.
        writing_ = true;
        b->setText(QString::number(value_));
        writing_ = false;
    }
}

void UpDown::followBuddy()
{
    QLineEdit* b = buddy();
    if (!b)
        return;
    bool ok = false;
    const double v = QLocale().toDouble(b->text().trimmed(), &ok);
    if (ok && std::isfinite(v))
        value_ = std::clamp(qint32(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0)), min_, max_);
}

void UpDown::keepBeside()
{
    QLineEdit* b = buddy();
    // Geometries compare only within one parent; placing_ is set while the arrows are moved here,
    // since their own move and resize events call back in.
    if (!b || placing_ || b->parentWidget() != parentWidget())
        return;
    const QRect g = b->geometry();
    const QRect want(g.right() + besideBuddy_.x(), g.top() + besideBuddy_.y(), width(),
                     std::max(1, g.height() + besideBuddy_.height()));
    if (want == geometry())
        return;
    placing_ = true;
    setGeometry(want);
    placing_ = false;
}

void UpDown::moveEvent(QMoveEvent*) { keepBeside(); }

bool UpDown::eventFilter(QObject* o, QEvent* e)
{
    if (o == buddy_.data() && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        keepBeside();
    if (o == buddy_.data() && e->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            key == Qt::Key_Up ? stepUp() : stepDown();
            // Consumed so the line edit does not handle the arrow key as well; a disabled control
            // lets it through.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    keepBeside();
    const int h = height() / 2;
    up_->setGeometry(0, 0, width(), h);
    down_->setGeometry(0, h, width(), height() - h);
}

} // namespace forms
