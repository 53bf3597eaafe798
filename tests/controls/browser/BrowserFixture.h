#pragma once
// Shared set-up of the thumbnail browser tests: a small disk made by the test (drive
// "C" is a folder below the test root, with its own volume table), real pictures
// written with Qt, a recording host for the browser's events, and taps that record
// the tree's and the grid's events on their way to the browser, so that a test sees
// the whole conversation in order.

#include "controls/browser/ImagingView.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "foundation/context/TNCache.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Drives.h"
#include "platform/settings/Settings.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"
#include "tests/common/Allowance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace browsertest {

using tessaly::KvTNBrowser;
using testsupport::fire;

// Lets the message loop run until the condition holds (at most the allowance of a wait).
inline bool waitFor(const std::function<bool()>& condition)
{
    return testsupport::waitUntil(condition);
}

// The browser's host: records the events and answers them.
struct Host : tessaly::KvTNBrowserEvents {
    QStringList* log = nullptr;
    std::map<QString, qint32> markers;   // by file name (0 when absent)
    std::map<QString, qint32> rotations; // by file name
    // GetThumbnailFromAlbum: the picture the album gives (none: Success stays false).
    std::function<QImage(const QString&)> albumPicture;
    std::function<void(const QString&)> onMarkers; // runs inside GetMarkers
    QString changeOrderTo;                          // SortOrderChanged answers this when set
    bool albumOpen = false;                         // IsAlbumOpen answers this
    bool flagAnswer = true;                         // FlagImage sets CurrentSetting to this
    QStringList editors;                            // GetEditMenu answers these when not empty
    std::optional<qint32> inAlbum;                  // CountImagesInAlbum answers this when set
    bool cancelMenu = false;                        // MenuTNHit and MenuFldHit set Cancel to this
    bool showVote = false;                          // ShowVoteButton answers this
    QStringList lastSelFiles;                       // selFiles of the last MenuTNHit

    void add(const QString& line)
    {
        if (log)
            log->append(line);
    }
    void GetMarkers(const QString& filename, qint32& marker, qint32& rotation) override
    {
        add(QStringLiteral("GetMarkers ") + filename);
        if (auto it = markers.find(filename); it != markers.end())
            marker = it->second;
        if (auto it = rotations.find(filename); it != rotations.end())
            rotation = it->second;
        if (onMarkers)
            onMarkers(filename);
    }
    void GetThumbnailFromAlbum(const QString& filename, imaging::ImageControl& LeadTN, bool& Success, qint32&,
                               qint32&) override
    {
        add(QStringLiteral("GetThumbnailFromAlbum ") + filename);
        if (albumPicture) {
            const QImage picture = albumPicture(filename);
            if (!picture.isNull()) {
                LeadTN.setPicture(picture);
                Success = true;
            }
        }
    }
    void FolderChange(const QString& key) override { add(QStringLiteral("FolderChange ") + key); }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        add(QStringLiteral("FileSystemAction %1|%2|%3").arg(item, Dest, action));
    }
    void IsAlbumOpen(bool& Status) override
    {
        add(QStringLiteral("IsAlbumOpen"));
        Status = albumOpen;
    }
    void FlagImage(QString& filename, bool& CurrentSetting, bool& Cancel) override
    {
        add(QStringLiteral("FlagImage ") + filename);
        CurrentSetting = flagAnswer;
    }
    void GetEditMenu(QStringList& e) override
    {
        add(QStringLiteral("GetEditMenu ") + e.join(u','));
        if (!editors.isEmpty())
            e = editors;
    }
    void CountImagesInAlbum(const QString& filename, QStringList& selFiles, qint32& count) override
    {
        add(QStringLiteral("CountImagesInAlbum %1 [%2] %3").arg(filename, selFiles.join(u','), QString::number(count)));
        if (inAlbum)
            count = *inAlbum;
    }
    void MenuTNHit(const QString& filename, QStringList& selFiles, const QString& MenuItem, bool& Cancel) override
    {
        add(QStringLiteral("MenuTNHit %1 [%2] %3 %4")
                .arg(filename, selFiles.join(u','), MenuItem, Cancel ? QStringLiteral("cancel") : QStringLiteral("go")));
        lastSelFiles = selFiles;
        Cancel = cancelMenu;
    }
    void MenuEditHit(const QString& filename, const QString& MenuItem) override
    {
        add(QStringLiteral("MenuEditHit %1 %2").arg(filename, MenuItem));
    }
    void MenuFldHit(const QString& path, const QString& MenuItem, bool& Cancel) override
    {
        add(QStringLiteral("MenuFldHit %1 %2 %3").arg(path, MenuItem, Cancel ? QStringLiteral("cancel") : QStringLiteral("go")));
        Cancel = cancelMenu;
    }
    void DragStart() override { add(QStringLiteral("DragStart")); }
    void ShowVoteButton(bool& Status) override
    {
        add(QStringLiteral("ShowVoteButton"));
        Status = showVote;
    }
    void getImageDetails(const QString& filename, QString& details) override
    {
        add(QStringLiteral("getImageDetails ") + filename);
        details = QStringLiteral("details of ") + filename;
    }
    void GetCaption(QString& filename, QString& caption) override
    {
        add(QStringLiteral("GetCaption ") + filename);
        caption = QStringLiteral("cap ") + filename;
    }
    void SortOrderChanged(QString& newOrder) override
    {
        add(QStringLiteral("SortOrderChanged ") + newOrder);
        if (!changeOrderTo.isEmpty())
            newOrder = changeOrderTo;
    }
};

