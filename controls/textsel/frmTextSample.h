#pragma once
// frmTextSample: the floating preview of a text selector, a small top-most window above
// the selector showing how a picture text with the chosen items, prefixes, separators and
// codes will look. The text comes from an information-text object (ProgID
// "Grenlow.ImageInfoText", foundation/imageinfo/SampleInfoText.h) working on sample values and is drawn by the
// library's shared text formatter into picTextSample.
//
// Flow: the selector creates it, gives textSelectorDetails (its parent window, itself,
// the preview lines) and SetApplicationContext, then for every rendering
// RequiredTextArrays, FontNameSetting/FontSizeSetting and ShowSample, which measures,
// draws and places the form (DisplayForm), shows it without the focus, keeps it on top
// (SetTopMostWindow, which starts tmrFreeWindow: one verbose line after 5 s) and starts
// tmrFormPlacement. Every 250 ms that timer closes the preview when another window is in
// front (see below) and otherwise follows the selector when it moved. A key, a mouse
// button on the picture, RemovePreview or that rule unload it: hidden, timers stopped,
// the information-text object released; the selector loads it again for its next
// rendering.
//
// Linux mapping: GetWindowRect is the selector's rectangle in screen coordinates;
// SetWindowPos top-most without activation is forms::showTopMostWithoutFocus (a frameless
// tool window kept above, outside the task bar; on Wayland a window attached to the
// selector's window at the same offset). GetForegroundWindow and GetWindowText are
// forms::foregroundWindow: the application's active window and its title. Another
// program in front means this application is no longer active, and the preview closes;
// the empty-title and "· " exceptions apply to the application's own windows.
//
// Placement keeps the preview inside the work area of the selector's screen, its left
// edge included; a placement that fails (a scroll range beyond 16 bits, a scroll bar
// needed with a line height of 0) hides the preview and is reported.

#include "foundation/imageinfo/SampleInfoText.h"
#include "platform/automation/Export.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollBar;
class QTimer;

namespace automation {
class Object;
}

namespace tessaly {

// The arithmetic of DisplayForm, in twips.
struct PreviewPlacementInput {
    qint32 selLeft = 0, selTop = 0, selWidth = 0; // the selector's screen rectangle
    qint32 picHeight = 0;                          // height of the rendered picture
    qint32 frameH = 0, frameV = 0;                 // width and height of the form's frame
    qint32 px = 15, py = 15;                       // one pixel across and down
    qint32 lineHeight = 0;
    qint32 minTop = 200;
    qint32 workLeft = 0, workRight = 0;            // the work area of the selector's screen
    qint32 scrollWidth = 255;                      // the scroll bar's own width
    qint32 agWidth = 0, agHeight = 0;              // the form's text width and height of "Ag"
};
struct PreviewPlacement {
    bool ok = true;
    QString failure;
    qint32 left = 0, top = 0, width = 0, height = 0;
    bool scroll = false;
    qint32 scrollLeft = 0, scrollHeight = 0, scrollMax = 0, scrollSmall = 0, scrollLarge = 0;
};
LUMORI_EXPORT PreviewPlacement placePreview(const PreviewPlacementInput& in);

// The foreground rule of the placement tick: whether the preview closes.
LUMORI_EXPORT bool previewClosesFor(bool otherProgram, bool ownWindow, const QString& title);

class LUMORI_EXPORT frmTextSample : public QWidget {
public:
    frmTextSample();
    ~frmTextSample() override;

    void FontNameSetting(const QString& strFont) { fontName_ = strFont; }
    void FontSizeSetting(float size) { fontSize_ = size; }
    void RemovePreview();
    void SetApplicationContext(grenlow::IAppServices* services);
    void RequiredTextArrays(const QList<bool>& InfoRequiredInd, const QStringList& InfoDescriptor,
                            const QStringList& InfoPrefix, const QStringList& InfoSeparator);
    void textSelectorDetails(QWidget* parentWindow, QWidget* selector, const QVariant& selLines);
    void ControlCoordinates() {}
    void ShowSample();
    void SetTopMostWindow();

    // Loaded: made by the selector and not yet unloaded.
    bool isLoaded() const { return loaded_; }
    void load() { loaded_ = true; }

    // For tests and the host.
    QTimer* tmrFormPlacement;
    QTimer* tmrFreeWindow;
    QLabel* picTextSample;
    QScrollBar* vscText;
    const QImage& picture() const { return image_; }
    QString sampleText() const { return sample_; }
    QRect placedTwips() const { return placed_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void DisplayForm();
    void unload();
    void placementTick();
    qint32 selectorLeftTw() const;
    qint32 selectorTopTw() const;

    bool loaded_ = false;
    grenlow::IAppServices* services_ = nullptr;
    QList<bool> required_;
    QStringList descriptors_, prefixes_, separators_;
    QString fontName_;
    float fontSize_ = 0;
    QPointer<QWidget> parentWindow_;
    QPointer<QWidget> selector_;
    qint32 selLeft_ = 0, selTop_ = 0, selWidth_ = 0;
    QVariant lines_;
    qint32 minTop_ = 200;
    qint32 lineHeight_ = 0;
    qint32 remembered_ = 0;
    std::shared_ptr<automation::Object> infoObject_;
    grenlow::ISampleInfoText* info_ = nullptr;
    QImage image_;
    QString sample_;
    QRect placed_;
};

} // namespace tessaly
