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
// layout, the fill after a scroll) goes to the one-shot timer tmrNextFunction. The
// timer's work is one slot (NextFunction), but a scroll-bar set-up that is owed is
// kept apart in SetUpNeeded_: a scroll or a key that asks for a plain fill before the
// tick replaces the slot's value, not the owed set-up, so the tick still sets the bar
// up for the new list (which then fills the page). StopPendingWork drops both, for a
// party above that is about to replace its list (the browser before a folder scan).
//
// Input (GridInput.cpp, GridKeys.cpp, GridHover.cpp). The cells' events come in
// through one CellRelay per cell, with the cell's index. A left click selects by the
// modifiers (plain, Shift: the run from SelectionAnchor, Ctrl: toggle) over the whole
// virtual list; the selection is a set of ids (GridSelection), shown as SelectedColor
// on the cells that have its pictures. Every key of a cell, its edit box or the scroll
// bar is previewed by UserControl_KeyDown: arrows, Page Up and Down, Home and End
// move a focus picture (a row is Columns pictures, a page VisibleCells) and scroll
// the page so that it stays in view (KeyFocusImage takes the focus after the fill);
// Space toggles, Ctrl+A selects all; F1 shows the What's-this text of the focused
// child. The mouse wheel scrolls by rows. A cell's Hover opens the details box
// (picHover, its text drawn by the shared TextFormatting on picInfo) beside the
// pointer for 3 s + 50 ms per character (tmrHoverClear, at most 32 s). A double click
// opens the picture in the full-screen view (FullScreenView).
//
// Linux mapping: keys and modifiers are the virtual-key codes and masks of
// platform/forms/Keys.h; the hourglass of a double click is the grid widget's own
// wait cursor, not an application-wide one.

#include "controls/thumbgrid/grid/GridGeometry.h"
#include "controls/thumbgrid/grid/GridSelection.h"
#include "controls/thumbgrid/grid/KvTNContainerEvents.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"
#include "platform/automation/Trap.h"

