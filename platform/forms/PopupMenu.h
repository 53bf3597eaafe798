#pragma once
// Pop-up menus. Every pop-up menu of the system is shown through here, so that a test
// (or a headless demo) answers it as it answers dialogs: answers queued here are taken
// in order, one per menu shown. With no queued answer on a headless platform the menu
// is dismissed at once and recorded.
//
// Two ways to show one:
// - popupMenu(QMenu&, pos): a menu the caller built; the chosen action is triggered
//   (its triggered() handlers run) before popupMenu() returns, as a click on it would.
// - popupMenu(items, pos): a list of items, each with an id of the caller's choosing
//   (the answer), a caption ("-" draws a separator), an enabled and a visible flag, and
//   optionally a submenu; it returns the chosen item's id, -1 when dismissed. Hidden
//   items are left out; disabled items and separators cannot be chosen.
//
// Answers: queuePopupChoice() names an entry by its caption path, with "/" between a
// submenu's caption and an entry inside it ("File Dates   . . ./Today"), mnemonic "&"
// ignored; queueMenuPick() names the enabled entry with a caption in any submenu;
// queueMenuAnswer() sees the open menu (to look at it or grab a picture of it) and
// returns the id to answer. A choice that names no visible, enabled entry dismisses.
//
// Two records of every menu shown, for tests:
// - popupLog(): visible entries as "caption", a disabled one as "_caption", a separator
//   as "-", a submenu's entries as "submenu/entry";
// - menuLog(): visible captions, submenu entries as "header > caption", disabled items
//   in brackets ("[Edit   . . .]"), separators as "-".

#include "platform/automation/Export.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace forms {

struct PopupItem {
    qint32 id = -1;
    QString caption;
    bool enabled = true;
    bool visible = true;
    QList<PopupItem> submenu; // not empty: the item opens this submenu
};

// Shows the menu at the global position and returns the action chosen (already
// triggered), or null when the menu was dismissed.
LUMORI_EXPORT QAction* popupMenu(QMenu& menu, const QPoint& globalPos);
// Shows the items; the id of the chosen item, -1 when none was chosen.
LUMORI_EXPORT qint32 popupMenu(const QList<PopupItem>& items, const QPoint& globalPos, QWidget* parent = nullptr);

LUMORI_EXPORT void queuePopupChoice(const QString& captionPath);
using MenuAnswer = std::function<qint32(QMenu& menu)>;
LUMORI_EXPORT void queueMenuAnswer(MenuAnswer answer);
LUMORI_EXPORT void queueMenuPick(const QString& caption);
LUMORI_EXPORT void queueMenuDismiss();
LUMORI_EXPORT void clearPopupChoices();
LUMORI_EXPORT void clearMenuAnswers();
LUMORI_EXPORT int pendingPopupChoices();
// The id of the shown, enabled item with this caption in the open menu, -1 for none.
LUMORI_EXPORT qint32 menuItemId(QMenu& menu, const QString& caption);

LUMORI_EXPORT const QList<QStringList>& popupLog();
LUMORI_EXPORT void clearPopupLog();
LUMORI_EXPORT const QList<QStringList>& menuLog();
LUMORI_EXPORT void clearMenuLog();
// The visible entries of a menu in popupLog()'s form.
LUMORI_EXPORT QStringList describeMenu(const QMenu& menu);

} // namespace forms
