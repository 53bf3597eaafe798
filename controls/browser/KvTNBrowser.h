#pragma once
// KvTNBrowser: the thumbnail browser. The folder tree fldView (KvFolderTreeView) on
// the left, the splitter btnSlider, and the thumbnail grid TNContainer1
// (KvTNContainer) on the right; a thumbnail cache (TNCache) renders and keeps the
// thumbnails.
//
// Start-up: SetContext first (it creates the cache), then the configuring members
// (SetGammaCorrection, ImageFormatAddins, SortOrder, ThumbnailsFromAlbum, ...),
// SetTNCharacteristics (the cell size; nothing is laid out before it), then
// SetInitialFolder. The tree walks to the folder and reports it (Selected); the
// browser defers the folder change to tmrSelectionChange, lists the folder's picture
// files (GetGraphicsFiles), sorts them (SortGraphicsFiles) and gives the grid their
// number. The grid asks for each visible picture (RequestID); the browser asks its
// host for the picture's markers and caption (GetMarkers, GetCaption), takes the
// thumbnail from the cache (or from the album, GetThumbnailFromAlbum) and hands it to
// the grid (SetTN). After a filled page (AdviseVisibleRange) the names of the next and
// the previous page go to the cache's read-ahead 20 ms later (tmrPreRead).
//
// Pictures of a folder: a file whose whole extension (after its last ".") is one of
// the built-in picture extensions or a key of the host's add-in dictionary, letter
// case ignored (BrowserRules.h). The folder is read once; a file's date is read only
// when the listing is ordered by date. Long loops (the scan, the sort) give the
// message loop a turn per step when one is due (at most every 10 ms, and always at
// the first step), so that a newer folder request or a scroll can interrupt them.
//
// Events go to one listener (KvTNBrowserEvents), synchronously; by-reference
// arguments carry the host's answers back. Two Qt signals let a host or a test follow
// the browser's progress: folderListed after each completed scan and sort, and
// pageAdvised after each page the grid has filled.
//
// File-system reports: every FileSystemAction of the tree and the grid reaches the host
// unchanged; a grid report also updates FileList and FileDates (a copy or move into the
// shown folder appends the name, a delete or drag-move removes every entry of the name,
// a rename replaces the first entry by the new name part) and the grid's count, and a
// grid "Folder_Move" removes the folder's node from the tree (BrowserActions.cpp).
//
// Splitter memory: the first layout restores the splitter from the settings store
// (application ApplicationName, section "WindowState", key the host window's object
// name + "_Normal_Divider" or "_Maximized_Divider" after its windowState(); a minimized
// window saves and restores nothing); every layout and every completed drag saves it.
// A stored position that no longer fits is clamped so that tree and grid each keep
// more than 500 twips and the count label its room.
//
// Pop-up menus (BrowserMenus.cpp): the grid's 27 entries and the tree's 18 are built
// for each request from the selection, the clipboard's file list, the free space of
// the folder's volume, the pictures found and the host's album state (IsAlbumOpen,
// CountImagesInAlbum, GetEditMenu); choices go to the host (MenuTNHit, MenuEditHit,
// MenuFldHit), and "Copy image to clipboard" is done here. "Writable" is space
// available to this user on the volume holding the folder. The tree's "Cut", "Delete
// folder" and "Rename folder" are handed over disabled for a volume's root, the home
// folder and the documents folder, which the tree refuses to move, delete or rename.
//
// Drag codes: who started the current drag (1001 the grid, 1002 the tree, 0 none) and
// where the last drop inside the browser landed; a new drag clears the drop target and
// raises DragStart.
//
// Hint pictures (BrowserHint.cpp): when the grid has nothing to show, the picture for
// the first milestone the user has not reached (settings of application "Lumori",
// section "Standard Checks") is shown centred over the grid with a short fade-in, or
// the logo once all are reached; magenta pixels are transparent. Now and then (a draw
// of at most 0.01 from a source tests can seed) the host is offered the vote button,
// which opens the project's fixed vote page and nothing else.
//
// Keys: the browser sees key presses of its children first; F1 is consumed and shows
// the What's-this help of the child that has the focus.
//
// Everything runs on the user-interface thread.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace grenlow {
class TNCache;
}
namespace imaging {
class ImageControl;
}
namespace scripting {
class Dictionary;
}

