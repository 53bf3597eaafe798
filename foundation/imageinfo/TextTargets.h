#pragma once
// Drawing targets of the markup text renderer (TextFormatting).
//
// Three kinds, told apart by their type name:
// - "Printer": a painter active on a paged device (QPrinter, QPdfWriter). Units are
//   twips at the device's own resolution (1440 twips per inch).
// - "PictureBox": an image or pixmap painted on for each text, or a painter that is
//   active on a widget or image while the target is used. Units are twips at 15 twips
//   per device pixel, as on the screen.
// - "LEAD": the imaging control; units are picture pixels. Texts are measured and
//   drawn by the control's own text members, so a measured width is the drawn width.
//
// Positions are the top-left corner of a text's line cell. Every target measures and
// draws with the same font on the same device, so measuring gives what drawing uses.
// No target sets a text colour of its own: each draws in what its owner set (the
// painter's pen, the picture box's fore colour, the imaging control's text colours).

#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QPaintDevice;

namespace imaging {
class ImageControl;
}

namespace grenlow {

class LUMORI_EXPORT TextTarget : public automation::Object {
public:
    ~TextTarget() override;

    // Width and height of a text set on one line in the current font, in target units.
    virtual double textWidth(const QString& text) = 0;
    virtual double textHeight(const QString& text) = 0;
    // Where the next text is drawn (top-left corner of its line), in target units.
    virtual void place(double x, double y) = 0;
    // Draws a text at the placed position.
    virtual void print(const QString& text) = 0;

    virtual QFont font() const = 0;
    virtual void setFont(const QFont& font) = 0;

    // A length in centimetres in target units.
    virtual double centimetres(double cm) const = 0;
    // Height of one device pixel in twips; 0 for a target whose units are not twips.
    virtual double pixelHeightTwips() const { return 0; }
    // Width of the target's text area (the imaging control's); others have none.
    virtual double textAreaWidth() const { return 0; }
    virtual void setTextAreaWidth(double width) {}
};

// Printers and picture boxes: painting through QPainter.
class LUMORI_EXPORT PaintTextTarget : public TextTarget {
public:
    enum Kind { Printer, PictureBox };

    // Paints through a painter that stays active on its device while the target is used.
    // The painter is not owned and must outlive the target's use.
    PaintTextTarget(Kind kind, QPainter& painter);
    // Paints on an image or pixmap (not owned), opening a painter for each text drawn;
    // nothing else may paint on the device at that moment.
    PaintTextTarget(Kind kind, QPaintDevice& device);
    ~PaintTextTarget() override;

    QString typeName() const override;
    Kind kind() const { return kind_; }

    double textWidth(const QString& text) override;
    double textHeight(const QString& text) override;
    void place(double x, double y) override;
    void print(const QString& text) override;
    QFont font() const override { return font_; }
    void setFont(const QFont& font) override { font_ = font; }
    double centimetres(double cm) const override;
    double pixelHeightTwips() const override;

    // Twips per device pixel, across and down.
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;

    // Colour of texts drawn with a painter of the target's own (the picture box's fore
    // colour); a painter handed in draws with its own pen.
    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor& c) { foreColor_ = c; }

    // The position of the next text, in twips.
    double currentX() const { return x_; }
    double currentY() const { return y_; }

private:
    QPaintDevice* device() const;

    Kind kind_;
    QPainter* painter_ = nullptr;
    QPaintDevice* device_ = nullptr;
    QFont font_;
    QColor foreColor_ = Qt::black;
    double x_ = 0;
    double y_ = 0;
};

// The imaging control: its text rectangle's corner and width are the text position and
// the text area; measuring and drawing go through its text members.
class LUMORI_EXPORT ImagingTextTarget : public TextTarget {
public:
    // The control is not owned and must outlive the target's use.
    explicit ImagingTextTarget(imaging::ImageControl& control);
    ~ImagingTextTarget() override;

    QString typeName() const override;
    imaging::ImageControl& control() const { return control_; }

    double textWidth(const QString& text) override;
    double textHeight(const QString& text) override;
    void place(double x, double y) override;
    void print(const QString& text) override;
    QFont font() const override;
    void setFont(const QFont& font) override;
    // At the screen's 96 pixels per inch.
    double centimetres(double cm) const override;
    double textAreaWidth() const override;
    void setTextAreaWidth(double width) override;

private:
    imaging::ImageControl& control_;
};

} // namespace grenlow
