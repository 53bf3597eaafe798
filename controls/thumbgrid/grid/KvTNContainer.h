#pragma once
// KvTNContainer: the thumbnail grid. It shows a virtual list of ImageCount pictures,
// known only by their ids 0 .. ImageCount - 1, as a scrollable grid of thumbnail
// cells (KvTN) of which only one page exists at a time. To show a page it asks the
// party above for each visible picture with the event RequestID; the answer comes
// back through SetTN, inside the event or later. Scrolls, resizes and new lists that
// arrive while a page fills (SetTN gives the message loop a turn) stop the outdated
// fill; a short scroll moves the cell contents that stay visible and asks only for
// the newly exposed pictures.
//
// Whoever places the grid calls SetContext, sets the configuration properties and the
// colours, gives the cell size with SetTNCharacteristics (nothing is laid out before)
// and the list length with ImageCount, and answers the events (KvTNContainerEvents).
//
// Units: the grid's own coordinates and the cells' sizes are twips (15 per pixel).
// The grid's outer size (border included) sets the columns and rows; the inner size
// places the scroll bar.
//
// Work that must not run inside an event (the scroll-bar set-up after a new list or a
// layout, the fill after a scroll) goes to the one-shot timer tmrNextFunction.

#include "controls/thumbgrid/grid/GridGeometry.h"
#include "controls/thumbgrid/grid/KvTNContainerEvents.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QFrame>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class QScrollBar;
class QTimer;

namespace imaging {
class ImageControl;
}
namespace scripting {
class Dictionary;
}

namespace tessaly {

class KvTN;

// The grid's deferred work.
enum NextFunctionDef : qint32 {
    fnPopulateImages = 0, // fill the page
    fnSetScrollBar = 1,   // set up the scroll bar, then fill the page
};

class LUMORI_EXPORT KvTNContainer : public QFrame, public automation::Object {
    Q_OBJECT
public:
    explicit KvTNContainer(QWidget* parent = nullptr);
    ~KvTNContainer() override;

    QString typeName() const override { return QStringLiteral("KvTNContainer"); }

    // The listener of the grid's events (not owned); null for none.
    void setEvents(KvTNContainerEvents* events) { events_ = events; }
    KvTNContainerEvents* events() const { return events_; }

    // ---- the automation interface, in slot order ----
    // Twips kept free below the scroll bar.
    void ScrollHeightAdjust(qint32 twips) { scrollHeightAdjust_ = twips; }
    void SetGammaCorrection(qint16 gamma) { gammaCorrection_ = gamma; }
    void ImageFormatAddins(std::shared_ptr<scripting::Dictionary> addins) { imageFormatAddins_ = std::move(addins); }
    // The context hand-over; the first call a user of the grid makes. Errors are
    // reported, nothing reaches the caller.
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    void DragScrollDelay(qint32 milliseconds) { dragScrollDelay_ = milliseconds; }
    // The running fill stops after its current request; deferred work goes on.
    void ShutDown();
    void AllowInternalDragDropOnly(bool on) { allowInternalDragDropOnly_ = on; }
    // Asks the running fill to stop; true when no fill is running.
    bool CancelImageLoad();
    // Stops the fill and the deferred work until WakeUp, which fills the page anew.
    void Hibernate();
    void WakeUp();
    // The border of the grid's surface: the low 16 bits, 0 none or 1 a single line.
    // Another value raises error 380.
    void BorderStyle(qint32 style);
    // A new list of count pictures: the page goes back to the top of the list and is
    // set up and filled anew on the deferred tick; a count above 0 also starts a new,
    // empty selection 100 ms later.
    void ImageCount(qint32 count);
    void SetTNResizeMessage(const QString& message) { tnResizeMessage_ = message; }
    void SetMaxMagnification(qint32 percent) { maxMagnification_ = percent; }
    // The same list with a changed length: the page stays where it is when the scroll
    // bar can take the count, else as ImageCount (without the new selection).
    void ModifyImageCount(qint32 count);
    // The stored count; 0 before it was ever set.
    qint32 ImageCount() const;
    // True suspends the layout; false lays the grid out at once.
    void Resizing(bool on);
    void BackColor(grenlow::OleColor color);
    void SelectedColor(grenlow::OleColor color);
    void RightMouseSelects(bool on);
    // Empties every loaded cell and the selection; the next fill refills every cell.
    void Clear();
    // Hides every loaded cell.
    void Hide();
    // The cell layout: sub-title line shown, picture box in pixels, caption lines,
    // caption is the file name. Lays the grid out.
    void SetTNCharacteristics(bool blnSubTitle, qint32 lngTNWidth, qint32 lngTNHeight, qint32 lngDescLines,
                              bool bDescriptionIsFileName);
    // Repaints every loaded cell and the grid.
    void Refresh();
    // Refills the visible page from the host.
    void Repaint();
    // Asks the host for the markers of the visible pictures again.
    void RepaintMarkers();
    void PositionalDrag(bool on);
    // The answer to MenuTNRequest: kept for the pop-up menu.
    void SetTNMenuItems(const QStringList& mnuEntries, const QStringList& EditEntries);
    // The content of picture Id: the thumbnail's picture (shared, not copied), the
    // caption, the marker bits and the sub-title (Null or Empty: none). Ignored for
    // an id that is not on the visible page. Gives the message loop a turn.
    void SetTN(qint32 Id, imaging::ImageControl* thumbnail, const QString& desc, qint32 markVal,
               const QVariant& SubTitle = QVariant());
    void SetTNSubTitle(qint32 Id, const QString& SubTitle);
    // Unloads the cells left over from a larger page.
    void ResizeCompleted();

