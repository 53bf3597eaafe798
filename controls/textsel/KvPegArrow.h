#pragma once
// KvPeg and KvArrow: two small toggle controls with a True/False Value that a mouse press
// flips; Click(state) then tells the host, whose handler may change state, and the drawing
// shows the value as the handler left it. Neither takes an application-services object,
// writes to the log or traps errors.
//
// KvPeg draws a hole (an ellipse in the hole colour, ShadeColor(BackColor, 0.6)) and, when
// Value is True, a peg standing in it, made again on every paint (DrawPeg). KvArrow shows
// one of two 16 x 9 arrow pictures, the dark picLow or the light picHigh; BackColor and
// ForeColor tint them (TintPicture: the artwork masked with the tint colour, its black
// background painted in BackColor). Every tint starts from the original artwork, so
// tinting twice gives the same picture as tinting once.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QImage>
#include <QWidget>

namespace tessaly {

using grenlow::OleColor;

class LUMORI_EXPORT KvToggleEvents {
public:
    virtual ~KvToggleEvents() = default;
    virtual void Click(bool& state) {}
};

class LUMORI_EXPORT KvPeg : public QWidget {
public:
    explicit KvPeg(QWidget* parent = nullptr);
    void setEvents(KvToggleEvents* e) { events_ = e; }
    void Value(bool v) { value_ = v; }
    bool Value() const { return value_; }
    void BackColor(OleColor colour);
    void ForeColor(OleColor) {}
    OleColor holeColour() const { return hole_; }
    // The drawing DrawPeg makes at the control's size.
    QImage render() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void DrawPeg(QPainter& p) const;
    KvToggleEvents* events_ = nullptr;
    bool value_ = false;
    OleColor hole_ = 0x606060;
    OleColor back_ = 0x8000000F;
};

class LUMORI_EXPORT KvArrow : public QWidget {
public:
    explicit KvArrow(QWidget* parent = nullptr);
    void setEvents(KvToggleEvents* e) { events_ = e; }
    void Value(bool v);
    bool Value() const { return value_; }
    void BackColor(OleColor colour);
    void ForeColor(OleColor colour);
    const QImage& picLow() const { return low_; }
    const QImage& picHigh() const { return high_; }
    // The picture the control shows now.
    const QImage& picture() const { return value_ ? high_ : low_; }

    // The original artwork (16 x 9, black background).
    static QImage lowArtwork();
    static QImage highArtwork();
    // The tint: artwork AND tint colour, then its background pixels (the colour of the
    // top left pixel) painted in backColour.
    static QImage TintPicture(const QImage& artwork, OleColor tint, OleColor backColour);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void ShowArrow();
    KvToggleEvents* events_ = nullptr;
    bool value_ = false;
    OleColor back_ = 0;
    QImage low_;
    QImage high_;
};

} // namespace tessaly
