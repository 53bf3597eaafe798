/*
 * Keeps one process-wide formatter reference in a function-local static; the setter replaces it,
 * null included.
 */
#include "controls/thumbgrid/LibraryFormatter.h"

namespace tessaly {

namespace {
automation::ObjectPtr& formatterRef()
{
    static automation::ObjectPtr ref;
    return ref;
}
} // namespace

automation::ObjectPtr LibraryTextFormatter() { return formatterRef(); }
void setLibraryTextFormatter(automation::ObjectPtr formatter) { formatterRef() = std::move(formatter); }

} // namespace tessaly
