#pragma once
// KvTextSel: the text selector, in which a user chooses which information items a picture
// text shows (printed pages, exported slides, e-mailed pictures), in which order, with
// which prefix, separator and formatting codes. One row (KvTextLine) per offered item, the
// eight formatting buttons (KvToggleButton1(0..7)) below the rows, the position bar
// vscPosition that moves the focused item up or down, the restore-prefix image, and at
// most one floating preview (frmTextSample).
//
// Host protocol, in this order: SetContext (application services, What's-this base,
// help base, application name; takes the shared "Grenlow.TextFormatting" through
// getObject, a failure is reported and the preview then stays closed), LeftOffset and
// TopOffset, FormattingOptions (255), ContextTag, TextInfo, DefaultOptions (display name
// -> default string, TextStrings.h), then setPreviousSettings with a settings context;
// later ShowPreview/RemovePreview, getRequiredTextArrays, Changed and setNewSettings.
//
// Settings: under the context tag ("SS" until ContextTag) four ids hold one value per
// row, instance n for row n: "ShowTextDesc" (caption), "ShowTextInd" ("True"/"False"),
// "ShowTextPrefix" and "ShowTextSep" (the stored separator, TextStrings.h). Saved items
// come first in their saved order, offered items the context lacks follow unshown; saved
// items no longer offered disappear. Rows are reused by position and never removed; rows
// beyond those the last setPreviousSettings filled are hidden and take no part in the
// arrays or the storage.
//
// Layout (twips, 15 per pixel): initial sizing to whole rows, then a layout pass on every
// resize and every FormattingOptions: row area, position bar at the right edge, the
// formatting buttons right-aligned under the rows 150 apart, buttons 6 and 7 at the left,
// the row pitch stretching the whole rows that fit over the visible area. A layout pass
// keeps the edit flags and shows the focused row's codes on the buttons again. The pass
// lays the selector out in the size its host gives it; the room its text needs in a
// larger face (neededTwips: headings apart, buttons, three rows) is its minimum size,
// which the host gives it.
//
// Focus: the focus entering the selector refreshes (opens) the preview, leaving it for
// another control closes the preview. A row's ReceivedFocus highlights it, sets the
// buttons from its codes (without changing its data) and shows buttons 3/5 or 6/7 by the
// kind of item.

#include "controls/textsel/KvTextLine.h"
#include "controls/textsel/KvToggleButton.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/forms/ControlArray.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QScrollBar;

namespace grenlow {
class ContextCls;
}
namespace scripting {
class Dictionary;
}

namespace tessaly {

class frmTextSample;

class LUMORI_EXPORT KvTextSel : public QWidget, private KvTextLineEvents, private KvToggleButtonEvents {
public:
    explicit KvTextSel(QWidget* parent = nullptr);
    ~KvTextSel() override;

    // ---- the interface, in its order ----
    void FontNameSetting(const QString& name);
    void FontSizeSetting(float size);
    void ParentFormAndOffSet(QObject* ParentForm, qint32 xOffSet, qint32 yOffSet);
    void ShowPreview();
    void RemovePreview();
    void PreviewWidth(qint32 v) { previewWidth_ = v; }
    void PreviewLines(qint32 v) { previewLines_ = v; }
    void TopOffset(qint32 v) { topOffset_ = v; }
    void LeftOffset(qint32 v) { leftOffset_ = v; }
    void BackColor(OleColor colour);
    bool Changed() const { return changed_; }
    void ContextTag(const QString& tag);
    void FormattingOptions(qint32 options);
    void TextInfo(const QString& text);
    void Enabled(bool on);
    bool Enabled() const;
    void DefaultOptions(scripting::Dictionary* options);
    void setPreviousSettings(grenlow::ContextCls& ctxTextSettings);
    void setNewSettings(grenlow::ContextCls& ctxTextSettings);
    void getRequiredTextArrays(QList<bool>& InfoRequiredInd, QStringList& InfoDescriptor, QStringList& InfoPrefix,
                               QStringList& InfoSeparator);
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);

    // ---- size in twips (the widget's pixels times 15 unless set here) ----
    void setSizeTwips(double width, double height);
    // The room the selector's text needs in the face in use (twips): its column headings
    // two spaces apart, its formatting buttons with their design gaps beside the position
    // bar, three rows between the headings and the buttons. A host gives the selector at
    // least that room (its minimumSizeHint, in pixels); the selector tells its host when
    // it has changed (updateGeometry). Its sizeHint is that room or the size last given
    // in twips (the creation's), whichever is larger.
    QSizeF neededTwips() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    double widthTwips() const { return widthTw_; }
    double heightTwips() const { return heightTw_; }

