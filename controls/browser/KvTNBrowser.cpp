// The browser control: its children, life cycle, context hand-over, configuration,
// the members that pass a call on, the sort-order check box, the layout and the
// splitter, the F1 key. The folder change is in BrowserFolders.cpp, the thumbnail
// supply in BrowserSupply.cpp, the hint pictures in BrowserHint.cpp, the pop-up menus
// in BrowserMenus.cpp, the file-system reports and drag codes in BrowserActions.cpp.
#include "controls/browser/KvTNBrowser.h"

#include "controls/browser/BrowserInternals.h"
#include "controls/browser/BrowserRules.h"
#include "controls/browser/ImagingView.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/modules/Utilities.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "foundation/context/TNCache.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Error.h"
#include "platform/forms/Passes.h"
#include "platform/forms/Twips.h"
#include "platform/help/Help.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"
#include "platform/settings/Settings.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>

#include <algorithm>
#include <optional>
#include <cmath>

namespace tessaly {

using browser::px;

// ---------------------------------------------------------------------------
// The children's events

class KvTNBrowser::TreeRelay : public KvFolderTreeViewEvents {
public:
    // Holds a plain reference to the browser. The destructor detaches this relay from the tree
    // before the browser is gone, so the tree never calls into a destroyed browser.
    explicit TreeRelay(KvTNBrowser& b) : b_(b) {}
    void Selected(const QString& path) override { b_.fldView_Selected(path); }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        b_.fldView_FileSystemAction(item, Dest, action);
    }
    // The host answers the tree's own by-reference Status.
    void IsAlbumOpen(bool& Status) override { b_.host().IsAlbumOpen(Status); }
    void MenuRequest(const QString& path) override { b_.fldView_MenuRequest(path); }
    void MenuHit(const QString& path, const QString& MenuItem, bool& Cancel) override
    {
        b_.fldView_MenuHit(path, MenuItem, Cancel);
    }
    void SetDragOrigin(qint32 Status) override { b_.fldView_SetDragOrigin(Status); }
    void GetDragOrigin(qint32& Status) override { b_.fldView_GetDragOrigin(Status); }
    // The drop-target codes are shared by both relays: 1002 marks the tree and 1001 (in GridRelay)
    // the grid. Both relays read back the same DropTarget_, so whichever child set it last is the
    // answer.
    void SetDropTarget() override { b_.DropTarget_ = 1002; }
    void GetDropTarget(qint32& Status) override { Status = b_.DropTarget_; }

private:
    KvTNBrowser& b_;
};

// Each grid event goes to the browser member of the same name, prefixed TNContainer1_. IsAlbumOpen
// goes straight to the host, and the drop-target pair is answered here from DropTarget_.
class KvTNBrowser::GridRelay : public KvTNContainerEvents {
public:
    explicit GridRelay(KvTNBrowser& b) : b_(b) {}
    void RequestID(qint32 Id) override { b_.TNContainer1_RequestID(Id); }
    void RequestMarkers(qint32 Id, qint32& markers) override { b_.TNContainer1_RequestMarkers(Id, markers); }
    void getFileName(qint32 Id, QString& filename) override { b_.TNContainer1_getFileName(Id, filename); }
    void getImageRotation(qint32 Id, qint32& rotation) override { b_.TNContainer1_getImageRotation(Id, rotation); }
    void GetCurrentFolder(QString& folderName) override { b_.TNContainer1_GetCurrentFolder(folderName); }
    void getImageDetails(qint32 Id, QString& details) override { b_.TNContainer1_getImageDetails(Id, details); }
    void MakeVisible() override { b_.TNContainer1_MakeVisible(); }
    void MakeInVisible() override { b_.TNContainer1_MakeInVisible(); }
    void TNSizeChange(qint32 Width, qint32 height) override { b_.TNContainer1_TNSizeChange(Width, height); }
    void AdviseVisibleRange(qint32 startingImage, qint32 endingImage) override
    {
        b_.TNContainer1_AdviseVisibleRange(startingImage, endingImage);
    }
    void RefreshFolder(const QString& path) override { b_.TNContainer1_RefreshFolder(path); }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        b_.TNContainer1_FileSystemAction(item, Dest, action);
    }
    void GetPossibleDragDropEffects(qint32& Effects) override { b_.TNContainer1_GetPossibleDragDropEffects(Effects); }
    void IsAlbumOpen(bool& Status) override { b_.host().IsAlbumOpen(Status); }
    void RefreshBrowserTree(const QString& path) override { b_.TNContainer1_RefreshBrowserTree(path); }
    void FlagImage(qint32 Index, bool& CurrentSetting, bool& Cancel) override
    {
        b_.TNContainer1_FlagImage(Index, CurrentSetting, Cancel);
    }
    void MenuTNRequest(qint32 IDOver, QList<qint32>& IDs) override { b_.TNContainer1_MenuTNRequest(IDOver, IDs); }
    void MenuTNHit(qint32 IDOver, QList<qint32>& IDs, QString& MenuItem, bool& Cancel) override
    {
        b_.TNContainer1_MenuTNHit(IDOver, IDs, MenuItem, Cancel);
    }
    void MenuEditHit(qint32 IDOver, const QString& MenuItem) override { b_.TNContainer1_MenuEditHit(IDOver, MenuItem); }
    void SetDragOrigin(qint32 Status) override { b_.TNContainer1_SetDragOrigin(Status); }
    void GetDragOrigin(qint32& Status) override { b_.TNContainer1_GetDragOrigin(Status); }
    void SetDropTarget() override { b_.DropTarget_ = 1001; }
    void GetDropTarget(qint32& Status) override { Status = b_.DropTarget_; }