    // ---- read-only facts (for the party above and for tests) ----
    qint32 cellCount() const { return static_cast<qint32>(cells_.size()); }
    KvTN* cell(qint32 index) const;
    qint32 columns() const { return page_.Columns; }
    qint32 rows() const { return page_.Rows; }
    qint32 visibleCells() const { return page_.VisibleCells; }
    double columnGap() const { return page_.ColumnGap; }
    double rowGap() const { return page_.RowGap; }
    qint32 cellWidth() const { return CellWidth_; }
    qint32 cellHeight() const { return CellHeight_; }
    qint32 firstVisibleImage() const { return FirstVisibleImage_; }
    qint32 filledFirstImage() const { return FilledFirstImage_; }
    qint32 scrollMultiplier() const { return ScrollMultiplier_; }
    bool populating() const { return Populating_; }
    bool hibernating() const { return Hibernating_; }
    NextFunctionDef nextFunction() const { return NextFunction_; }
    QScrollBar* scrollBar() const { return vsc_; }
    // Whether picture Id is selected.
    bool Selected(qint32 Id) const;
    // index := Id - FirstVisibleImage; true when a loaded cell has that index.
    bool isVisible(qint32 Id, qint32& index) const;
    // The cell index plus FirstVisibleImage.
    qint32 GetImageID(qint32 index) const { return index + FirstVisibleImage_; }
    // The marker colour of a cell: the system highlight colour under the Windows
    // scheme, else the selection colour shaded by 0.8.
    grenlow::OleColor cellMarkerColor() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class CellRelay;
    class HintBox;

    KvTNContainerEvents& host() const;
    void InitializeControl();
    void UserControl_Resize();
    KvTN* loadCell();
    void unloadCellsFrom(qint32 first);
    void SetScrollBar();
    bool ModifyScrollBar(qint32 newCount);
    void vsc_Change(int value);
    void vsc_Scroll(int position);
    void tmrScrollHint_Timer();
    void tmrNewFolder_Timer();
    void tmrNextFunction_Timer();
    void PopulateImages(bool ForceRefill);
    void startNextFunction();
    void newList(qint32 count, bool newSelection);
    void colourCells();
    void clearCell(KvTN* c, bool all);
    void hideDetailsBox();
    QPoint innerOrigin() const;
    // The index of the page's last cell that shows a picture (-1 for none).
    qint32 lastCellOfPage() const;
    // Moves the contents of the cells 0 .. last by `by` places (down when positive) and
    // empties the cells whose picture comes from outside them.
    void shiftCells(qint32 last, qint32 by);

    KvTNContainerEvents* events_ = nullptr;
    grenlow::IAppServices* services_ = nullptr;

    // child controls
    std::vector<KvTN*> cells_; // TNi; element 0 is never unloaded
    std::vector<std::unique_ptr<CellRelay>> relays_;
    QTimer* tmrNextFunction_ = nullptr;
    QTimer* tmrNewFolder_ = nullptr;
    QFrame* picHover_ = nullptr;
    QWidget* picInfo_ = nullptr;
    QTimer* tmrHoverClear_ = nullptr;
    QTimer* tmrPicPaste_ = nullptr;
    QWidget* picPastePosn_ = nullptr;
    QTimer* tmrDragScroll_ = nullptr;
    QTimer* tmrScrollHint_ = nullptr;
    HintBox* PicPosition_ = nullptr;
    QScrollBar* vsc_ = nullptr;

    // stored context and configuration
    qint32 WhatsThisStartingID_ = 0;
    qint32 HelpContextBaseId_ = 0;
    QString ApplicationName_;
    qint32 scrollHeightAdjust_ = 0;
    qint16 gammaCorrection_ = 0;
    std::shared_ptr<scripting::Dictionary> imageFormatAddins_;
    qint32 dragScrollDelay_ = 100;
    bool allowInternalDragDropOnly_ = false;
    QString tnResizeMessage_;
    qint32 maxMagnification_ = -1;
    bool rightMouseSelects_ = false;
    bool positionalDrag_ = false;
    QStringList menuEntries_;
    QStringList editEntries_;

    // grid state
    std::optional<qint32> ImageCount_;
    qint32 FirstVisibleImage_ = 0;
    qint32 RequestedFirstImage_ = 0;
    qint32 FilledFirstImage_ = -1;
    qint32 ScrollMultiplier_ = 1;
    bool SettingScrollBar_ = false;
    gridgeometry::Page page_; // columns, rows, cells and gaps of the last layout
    qint32 CellWidth_ = 0;
    qint32 CellHeight_ = 0;
    bool CellSizeKnown_ = false;
    bool Resizing_ = false;
    grenlow::OleColor BackColor_ = 0;
    grenlow::OleColor SelectedColor_ = 0;
    bool blnSubTitle_ = false;
    qint32 lngTNWidth_ = 0;
    qint32 lngTNHeight_ = 0;
    qint32 lngDescLines_ = 0;
    bool bDescriptionIsFileName_ = false;
    bool Populating_ = false;
    bool PopulatePending_ = false;
    bool CancelPopulate_ = false;
    NextFunctionDef NextFunction_ = fnPopulateImages;
    // A scroll-bar set-up is owed (a new list, a layout): a later request for a plain
    // fill does not take its place.
    bool SetUpNeeded_ = false;
    bool Hibernating_ = false;
    qint32 HoverCell_ = -1;
    qint32 LastHoverCell_ = 0;
    QList<qint32> SelectedOrder_; // SelectedImages, in the order selected
    QSet<qint32> SelectedImages_;
    qint32 SelectionAnchor_ = -1;
    std::optional<qint32> KeyFocusImage_;
};

} // namespace tessaly
