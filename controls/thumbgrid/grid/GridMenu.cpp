// The grid's pop-up menu: the host's entries, the built-in commands and the
// temporary thumbnail size change.
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/dialogs/FullScreenView.h"
#include "controls/thumbgrid/dialogs/TNSizeDialog.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "controls/thumbgrid/grid/KvTNContainerEvents.h"
#include "platform/forms/Modal.h"
#include "platform/forms/PopupMenu.h"
#include "platform/forms/Yield.h"

#include <QCursor>
#include <QPointer>

namespace tessaly {

namespace {

// Answer ids of the menu's items: the list times 1000 plus the index.
enum MenuList : qint32 { ListPopup = 1, ListOther = 2, ListEdit = 3, ListSS = 4 };

// These are the slide show submenu captions in answer order. The chosen caption is what the host
// receives. The third is hidden when more than one picture was selected at the last SetTNMenuItems
// call.
const QString SlideShowCaptions[] = {QStringLiteral("Selected Order (selected images)"),
                                     QStringLiteral("Random Order (selected images)"),
                                     QStringLiteral("Starting from here (all images)")};

// Writes one menu slot, growing the list with default slots when index is past its end; every
// written slot is visible.
template <typename Slots>
void setSlot(Slots& items, qsizetype index, const QString& caption, bool enabled)
{
    if (static_cast<qsizetype>(items.size()) <= index)
        items.resize(index + 1);
    items[index] = {caption, enabled, true};
}

// Items from `used` on are removed; with none used the first (which stays) is hidden.
template <typename Slots>
void trimSlots(Slots& items, qsizetype used)
{
    // Example: with 5 slots and used 3, slots 3 and 4 go. With used 0, one hidden slot is kept, so
    // the list is never empty.
    items.resize(std::max<qsizetype>(1, used));
    if (used == 0)
        items[0].visible = false;
}

} // namespace

// The prefix of each host entry decides its list: a leading '_' disables the slot, and '+' sends
// it to More Options ('+_' disabled). Example: {"Rename image", "_Paste images", "+Change
// thumbnail size"} gives popup slot 0 enabled, slot 1 disabled, and one More Options slot.
void KvTNContainer::SetTNMenuItems(const QStringList& mnuEntries, const QStringList& EditEntries)
{
    reporting("Tessaly/KvTNContainer/SetTNMenuItems", [&](automation::Trap&) {
        menuEntries_ = mnuEntries;
        editEntries_ = EditEntries;
        mnuEditHeaderEnabled_ = false;
        qsizetype p = 0;
        qsizetype o = 0;
        bool editWanted = false;
        for (const QString& t : mnuEntries) {
            if (t == QLatin1String("Edit")) {
                mnuEditHeaderEnabled_ = true;
                editWanted = true;
                for (qsizetype j = 0; j < EditEntries.size(); ++j) {
                    const QString& e = EditEntries[j];
                    if (e.startsWith(u'_'))
                        setSlot(mnuEdit_, j, e.mid(1), false);
                    else
                        setSlot(mnuEdit_, j, e, true);
                }
                // Entries of a longer earlier list are not left behind.
                trimSlots(mnuEdit_, EditEntries.size());
            } else if (t == QLatin1String("_Edit")) {
                // '_Edit' keeps mnuEdit_ as it stands and only disables the header. If both 'Edit'
                // and '_Edit' appear, the later one decides whether the header is enabled. Without
                // either, the header is hidden.
                mnuEditHeaderEnabled_ = false;
                editWanted = true;
            } else if (t.startsWith(u'+')) {
                if (t.startsWith(QLatin1String("+_")))
                    setSlot(mnuOther_, o, t.mid(2), false);
                else
                    setSlot(mnuOther_, o, t.mid(1), true);
                ++o;
            } else {
                if (t.startsWith(u'_'))
                    setSlot(mnuPopup_, p, t.mid(1), false);
                else
                    setSlot(mnuPopup_, p, t, true);
                ++p;
            }
        }
        mnuEditHeaderVisible_ = editWanted;
        trimSlots(mnuPopup_, p);
        trimSlots(mnuOther_, o);
        mnuSSFromHereVisible_ = SelectedImages_.size() <= 1;
    });
}

// MenuIDs_ holds the single id 0 when the menu opened with nothing selected. In that case the
// commands get the id of the right-clicked cell's picture instead.
QList<qint32> KvTNContainer::commandIds() const
{
    // With nothing selected the commands act on the right-clicked picture.
    if (menuNoneSelected_ && MenuIDs_ == QList<qint32>{0})
        return {GetImageID(MenuCell_)};
    return MenuIDs_;
}

void KvTNContainer::TNi_RightMouse(qint32 index)
{
    // alive is checked after every call out to a click handler, the host or the menu loop, since
    // the grid may be gone once they return.
    const QPointer<KvTNContainer> alive(this);
    reporting("Tessaly/KvTNContainer/TNi_RightMouse", [&](automation::Trap&) {
        // No menu opens while a menu command is still running.
        if (HoverSuppressed_)
            return;
        // With rightMouseSelects_, a right click on an unselected picture first selects it as a
        // plain click would.
        if (rightMouseSelects_ && !Selected(GetImageID(index))) {
            TNi_Click(index, 0);
            if (!alive)
                return;
        }
        MenuCell_ = index;
        const QList<qint32> selected = SelectedImages_.ids();
        menuNoneSelected_ = selected.isEmpty();
        MenuIDs_ = selected.isEmpty() ? QList<qint32>{0} : selected;
        // The menu is built from the slot lists as they stand after MenuTNRequest returns.
        host().MenuTNRequest(GetImageID(index), MenuIDs_);
        if (!alive)
            return;
        // Without at least one visible, enabled main entry no menu opens, whatever the Edit, More
        // Options or slide show lists hold.
        const bool anyPlain = std::any_of(mnuPopup_.begin(), mnuPopup_.end(),
                                          [](const MenuSlot& s) { return s.visible && s.enabled; });
        if (!anyPlain)
            return;
        QList<forms::PopupItem> items;
        // Headers carry id -1, so they never come back as a choice. Item ids encode the list, so
        // the third Edit entry is 3002.
        forms::PopupItem edit{-1, QStringLiteral("Edit   . . ."), mnuEditHeaderEnabled_, mnuEditHeaderVisible_, {}};
        for (qsizetype j = 0; j < static_cast<qsizetype>(mnuEdit_.size()); ++j)
            edit.submenu.append({qint32(ListEdit * 1000 + j), mnuEdit_[j].caption, mnuEdit_[j].enabled,
                                 mnuEdit_[j].visible, {}});
        // A disabled Edit header with no entries still gets one hidden, disabled child.
        if (!mnuEditHeaderEnabled_ && edit.submenu.isEmpty())
            edit.submenu.append({-1, QString(), false, false, {}});
        items.append(edit);
        forms::PopupItem other{-1, QStringLiteral("More Options   . . ."), true, true, {}};
        bool anyOther = false;
        for (qsizetype j = 0; j < static_cast<qsizetype>(mnuOther_.size()); ++j) {
            other.submenu.append({qint32(ListOther * 1000 + j), mnuOther_[j].caption, mnuOther_[j].enabled,
                                  mnuOther_[j].visible, {}});
            anyOther = anyOther || mnuOther_[j].visible;
        }
        // An empty "More Options" is not shown.
        other.visible = anyOther;
        items.append(other);
        items.append({-1, QStringLiteral("-"), true, true, {}});
        for (qsizetype j = 0; j < static_cast<qsizetype>(mnuPopup_.size()); ++j)
            items.append({qint32(ListPopup * 1000 + j), mnuPopup_[j].caption, mnuPopup_[j].enabled,
                          mnuPopup_[j].visible, {}});
        forms::PopupItem ss{-1, QStringLiteral("Run slideshow   . . ."), true, true, {}};
        // The first two slide show items always show; the third follows mnuSSFromHereVisible_.
        for (qint32 k = 0; k < 3; ++k)
            ss.submenu.append({ListSS * 1000 + k, SlideShowCaptions[k], true, k < 2 || mnuSSFromHereVisible_, {}});
        items.append(ss);

        // A negative answer means the menu was dismissed. Otherwise the id splits back into list
        // and index: 4002 is list 4, index 2, the third slide show item.
        const qint32 chosen = forms::popupMenu(items, QCursor::pos(), this);
        if (!alive || chosen < 0)
            return;
        const qint32 list = chosen / 1000;
        const qint32 k = chosen % 1000;
        // Main and More Options entries share one handler, which picks the slot list from list.
        if (list == ListPopup || list == ListOther)
            mnuPopup_Click(list, k);
        else if (list == ListEdit)
            mnuEdit_Click(k);
        else if (list == ListSS)
            mnuSS_Click(k);
    });
}

void KvTNContainer::mnuSS_Click(qint32 index)
{
    const QPointer<KvTNContainer> alive(this);
    // HoverSuppressed_ stays on through the handler and blocks another right-click menu. It is
    // cleared afterwards only if the grid still exists.
    HoverSuppressed_ = true;
    reporting("Tessaly/KvTNContainer/mnuSS_Click", [&](automation::Trap&) {
        // The yield lets pending events run before the host is called, so the grid may be gone
        // afterwards.
        forms::yield();
        if (!alive)
            return;
        QString item = SlideShowCaptions[index];
        bool cancel = false;
        // The caption goes to the host with MenuIDs_ as captured when the menu opened; the cancel
        // flag is not read afterwards.
        host().MenuTNHit(GetImageID(MenuCell_), MenuIDs_, item, cancel);
    });
    if (alive)
        HoverSuppressed_ = false;
}

void KvTNContainer::mnuEdit_Click(qint32 index)
{
    const QPointer<KvTNContainer> alive(this);
    HoverSuppressed_ = true;
    reporting("Tessaly/KvTNContainer/mnuEdit_Click", [&](automation::Trap&) {
        forms::yield();
        if (!alive)
            return;
        const qint32 IDOver = GetImageID(MenuCell_);
        // Once the host has handled the Edit entry, RequestID is raised for the same picture.
        host().MenuEditHit(IDOver, mnuEdit_.at(index).caption);
        if (!alive)
            return;
        host().RequestID(IDOver);
    });
    if (alive)
        HoverSuppressed_ = false;
}

void KvTNContainer::mnuPopup_Click(qint32 list, qint32 index)
{
    const QPointer<KvTNContainer> alive(this);
    HoverSuppressed_ = true;
    // The trap name tells the two lists apart in reports.
    automation::Trap t(QString::fromLatin1(list == ListPopup ? "Tessaly/KvTNContainer/mnuPopup_Click"
                                                       : "Tessaly/KvTNContainer/mnuOther_Click"));
    try {
        forms::yield();
        if (!alive)
            return;
        const qint32 IDOver = GetImageID(MenuCell_);
        const auto& items = list == ListPopup ? mnuPopup_ : mnuOther_;
        QString item = items.at(index).caption;
        bool cancel = false;
        // The host sees the caption first and can set cancel to stop the built-in command.
        host().MenuTNHit(IDOver, MenuIDs_, item, cancel);
        if (!alive)
            return;
        if (!cancel) {
            // The caption is read again; what the host wrote into item has no effect.
            const auto& again = list == ListPopup ? mnuPopup_ : mnuOther_;
            // The list may be shorter after the host call, so an index past its end gives an empty
            // caption, which matches no command.
            const QString caption = index < static_cast<qint32>(again.size()) ? again[index].caption : QString();
            // The ids come from commandIds, so with nothing selected the commands act on the
            // right-clicked picture only.
            QList<qint32> ids = commandIds();
            if (list == ListPopup) {
                // Built-in commands are matched by exact caption, so entries with other captions
                // only reach the host. Rename and subtitle act on the cell under the menu, and do
                // nothing if there is no such cell.
                if (caption == QLatin1String("Rename image")) {
                    if (KvTN* c = cell(MenuCell_))
                        c->Rename();
                } else if (caption == QLatin1String("Edit sub-title")) {
                    if (KvTN* c = cell(MenuCell_))
                        c->ChangeSubtitle();
                } else if (caption == QLatin1String("Cut selected images")) {
                    CutSelectedImages(ids);
                } else if (caption == QLatin1String("Copy selected images") || caption == QLatin1String("Copy image")) {
                    CopySelectedImages(ids);
                } else if (caption == QLatin1String("Paste images")) {
                    PasteItems();
                } else if (caption == QLatin1String("Delete selected images") ||
                           caption == QLatin1String("Delete image")) {
                    DeleteSelectedItems(ids);
                    if (alive && ids == QList<qint32>{0})
                        MenuIDs_ = ids;
                } else if (caption == QLatin1String("View full screen")) {
                    menuViewFullScreen(IDOver);
                } else if (caption == QLatin1String("Update details in album")) {
                    host().RequestID(IDOver);
                }
            } else {
                // More Options knows two captions: copying the image locations and opening the
                // size dialog.
                if (caption == QLatin1String("Copy image locations to clipboard"))
                    CopyImageLocations(ids);
                else if (caption == QLatin1String("Change thumbnail size"))
                    menuChangeSize();
            }
        }
    } catch (...) {
        // On an error, HoverSuppressed_ is cleared before any message box is shown.
        if (alive)
            HoverSuppressed_ = false;
        const automation::Error e = t.capture();
        // Out of memory clears the error and shows a plain message to the user; any other error is
        // reported through the trap.
        if (e.number == automation::ErrOutOfMemory) {
            automation::Err().clear();
            FoundationMsgbox(QStringLiteral("There is not enough free memory to to do this function.\n"
                                            "Close one or more programs and windows and then try again."),
                             16, QStringLiteral("Out of Memory"), QString(), 0);
        } else {
            reportTrapped(t);
        }
    }
    if (alive)
        HoverSuppressed_ = false;
}

void KvTNContainer::menuViewFullScreen(qint32 IDOver)
{
    const QPointer<KvTNContainer> alive(this);
    // The wait cursor is undone by restore's destructor on every return path, but only while the
    // grid exists.
    setCursor(Qt::WaitCursor);
    struct Default {
        QPointer<KvTNContainer> g;
        ~Default()
        {
            if (g)
                g->unsetCursor();
        }
    } restore{alive};
    QString filename;
    qint32 rotation = 0;
    QString folderName;
    host().getFileName(IDOver, filename);
    host().getImageRotation(IDOver, rotation);
    host().GetCurrentFolder(folderName);
    // Nothing opens unless the host gives both a file name and a folder.
    if (!alive || filename.isEmpty() || folderName.isEmpty())
        return;
    bool available = true;
    QString fileLocation = joinPath(folderName, filename);
    // The host can refuse the file, or change fileLocation before it is loaded.
    host().MakeFileAvailable(IDOver, available, fileLocation);
    if (!alive || !available)
        return;
    FullScreenView* view = FullScreenView::open(this);
    view->SetMaxMagnification(maxMagnification_);
    view->ImageFormatAddins(imageFormatAddins_);
    view->SetGammaCorrection(gammaCorrection_);
    view->LoadImage(fileLocation, rotation);
}

void KvTNContainer::menuChangeSize()
{
    const QPointer<KvTNContainer> alive(this);
    TNSizeDialog dialog;
    if (!tnResizeMessage_.isEmpty())
        dialog.SetInfoMessage(tnResizeMessage_);
    dialog.tnHeight(lngTNHeight_);
    dialog.tnWidth(lngTNWidth_);
    dialog.HelpSettings(WhatsThisStartingID_ + 200, HelpContextBaseId_);
    forms::execModal(dialog);
    // A false Status means the dialog was not confirmed, and nothing changes.
    if (!alive || !dialog.Status)
        return;
    // While the grid is hidden, every cell takes the new thumbnail size, the host hears the new
    // size, and the layout runs again before the grid is shown.
    host().MakeInVisible();
    lngTNHeight_ = dialog.tnHeight();
    lngTNWidth_ = dialog.tnWidth();
    for (KvTN* c : cells_)
        c->SetSize(blnSubTitle_, lngTNWidth_, lngTNHeight_, lngDescLines_);
    // CellWidth_ and CellHeight_ are read back from cell 0 before UserControl_Resize, which
    // computes the page from them.
    if (KvTN* c0 = cell(0)) {
        CellWidth_ = c0->Width();
        CellHeight_ = c0->Height();
    }
    host().TNSizeChange(dialog.tnWidth(), lngTNHeight_);
    UserControl_Resize();
    host().MakeVisible();
}

} // namespace tessaly