private:
    KvTNBrowser& b_;
};

namespace {

// The two pictures of the sort-order check box: names in order, and dates in order.
QIcon sortOrderIcon()
{
    // s is the side of the square picture in pixels: 300 twips converted by px. Both pictures
    // share it, so either one fits the check box's icon size.
    const int s = px(300);
    auto picture = [s](bool byDate) {
        QPixmap pm(s, s);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        // The date picture is the On (checked) state and the name picture the Off state. SortOrder
        // and chkSortOrder_Click rely on the same mapping: checked means date order.
        if (byDate) {
            // A small calendar sheet.
            const QRectF sheet(2.5, 3.5, s - 5.0, s - 6.0);
            p.setBrush(Qt::white);
            p.drawRect(sheet);
            p.fillRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 4), QColor(200, 40, 40));
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c)
                    p.fillRect(QRectF(sheet.left() + 2 + c * (sheet.width() - 4) / 3.0, sheet.top() + 6 + r * 4, 2, 2),
                               QColor(60, 60, 60));
        } else {
            QFont f = p.font();
            // Each letter takes half the height. The pixel size is never under 6, so a small side
            // still gives readable glyphs; for example, s = 20 gives a 9-pixel font.
            f.setPixelSize(std::max(6, s / 2 - 1));
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRect(0, 0, s, s / 2 + 1), Qt::AlignCenter, QStringLiteral("A"));
            // The Z's rectangle starts two pixels above the A's lower edge, so the two letters sit
            // close together in the square.
            p.drawText(QRect(0, s / 2 - 1, s, s / 2 + 1), Qt::AlignCenter, QStringLiteral("Z"));
        }
        return pm;
    };
    QIcon icon;
    icon.addPixmap(picture(false), QIcon::Normal, QIcon::Off);
    icon.addPixmap(picture(true), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and end

KvTNBrowser::KvTNBrowser(QWidget* parent)
    : QWidget(parent), treeRelay_(std::make_unique<TreeRelay>(*this)), gridRelay_(std::make_unique<GridRelay>(*this)),
      LeadThumb_(std::make_unique<imaging::ImageControl>(QStringLiteral("LeadThumb"))),
      nameIndex_(std::make_unique<browser::FileListIndex>())
{
    // Sizes and positions here are design values in twips, converted by px. UserControl_Resize
    // replaces most of them once the thumbnail characteristics are set.
    setObjectName(QStringLiteral("KvTNBrowser"));
    resize(px(11475), px(8085));
    forms::useFormFont(this);

    fldView_ = new KvFolderTreeView(this);
    fldView_->setObjectName(QStringLiteral("fldView"));
    fldView_->setGeometry(px(240), px(405), px(1740), px(4020));
    // The relays are built in the initialiser list before any child exists, so the pointers handed
    // to the children are valid from the start.
    fldView_->setEventListener(treeRelay_.get());

    btnSlider_ = new QPushButton(this);
    btnSlider_->setObjectName(QStringLiteral("btnSlider"));
    btnSlider_->setGeometry(px(2664), px(1944), px(84), px(4620));
    btnSlider_->setCursor(Qt::SizeHorCursor);
    btnSlider_->setFocusPolicy(Qt::NoFocus);
    btnSlider_->setFlat(true);
    // The splitter's mouse press, move and release are taken in eventFilter, not handled by the
    // button itself.
    btnSlider_->installEventFilter(this);

    TNContainer1_ = new KvTNContainer(this);
    TNContainer1_->setObjectName(QStringLiteral("TNContainer1"));
    TNContainer1_->setGeometry(px(3135), px(405), px(3600), px(3810));
    TNContainer1_->setEvents(gridRelay_.get());

    chkSortOrder_ = new QToolButton(this);
    chkSortOrder_->setObjectName(QStringLiteral("chkSortOrder"));
    chkSortOrder_->setCheckable(true);
    chkSortOrder_->setAutoRaise(true);
    chkSortOrder_->setGeometry(px(7800), px(1215), px(300), px(300));
    chkSortOrder_->setIcon(sortOrderIcon());
    chkSortOrder_->setIconSize(QSize(px(300) - 2, px(300) - 2));
    chkSortOrder_->setToolTip(QStringLiteral("Click to swap sort order"));
    // Every toggle reaches chkSortOrder_Click, including one made by SortOrder. SortGuard_ is what
    // tells the two apart.
    connect(chkSortOrder_, &QToolButton::toggled, this, [this] { chkSortOrder_Click(); });

    QFont small = font();
    // The labels use 85% of the form's font, never less than 6 points.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    // (As high as a line of the labels' text is laid out, leading included.)
    const int labelHeight = std::max(px(190), QFontMetrics(small).size(0, QStringLiteral("0")).height());

    prgBar_ = new QProgressBar(this);
    prgBar_->setObjectName(QStringLiteral("prgBar"));
    prgBar_->setTextVisible(false);
    // The bar is two pixels lower than a label line, but at least 156 twips high.
    prgBar_->setGeometry(px(2736), px(4608), px(4260), std::max(px(156), labelHeight - 2));
    prgBar_->hide();

    lblFileCount_ = new QLabel(this);
    lblFileCount_->setObjectName(QStringLiteral("lblFileCount"));
    lblFileCount_->setFont(small);
    lblFileCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFileCount_->setAttribute(Qt::WA_TranslucentBackground);
    lblFileCount_->setGeometry(px(7200), px(4608), px(948), labelHeight);
    lblFileCount_->hide();

    lblOtherFiles_ = new QLabel(this);
    lblOtherFiles_->setObjectName(QStringLiteral("lblOtherFiles"));
    lblOtherFiles_->setFont(small);
    lblOtherFiles_->setAttribute(Qt::WA_TranslucentBackground);
    lblOtherFiles_->setGeometry(px(8712), px(4896), px(1236), labelHeight);
    lblOtherFiles_->hide();

    btnVoteNow_ = new QPushButton(this);
    btnVoteNow_->setObjectName(QStringLiteral("btnVoteNow"));
    btnVoteNow_->resize(px(1716), px(972));
    btnVoteNow_->hide();

    LEAD1_ = new ImagingView(QStringLiteral("LEAD1"), this);
    // Qualified because imaging::ImageControl also declares a resize (the three-argument one used
    // on LeadThumb_). An unqualified call through the two bases would be ambiguous.
    LEAD1_->QWidget::resize(px(1308), px(1164));
    LEAD1_->hide();
    makeHintPictures();
    connect(btnVoteNow_, &QPushButton::clicked, this, [this] { btnVoteNow_Click(); });

    // tmrPreRead_ is started when a page is advised and stopped by its own handler. Each advised
    // page therefore gives one read-ahead 20 ms later, and a newer page restarts the wait.
    tmrSelectionChange_ = makeTimer(this, "tmrSelectionChange", 1);
    connect(tmrSelectionChange_, &QTimer::timeout, this, [this] { tmrSelectionChange_Timer(); });
    tmrPreRead_ = makeTimer(this, "tmrPreRead", 20);
    connect(tmrPreRead_, &QTimer::timeout, this, [this] { tmrPreRead_Timer(); });

    // Initialisation.
    FileList_ = QStringList{QString()};
    FileDates_ = QList<QDateTime>{QDateTime()};
    ScanCancel_ = false;
    Resizing_ = false;
    SortGuard_ = false;
    HintPending_ = true;
    // The label's designed width in twips, the same 948 as its geometry above. countLabelRoom
    // never gives less than this.
    CountLabelWidth_ = 948;
    // White background and green selection; SetColors later replaces both from the foundation's
    // scheme.
    TNContainer1_->BackColor(0x00FFFFFFu);
    TNContainer1_->SelectedColor(0x0000FF00u);
    TNContainer1_->Clear();
    // The grid's scrolling leaves room for the sort-order box's height, which it is given in
    // twips.
    TNContainer1_->ScrollHeightAdjust(forms::pixelsToTwips(chkSortOrder_->height()));
    RequestActive_ = false;
    // The browser sees its children's keys before they do (F1).
    qApp->installEventFilter(this);
    forms::keepCaptionsWhole(this);
}

KvTNBrowser::~KvTNBrowser()
{
    // Removed first, so no key event reaches a browser that is being torn down.
    qApp->removeEventFilter(this);
    for (QTimer* t : {tmrSelectionChange_, tmrPreRead_})
        t->stop();
    // ScanCancel_ tells a scan or request in progress to stop, and StopReadAhead ends the cache's
    // read-ahead.
    ScanCancel_ = true;
    if (cache_)
        cache_->StopReadAhead();
    // The relays are members, so they are freed before QWidget's destructor deletes the children.
    // The children are detached from them here so that they cannot call a freed relay.
    fldView_->setEventListener(nullptr);
    TNContainer1_->setEvents(nullptr);
    // The cache closes and deletes its file when the last reference goes (a read-ahead
    // pass under way holds one until its next step).
    cache_.reset();
}

KvTNBrowserEvents& KvTNBrowser::host() const
{
    // With no host attached, a static default events object answers instead. Every caller can
    // therefore use host() without a null check.
    static KvTNBrowserEvents none;
    return events_ ? *events_ : none;
}

// ---------------------------------------------------------------------------
// Context and configuration

void KvTNBrowser::ReadProperties()
{
    setRunningInDevelopment(InDevelopmentEnvironment());
    fldView_->ReadProperties();
    TNContainer1_->ReadProperties();
}

void KvTNBrowser::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID,
                             qint32 HelpContextBaseId, const QString& ApplicationName)
{
    // Set before the trap, so the foundation is in place even when the rest of the call raises.
    setLibraryFoundation(FoundationApp);
    reporting("Tessaly/KvTNBrowser/SetContext", [&](automation::Trap& t) {
        t.at(10);
        WhatsThisStartingID_ = WhatsThisStartingID;
        HelpContextBaseId_ = HelpContextBaseId;
        ApplicationName_ = ApplicationName;
        t.at(20);
        // The ids and the application name are kept even when FoundationApp is null; the call then
        // raises without touching the children.
        if (!FoundationApp)
            automation::raise(automation::ErrObjectNotSet);
        libraryState().applicationTitle = ApplicationName;
        libraryState().helpFile = FoundationApp->HelpLocation();
        t.at(30);
        // The tree's help ids start 100 above the browser's and the grid's 200 above. For example,
        // a starting id of 5000 gives 5100 and 5200.
        fldView_->SetContext(FoundationApp, WhatsThisStartingID + 100, HelpContextBaseId, ApplicationName);
        t.at(40);
        TNContainer1_->SetContext(FoundationApp, WhatsThisStartingID + 200, HelpContextBaseId, ApplicationName);
        TNContainer1_->DragScrollDelay(100);
        t.at(50);
        moveWhatsThisIds(children(), WhatsThisStartingID);
        t.at(60);
        SetColors();
        t.at(70);
        // A second SetContext replaces the cache; the settings given so far go to the
        // new one, so that its thumbnails keep the cell size, gamma and add-ins.
        if (cache_)
            cache_->StopReadAhead();
        cache_ = std::make_shared<grenlow::TNCache>();
        cache_->SetApplicationContext(FoundationApp);
        // A zero gamma and a null Addins_ both mean that no value has been given, so the new cache
        // keeps its own defaults.
        if (Gamma_ != 0)
            cache_->SetGammaCorrection(Gamma_);
        if (Addins_)
            cache_->ImageFormatAddins(Addins_);
        if (CharacteristicsSet_)
            cache_->SetThumbnailSize(lngTNHeight_, lngTNWidth_);
    });
}

