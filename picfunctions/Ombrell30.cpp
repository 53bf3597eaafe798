#include "picfunctions/Ombrell30.h"

#include "controls/shared/SharedRoutines.h"
#include "picfunctions/Global.h"
#include "picfunctions/picsetexport/ExportPicSet.h"
#include "picfunctions/dvdexport/ExportForDVD.h"
#include "picfunctions/emailimages/EmailImages.h"

namespace ombrell {

namespace {

// The library's public controls join the table as they are built.
void addClasses(automation::ClassTable& table)
{
    table.add(QStringLiteral("Ombrell30a.ExportPicSet"), [] { return std::make_shared<ExportPicSet>(); });
    table.add(QStringLiteral("Ombrell30a.ExportForDVD"), [] { return std::make_shared<ExportForDVD>(); });
    table.add(QStringLiteral("Ombrell30a.EmailImages"), [] { return std::make_shared<EmailImages>(); });
}

} // namespace

automation::ClassTable& classTable()
{
    static automation::ClassTable table(QStringLiteral("Ombrell30a"));
    static const bool filled = (addClasses(table), true);
    Q_UNUSED(filled);
    return table;
}

} // namespace ombrell

namespace {

// When the library is loaded: its classes are known, and the shared utilities built into
// it ask the user through this library's own message-box forwarder.
const bool libraryReady = [] {
    ombrell::classTable();
    routines::forwardUtilitiesMessages();
    return true;
}();

} // namespace

LUMORI_LIBRARY_EXPORTS(ombrell::classTable)
