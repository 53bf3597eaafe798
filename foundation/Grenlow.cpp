/*
 * Holds the foundation library's one class table, built on first use, and exports it.
 */
#include "foundation/Grenlow.h"

namespace grenlow {

automation::ClassTable& classTable()
{
    static automation::ClassTable table(QStringLiteral("Grenlow"));
    return table;
}

} // namespace grenlow

LUMORI_LIBRARY_EXPORTS(grenlow::classTable)