namespace tessaly {
namespace browser {
class FileListIndex;
}

class KvFolderTreeView;
class KvTNContainer;
class ImagingView;

class LUMORI_EXPORT KvTNBrowserEvents {
public:
    virtual ~KvTNBrowserEvents() = default;
    // Declared for the host's interface; the control never raises it.
    virtual void DoubleClick(const QString& filename) {}
    // The picture's marker bits (1 in the album, 2 excluded, 4 flagged) and rotation.
    virtual void GetMarkers(const QString& filename, qint32& marker, qint32& rotation) {}
    // The album's thumbnail of the picture: put it into LeadTN and set Success.
    virtual void GetThumbnailFromAlbum(const QString& filename, imaging::ImageControl& LeadTN, bool& Success,
                                       qint32& TNParentHeight, qint32& TNParentWidth) {}
    virtual void IsAlbumOpen(bool& Status) {}
    virtual void FileSystemAction(const QString& item, const QString& Dest, const QString& action) {}
    virtual void MenuTNHit(const QString& filename, QStringList& selFiles, const QString& MenuItem, bool& Cancel) {}
    virtual void MenuEditHit(const QString& filename, const QString& MenuItem) {}
    virtual void GetEditMenu(QStringList& editors) {}
    virtual void MenuFldHit(const QString& path, const QString& MenuItem, bool& Cancel) {}
    // The folder shown changed: its tree key.
    virtual void FolderChange(const QString& InitialPathSetting) {}
    virtual void getImageDetails(const QString& filename, QString& details) {}
    virtual void CountImagesInAlbum(const QString& filename, QStringList& selFiles, qint32& count) {}
    virtual void DragStart() {}
    virtual void ShowVoteButton(bool& Status) {}
    virtual void FlagImage(QString& filename, bool& CurrentSetting, bool& Cancel) {}
    // The caption of the picture's cell.
    virtual void GetCaption(QString& filename, QString& caption) {}
    // The user switched the sort order; a changed newOrder is the order used.
    virtual void SortOrderChanged(QString& newOrder) {}
};

class LUMORI_EXPORT KvTNBrowser : public QWidget, public automation::Object {
    Q_OBJECT
public:
    explicit KvTNBrowser(QWidget* parent = nullptr);
    ~KvTNBrowser() override;

    QString typeName() const override { return QStringLiteral("KvTNBrowser"); }

    void setEventListener(KvTNBrowserEvents* listener) { events_ = listener; }
    KvTNBrowserEvents* eventListener() const { return events_; }

    // ---- the control's interface ----