void KvTNBrowser::Foundation(grenlow::IAppServices* services) { setLibraryFoundation(services); }

// Gamma_ is stored before the check. A later SetContext can then still pass it to its new cache,
// even when this call raises for want of one.
void KvTNBrowser::SetGammaCorrection(qint16 gamma)
{
    Gamma_ = gamma;
    if (!cache_)
        automation::raise(automation::ErrObjectNotSet, QStringLiteral("Tessaly/KvTNBrowser"));
    cache_->SetGammaCorrection(gamma);
    TNContainer1_->SetGammaCorrection(gamma);
}

void KvTNBrowser::ImageFormatAddins(std::shared_ptr<scripting::Dictionary> addins)
{
    // Kept and given to the grid before the check, so the grid has the add-ins even when there is
    // no cache yet.
    Addins_ = std::move(addins);
    TNContainer1_->ImageFormatAddins(Addins_);
    if (!cache_)
        automation::raise(automation::ErrObjectNotSet, QStringLiteral("Tessaly/KvTNBrowser"));
    cache_->ImageFormatAddins(Addins_);
}

void KvTNBrowser::SetMaxMagnification(qint32 percent) { TNContainer1_->SetMaxMagnification(percent); }

void KvTNBrowser::SetTNCharacteristics(bool blnSubTitle, qint32 lngTNWidth, qint32 lngTNHeight, qint32 lngDescLines,
                                       qint32 lngTNCount)
{
    reporting("Tessaly/KvTNBrowser/SetTNCharacteristics", [&](automation::Trap& t) {
        t.at(10);
        blnSubTitle_ = blnSubTitle;
        lngTNWidth_ = lngTNWidth;
        lngTNHeight_ = lngTNHeight;
        lngDescLines_ = lngDescLines;
        lngTNCount_ = lngTNCount;
        // CharacteristicsSet_ does two things. It lets a later SetContext pass the size to a new
        // cache, and it lets UserControl_Resize lay the browser out, which it skips until then.
        CharacteristicsSet_ = true;
        t.at(20);
        if (!cache_)
            automation::raise(automation::ErrObjectNotSet);
        // The cache takes the height before the width.
        cache_->SetThumbnailSize(lngTNHeight, lngTNWidth);
        t.at(30);
        TNContainer1_->SetTNCharacteristics(blnSubTitle, lngTNWidth, lngTNHeight, lngDescLines, true);
        t.at(40);
        TNContainer1_->RightMouseSelects(true);
    });
}

