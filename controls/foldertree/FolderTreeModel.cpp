/*
 * Converts between folder paths and tree keys, finds the folder a node shows, and keeps the
 * progress bar's single owner. folderTreeKey and folderTreePathFromKey undo each other, except for
 * a trailing slash. resolveNodePath finds a drive node's root by passing its key through
 * folderTreePathFromKey, then appends the node texts below the drive. SharedProgressBar holds a
 * bar pointer and an owner name: init takes the bar only while no owner is set, and increment and
 * reset act only for the owner that holds it.
 */
#include "controls/foldertree/FolderTreeModel.h"

#include "controls/foldertree/TreeView.h"

#include <QProgressBar>

namespace tessaly {

QString folderTreeKey(const QString& path, const QString& myDocumentsPath)
{
    // An empty myDocumentsPath would be a prefix of every path, so the My Documents rules are
    // skipped when it is empty.
    if (!myDocumentsPath.isEmpty()) {
        if (path == myDocumentsPath)
            return MyDocsKey;
        if (path.startsWith(myDocumentsPath)) {
            // Example: myDocumentsPath "/home/u/Documents/" and path "/home/u/Documents/tax/old/"
            // give rest "tax/old/", chopped to "tax/old", and the key "My*Documents/tax/old".
            QString rest = path.mid(myDocumentsPath.size());
            if (rest.endsWith(u'/'))
                rest.chop(1);
            return MyDocsKeyPrefix + rest;
        }
    }
    // The root keeps its slash, since removing it would leave an empty key.
    if (path == QLatin1String("/"))
        return path;
    // Only one trailing slash goes: "/mnt/x//" becomes "/mnt/x/".
    if (path.endsWith(u'/'))
        return path.left(path.size() - 1);
    return path;
}

QString folderTreePathFromKey(const QString& key, const QString& myDocumentsPath)
{
    if (key == MyDocsKey)
        return myDocumentsPath;
    // The rest is appended straight after myDocumentsPath, so this relies on that path ending "/":
    // "My*Documents/tax" becomes "/home/u/Documents/tax".
    if (key.startsWith(MyDocsKeyPrefix))
        return myDocumentsPath + key.mid(MyDocsKeyPrefix.size());
    return key;
}

QString driveNodeText(const QString& prefix, const QString& root)
{
    return prefix + u'(' + root + u')';
}

QString resolveNodePath(const TreeNode* node, const QString& myDocumentsPath)
{
    // A null node, or a node outside any tree, has no path.
    if (!node || !node->tree())
        return {};
    const QString sep = node->tree()->PathSeparator();
    if (sep.isEmpty())
        return {};
    // The separator is appended so that the desktop and My Computer prefixes below match the nodes
    // themselves as well as their descendants.
    QString full = node->FullPath();
    if (!full.endsWith(sep))
        full += sep;

    const QString desktop = DesktopText + sep;
    const QString computer = desktop + MyCompText + sep;
    if (full == computer || full == desktop)
        return {};

    auto toPosix = [&](QString rest) {
        if (sep != QLatin1String("/"))
            rest.replace(sep, QStringLiteral("/"));
        return rest;
    };

    if (full.startsWith(computer)) {
        // Under a drive: the drive node is the ancestor whose parent is My Computer.
        const TreeNode* drive = node;
        // Climbs until the parent is My Computer; a node that reaches the top without meeting it
        // yields "".
        while (drive->Parent() && drive->Parent()->Key() != MyCompKey)
            drive = drive->Parent();
        if (!drive->Parent())
            return {};
        QString root = folderTreePathFromKey(drive->Key(), myDocumentsPath);
        if (!root.endsWith(u'/'))
            root += u'/';
        const QString head = computer + drive->Text() + sep;
        // Example: drive key "/mnt/data" and text "data (/mnt/data)", node path ".../data
        // (/mnt/data)/a/b/" give "/mnt/data/" + "a/b/". When the head does not match, only the
        // drive root is returned.
        if (!full.startsWith(head))
            return root;
        return root + toPosix(full.mid(head.size()));
    }

    // Under My Documents: drop "Desktop/", then everything up to the first separator.
    QString rest = full.startsWith(desktop) ? full.mid(desktop.size()) : full;
    // Example: "Desktop/My Documents/tax/" leaves "My Documents/tax/". Cutting at the first
    // separator leaves "tax/", giving myDocumentsPath + "tax/". The My Documents node itself gives
    // myDocumentsPath alone.
    const qsizetype cut = rest.indexOf(sep);
    rest = cut < 0 ? QString() : rest.mid(cut + sep.size());
    return myDocumentsPath + toPosix(rest);
}

// ---------------------------------------------------------------------------

void SharedProgressBar::init(const QString& owner, qint32 count)
{
    // While an owner holds the bar, a nested operation's init leaves it untouched, along with the
    // outer operation's range and value.
    if (!owner_.isEmpty())
        return;
    if (bar_) {
        bar_->setMinimum(0);
        // A count of 0 still gets a range of 0 to 1.
        bar_->setMaximum(count == 0 ? 1 : count);
        bar_->setValue(0);
        bar_->show();
        bar_->repaint();
    }
    owner_ = owner;
}

void SharedProgressBar::increment(const QString& owner)
{
    if (owner != owner_ || !bar_)
        return;
    const qint64 max = bar_->maximum();
    // The step wraps rather than passing the maximum: with maximum 100, value 100 steps to 101 %
    // 101 = 0. Doing the sum in 64 bits keeps value + 1 from overflowing.
    bar_->setValue(static_cast<int>((static_cast<qint64>(bar_->value()) + 1) % (max + 1)));
}

void SharedProgressBar::reset(const QString& owner)
{
    if (owner != owner_)
        return;
    if (bar_) {
        bar_->hide();
        bar_->setMinimum(0);
        bar_->setMaximum(1);
        bar_->setValue(0);
    }
    // Ownership is released even when no bar widget is set.
    owner_.clear();
}

} // namespace tessaly