    // "Filename" (exactly) sorts by name; any other text by creation date. Sets the
    // check box without sorting or raising anything.
    void SortOrder(const QString& order);
    // The splitter's right edge, in twips.
    qint32 SliderPosition() const;
    void ThumbnailsFromAlbum(bool on) { ThumbnailsFromAlbum_ = on; }
    // Stored, then handed to the cache and the grid. Before SetContext the cache is
    // missing: error 91 after the value was stored.
    void SetGammaCorrection(qint16 gamma);
    qint16 SetGammaCorrection() const { return Gamma_; }
    // Stored, then handed to the grid and the cache (error 91 before SetContext).
    void ImageFormatAddins(std::shared_ptr<scripting::Dictionary> addins);
    // Replaces the library's application-services reference only.
    void Foundation(grenlow::IAppServices* services);
    // The control read from its form: sets the library's development-environment flag
    // (as its grid and tree do when they are read).
    void ReadProperties();
    // The context hand-over (tree +100, grid +200) and a new thumbnail cache.
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    // True suspends the layout; false lays the browser out and shows the hint picture
    // at the first call.
    void Resizing(bool on);
    void SetMaxMagnification(qint32 percent);
    // The folder shown, ending "/"; empty before the first folder change.
    QString GetCurrentFolder() const { return CurrentFolder_; }
    // The sorted names of the folder's pictures; one element "" for none.
    void GetImageListInFolder(QStringList& images) const { images = FileList_; }
    // Stop the read-ahead, the page fill and the folder scan (ShutDown before the host
    // ends; Hibernate also stops the grid's deferred work until WakeUp).
    void ShutDown();
    void Hibernate();
    void WakeUp();
    // Shows the folder anew (the read-ahead keeps running).
    void RefreshFolder(QString path);
    void SetColors();
    // Cell size for the grid and the cache; lngTNCount is kept and not used.
    void SetTNCharacteristics(bool blnSubTitle, qint32 lngTNWidth, qint32 lngTNHeight, qint32 lngDescLines,
                              qint32 lngTNCount);
    void Refresh();
    void Repaint();
    void RepaintMarkers();
    // The tree walks to the folder and reports it; the folder change follows.
    void SetInitialFolder(QString path);

    // ---- children and state, for the host and tests ----
    KvFolderTreeView* fldView() const { return fldView_; }
    KvTNContainer* TNContainer1() const { return TNContainer1_; }
    imaging::ImageControl& LeadThumb() const { return *LeadThumb_; }
    ImagingView* LEAD1() const { return LEAD1_; }
    QPushButton* btnSlider() const { return btnSlider_; }
    QProgressBar* prgBar() const { return prgBar_; }
    QLabel* lblFileCount() const { return lblFileCount_; }
    QLabel* lblOtherFiles() const { return lblOtherFiles_; }
    QToolButton* chkSortOrder() const { return chkSortOrder_; }
    QPushButton* btnVoteNow() const { return btnVoteNow_; }
    QTimer* tmrSelectionChange() const { return tmrSelectionChange_; }
    QTimer* tmrPreRead() const { return tmrPreRead_; }
    std::shared_ptr<grenlow::TNCache> cache() const { return cache_; }
    // The hint pictures (index 0 to 6) and the logo, as kept for SetupLogo.
    QLabel* imgHelp(int index) const { return imgHelp_.value(index); }
    QLabel* picLogo() const { return picLogo_; }
    // The picture SetupLogo chose last: 0 to 6 a hint, 7 the logo, -1 none yet.
    int chosenHint() const { return chosenHint_; }
    // The vote button's draw: a seed makes the draws repeatable (no seed: seeded
    // from the clock at each showing).
    void seedVoteDraw(std::optional<quint64> seed);
    // The vote page: the only address the vote button opens.
    static const QString& VoteAddress();
    // Drag codes: 1001 the grid, 1002 the tree, 0 none.
    qint32 dragOrigin() const { return DragOrigin_; }
    qint32 dropTarget() const { return DropTarget_; }

    const QStringList& FileList() const { return FileList_; }
    // Parallel to FileList; dates are read only for a listing ordered by date (the
    // others are invalid until a date sort needs them).
    const QList<QDateTime>& FileDates() const { return FileDates_; }
    qint32 PictureCount() const { return PictureCount_; }
    const QString& VolumeIdentity() const { return VolumeIdentity_; }
    bool ScanCancel() const { return ScanCancel_; }
    bool RequestActive() const { return RequestActive_; }
    const QStringList& ReadAheadList() const { return ReadAheadList_; }
    qint32 OtherFileCount() const { return OtherFileCount_; }
    qint32 SubFolderCount() const { return SubFolderCount_; }
    const QString& sortOrder() const { return SortOrder_; }
    const QString& pendingFolder() const { return PendingFolder_; }
    bool characteristicsSet() const { return CharacteristicsSet_; }
    bool hintPending() const { return HintPending_; }
    bool scanning() const { return scanning_; }

signals:
    // A folder change has listed and sorted the folder (pictures: its picture count).
    void folderListed(qint32 pictures);
    // The grid filled a page (its AdviseVisibleRange).
    void pageAdvised(qint32 startingImage, qint32 endingImage);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TreeRelay;
    class GridRelay;
    friend class TreeRelay;
    friend class GridRelay;