// While Resizing(true) holds, UserControl_Resize returns at once. Resizing(false) lays the browser
// out once, then releases the grid, then deals with the hint. The first time it shows the pending
// hint; after that a visible hint is hidden and shown again for the new size.
void KvTNBrowser::Resizing(bool on)
{
    reporting("Tessaly/KvTNBrowser/Resizing", [&](automation::Trap& t) {
        t.at(10);
        Resizing_ = on;
        if (!on)
            UserControl_Resize();
        t.at(20);
        TNContainer1_->Resizing(on);
        t.at(30);
        if (!on) {
            if (HintPending_) {
                ShowLogo();
                HintPending_ = false;
            } else if (LEAD1_->isVisible()) {
                HideLogo();
                ShowLogo();
            }
        }
    });
}

qint32 KvTNBrowser::SliderPosition() const
{
    // The grid's left edge (the splitter's right edge), in twips.
    return forms::pixelsToTwips(btnSlider_->x() + btnSlider_->width());
}

// ---------------------------------------------------------------------------
// Members that pass a call on

void KvTNBrowser::ShutDown()
{
    // Read-ahead is stopped and the grid's image loading cancelled. Unlike Hibernate, the grid is
    // not put to sleep.
    if (cache_)
        cache_->StopReadAhead();
    TNContainer1_->CancelImageLoad();
    ScanCancel_ = true;
}

