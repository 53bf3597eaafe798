#pragma once
// The folder tree with a recording host, for the folder work: every event the tree
// raises is recorded in order as "Event|arg|arg", and the host answers MenuRequest,
// IsAlbumOpen and GetDropTarget as the test sets it up.

#include "FolderTreeFixture.h"

#include "controls/foldertree/FolderTreeModel.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/DragDrop.h"
#include "platform/forms/Modal.h"
#include "platform/forms/PopupMenu.h"
#include "platform/forms/Twips.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foldertreetest {

struct RecordingHost : tessaly::KvFolderTreeViewEvents {
    QStringList log;
    KvFolderTreeView* tree = nullptr;
    QStringList menu;          // handed over in MenuRequest (none when empty)
    bool albumOpen = false;
    qint32 dropTarget = 0;
    QString cancelItem;        // MenuHit sets Cancel for this caption

    void Selected(const QString& path) override { log.append("Selected|" + path); }
    void MenuHit(const QString& path, const QString& item, bool& Cancel) override
    {
        log.append("MenuHit|" + path + "|" + item);
        Cancel = item == cancelItem;
    }
    void MenuRequest(const QString& path) override
    {
        log.append("MenuRequest|" + path);
        if (!menu.isEmpty())
            tree->SetMenuItems(menu);
    }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        log.append("FileSystemAction|" + item + "|" + Dest + "|" + action);
    }
    void SetDragOrigin(qint32 Status) override { log.append("SetDragOrigin|" + QString::number(Status)); }
    void IsAlbumOpen(bool& Status) override
    {
        log.append("IsAlbumOpen");
        Status = albumOpen;
    }
    void SetDropTarget() override { log.append("SetDropTarget"); }
    void GetDropTarget(qint32& Status) override
    {
        log.append("GetDropTarget");
        Status = dropTarget;
    }
    QStringList take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }
};

class WorkFixture : public TreeFixture {
protected:
    RecordingHost host;

    void SetUp() override
    {
        TreeFixture::SetUp();
        table->entries()[0].availableSpace = quint64(1) << 30;
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        forms::clearAnswers();
        forms::clearPopupChoices();
        forms::clearPopupLog();
        forms::clearDragOutcomes();
    }

    void begin()
    {
        start();
        host.tree = tree.get();
        tree->setEventListener(&host);
        tree->resize(500, 800);
        tree->show();
        forms::yield();
    }

    // Walks to the folder (made when missing) and forgets what that reported.
    TreeNode* open(const QString& rel)
    {
        tree->SetInitialFolder(disk + "/" + rel);
        host.log.clear();
        return at(rel);
    }

    // A second volume mounted below drive C.
    QString addVolume(const QString& letter, const QString& name, quint64 space)
    {
        const QString mount = mk("media/" + name);
        scripting::Volume v = volume(letter, mount, scripting::Removable, name);
        v.availableSpace = space;
        table->entries().append(v);
        return mount;
    }

    // The messages shown through the application-services object: "title|prompt".
    QStringList messages() const
    {
        QStringList out;
        for (const auto& c : services.callsTo("Msgbox"))
            out.append(c.args.value(2) + "|" + c.args.value(0));
        return out;
    }

    QPoint centre(TreeNode* n) { return shownPart(n).center(); }
    double tx(const QPoint& p) const { return forms::pixelsToTwips(p.x()); }
    double ty(const QPoint& p) const { return forms::pixelsToTwips(p.y()); }

    static bool exists(const QString& p) { return QFileInfo::exists(p) || QFileInfo(p).isSymLink(); }

    // Items made and looked for by their bytes (names that are not valid UTF-8).
    static bool mkdirBytes(const QByteArray& path) { return ::mkdir(path.constData(), 0755) == 0; }
    static bool touchBytes(const QByteArray& path)
    {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        return fd >= 0 && ::close(fd) == 0;
    }
    static bool existsBytes(const QByteArray& path)
    {
        struct stat st {};
        return ::lstat(path.constData(), &st) == 0;
    }
};

} // namespace foldertreetest