    KvTNBrowserEvents& host() const;

    // Folder change, scan and sort.
    void fldView_Selected(const QString& path);
    void TNContainer1_RefreshFolder(const QString& path);
    void requestFolder(const QString& path, bool stopReadAhead);
    void tmrSelectionChange_Timer();
    void GetGraphicsFiles(QString& path);
    void SortGraphicsFiles();
    void readFileDates();
    bool isPathStillOK();
    void showOtherFiles();

    // Thumbnail supply and read-ahead.
    void TNContainer1_RequestID(qint32 Id);
    void TNContainer1_RequestMarkers(qint32 Id, qint32& markers);
    void TNContainer1_getFileName(qint32 Id, QString& filename);
    void TNContainer1_getImageRotation(qint32 Id, qint32& rotation);
    void TNContainer1_getImageDetails(qint32 Id, QString& details);
    void TNContainer1_GetCurrentFolder(QString& folderName);
    void TNContainer1_AdviseVisibleRange(qint32 startingImage, qint32 endingImage);
    void tmrPreRead_Timer();
    void ShowThumbNailFromFile(imaging::ImageControl& leadCtrl, const QString& fileName, qint32 rotation);
    void fitAlbumThumbnail();
    const QString& fileAt(qint32 Id) const;
    bool listEmptyOrBeyond(qint32 Id) const;

    // Layout, splitter and colours.
    void UserControl_Resize();
    void TNContainer1_MakeInVisible();
    void TNContainer1_MakeVisible();
    void TNContainer1_TNSizeChange(qint32 Width, qint32 height);
    void placeBelowGrid();
    void placeSortOrderBox();
    int countTextWidth() const;
    int countLabelRoom() const;
    // The progress bar under the grid, and the file-count label of labelWidth twips
    // to its right.
    void placeProgress(qint32 labelWidth);
    void chkSortOrder_Click();
    // The splitter position per window state (no trap: errors go to the caller).
    QString dividerKey() const;
    void SaveDividerPosition();
    // The divider setting last saved (or whose save failed and was reported), as key and
    // value: a layout pass that leaves the divider where it was writes nothing again.
    QString dividerSaved_;
    std::optional<int> RestoreDividerPosition();

    // File-system reports and the grid's small questions.
    void fldView_FileSystemAction(const QString& item, const QString& Dest, const QString& action);
    void TNContainer1_FileSystemAction(const QString& item, const QString& Dest, const QString& action);
    // A grid report applied to FileList, FileDates and the grid's count.
    void applyGridAction(const QString& item, const QString& Dest, const QString& action);
    void TNContainer1_GetPossibleDragDropEffects(qint32& Effects);
    void TNContainer1_RefreshBrowserTree(const QString& path);
    void TNContainer1_FlagImage(qint32 Index, bool& CurrentSetting, bool& Cancel);
    void fldView_SetDragOrigin(qint32 Status);
    void fldView_GetDragOrigin(qint32& Status);
    void TNContainer1_SetDragOrigin(qint32 Status);
    void TNContainer1_GetDragOrigin(qint32& Status);

