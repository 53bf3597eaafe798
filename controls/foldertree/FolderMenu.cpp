// The pop-up menu of KvFolderTreeView: entries supplied by the host (MenuRequest,
// SetMenuItems), shown after a right click once the host has dealt with the folder
// (FolderFilesUpdated), reported with MenuHit; six entries start commands of the
// control itself.
//
// SetMenuItems vocabulary: "Run slideshow of images in folder" and "Print all images
// in folder" (a leading "_" disables them) name the fixed entries; "+" puts an entry
// into the "File Dates   . . ." submenu ("+_" disabled); "_" disables an ordinary
// entry, "-" is a separator line, any other text an enabled ordinary entry. A list
// without ordinary entries hides the first ordinary element (it cannot be removed),
// so no menu is shown.

#include "controls/foldertree/FolderTreeInternal.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/foldertree/TreeView.h"
#include "controls/fundamentals/Trapping.h"
#include "platform/automation/Trap.h"
#include "platform/forms/PopupMenu.h"
#include "platform/forms/Yield.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTimer>

namespace tessaly {

using foldertree::source;

namespace {

enum EntryKind { KindPopup = 0, KindDate = 1, KindPrint = 2, KindSlideShow = 3 };

const QString SlideShowText = QStringLiteral("Run slideshow of images in folder");
const QString PrintText = QStringLiteral("Print all images in folder");

} // namespace

void KvFolderTreeView::buildMenu()
{
    mnuMainPopup_ = new QMenu(QStringLiteral("main"), this);
    mnuMainPopup_->setObjectName(QStringLiteral("mnuMainPopup"));
    QAction* first = addPopupElement();
    first->setText(QStringLiteral("Item"));
    first->setEnabled(false);

    mnuFileDateHeader_ = new QMenu(QStringLiteral("File Dates   . . ."), mnuMainPopup_);
    mnuFileDateHeader_->setObjectName(QStringLiteral("mnuFileDateHeader"));
    mnuMainPopup_->addMenu(mnuFileDateHeader_);
    addDateElement()->setText(QStringLiteral("Dynamic entries (+)"));

    mnuSepBeforePrint_ = mnuMainPopup_->addSeparator();
    mnuPrintAll_ = mnuMainPopup_->addAction(PrintText);
    connect(mnuPrintAll_, &QAction::triggered, this, [this] { menuEntryClicked(mnuPrintAll_, KindPrint); });

    mnuSSMain_ = new QMenu(QStringLiteral("Run slideshow of images in folder   . . ."), mnuMainPopup_);
    mnuSSMain_->setObjectName(QStringLiteral("mnuSSMain"));
    mnuMainPopup_->addMenu(mnuSSMain_);
    mnuSSMain_->menuAction()->setVisible(false);
    for (const QString& caption : {QStringLiteral("Displayed Order"), QStringLiteral("Random Order")}) {
        QAction* a = mnuSSMain_->addAction(caption);
        connect(a, &QAction::triggered, this, [this, a] { menuEntryClicked(a, KindSlideShow); });
        mnuSS_.append(a);
    }
}

QAction* KvFolderTreeView::addPopupElement()
{
    auto* a = new QAction(mnuMainPopup_);
    // Ordinary entries stand before the date submenu.
    mnuMainPopup_->insertAction(mnuFileDateHeader_ ? mnuFileDateHeader_->menuAction() : nullptr, a);
    connect(a, &QAction::triggered, this, [this, a] { menuEntryClicked(a, KindPopup); });
    mnuPopup_.append(a);
    return a;
}

QAction* KvFolderTreeView::addDateElement()
{
    QAction* a = mnuFileDateHeader_->addAction(QString());
    connect(a, &QAction::triggered, this, [this, a] { menuEntryClicked(a, KindDate); });
    mnuDateEntries_.append(a);
    return a;
}

void KvFolderTreeView::SetMenuItems(const QStringList& mnuEntries)
{
    automation::Trap t(source("SetMenuItems"));
    try {
        t.at(10, "Initialize");
        menuItems_ = mnuEntries;
        qsizetype d = 0;
        qsizetype o = 0;
        auto setEntry = [](QAction* a, const QString& text) {
            const bool disabled = text.startsWith(u'_');
            const bool separator = text == QLatin1String("-");
            a->setSeparator(separator);
            // A separator is a line only: a text would be drawn beside it.
            a->setText(separator ? QString() : disabled ? text.mid(1) : text);
            a->setEnabled(!disabled);
            a->setVisible(true);
        };
        for (const QString& entry : mnuEntries) {
            t.at(20);
            if (entry == SlideShowText || entry == u'_' + SlideShowText) {
                QAction* m = mnuSSMain_->menuAction();
                m->setVisible(true);
                if (entry.startsWith(u'_')) {
                    m->setEnabled(false);
                    m->setText(SlideShowText);
                } else {
                    m->setEnabled(true);
                }
            } else if (entry == PrintText || entry == u'_' + PrintText) {
                mnuPrintAll_->setVisible(true);
                mnuPrintAll_->setEnabled(!entry.startsWith(u'_'));
                mnuPrintAll_->setText(PrintText);
            } else if (entry.startsWith(u'+')) {
                QAction* a = d < mnuDateEntries_.size() ? mnuDateEntries_[d] : addDateElement();
                setEntry(a, entry.mid(1));
                ++d;
            } else {
                QAction* a = o < mnuPopup_.size() ? mnuPopup_[o] : addPopupElement();
                setEntry(a, entry);
                ++o;
            }
        }
        t.at(30, "Tidy");
        // Surplus elements leave the menu at once and are freed from the event loop
        // (a host may hand over a list from inside an entry's own click).
        auto drop = [](QMenu* menu, QAction* a) {
            menu->removeAction(a);
            a->deleteLater();
        };
        if (d > 0) {
            while (mnuDateEntries_.size() > d)
                drop(mnuFileDateHeader_, mnuDateEntries_.takeLast());
            mnuFileDateHeader_->menuAction()->setVisible(true);
            mnuSepBeforePrint_->setVisible(true);
        } else {
            mnuFileDateHeader_->menuAction()->setVisible(false);
            mnuPrintAll_->setVisible(false);
            mnuSepBeforePrint_->setVisible(false);
        }
        while (mnuPopup_.size() > qMax<qsizetype>(o, 1))
            drop(mnuMainPopup_, mnuPopup_.takeLast());
        if (o == 0)
            mnuPopup_.first()->setVisible(false);
    } catch (...) {
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::tmrFolderFilesUpdated_Timer()
{
    automation::Trap t(source("tmrFolderFilesUpdated_Timer"));
    try {
        t.at(10, "Initialize");
        verboseLine(source("tmrFolderFilesUpdated_Timer"));
        tmrFolderFilesUpdated_->stop();
        if (!currentFolder_ || currentFolder_->isEmpty() || lastMouseButton_ != 2)
            return;
        t.at(20, "Request");
        if (events_)
            events_->MenuRequest(*currentFolder_);
        t.at(30, "Show");
        bool any = false;
        for (QAction* a : mnuPopup_)
            if (a->isVisible() && a->isEnabled() && !a->isSeparator())
                any = true;
        if (!any) {
            lastMouseButton_ = 0;
            return;
        }
        forms::popupMenu(*mnuMainPopup_, QCursor::pos());
        lastMouseButton_ = 0;
    } catch (...) {
        reportOrRethrow(t);
    }
}

QString KvFolderTreeView::menuPath() { return ResolvePath(menuNode() ? menuNode() : tree_->SelectedItem()); }

void KvFolderTreeView::menuEntryClicked(QAction* entry, int kind)
{
    static const char* const names[] = {"mnuPopup_Click", "mnuDateEntries_Click", "mnuPrintAll_Click", "mnuSS_Click"};
    automation::Trap t(source(names[kind]));
    try {
        t.at(10, "Initialize");
        forms::yield();
        const QString path = menuPath();
        bool cancel = false;
        const QString caption = entry->text();
        if (events_)
            events_->MenuHit(path, caption, cancel);
        if (kind != KindPopup || cancel)
            return;
        t.at(20, "Command");
        const QString command = entry->text();
        if (command == QLatin1String("Cut"))
            CutSelectedFolder();
        else if (command == QLatin1String("Copy"))
            CopySelectedFolder();
        else if (command == QLatin1String("Paste"))
            PasteItems();
        else if (command == QLatin1String("Delete folder"))
            DeleteSelectedFolder();
        else if (command == QLatin1String("Rename folder"))
            beginLabelEdit();
        else if (command == QLatin1String("New folder"))
            CreateNewFolder();
    } catch (...) {
        reportOrRethrow(t);
    }
}

} // namespace tessaly