    // ---- for the host and tests ----
    int rowCount() const { return rows_.count(); }
    int filledRows() const { return filled_; }
    KvTextLine* row(int i) const { return rows_[i]; }
    KvToggleButton* button(int i) const { return buttons_[i]; }
    int CurrentRow() const { return currentRow_; }
    bool PreviewStale() const { return previewStale_; }
    bool LoadingRows() const { return loadingRows_; }
    qint32 formattingOptions() const { return options_; }
    double rowPitch() const { return pitch_; }
    frmTextSample* preview() const;
    // A child's rectangle in twips as the layout last placed it.
    static QRectF twips(const QWidget* child);

    QLabel* lblInfo;
    QLabel* lblPrefix;
    QLabel* lblSeparator;
    QFrame* picContainer;
    QWidget* picScroll;
    QLabel* lblRowCount;
    QScrollBar* vscScroll;
    QScrollBar* vscPosition;
    QLabel* imgRestoreDefaultPrefix;

    // Handlers the controls' events reach (public for the tests that drive them).
    void KvTextLine1_ReceivedFocus(int Index);
    void vscPosition_Change();
    void imgRestoreDefaultPrefix_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // KvTextLineEvents
    void ReceivedFocus(int index) override { KvTextLine1_ReceivedFocus(index); }
    void Changed(int index) override;
    void OptionChanged(int index) override;
    void ValidatePrefix(int index) override;
    void ValidateSeparator(int index, QString& val, bool& valid, QString& eMsg) override;
    // KvToggleButtonEvents
    void Click(int index) override;

    void InitializeControl();
    KvTextLine* AddTextRow();
    KvTextLine* makeRow(QWidget* parent, int index);
    void showRowFocus(int index);
    void setUpFormattingButtons(const QString& codes);
    void SetFormattingButtonState(int i, bool buttonOnly);
    void initialSizing();
    void adoptHostSize();
    void layoutPass();
    void placeHeadings();
    // The separator heading's width and the row area's top, for this face.
    double separatorHeadingWidth() const;
    double rowAreaTop() const;
    void noteRoom();
    QSizeF notedRoom_;
    void SetupScrollbar();
    void vscScroll_Change();
    void UpdateSampleDisplay();
    void AttachPreview();
    void onFocusChanged(QWidget* old, QWidget* now);
    bool isMulti(int row) const;
    QString defaultOf(int row) const;
    OleColor rowColour(bool focused) const;
    void place(QWidget* w, double l, double t, double wd, double h);
    double innerHeight() const;

    forms::ControlArray<KvTextLine> rows_;
    KvToggleButton* buttons_[8];
    double buttonDesignWidth_[8] = {}; // twips
    double buttonDesignHeight_ = 270;
    QString tag_ = QStringLiteral("SS");
    qint32 options_ = 8;
    qint32 allowance_ = 0;
    scripting::Dictionary* defaults_ = nullptr;
    QStringList itemKeys_;   // ItemDefaults: display names in row order
    QStringList itemValues_; // and their default strings
    bool changed_ = false;
    bool previewStale_ = false;
    bool loadingRows_ = true;
    int currentRow_ = -1;
    int filled_ = 1;
    QString fontName_;
    float fontSize_ = 0;
    QVariant previewLines_;
    QPointer<QWidget> parentForm_;
    qint32 previewWidth_ = 4260, topOffset_ = 0, leftOffset_ = 0, xOffset_ = 0, yOffset_ = 0;
    std::unique_ptr<frmTextSample> preview_;
    qint32 whatsThisStart_ = 0, helpBase_ = 0;
    QString applicationName_;
    double widthTw_ = 4605, heightTw_ = 1845;
    // The last size given in twips: a host's resize back to its pixels finds it again.
    double givenWidthTw_ = 4605, givenHeightTw_ = 1845;
    void adoptPixels();
    bool resizeGuard_ = false;
    bool refitting_ = false; // the pass runs again after a fit grew captions
    double minWidth_ = -1, minHeight_ = -1;
    double pitch_ = 288;
    qint32 tabIndex_ = 0;
    bool positionGuard_ = false;
    bool inside_ = false;
};

} // namespace tessaly
