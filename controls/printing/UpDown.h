#pragma once
// A spin button attached to a text box: its arrows step the box's number by 1 within
// [min, max] and then report the change; the box itself stays free text (the print
// manager's checks judge it when the user leaves it).

#include "platform/forms/CaptionFit.h"

#include <QLineEdit>
#include <QLocale>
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
    }
    void setRange(int min, int max) { min_ = min, max_ = max, showWhole(); }
    void setMin(int v) { min_ = v, showWhole(); }
    void setMax(int v) { max_ = v, showWhole(); }
    int min() const { return min_; }
    int max() const { return max_; }
    QLineEdit* buddy() const { return buddy_; }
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
    void resizeEvent(QResizeEvent*) override
    {
        const int h = height() / 2;
        up_->setGeometry(0, 0, width(), h);
        down_->setGeometry(0, h, width(), height() - h);
    }

private:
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
};

} // namespace tessaly