void KvTNBrowser::Hibernate()
{
    if (cache_)
        cache_->StopReadAhead();
    ScanCancel_ = true;
    TNContainer1_->Hibernate();
}

void KvTNBrowser::WakeUp()
{
    // Clears the cancel flag, whether ShutDown or Hibernate set it.
    ScanCancel_ = false;
    TNContainer1_->WakeUp();
}

void KvTNBrowser::Refresh()
{
    reporting("Tessaly/KvTNBrowser/Refresh", [&](automation::Trap& t) {
        t.at(10);
        TNContainer1_->Refresh();
        fldView_->Refresh();
    });
}

void KvTNBrowser::Repaint()
{
    reporting("Tessaly/KvTNBrowser/Repaint", [&](automation::Trap& t) {
        t.at(10);
        TNContainer1_->Repaint();
        if (LEAD1_->isVisible())
            LEAD1_->repaint();
    });
}

void KvTNBrowser::RepaintMarkers()
{
    reporting("Tessaly/KvTNBrowser/RepaintMarkers", [&](automation::Trap& t) {
        t.at(10);
        TNContainer1_->RepaintMarkers();
    });
}

void KvTNBrowser::SetInitialFolder(QString path)
{
    reporting("Tessaly/KvTNBrowser/SetInitialFolder", [&](automation::Trap& t) {
        t.at(10);
        fldView_->SetInitialFolder(path);
    });
}

// ---------------------------------------------------------------------------
// Sort order

namespace {
// The tip of the sort-order check box: what a click changes to.
QString sortOrderTip(bool byDate)
{
    return byDate ? QStringLiteral("Click to change sort order to filename")
                  : QStringLiteral("Click to change sort order to creation date");
}
} // namespace

void KvTNBrowser::SortOrder(const QString& order)
{
    // The string is kept as given. Any value other than "Filename" checks the box, which is the
    // date picture.
    SortOrder_ = order;
    // SortGuard_ makes the toggled signal's chkSortOrder_Click return at once. Setting the order
    // from outside therefore neither tells the host nor re-sorts.
    SortGuard_ = true;
    const bool checked = order != QLatin1String("Filename");
    chkSortOrder_->setChecked(checked);
    chkSortOrder_->setToolTip(sortOrderTip(checked));
    SortGuard_ = false;
}

void KvTNBrowser::chkSortOrder_Click()
{
    if (SortGuard_)
        return;
    reporting("Tessaly/KvTNBrowser/chkSortOrder_Click", [&](automation::Trap& t) {
        t.at(10);
        // The box's state decides: checked gives "Date" and unchecked "Filename", whatever
        // SortOrder_ held before.
        const bool byDate = chkSortOrder_->isChecked();
        SortOrder_ = byDate ? QStringLiteral("Date") : QStringLiteral("Filename");
        chkSortOrder_->setToolTip(sortOrderTip(byDate));
        t.at(20);
        // The host hears of the new order before the files are sorted, and the grid is repainted
        // only after the sort.
        host().SortOrderChanged(SortOrder_);
        t.at(30);
        SortGraphicsFiles();
        t.at(40);
        TNContainer1_->Repaint();
    });
}