// Records the tree's Selected and passes every event on to the browser.
struct TreeTap : tessaly::KvFolderTreeViewEvents {
    tessaly::KvFolderTreeViewEvents* inner = nullptr;
    QStringList* log = nullptr;
    void Selected(const QString& path) override
    {
        log->append(QStringLiteral("Selected ") + path);
        inner->Selected(path);
    }
    void MenuHit(const QString& p, const QString& m, bool& c) override { inner->MenuHit(p, m, c); }
    void MenuRequest(const QString& p) override { inner->MenuRequest(p); }
    void FileSystemAction(const QString& i, const QString& d, const QString& a) override
    {
        inner->FileSystemAction(i, d, a);
    }
    void SetDragOrigin(qint32 s) override { inner->SetDragOrigin(s); }
    void GetDragOrigin(qint32& s) override { inner->GetDragOrigin(s); }
    void IsAlbumOpen(bool& s) override { inner->IsAlbumOpen(s); }
    void SetDropTarget() override { inner->SetDropTarget(); }
    void GetDropTarget(qint32& s) override { inner->GetDropTarget(s); }
};

// Records the grid's requests (and what SetTN gave the cell) and the page ends, and
// passes every event on to the browser.
struct GridTap : tessaly::KvTNContainerEvents {
    tessaly::KvTNContainerEvents* inner = nullptr;
    tessaly::KvTNContainer* grid = nullptr;
    QStringList* log = nullptr;
    void RequestID(qint32 Id) override
    {
        log->append(QStringLiteral("RequestID %1").arg(Id));
        inner->RequestID(Id);
        qint32 index = -1;
        if (grid->isVisible(Id, index)) {
            tessaly::KvTN* c = grid->cell(index);
            if (c && !c->isHidden() && !c->Image().isNull())
                log->append(QStringLiteral("SetTN %1 ").arg(Id) + c->description());
        }
    }
    void RequestMarkers(qint32 Id, qint32& m) override { inner->RequestMarkers(Id, m); }
    void getFileName(qint32 Id, QString& f) override { inner->getFileName(Id, f); }
    void getImageRotation(qint32 Id, qint32& r) override { inner->getImageRotation(Id, r); }
    void GetCurrentFolder(QString& f) override { inner->GetCurrentFolder(f); }
    void getImageDetails(qint32 Id, QString& d) override { inner->getImageDetails(Id, d); }
    void MakeVisible() override { inner->MakeVisible(); }
    void MakeInVisible() override { inner->MakeInVisible(); }
    void TNSizeChange(qint32 w, qint32 h) override { inner->TNSizeChange(w, h); }
    void AdviseVisibleRange(qint32 a, qint32 b) override
    {
        log->append(QStringLiteral("AdviseVisibleRange %1 %2").arg(a).arg(b));
        inner->AdviseVisibleRange(a, b);
    }
    void RefreshFolder(const QString& p) override { inner->RefreshFolder(p); }
    void FileSystemAction(const QString& i, const QString& d, const QString& a) override
    {
        inner->FileSystemAction(i, d, a);
    }
    void GetPossibleDragDropEffects(qint32& e) override { inner->GetPossibleDragDropEffects(e); }
    void IsAlbumOpen(bool& s) override { inner->IsAlbumOpen(s); }
    void RefreshBrowserTree(const QString& p) override { inner->RefreshBrowserTree(p); }
    void FlagImage(qint32 i, bool& s, bool& c) override { inner->FlagImage(i, s, c); }
    void MenuTNRequest(qint32 over, QList<qint32>& ids) override { inner->MenuTNRequest(over, ids); }
    void MenuTNHit(qint32 over, QList<qint32>& ids, QString& item, bool& c) override
    {
        inner->MenuTNHit(over, ids, item, c);
    }
    void MenuEditHit(qint32 over, const QString& item) override { inner->MenuEditHit(over, item); }
    void SetDragOrigin(qint32 s) override { inner->SetDragOrigin(s); }
    void GetDragOrigin(qint32& s) override { inner->GetDragOrigin(s); }
    void SetDropTarget() override { inner->SetDropTarget(); }
    void GetDropTarget(qint32& s) override { inner->GetDropTarget(s); }
};

inline scripting::Volume volume(const QString& letter, const QString& mount, scripting::DriveType type,
                                const QString& label, quint32 serial)
{
    scripting::Volume v;
    v.letter = letter;
    v.mountPoint = mount;
    v.type = type;
    v.ready = true;
    v.volumeName = label;
    v.serialNumber = serial;
    v.freeSpace = v.availableSpace = v.totalSize = quint64(1) << 34;
    return v;
}

