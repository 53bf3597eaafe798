#pragma once
// Helpers of the folder tree's source files (not exported).

#include <QString>

namespace tessaly::foldertree {

// "Tessaly/KvFolderTreeView/" + the procedure's name.
QString source(const char* procedure);

} // namespace tessaly::foldertree
