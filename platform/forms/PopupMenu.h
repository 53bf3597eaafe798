#pragma once
// Pop-up menus shown through the forms layer, so that a test (or a headless demo)
// picks an entry by caption or dismisses the menu, as it answers dialogs.
//
// A menu is a list of items, each with an id of the caller's choosing (the answer),
// a caption ("-" draws a separator), an enabled and a visible flag, and optionally a
// submenu of further items. popupMenu() shows it at a screen position and returns
// the id of the chosen item, or -1 when the menu was dismissed. Hidden items are left
// out; disabled items and separators cannot be chosen.
//
// Answers queued with queueMenuAnswer() are taken in order, one per menu shown; an
// answer sees the open QMenu (to look at it or grab a picture of it) and returns the
// id to answer. With no queued answer on the offscreen platform the menu is
// dismissed at once (-1) and a line says so on the error output.

#include "platform/automation/Export.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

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

// Shows the menu; the id of the chosen item, -1 when none was chosen.
LUMORI_EXPORT qint32 popupMenu(const QList<PopupItem>& items, const QPoint& globalPos, QWidget* parent = nullptr);

using MenuAnswer = std::function<qint32(QMenu& menu)>;
LUMORI_EXPORT void queueMenuAnswer(MenuAnswer answer);
// Picks the enabled item with this caption (in any submenu); dismisses when none has it.
LUMORI_EXPORT void queueMenuPick(const QString& caption);
LUMORI_EXPORT void queueMenuDismiss();
LUMORI_EXPORT void clearMenuAnswers();
// The id of the shown, enabled item with this caption in the open menu, -1 for none.
LUMORI_EXPORT qint32 menuItemId(QMenu& menu, const QString& caption);
// Every menu shown: its visible captions, submenus as "header > caption", disabled
// items in brackets ("[Edit   . . .]"), separators as "-".
LUMORI_EXPORT const QList<QStringList>& menuLog();
LUMORI_EXPORT void clearMenuLog();

} // namespace forms