// A picture: a colour field with a darker band and a circle, so that it is not flat.
inline QImage picture(const QColor& colour, int w = 320, int h = 240)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.fillRect(QRect(0, h * 3 / 4, w, h / 4), colour.darker(140));
    p.setBrush(colour.lighter(130));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(w / 2, h / 2), h / 5, h / 5);
    return img;
}

class BrowserTest : public ::testing::Test {
protected:
    QString disk; // drive C
    std::shared_ptr<scripting::FixedVolumeTable> table = std::make_shared<scripting::FixedVolumeTable>();
    testsupport::RecordingServices services;
    QStringList log;
    Host host;
    TreeTap treeTap;
    GridTap gridTap;
    std::unique_ptr<KvTNBrowser> browser;
    // The host's image-format add-ins: none.
    std::shared_ptr<scripting::Dictionary> addins = std::make_shared<scripting::Dictionary>();
    // The vote button's draws, seeded before the first showing when set.
    std::optional<quint64> voteSeed;

    void SetUp() override
    {
        disk = QDir::cleanPath(testsupport::testRoot()) + QStringLiteral("/disk");
        QDir(disk).removeRecursively();
        QDir().mkpath(disk + QStringLiteral("/home"));
        qputenv("HOME", (disk + QStringLiteral("/home")).toUtf8());
        table->entries().append(volume(QStringLiteral("C"), disk, scripting::Fixed, QStringLiteral("Test Disk"), 1234));
        // The rest of the test root (the temporary folder, which holds the thumbnail
        // cache's file) is another drive.
        table->entries().append(volume(QStringLiteral("E"), QDir::cleanPath(testsupport::testRoot()), scripting::Fixed,
                                       QStringLiteral("Scratch"), 5678));
        scripting::setVolumeTable(table);
        host.log = &log;
        services.msgboxDefault = 1;
        // Each test starts without a splitter position stored by an earlier one.
        settings::deleteSetting(QStringLiteral("Lumori Test"), QStringLiteral("WindowState"));
    }

    void TearDown() override
    {
        browser.reset();
        scripting::setVolumeTable(nullptr);
        tessaly::setLibraryFoundation(nullptr);
    }

    // A browser set up as a host does it: context, name order, cells of 80 x 60,
    // placed and shown, the taps in place.
    void start(const QString& order = QStringLiteral("Filename"))
    {
        browser = std::make_unique<KvTNBrowser>();
        browser->setEventListener(&host);
        if (voteSeed)
            browser->seedVoteDraw(voteSeed);
        browser->SetContext(&services, 0, 0, QStringLiteral("Lumori Test"));
        browser->ImageFormatAddins(addins);
        if (!order.isNull())
            browser->SortOrder(order);
        browser->SetTNCharacteristics(false, 80, 60, 1, 0);
        browser->resize(560, 330);
        browser->show();
        browser->Resizing(false);
        QCoreApplication::processEvents();
        settleGrid(); // the empty grid's first set-up
        treeTap.inner = browser->fldView()->eventListener();
        treeTap.log = &log;
        browser->fldView()->setEventListener(&treeTap);
        gridTap.inner = browser->TNContainer1()->events();
        gridTap.grid = browser->TNContainer1();
        gridTap.log = &log;
        browser->TNContainer1()->setEvents(&gridTap);
        log.clear();
    }

    QString mk(const QString& rel)
    {
        const QString p = disk + u'/' + rel;
        QDir().mkpath(p);
        return p;
    }
    // Writes a picture file (format from the extension); returns its path.
    QString pictureFile(const QString& rel, const QColor& colour, int w = 320, int h = 240)
    {
        const QString p = disk + u'/' + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        const QString ext = QFileInfo(p).suffix().toLower();
        const char* format = ext == QLatin1String("png") ? "PNG" : "JPG";
        EXPECT_TRUE(picture(colour, w, h).save(p, format)) << p;
        return p;
    }
    QString file(const QString& rel, const QByteArray& bytes = QByteArray())
    {
        return testsupport::writeFile(disk + u'/' + rel, bytes);
    }

    QTimer* selectionTimer() const { return browser->tmrSelectionChange(); }
    QTimer* gridTick() const
    {
        return browser->TNContainer1()->findChild<QTimer*>(QStringLiteral("tmrNextFunction"));
    }

    // The folder change run at once: the request, then its tick(s).
    void showFolder(const QString& path)
    {
        browser->RefreshFolder(path);
        for (int i = 0; i < 20 && fire(selectionTimer()); ++i) {
        }
    }
    // The grid's deferred work (set-up and page fill) run at once.
    void settleGrid()
    {
        for (int i = 0; i < 100 && fire(gridTick()); ++i) {
        }
    }

    // Lines of the log that begin with one of the prefixes.
    QStringList only(const QStringList& prefixes) const
    {
        QStringList out;
        for (const QString& l : log)
            for (const QString& p : prefixes)
                if (l.startsWith(p)) {
                    out.append(l);
                    break;
                }
        return out;
    }

    // Error messages the user saw through the error protocol.
    int errorMessages() const { return testsupport::errorMessages(services); }
};

} // namespace browsertest
