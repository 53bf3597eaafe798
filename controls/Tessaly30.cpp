#include "controls/Tessaly30.h"

namespace tessaly {

automation::ClassTable& classTable()
{
    static automation::ClassTable table(QStringLiteral("Tessaly30"));
    return table;
}

} // namespace tessaly

LUMORI_LIBRARY_EXPORTS(tessaly::classTable)
