#pragma once
// A drawing surface: what the printer object and a picture box offer to code that
// draws pages on either of them with the same calls.
//
// Units are twips (1440 per inch) from the surface's top-left corner: on a printer the
// corner of its printable area, on a picture box the box's corner. A surface turns
// twips into its own device pixels (the printer's resolution, the screen's 15 twips
// per pixel for a picture box) and draws through a QPainter with no transformation, so
// a font measures here as it draws, and a picture painted into a device-pixel
// rectangle is drawn pixel for pixel.
//
// hdc() is a number unique to each surface for its whole life (the device-context
// identity by which drawing code tells the printer from a preview).
//
// Members, as the drawing code uses them: width()/height() (the printer's sheet, the
// box's size), scaleWidth()/scaleHeight() (the drawing area), cls(), the font
// (name, size in points, bold, italic), textWidth()/textHeight(), currentX/currentY and
// print(), box() (outline or filled), paintPicture() into a device-pixel rectangle,
// newPage(), endDoc(), killDoc(), refresh(), the device metrics and twips per pixel.
//
// Errors: a surface that cannot draw raises error 482 (a printer whose job cannot be
// started, a page that cannot be added); a picture box never fails.

#include "platform/automation/Export.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

class QPainter;
class QPaintDevice;

namespace forms {

inline constexpr qint32 ErrSurfacePrinter = 482;

// A device's measures in its own pixels, as a printer driver reports them.
struct DeviceMetrics {
    qint32 dpiX = 0;           // pixels per inch across and down
    qint32 dpiY = 0;
    qint32 offsetX = 0;        // unprintable strip at the sheet's left and top edges
    qint32 offsetY = 0;
    qint32 horzRes = 0;        // the printable area
    qint32 vertRes = 0;
    qint32 physicalWidth = 0;  // the sheet
    qint32 physicalHeight = 0;
};

class LUMORI_EXPORT DrawSurface {
public:
    DrawSurface();
    virtual ~DrawSurface();
    DrawSurface(const DrawSurface&) = delete;
    DrawSurface& operator=(const DrawSurface&) = delete;

    quintptr hdc() const { return hdc_; }

    // Size in twips: the sheet of a printer, the box of a picture box.
    virtual double width() const = 0;
    virtual double height() const = 0;
    // The drawing area in twips (a printer's printable area).
    virtual double scaleWidth() const { return width(); }
    virtual double scaleHeight() const { return height(); }
    virtual double twipsPerPixelX() const = 0;
    virtual double twipsPerPixelY() const = 0;
    virtual DeviceMetrics metrics() const = 0;

    // Clears to the background and puts the drawing position at the corner.
    virtual void cls();

    // ---- font ----
    QFont font() const { return font_; }
    void setFont(const QFont& font) { font_ = font; }
    void setFontName(const QString& name);
    // A size in points; false (the size unchanged) for one that is not above 0 and at most 2048.
    bool setFontSize(double points);
    double fontSize() const { return font_.pointSizeF(); }
    void setBold(bool on) { font_.setBold(on); }
    void setItalic(bool on) { font_.setItalic(on); }

    // ---- text ----
    double textWidth(const QString& text);
    double textHeight(const QString& text);
    // A value in points as twips (the only conversion the drawing code asks for).
    static double pointsToTwips(double points) { return points * 20.0; }
    double currentX() const { return x_; }
    double currentY() const { return y_; }
    void setCurrentX(double x) { x_ = x; }
    void setCurrentY(double y) { y_ = y; }
    QColor foreColor() const { return fore_; }
    void setForeColor(const QColor& c) { fore_ = c; }
    // Draws the text with the top of its line at the drawing position, then moves the
    // position to the start of the next line (x 0, y one text height down).
    void print(const QString& text);

    // ---- shapes and pictures ----
    // The rectangle between two corners, outlined one pixel wide or filled.
    void box(double x1, double y1, double x2, double y2, const QColor& color, bool filled);
    // Paints the picture stretched into a rectangle in device pixels.
    void paintPicture(const QImage& picture, const QRect& devicePixels);

    // ---- pages and jobs (a picture box ignores them) ----
    virtual void newPage() {}
    virtual void endDoc() {}
    virtual void killDoc() {}
    // Makes what was drawn visible (a picture box repaints).
    virtual void refresh() {}

    // The painter drawing on the surface, begun when first needed (482 when it cannot
    // be); it stays active until the page or job ends.
    QPainter& painter();
    bool painting() const;

protected:
    virtual QPaintDevice* device() = 0;
    // Called before every drawing operation; a printer raises 482 here when its job failed.
    virtual void checkDrawing() {}
    // Begins the painter on the device; false when it cannot.
    virtual bool beginPainter(QPainter& p);
    void endPainter();
    // Device pixels of a position in twips.
    double px(double twipsX) const { return twipsX / twipsPerPixelX(); }
    double py(double twipsY) const { return twipsY / twipsPerPixelY(); }

private:
    quintptr hdc_;
    std::unique_ptr<QPainter> painter_;
    QFont font_;
    QColor fore_ = Qt::black;
    double x_ = 0;
    double y_ = 0;
};

// A surface over a picture it keeps: what is drawn stays until cls().
class LUMORI_EXPORT PictureSurface : public DrawSurface {
public:
    explicit PictureSurface(const QSize& pixels = {1, 1}, const QColor& background = Qt::white);
    ~PictureSurface() override;

    double width() const override { return image_.width() * 15.0; }
    double height() const override { return image_.height() * 15.0; }
    double twipsPerPixelX() const override { return 15.0; }
    double twipsPerPixelY() const override { return 15.0; }
    DeviceMetrics metrics() const override;
    void cls() override;
    void refresh() override;

    // A new size clears the picture.
    void resize(const QSize& pixels);
    QColor background() const { return background_; }
    void setBackground(const QColor& c) { background_ = c; }
    // The picture as drawn so far.
    const QImage& image();

protected:
    QPaintDevice* device() override { return &image_; }

private:
    QImage image_;
    QColor background_;
};

// A picture box: a widget showing a PictureSurface, repainted from it (it keeps its
// drawing); its size is the surface's.
class LUMORI_EXPORT PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    PictureSurface& surface();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class BoxSurface;
    std::unique_ptr<BoxSurface> surface_;
};

} // namespace forms
