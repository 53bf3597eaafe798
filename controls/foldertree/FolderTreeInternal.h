#pragma once
// Small helpers shared by the folder tree's source files (not exported).

#include <QCursor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tessaly::foldertree {

// "Tessaly/KvFolderTreeView/" + the procedure's name.
QString source(const char* procedure);

// Remembers the widget's mouse pointer and shows the hourglass until it ends.
class Hourglass {
public:
    explicit Hourglass(QWidget* w);
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    QPointer<QWidget> w_;
    bool had_;
    QCursor saved_;
};

// The names of the sub-folders of a folder (hidden ones too; "." and ".." never; a
// link to a folder counts as a folder), in name order. Raises the run time's errors:
// 76 when the folder does not exist, 70 when it may not be read, others as the
// system reports them.
QStringList readSubFolders(const QString& folder);

} // namespace tessaly::foldertree