    // Pop-up menus (BrowserMenus.cpp).
    void TNContainer1_MenuTNRequest(qint32 IDOver, const QList<qint32>& IDs);
    void TNContainer1_MenuTNHit(qint32 IDOver, const QList<qint32>& IDs, const QString& MenuItem, bool& Cancel);
    void TNContainer1_MenuEditHit(qint32 IDOver, const QString& MenuItem);
    void fldView_MenuRequest(const QString& path);
    void fldView_MenuHit(const QString& path, const QString& MenuItem, bool& Cancel);
    QStringList selectionNames(const QList<qint32>& IDs) const;
    QString nameOrEmpty(qint32 Id) const;
    void CopyImageToClipBoard(imaging::ImageControl& leadCtrl, const QString& path);
    void CreateErrorImage(imaging::ImageControl& leadCtrl, const QString& path, qint32 errorCode);

    // F1 (the browser sees its children's keys first).
    void showWhatsThis();

    // The empty-folder hint picture.
    void ShowLogo();
    void SetupLogo();
    void HideLogo();
    // The hint picture centred over the grid.
    void centreHint();
    // The hint pictures and the logo drawn into imgHelp and picLogo.
    void makeHintPictures();
    void fadeInHint();
    double drawVote();
    void btnVoteNow_Click();

    KvTNBrowserEvents* events_ = nullptr;
    std::unique_ptr<TreeRelay> treeRelay_;
    std::unique_ptr<GridRelay> gridRelay_;

    // child controls
    KvFolderTreeView* fldView_ = nullptr;
    KvTNContainer* TNContainer1_ = nullptr;
    std::unique_ptr<imaging::ImageControl> LeadThumb_;
    ImagingView* LEAD1_ = nullptr;
    QPushButton* btnSlider_ = nullptr;
    QProgressBar* prgBar_ = nullptr;
    QLabel* lblFileCount_ = nullptr;
    QLabel* lblOtherFiles_ = nullptr;
    QToolButton* chkSortOrder_ = nullptr;
    QPushButton* btnVoteNow_ = nullptr;
    QTimer* tmrSelectionChange_ = nullptr;
    QTimer* tmrPreRead_ = nullptr;
    QList<QLabel*> imgHelp_;
    QLabel* picLogo_ = nullptr;

    // state
    QStringList FileList_;
    QList<QDateTime> FileDates_;
    bool datesRead_ = false; // FileDates_ holds the files' dates
    qint32 PictureCount_ = 0;
    QString CurrentFolder_;
    QString VolumeIdentity_;
    bool ScanCancel_ = false;
    bool RequestActive_ = false;
    QStringList ReadAheadList_;
    qint32 OtherFileCount_ = 0;
    qint32 SubFolderCount_ = 0;
    qint32 CountLabelWidth_ = 0; // twips
    QString SortOrder_;
    bool SortGuard_ = false;
    bool ThumbnailsFromAlbum_ = false;
    qint16 Gamma_ = 0;
    std::shared_ptr<scripting::Dictionary> Addins_;
    bool blnSubTitle_ = false;
    qint32 lngTNWidth_ = 0;
    qint32 lngTNHeight_ = 0;
    qint32 lngDescLines_ = 0;
    qint32 lngTNCount_ = 0;
    bool CharacteristicsSet_ = false;
    qint32 WhatsThisStartingID_ = 0;
    qint32 HelpContextBaseId_ = 0;
    QString ApplicationName_;
    bool Resizing_ = false;
    bool HintPending_ = true;
    std::shared_ptr<grenlow::TNCache> cache_;
    QString PendingFolder_; // the latest folder request, performed by tmrSelectionChange
    bool scanning_ = false;
    bool firstLayoutDone_ = false;
    bool sliderDrag_ = false;
    // Where each name of FileList_ stands (for the grid's reports); reset by a scan and
    // a sort, which change the list while listWork_ is above 0.
    std::unique_ptr<browser::FileListIndex> nameIndex_;
    int listWork_ = 0;
    qint32 DragOrigin_ = 0;
    qint32 DropTarget_ = 0;
    int chosenHint_ = -1;
    std::optional<quint64> voteSeed_;
    quint64 voteState_ = 0; // the seeded draw's state
};

} // namespace tessaly
