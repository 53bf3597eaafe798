/*
 * Builds the library's class table, named "Tessaly30", which maps each ProgID "Tessaly30.<class>"
 * to a factory for one of seven control classes. classTable fills the table on its first call. A
 * namespace-scope initializer calls it when the library loads, and the export macro publishes it.
 */
#include "controls/Tessaly30.h"

#include "controls/browser/KvTNBrowser.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/foldertree/SelectingFolders.h"
#include "controls/slideshow/KvPicShow.h"
#include "controls/fundamentals/Fundamentals.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/UtilityFunctions.h"
#include "controls/shared/SharedRoutines.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"

namespace tessaly {

namespace {

// Each factory makes a new shared instance every time it is called, so no control object is shared
// between callers.
void addClasses(automation::ClassTable& table)
{
    table.add(QStringLiteral("Tessaly30.Fundamentals"), [] { return std::make_shared<Fundamentals>(); });
    table.add(QStringLiteral("Tessaly30.UtilityFunctions"), [] { return std::make_shared<UtilityFunctions>(); });
    table.add(QStringLiteral("Tessaly30.KvFolderTreeView"), [] { return std::make_shared<KvFolderTreeView>(); });
    table.add(QStringLiteral("Tessaly30.SelectingFolders"), [] { return std::make_shared<SelectingFolders>(); });
    table.add(QStringLiteral("Tessaly30.KvTNContainer"), [] { return std::make_shared<KvTNContainer>(); });
    table.add(QStringLiteral("Tessaly30.KvTNBrowser"), [] { return std::make_shared<KvTNBrowser>(); });
    table.add(QStringLiteral("Tessaly30.KvPicShow"), [] { return std::make_shared<KvPicShow>(); });
}

} // namespace

automation::ClassTable& classTable()
{
    static automation::ClassTable table(QStringLiteral("Tessaly30"));
    // The comma expression runs addClasses once, after the table is constructed, because a
    // function-local static is initialised only on first use.
    static const bool filled = (addClasses(table), true);
    Q_UNUSED(filled);
    return table;
}

} // namespace tessaly

namespace {

// When the library is loaded: its classes are known, and the shared utilities built into
// it ask the user through the library's message-box forwarder.
const bool libraryReady = [] {
    // Forces the table to be built and filled at load, before any outside lookup.
    tessaly::classTable();
    routines::forwardUtilitiesMessages();
    return true;
}();

} // namespace

LUMORI_LIBRARY_EXPORTS(tessaly::classTable)
