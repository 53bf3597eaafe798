/*
 * Turns one pop-up menu entry text into a MenuEntry, taking off at most one prefix.
 */
#include "controls/thumbgrid/Protocol.h"

namespace tessaly::protocol {

MenuEntry parseMenuEntry(const QString& text)
{
    MenuEntry e;
    if (text == QLatin1String("Edit") || text == QLatin1String("_Edit")) {
        e.editSwitch = true;
        e.enabled = text == QLatin1String("Edit");
        e.caption = QStringLiteral("Edit");
        return e;
    }
    QString rest = text;
    // "+_" is tested before "+" so that both flags apply; "_+" takes the "_" branch and leaves a
    // caption starting with "+".
    if (rest.startsWith(QLatin1String("+_"))) {
        e.inSubmenu = true;
        e.enabled = false;
        rest = rest.mid(2);
    } else if (rest.startsWith(QLatin1Char('+'))) {
        e.inSubmenu = true;
        rest = rest.mid(1);
    } else if (rest.startsWith(QLatin1Char('_'))) {
        e.enabled = false;
        rest = rest.mid(1);
    }
    e.caption = rest;
    // Tested after the prefix is removed, so "_-" is a disabled separator.
    e.separator = rest == QLatin1String("-");
    return e;
}

} // namespace tessaly::protocol