#include <QFrame>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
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
    // Replaces the selection by the ids start .. finish (none when finish < start) and
    // puts the anchor and the focus border on start.
    void SelectRange(qint32 start, qint32 finish);
    // The control read from its form: sets the library's development-environment flag.
    void ReadProperties();
    // The party above is about to replace its list: the running fill stops and no
    // deferred work is left that could ask for pictures of the old list; until the
    // next ImageCount the list counts as empty, so nothing asks for a picture.
    void StopPendingWork();

    // ---- the pop-up menu (GridMenu.cpp) ----
    // A right click on a cell asks the host (MenuTNRequest with the selected ids, or
    // the single id 0 when nothing is selected), which answers with SetTNMenuItems;
    // the menu opens only while a plain entry is shown and enabled. A chosen entry is
    // reported (MenuTNHit, MenuEditHit) and, unless the host cancels, a built-in
    // caption runs the grid's own command: "Rename image", "Edit sub-title", "Cut
    // selected images", "Copy selected images", "Copy image", "Paste images",
    // "Delete selected images", "Delete image", "View full screen", "Update details
    // in album", and under "More Options   . . ." "Copy image locations to
    // clipboard" and "Change thumbnail size". With nothing selected the commands act
    // on the right-clicked picture. Items the current answer does not use are hidden.
    // The menu is shown through platform/forms/PopupMenu.h (tests pick entries).
    void TNi_RightMouse(qint32 index);
    qint32 menuCell() const { return MenuCell_; }
    const QList<qint32>& menuIDs() const { return MenuIDs_; }
    // The host's last answer to MenuTNRequest.
    const QStringList& menuEntries() const { return menuEntries_; }
    const QStringList& editEntries() const { return editEntries_; }

    // ---- file commands (GridFileWork.cpp) ----
    // The pop-up menu's file commands on a list of picture ids (the menu's id list:
    // the selected ids, or the picture under the pointer when nothing is selected).
    // Each picture's path is the host's current folder joined with its file name.
    //
    // Linux mapping: the clipboard carries file lists as file managers exchange them
    // (platform/forms/Clipboard.h: URL list, copied-files marker and the 4-byte
    // "Preferred DropEffect"); deletion goes to the freedesktop trash through the
    // shell layer, never a permanent delete; "the same drive" is the same mounted
    // volume (GetDriveName of both paths); names compare with letter case, as the
    // file system does. Lists from other programs (the clipboard, drops) are taken
    // only as absolute paths of existing items, their folders made canonical before
    // the checks. Every change on disk is reported through FileSystemAction.
    //
    // The full paths as text, one line each, every line ending with CR LF.
    void CopyImageLocations(const QList<qint32>& ids);
    // The files on the clipboard marked for moving (effect 2).
    void CutSelectedImages(const QList<qint32>& ids);
    // The available files on the clipboard marked for copying (effect 1); with none
    // available the clipboard keeps what it held and a message says so.
    void CopySelectedImages(const QList<qint32>& ids);
    // The clipboard's file list moved (effect bit 2) or copied (bit 1) into the
    // current folder, then RefreshFolder; an empty list or no effect pastes nothing.
    void PasteItems();
    // After the answer Yes, the existing files to the trash, each reported as
    // "File_Delete"; ids becomes the single id 0.
    void DeleteSelectedItems(QList<qint32>& ids);
    // Checks, then copies or moves the items into destination and reports each one
    // done ("File_Copy", "File_Move", "Folder_Copy", "Folder_Move"). True when the
    // operation was carried out; an operation stopped part-way still reports what it
    // finished and answers false. Trailing "/" are removed from paths in place.
    bool CopyMoveFiles(QStringList& paths, const QString& destination, bool move);
    qint32 copyMoveFolderCount() const { return CopyMoveFolderCount_; }
    qint32 copyMoveFileCount() const { return CopyMoveFileCount_; }

    // ---- drops (GridDrop.cpp) ----
    // Files dragged onto a cell or onto the grid's surface. A drop on a cell is a
    // reorder while PositionalDrag is on and the drag holds the grid's own pictures
    // (origin 1001): the host receives PositionalDrag with the picture dropped on, the
    // selected ids and Before, and moves nothing itself. Any other drop copies or moves
    // the dropped files and folders into the current folder through CopyMoveFiles
    // (after SetDropTarget), then raises RefreshBrowserTree for folders and
    // RefreshFolder for files. The surface refuses positional mode, the folder tree's
    // drags, drags from outside under AllowInternalDragDropOnly, a folder that is not
    // writable and files from the current folder or below it (whole path components);
    // its key rule falls back to copy when a drag from the same volume allows only
    // copy. Every drop repeats the drag-over's refusals.
    //
    // Feedback: a drag-over in the 250 twips at the top or the bottom of the grid
    // scrolls one SmallChange every DragScrollDelay ms (effect: scroll only); during a
    // positional drag the paste marker (35 twips wide, before or after the cell under
    // the pointer) shows and hides 400 ms after the last drag-over over a cell.
    //
    // Linux mapping: XDND reports moves only when the pointer moves, so the scroll
    // keeps stepping while the last position is in a zone, until the drag leaves, drops
    // or moves out of the zone.
    float dragOverTimeStamp() const { return DragOverTimeStamp_; }
    qint32 dragScrollDirection() const { return DragScrollDirection_; }
    QWidget* pasteMarker() const { return picPastePosn_; }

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
    const GridSelection& selection() const { return SelectedImages_; }
    qint32 selectionAnchor() const { return SelectionAnchor_; }
    // The path of the picture where the last drag of a cell started (empty before one).
    const QString& dragStartFilename() const { return DragStartFilename_; }
    qint32 focusedImage() const { return FocusedImage_; }
    qint32 extendKey() const { return ExtendKey_; }
    std::optional<qint32> keyFocusImage() const { return KeyFocusImage_; }
    qint32 hoverCell() const { return HoverCell_; }
    qint32 lastHoverCell() const { return LastHoverCell_; }
    bool hoverSuppressed() const { return HoverSuppressed_; }
    const QString& hoverText() const { return HoverText_; }
    QWidget* detailsBox() const { return picHover_; }
    QWidget* detailsText() const { return picInfo_; }
    // The page's cell index of a picture's cell, -1 when it has none.
    qint32 cellOf(qint32 Id) const;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class CellRelay;
    class HintBox;
    class InfoBox;

    KvTNContainerEvents& host() const;
    void InitializeControl();
    void UserControl_Resize();
    // A layout step that ran out of memory ends the layout; once the pass has ended the
    // user is asked: Retry lays out again, Cancel gives up the loaded cells.
    void askAboutMemoryAfterPass();
    void abandonLayout();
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
    void watchCell(KvTN* c);

    // ---- cell events (GridInput.cpp, GridKeys.cpp, GridHover.cpp) ----
    void TNi_Click(qint32 index, qint16 Shift);
    void TNi_GotFocus(qint32 index);
    void TNi_LostFocus(qint32 index);
    void TNi_DblClick(qint32 index);
    void TNi_KeyDown(qint32 index, qint16& KeyCode, qint16 Shift);
    // The key preview; active: the child that has the key (a cell, its edit box, the
    // scroll bar).
    void UserControl_KeyDown(qint16& KeyCode, qint16 Shift, QObject* active);
    void TNi_Hover(qint32 index, float& x, float& Y);
    void TNi_HoverExit(qint32 index);
    // The files of a drag from the cell (GridDrag.cpp).
    void TNi_GetDraggedFiles(qint32 index, QStringList& Files, qint32& AllowedEffects);
    // Drops (GridDrop.cpp).
    void TNi_OLEDragOver(qint32 index, const QMimeData* data, qint32& Effect, qint16 Shift, float x, float Y,
                         qint16 state);
    void TNi_TNDragDrop(qint32 index, const QMimeData* data, qint32& Effect, bool& Before);
    void DropFilesAndFolders(const QMimeData* data, qint32 Effect);
    // The surface's rules; endNow: the drag is refused at once (no scroll, no stamp).
    void surfaceRules(const QMimeData* data, qint32& Effect, qint16 Shift, bool atDrop, bool& endNow,
                      automation::Trap& t);
    void UserControl_OLEDragOver(const QMimeData* data, qint32& Effect, qint16 Shift, float y);
    void UserControl_OLEDragDrop(const QMimeData* data, qint32& Effect, qint16 Shift);
    // The scroll zones for a pointer y twips below the grid's top; true inside one.
    bool dragScrollZone(double y, qint32& Effect);
    void endDragScroll();
    void tmrDragScroll_Timer();
    void tmrPicPaste_Timer();
    void UserControl_MouseMove();
    void tmrHoverClear_Timer();
    void GetTextSize(QPaintDevice& target, const QString& text, float& width, float& height);
    void PrintInfoText(QPaintDevice* device, QPainter* painter, const QString& text, float width, float height,
                       qint32& count);
    void PrintTextInterface(QPaintDevice* device, QPainter* painter, const QString& text, float width,
                            float height, bool heightOnly);
    // Selection helpers: the cell of a picture (if any) gets the colour of its state.
    void paintSelected(qint32 Id, bool selected);
    // Every selected picture that has a cell gets BackColor; the selection empties.
    void clearSelection();
    // The picture's path: the folder and the name joined by one separator.
    static QString joinPath(const QString& folder, const QString& name);
    // The cell index of the child that has a key: a cell or a cell's child; -1 else.
    qint32 cellIndexOf(QObject* o) const;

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
    bool LayoutShortOfMemory_ = false; // the last layout ended at a step out of memory
    bool MemoryQuestionWaiting_ = false;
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
    GridSelection SelectedImages_;
    qint32 SelectionAnchor_ = -1;
    qint32 FocusedImage_ = 0;
    qint32 ExtendKey_ = 0;
    std::optional<qint32> KeyFocusImage_;
    bool HoverSuppressed_ = false;
    QString HoverText_;
    QString DragStartFilename_; // the picture where the last drag started
    float DragOverTimeStamp_ = 0;  // seconds since midnight of the last drag-over handled
    qint32 DragScrollDirection_ = 0;
    bool dragScrollHeld_ = false; // the last drag-over was in a scroll zone
    float HoverTextWidth_ = 0;
    float HoverTextHeight_ = 0;
    int wheelDelta_ = 0; // wheel turns short of a notch
    // the pop-up menu's items (GridMenu.cpp)
    struct MenuSlot {
        QString caption;
        bool enabled = true;
        bool visible = true;
    };
    void mnuPopup_Click(qint32 list, qint32 index);
    void mnuEdit_Click(qint32 index);
    void mnuSS_Click(qint32 index);
    void menuViewFullScreen(qint32 IDOver);
    void menuChangeSize();
    QList<qint32> commandIds() const;
    std::vector<MenuSlot> mnuEdit_{{QStringLiteral("Dynamic Editor List"), true, true}};
    std::vector<MenuSlot> mnuOther_{{QStringLiteral("Dynamic Other List (+)"), true, true}};
    std::vector<MenuSlot> mnuPopup_{{QStringLiteral("Dynamic items"), true, true}};
    bool mnuEditHeaderEnabled_ = false;
    bool mnuEditHeaderVisible_ = true;
    bool mnuSSFromHereVisible_ = true;
    qint32 MenuCell_ = 0;
    QList<qint32> MenuIDs_{0};
    bool menuNoneSelected_ = true;
    qint32 CopyMoveFolderCount_ = 0;
    qint32 CopyMoveFileCount_ = 0;
};

} // namespace tessaly
