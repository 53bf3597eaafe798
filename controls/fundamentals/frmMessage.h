#pragma once
// frmMessage: the window of the application's own message box. Fundamentals::Msgbox
// makes a new one for every message, fills in caption, text, buttons, icon and help
// context, places it and shows it modally; the window records which answer button
// was pressed, opens help (Help button, F1, F3) and paints its background through the
// library-wide application-services reference.
//
// The design geometry, in twips (client coordinates): client area 6585 x 4290;
// LEAD1 240,240 852x852; Text1 1200,240 4932x3012; Picture1 120,2280 852x852;
// btns(2) 1080,3600 1212x372; btns(1) 2520,3600 1092x372; btns(0) 3840,3600 1092x372;
// btnHelp 5160,3600 1092x372.

#include "platform/automation/Export.h"

#include <QDialog>
#include <QMap>
#include <QPixmap>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tessaly {

struct TwipRect {
    qint32 left = 0;
    qint32 top = 0;
    qint32 width = 0;
    qint32 height = 0;
    qint32 right() const { return left + width; }
    qint32 bottom() const { return top + height; }
};

class LUMORI_EXPORT frmMessage : public QDialog {
    Q_OBJECT
public:
    explicit frmMessage(QWidget* parent = nullptr);
    ~frmMessage() override;

    // Builds the icon list and the key preview; throws when the window cannot be loaded.
    void load();

    // The caption of the answer button pressed; empty until one is.
    QString msgboxButtonPressed;
    // The help context F1, F3 and the Help button open (0 opens nothing).
    qint32 HelpContextID = 0;

    // Child controls (object names as given; the buttons are "btns_0" to "btns_2").
    QPlainTextEdit* Text1 = nullptr;
    QLabel* Picture1 = nullptr;
    QPushButton* btns[3] = {nullptr, nullptr, nullptr};
    QPushButton* btnHelp = nullptr;
    QLabel* LEAD1 = nullptr;
    // The icon pictures under "Question", "Exclamation", "Critical" and "Information".
    QMap<QString, QPixmap> ImageList1;

    // Layout in twips; applyLayout() puts it on the widgets.
    TwipRect text1Twips{1200, 240, 4932, 3012};
    TwipRect picture1Twips{120, 2280, 852, 852};
    TwipRect btnsTwips[3] = {{3840, 3600, 1092, 372}, {2520, 3600, 1092, 372}, {1080, 3600, 1212, 372}};
    TwipRect btnHelpTwips{5160, 3600, 1092, 372};
    TwipRect lead1Twips{240, 240, 852, 852};
    // The window: its place on the screen and its outer size (the client area here;
    // the window manager's frame is outside it).
    TwipRect windowTwips{0, 0, 6585, 4290};
    void applyLayout();
    // The text area's width on the screen: whole pixels, never narrower than its twips,
    // so that a line measured to fit does not wrap.
    static int text1PixelWidth(qint32 twips);

    // Escape presses the cancel button and Enter the default button, when there is one.
    QPushButton* cancelButton() const { return cancel_; }
    void setCancelButton(QPushButton* b) { cancel_ = b; }
    QPushButton* defaultButton() const { return default_; }
    void setDefaultButton(QPushButton* b);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void btns_Click(int index);
    void btnHelp_Click();
    void showHelp();

    QPushButton* cancel_ = nullptr;
    QPushButton* default_ = nullptr;
};

} // namespace tessaly
