#pragma once
// Helpers of the folder tree's source files (not exported). The folder read serves the
// browser's scan as well.

#include <QString>
#include <QStringList>

#include <vector>

namespace tessaly::foldertree {

// "Tessaly/KvFolderTreeView/" + the procedure's name.
QString source(const char* procedure);

// One entry of a folder: its name and whether it is a folder (a link to a folder
// counts as one).
struct FolderEntry {
    QString name;
    bool folder = false;
};

// The entries of a folder (hidden ones too; "." and ".." never), in the order the
// system gives them, read in one pass: the kind comes with the entry, and only links
// and file systems that do not report kinds need a look at the entry itself. Raises
// the run time's errors: 76 when the folder does not exist, 70 when it may not be
// read, others as the system reports them (also for a failure part-way).
std::vector<FolderEntry> readFolderEntries(const QString& folder);

// The names of the sub-folders of a folder, in name order. Raises as readFolderEntries.
QStringList readSubFolders(const QString& folder);

} // namespace tessaly::foldertree
