#pragma once
// The folder tree's node model: what a node of KvFolderTreeView is, how a node's key
// and its folder path are derived from each other, and the progress bar that the
// tree's long operations share through an owner name.
//
// Kinds of node (key / text / pictures / tag / place):
//   desktop      "Desktop" / "Desktop" / 11 / "ROOT" / the only root, expanded
//   My Documents "MyDocs" / "My Documents" / 10 / "S" / first child of the desktop
//                (left out when only drives are shown)
//   My Computer  "MyComp" / "My Computer" / 1 / "NODE" / next child of the desktop,
//                expanded
//   drive        its root (mount point) / label + " (" + root + ")" / by drive type /
//                "" or "S" / child of My Computer
//   folder       folderTreeKey(path) / the folder's name / 8, 9 while selected /
//                "" or "S" / child of a drive, My Documents or folder node
// Tag "S" (scanned): the node's own sub-folders have been listed into the tree at
// least once; "" not marked as listed. Drive and folder nodes keep their children
// sorted by text; the desktop and My Computer keep the order they were given.
//
// On this system (Linux):
//   - Desktop is the container at the top of the tree, as on the shell it stands
//     for: its children are My Documents and My Computer. It is no folder here: it
//     has no path (resolveNodePath gives ""), its own files and folders are not
//     listed, and a click on it shows nothing in a browser. (The XDG desktop folder,
//     QStandardPaths::DesktopLocation, is an ordinary folder of the home drive and
//     appears where that drive or My Documents lists it.)
//   - My Documents is the XDG documents folder (QStandardPaths::DocumentsLocation,
//     platform/system/Desktop.h), or the home folder when that folder does not
//     exist (no documents folder set up). Its path always ends "/".
//   - My Computer lists the mounted volumes a person would browse, as
//     scripting::Drives() reports them (platform/scripting/Drives.h): the root file
//     system, home when it is a file system of its own, removable media and network
//     mounts; never pseudo file systems. A drive's root is its mount point, and the
//     mount point is the drive's identity: it is the drive node's key (letters are
//     given in mount order and move when a volume goes, so they identify nothing) and
//     the field KnownDrive::Root that the drive poll matches drives by.
//   - A drive's text shows its label (GetDriveVolumeLabel: lower case, " " for a
//     volume without one) and its mount point: "photos (/media/ann/PHOTOS)"; a drive
//     without medium "(/media/ann/PHOTOS)". A volume lettered A or B would be a
//     floppy ("31/2 Floppy (A:)" rules); the volume table letters from C, so none is.
//   - Taking a medium out unmounts it, so a known volume whose mount goes away
//     counts as a drive whose medium was taken out: the poll shows its node as a
//     drive without medium (text "(" + root + ")", its folders removed) and lists it
//     again when it is mounted again. Network drives known since start-up are never
//     read again.
//   - Paths are POSIX: keys and paths use "/", and a drive's root is its mount
//     point. Folder names compare exactly (letter case included), as the file
//     system does.
//
// Keys:
//   - A folder inside My Documents is keyed relative to it: "My*Documents/" + the
//     rest of its path, without a trailing "/". The asterisk-bearing, relative key
//     never collides with a path key, so the folder appears once, under the My
//     Documents node; listing its real location adds nothing there.
//   - My Documents itself has the key "MyDocs"; its real location is an ordinary
//     folder node keyed by its path.
//   - Any other folder is keyed by its absolute path without a trailing "/"; "/" is
//     the key of the root file system. A drive's key is its mount point, so a mount
//     point met as a folder of another drive is the drive's node and is not listed
//     a second time.
//
// folderTreeKey(path), the first rule that applies:
//   1. path equals myDocumentsPath: "MyDocs".
//   2. path begins with myDocumentsPath: "My*Documents/" + the rest, one trailing "/"
//      removed.
//   3. path is "/" (the root file system's root): "/".
//   4. path ends "/": path without its last character.
//   5. Otherwise path itself.
// folderTreePathFromKey(key):
//   1. "MyDocs": myDocumentsPath.
//   2. begins "My*Documents/": myDocumentsPath + the rest after those 13 characters.
//   3. Otherwise key itself (also "Desktop" and "MyComp"; "/" stays "/").
// resolveNodePath(node): the folder a node shows, ending "/":
//   - "" for the desktop and My Computer nodes and for a node whose full path cannot
//     be read;
//   - under My Computer: the drive node's root (from its key, not from its text, so
//     a label holding "(" or "/" cannot mislead it) followed by the texts of the
//     nodes below the drive as the tree's full path gives them;
//   - under My Documents: myDocumentsPath followed by the texts below that node.
//
// The progress bar serves one operation at a time, its owner, named by a fixed text:
// Init takes it when it is free (Min 0, Max count or 1 for 0, Value 0, shown),
// Increment steps it (Value + 1 modulo Max + 1) and Reset hides and frees it, each
// only for the owner that holds it. Nested operations pass their own names and so
// neither take, step nor free the bar of the operation around them.

