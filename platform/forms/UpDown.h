#pragma once
// The up-down control (spin arrows) bound to a buddy text box: pressing an arrow steps
// the value by Increment within Min..Max and writes it into the buddy as whole-number
// text; typing into the buddy moves the value along when the text is a number (the
// value is held to the range), and leaves it alone otherwise. Without a buddy the
// arrows only change Value. Up and Down keys on the buddy step as the arrows do.
// The arrows keep the place beside the buddy they had when it was given: wherever a
// form's pass or a caption's fit moves, widens or heightens the buddy, they follow its
// right edge and its height.

#include "platform/automation/Export.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace forms {

class LUMORI_EXPORT UpDown : public QWidget {
public:
    explicit UpDown(QWidget* parent = nullptr);

    void setBuddy(QLineEdit* buddy);
    QLineEdit* buddy() const;
    void setRange(qint32 min, qint32 max);
    qint32 Min() const { return min_; }
    qint32 Max() const { return max_; }
    void setIncrement(qint32 step) { increment_ = step > 0 ? step : 1; }
    qint32 Value() const { return value_; }
    // Held to the range; written into the buddy.
    void setValue(qint32 v);
    void stepUp() { setValue(value_ + increment_); }
    void stepDown() { setValue(value_ - increment_); }

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    void followBuddy();
    void showWhole();
    void keepBeside();

    QPointer<QObject> buddy_; // the buddy while it lives (cast on use)
    QToolButton* up_;
    QToolButton* down_;
    qint32 min_ = 0;
    qint32 max_ = 100;
    qint32 increment_ = 1;
    qint32 value_ = 0;
    bool writing_ = false;
    QRect besideBuddy_; // left and top from the buddy's right edge and top; height beyond its own
    bool placing_ = false;
};

} // namespace forms
