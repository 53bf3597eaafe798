#pragma once
// Pop-up menus. Every pop-up menu of the system is shown through here, so that a test
// (or a headless demo) can choose an entry: choices queued with queuePopupChoice() are
// taken in order, one per menu shown. A choice names the entry by its caption, with
// "/" between a submenu's caption and an entry inside it ("File Dates   . . ./Today");
// mnemonic "&" characters are ignored. An empty choice, or one that names no visible
// and enabled entry, dismisses the menu. With no queued choice on the offscreen
// platform the menu is dismissed at once and recorded.
//
// The chosen action is triggered (its triggered() handlers run) before popupMenu()
// returns, as a click on it would.

#include "platform/automation/Export.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace forms {

LUMORI_EXPORT void queuePopupChoice(const QString& caption);
LUMORI_EXPORT void clearPopupChoices();
LUMORI_EXPORT int pendingPopupChoices();

// Every menu shown, for tests: its visible entries as "caption" (a disabled one as
// "_caption", a separator as "-", a submenu's entries as "submenu/entry").
LUMORI_EXPORT const QList<QStringList>& popupLog();
LUMORI_EXPORT void clearPopupLog();

// The visible entries of a menu in the log's form.
LUMORI_EXPORT QStringList describeMenu(const QMenu& menu);

// Shows the menu at the global position and returns the action chosen (already
// triggered), or null when the menu was dismissed.
LUMORI_EXPORT QAction* popupMenu(QMenu& menu, const QPoint& globalPos);

} // namespace forms