#include "platform/automation/Export.h"

#include <QString>

class QProgressBar;

namespace tessaly {

class TreeNode;

// Picture numbers of the tree's image list.
enum FolderTreePicture : qint32 {
    picComputer = 1,      // "Computer": My Computer, a drive of no recognised type
    picDrvFloppy = 2,     // "DrvFloppy"
    picDrvHard = 3,       // "DrvHard"
    picDrvCD = 4,         // "DrvCD"
    picDrvRemoveable = 5, // "DrvRemoveable"
    picDrvNetwork = 6,    // "DrvNetwork"
    picDrvRam = 7,        // "DrvRam"
    picFolderClosed = 8,
    picFolderOpen = 9,
    picMyDocuments = 10,
    picDesktop = 11,
};

// Keys, texts and tags of the fixed nodes.
inline const QString DesktopKey = QStringLiteral("Desktop");
inline const QString DesktopText = QStringLiteral("Desktop");
inline const QString MyDocsKey = QStringLiteral("MyDocs");
inline const QString MyDocsText = QStringLiteral("My Documents");
inline const QString MyCompKey = QStringLiteral("MyComp");
inline const QString MyCompText = QStringLiteral("My Computer");
inline const QString MyDocsKeyPrefix = QStringLiteral("My*Documents/");
inline const QString TagRoot = QStringLiteral("ROOT");
inline const QString TagNode = QStringLiteral("NODE");
inline const QString TagScanned = QStringLiteral("S");

// A drive the tree has seen (the drive poll's record).
struct KnownDrive {
    QString Root;   // mount point: the drive's identity and its node's key
    QString Letter; // the letter the volume table gave when the drive was first seen
    QString Label;  // GetDriveVolumeLabel when last read, "" when not read
    bool Ready = false;
    bool Network = false; // a network drive: never read again after it was first seen
};

LUMORI_EXPORT QString folderTreeKey(const QString& path, const QString& myDocumentsPath);
LUMORI_EXPORT QString folderTreePathFromKey(const QString& key, const QString& myDocumentsPath);
LUMORI_EXPORT QString resolveNodePath(const TreeNode* node, const QString& myDocumentsPath);

// A drive node's text: prefix (a label followed by a space, or "") + "(" + root + ")".
LUMORI_EXPORT QString driveNodeText(const QString& prefix, const QString& root);

// The progress bar and its owner.
class LUMORI_EXPORT SharedProgressBar {
public:
    explicit SharedProgressBar(QProgressBar* bar = nullptr) : bar_(bar) {}
    void setBar(QProgressBar* bar) { bar_ = bar; }
    QProgressBar* bar() const { return bar_; }
    const QString& owner() const { return owner_; }

    void init(const QString& owner, qint32 count);
    void increment(const QString& owner);
    void reset(const QString& owner);

private:
    QProgressBar* bar_ = nullptr;
    QString owner_;
};

} // namespace tessaly