// ---------------------------------------------------------------------------
// Colours and layout

void KvTNBrowser::SetColors()
{
    reporting("Tessaly/KvTNBrowser/SetColors", [&](automation::Trap& t) {
        t.at(10);
        grenlow::IAppServices* f = LibraryFoundation();
        if (!f)
            automation::raise(automation::ErrObjectNotSet);
        // Under the Windows scheme the system button colours are used. Otherwise the foundation's
        // contrast colour is the background and ShadeColor at 0.8 of it is the selection.
        grenlow::OleColor back = SysButtonFace;
        grenlow::OleColor selected = SysButtonShadow;
        if (!f->WindowsScheme()) {
            back = f->ContrastColor();
            selected = ShadeColor(back, 0.8f);
        }
        t.at(20);
        setPaletteColour(this, QPalette::Window, toQColor(back));
        setAutoFillBackground(true);
        fldView_->BackColor(back);
        TNContainer1_->BackColor(back);
        TNContainer1_->SelectedColor(selected);
        TNContainer1_->BorderStyle(0);
        t.at(30);
        update();
    });
}

void KvTNBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

// The layout: the tree on the left, the splitter, the grid on the right with the sort
// check box in its bottom-right corner, and the progress bar and the two labels below
// the grid.
void KvTNBrowser::UserControl_Resize()
{
    // Nothing is laid out in three cases: while resizing is suspended, before
    // SetTNCharacteristics, or while the browser is no taller than the progress bar.
    if (prgBar_->height() >= height() || Resizing_ || !CharacteristicsSet_)
        return;
    const forms::PassScope pass; // also when the host's Resizing(False) runs it
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/UserControl_Resize"));
    try {
        t.at(10);
        TNContainer1_->setUpdatesEnabled(false);
        // Only the first layout reads the stored splitter position; later ones keep the splitter
        // where it is.
        const bool placedBefore = firstLayoutDone_;
        firstLayoutDone_ = true;
        t.at(20);
        const int W = width(), H = height();
        int treeWidth = 0;
        std::optional<int> restored;
        // For example, a stored 2880 twips comes back as pixels through RestoreDividerPosition,
        // clamped to what the current width allows.
        if (!placedBefore)
            restored = RestoreDividerPosition();
        if (restored) {
            treeWidth = *restored;
        } else if (placedBefore && btnSlider_->y() == 0) {
            treeWidth = btnSlider_->x();
        } else {
            const int panes = TNContainer1_->width() + fldView_->width();
            // Otherwise the tree keeps its share of the two panes. For example, tree 116 and grid
            // 240 pixels in a 712-pixel browser give 712 / 356 × 116 = 232. With both panes zero
            // wide, the tree gets a third.
            treeWidth = panes > 0 ? int(std::lround(double(W) / panes * fldView_->width())) : W / 3;
        }
        // Clamped so that the 50-twip splitter stays inside the browser; a browser narrower than
        // that gives a tree of 0.
        treeWidth = std::clamp(treeWidth, 0, std::max(0, W - px(50)));
        fldView_->setGeometry(0, 0, treeWidth, H);
        // The splitter stops above the progress bar's row.
        btnSlider_->setGeometry(treeWidth, 0, px(50), std::max(0, H - prgBar_->height()));
        t.at(30);
        const int gridLeft = btnSlider_->x() + btnSlider_->width();
        // The grid fills the rest of the width and stops above the label row.
        TNContainer1_->setGeometry(gridLeft, 0, std::max(0, W - treeWidth - btnSlider_->width()),
                                   std::max(0, H - lblFileCount_->height()));
        // Placed after the grid, since the box sits in the grid's bottom-right corner; raised so
        // the grid does not cover it.
        placeSortOrderBox();
        chkSortOrder_->raise();
        t.at(40);
        placeBelowGrid();
        t.at(50);
        // Updates come back on before ResizeCompleted, so that the grid's new layout is painted.
        TNContainer1_->setUpdatesEnabled(true);
        TNContainer1_->ResizeCompleted();
        if (LEAD1_->isVisible())
            centreHint();
        update();
        t.at(60);
        // Saved after each layout; SaveDividerPosition writes only when the value has changed.
        SaveDividerPosition();
    } catch (...) {
        reportTrapped(t);
    }
}

// The splitter position is kept per state of the host's window (the top-level widget):
// section "WindowState" of the application's settings, key the window's object name
// followed by "_Normal_Divider" or "_Maximized_Divider", value the splitter's left edge
// in twips. A minimized window saves and restores nothing.
QString KvTNBrowser::dividerKey() const
{
    // window() is the top-level widget, whose state picks the key.
    const Qt::WindowStates state = window()->windowState();
    // An empty key means minimized, and both callers then do nothing.
    if (state & Qt::WindowMinimized)
        return QString();
    return window()->objectName() +
           ((state & Qt::WindowMaximized) ? QStringLiteral("_Maximized_Divider") : QStringLiteral("_Normal_Divider"));
}

