#include "platform/forms/UpDown.h"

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

void UpDown::setBuddy(QLineEdit* buddy)
{
    if (buddy_)
        buddy_->removeEventFilter(this);
    buddy_ = buddy;
    if (!buddy_)
        return;
    buddy_->installEventFilter(this);
    connect(buddy_, &QLineEdit::textChanged, this, [this] {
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
}

void UpDown::setValue(qint32 v)
{
    value_ = std::clamp(v, min_, max_);
    if (buddy_) {
        writing_ = true;
        buddy_->setText(QString::number(value_));
        writing_ = false;
    }
}

void UpDown::followBuddy()
{
    bool ok = false;
    const double v = QLocale().toDouble(buddy_->text().trimmed(), &ok);
    if (ok && std::isfinite(v))
        value_ = std::clamp(qint32(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0)), min_, max_);
}

bool UpDown::eventFilter(QObject* o, QEvent* e)
{
    if (o == buddy_ && e->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            key == Qt::Key_Up ? stepUp() : stepDown();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    const int h = height() / 2;
    up_->setGeometry(0, 0, width(), h);
    down_->setGeometry(0, h, width(), height() - h);
}

} // namespace forms
