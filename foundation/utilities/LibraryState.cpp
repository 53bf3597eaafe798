/*
 * One LibraryState exists per library; library() creates it on its first call and then returns the
 * same one.
 */
#include "foundation/utilities/LibraryState.h"

namespace utilities {

LibraryState& library()
{
    static LibraryState state;
    return state;
}

} // namespace utilities