void KvTNBrowser::SaveDividerPosition()
{
    const QString key = dividerKey();
    if (key.isEmpty() || ApplicationName_.isEmpty())
        return;
    // The splitter's left edge, stored in twips.
    const QString value = QString::number(forms::pixelsToTwips(btnSlider_->x()));
    // The last written "key=value" (for example "<name>_Normal_Divider=2880") prevents rewriting
    // the same setting on every resize. The key is part of it, so switching between the normal and
    // maximized states writes again.
    const QString saved = key + u'=' + value;
    if (saved == dividerSaved_)
        return;
    dividerSaved_ = saved;
    settings::saveSetting(ApplicationName_, QStringLiteral("WindowState"), key, value);
}

// The stored splitter position as the tree's width in pixels, or nothing (no value, a
// value that is not a number). A position that no longer fits is clamped so that the
// tree and the grid each keep more than 500 twips and the count label its room; when
// the browser is too narrow for that, the stored value is not used.
std::optional<int> KvTNBrowser::RestoreDividerPosition()
{
    const QString key = dividerKey();
    if (key.isEmpty() || ApplicationName_.isEmpty())
        return std::nullopt;
    const QString value = settings::getSetting(ApplicationName_, QStringLiteral("WindowState"), key).trimmed();
    bool numeric = false;
    const double twips = value.toDouble(&numeric);
    // Text that is not a number, infinity and NaN are all refused.
    if (!numeric || !std::isfinite(twips))
        return std::nullopt;
    // The +1 makes "more than 500 twips" a strict limit.
    const int minTree = px(500) + 1;
    // The grid also needs 1.5 times the count label's room plus 20 twips, the same limit a
    // splitter drag keeps.
    const int minGrid = std::max(px(500) + 1, int(1.5 * countLabelRoom()) + px(20) + 1);
    const int maxTree = width() - px(50) - minGrid;
    if (maxTree < minTree)
        return std::nullopt;
    // The twips are first bounded to ±1e9 so that the conversion stays in range; the pixels are
    // then clamped to [minTree, maxTree].
    const double pixels = std::clamp(double(px(std::clamp(twips, -1e9, 1e9))), double(minTree), double(maxTree));
    return int(pixels);
}

// The sort-order check box in the grid's bottom-right corner.
void KvTNBrowser::placeSortOrderBox()
{
    // Put in the grid's bottom-right corner.
    chkSortOrder_->move(TNContainer1_->x() + TNContainer1_->width() - chkSortOrder_->width(),
                        TNContainer1_->y() + TNContainer1_->height() - chkSortOrder_->height());
}

// The width the file-count label's text needs in the label's face (a larger face than
// the design's needs more than the label's designed width).
int KvTNBrowser::countTextWidth() const
{
    // An empty text needs no width; otherwise captionNeed measures it in the label's own font.
    return lblFileCount_->text().isEmpty() ? 0 : forms::captionNeed(lblFileCount_).width();
}

// The room the file-count label takes under the grid: its designed width, or what its
// text needs where that is more (the progress bar gives way to it, so that the label
// ends at the grid's right edge and shows its text whole).
int KvTNBrowser::countLabelRoom() const
{
    // The largest of three widths: the designed 948 twips, the label's current width, and what its
    // text needs.
    return std::max({px(CountLabelWidth_), lblFileCount_->width(), countTextWidth()});
}

// The progress bar, the file-count label and the other-files label under the grid.
void KvTNBrowser::placeBelowGrid()
{
    const QRect g = TNContainer1_->geometry();
    // Wide enough for both its current width and its text.
    const int labelWidth = std::max(lblFileCount_->width(), countTextWidth());
    // The bar starts at the grid's left edge, on the row just below the grid. It is at least 100
    // twips wide and gives way to the count label plus a 20-twip gap.
    prgBar_->setGeometry(g.x(), g.height(), std::max(px(100), g.width() - countLabelRoom() - px(20)),
                         prgBar_->height());
    // The count label follows the bar after the 20-twip gap, which ends it at about the grid's
    // right edge.
    lblFileCount_->setGeometry(prgBar_->x() + prgBar_->width() + px(20), g.height(), labelWidth,
                               lblFileCount_->height());
    // The other-files label lies over the bar's row across the grid's full width, with the count
    // label's height.
    lblOtherFiles_->setGeometry(prgBar_->x(), prgBar_->y(), g.width(), lblFileCount_->height());
}

