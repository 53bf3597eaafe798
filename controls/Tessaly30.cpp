#include "controls/Tessaly30.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/fundamentals/UtilityFunctions.h"

namespace tessaly {

namespace {

void addClasses(automation::ClassTable& table)
{
    table.add(QStringLiteral("Tessaly30.Fundamentals"), [] { return std::make_shared<Fundamentals>(); });
    table.add(QStringLiteral("Tessaly30.UtilityFunctions"), [] { return std::make_shared<UtilityFunctions>(); });
}

} // namespace

automation::ClassTable& classTable()
{
    static automation::ClassTable table(QStringLiteral("Tessaly30"));
    static const bool filled = (addClasses(table), true);
    Q_UNUSED(filled);
    return table;
}

} // namespace tessaly

namespace {
// The classes are known as soon as the library is loaded.
const bool tableReady = (tessaly::classTable(), true);
} // namespace

LUMORI_LIBRARY_EXPORTS(tessaly::classTable)