// The splitter: pressed, dragged sideways (the grid keeps its layout suspended), let go.
bool KvTNBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        auto* w = qobject_cast<QWidget*>(watched);
        // F1 from widgets outside this browser is passed on untouched.
        if (w && (w == this || isAncestorOf(w))) {
            // Consumed; a failure to show the help is ignored.
            try {
                showWhatsThis();
            } catch (...) {
                automation::Err().clear();
            }
            return true;
        }
    }
    // Only the splitter's events are handled below; every other event gets the default handling.
    if (watched != btnSlider_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        reporting("Tessaly/KvTNBrowser/btnSlider_MouseDown", [&](automation::Trap& t) {
            t.at(10);
            // The drag keeps the grid's layout suspended until the button is released.
            sliderDrag_ = true;
            TNContainer1_->Resizing(true);
        });
        return true;
    case QEvent::MouseMove:
        if (sliderDrag_)
            reporting("Tessaly/KvTNBrowser/btnSlider_MouseMove", [&](automation::Trap& t) {
                t.at(10);
                // x is the cursor's offset from the splitter's left edge. Moving everything by
                // that offset keeps the splitter under the cursor.
                const int x = int(std::lround(static_cast<QMouseEvent*>(event)->position().x()));
                const int gridWidth = TNContainer1_->width();
                const int treeWidth = fldView_->width();
                // A move is refused if it would leave the grid or the tree at 500 twips or less,
                // or if it would take the grid below 1.5 times the count label's room plus 20
                // twips. A refused move changes nothing, and a later, smaller move can still
                // succeed.
                if (!(gridWidth - x > px(500) && treeWidth + x > px(500) &&
                      gridWidth - 1.5 * countLabelRoom() - px(20) > x))
                    return;
                t.at(20);
                HideLogo();
                fldView_->resize(treeWidth + x, fldView_->height());
                btnSlider_->move(btnSlider_->x() + x, 0);
                // The grid's height is taken from the tree's height, less the label row.
                TNContainer1_->setGeometry(TNContainer1_->x() + x, 0, gridWidth - x,
                                           std::max(0, fldView_->height() - lblFileCount_->height()));
                placeBelowGrid();
            });
        // Presses, moves and releases on the splitter are all consumed, even when no drag is under
        // way.
        return true;
    case QEvent::MouseButtonRelease:
        if (sliderDrag_)
            reporting("Tessaly/KvTNBrowser/btnSlider_MouseUp", [&](automation::Trap& t) {
                t.at(10);
                sliderDrag_ = false;
                // The grid's layout resumes. The sort-order box is then moved to follow the grid's
                // new corner, and the position is saved.
                TNContainer1_->Resizing(false);
                placeSortOrderBox();
                t.at(20);
                SaveDividerPosition();
            });
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// The What's-this help of the child that has the focus (the grid when none of the
// browser's children has it): the pop-up of the nearest What's-this help id from the
// library's help file, else the child's own What's-this text, shown beside it.
void KvTNBrowser::showWhatsThis()
{
    QWidget* active = QApplication::focusWidget();
    // Focus outside the browser, or no focus at all, falls back to the grid.
    if (!active || !isAncestorOf(active))
        active = TNContainer1_;
    qint32 id = 0;
    // Walks up from the focused widget through every ancestor until one carries a non-zero
    // What's-this id.
    for (QObject* o = active; o && id == 0; o = o->parent())
        id = o->property(WhatsThisProperty).toInt();
    QString text = id != 0 ? help::textPopup(libraryState().helpFile, id) : QString();
    // Without help text, the nearest own What's-this text is used, searching from the focused
    // widget up to the browser and no further.
    for (QWidget* w = active; text.isEmpty() && w; w = w == this ? nullptr : w->parentWidget())
        text = w->whatsThis();
    if (!text.isEmpty())
        QWhatsThis::showText(active->mapToGlobal(QPoint(0, 0)), text, active);
}

// The grid re-lays its page out at once between these two: it is not repainted
// meanwhile, so that no half-done page is seen.
void KvTNBrowser::TNContainer1_MakeInVisible()
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_MakeInVisible", [&](automation::Trap& t) {
        t.at(10);
        TNContainer1_->setUpdatesEnabled(false);
    });
}

void KvTNBrowser::TNContainer1_MakeVisible()
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_MakeVisible", [&](automation::Trap& t) {
        t.at(10);
        TNContainer1_->setUpdatesEnabled(true);
    });
}

void KvTNBrowser::TNContainer1_TNSizeChange(qint32 Width, qint32 height)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_TNSizeChange", [&](automation::Trap& t) {
        t.at(10);
        // The grid reports its new cell size. It is kept for fitAlbumThumbnail's fitting and for a
        // later SetContext, and passed to the cache height first.
        lngTNWidth_ = Width;
        lngTNHeight_ = height;
        if (!cache_)
            automation::raise(automation::ErrObjectNotSet);
        cache_->SetThumbnailSize(height, Width);
    });
}

} // namespace tessaly
