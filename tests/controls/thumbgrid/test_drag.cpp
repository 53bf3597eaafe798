// Pictures dragged out of the grid: which files the drag carries and with which
// effects, the drag origin announced and withdrawn, and the reports after the drop
// target's answer. The drag itself is answered through the forms layer's queue, on
// real cells driven with mouse events, over files in a temporary folder.
#include "GridFixture.h"

#include "platform/automation/FileNames.h"
#include "platform/forms/DragDrop.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {

class DragHost : public gridtest::RecordingHost {
public:
    QString folder;
    QStringList drags;       // "SetDragOrigin 1001", "FileSystemAction ...", ...
    QList<qint32> unavailable;
    qint32 effects = 3;      // the answer to GetPossibleDragDropEffects (-1: none)
    qint32 dropTarget = 0;
    void GetCurrentFolder(QString& folderName) override { folderName = folder; }
    void isFileAvailable(qint32 Id, bool& available, QString& fileLocation) override
    {
        if (unavailable.contains(Id))
            available = false;
    }
    void GetPossibleDragDropEffects(qint32& Effects) override
    {
        if (effects >= 0)
            Effects = effects;
    }
    void SetDragOrigin(qint32 Status) override { drags.append(QStringLiteral("SetDragOrigin %1").arg(Status)); }
    void GetDropTarget(qint32& Status) override { Status = dropTarget; }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        drags.append(QStringLiteral("FileSystemAction %1 [%2] %3").arg(QFileInfo(item).fileName(), Dest, action));
    }
    void RefreshFolder(const QString& path) override { drags.append(QStringLiteral("RefreshFolder ") + path); }
};

class DragTest : public gridtest::GridTest {
protected:
    DragHost dragHost;
    QTemporaryDir dir;
    QStringList carried; // the dropped file names the target saw
    quint32 offered = 0;

    void SetUp() override
    {
        gridtest::GridTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        dragHost.grid = grid.get();
        dragHost.folder = dir.path();
        grid->setEvents(&dragHost);
        page(3, 2);
        grid->ImageCount(6);
        settle();
        for (int i = 0; i < 6; ++i) {
            QFile f(dir.path() + QStringLiteral("/file%1.jpg").arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        forms::clearDragOutcomes();
    }
    void TearDown() override
    {
        forms::clearDragOutcomes();
        gridtest::GridTest::TearDown();
    }

    // The target answers effect (after running then, where the target does its work).
    void answer(quint32 effect, std::function<void()> then = {})
    {
        forms::queueDragOutcome([this, effect, then](const QMimeData& data, quint32 allowed) {
            carried.clear();
            for (const QString& f : forms::droppedFiles(&data).value_or(QStringList()))
                carried.append(QFileInfo(f).fileName());
            offered = allowed;
            if (then)
                then();
            return effect;
        });
    }

    // A left-button press on the cell's picture and a move of 200 twips.
    void drag(qint32 index)
    {
        QWidget* pic = grid->cell(index)->findChild<QWidget*>(QStringLiteral("imgTN"));
        ASSERT_NE(pic, nullptr);
        QTest::mousePress(pic, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent e(QEvent::MouseMove, QPointF(30, 10), pic->mapToGlobal(QPointF(30, 10)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pic, &e);
        QTest::mouseRelease(pic, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    }
};

TEST_F(DragTest, DragCarriesTheSelectionOrThePictureUnderThePointer)
{
    // Three selected, an unselected one dragged: the selection becomes that one.
    grid->SelectRange(0, 2);
    answer(1);
    drag(4);
    EXPECT_EQ(carried, QStringList{QStringLiteral("file4.jpg")});
    EXPECT_EQ(offered, 3u);
    EXPECT_EQ(grid->selection().ids(), QList<qint32>{4});
    EXPECT_EQ(grid->selectionAnchor(), 4);
    EXPECT_EQ(grid->cell(0)->BackColor(), 0x00FFFFFFu);
    EXPECT_EQ(grid->cell(4)->BackColor(), 0x00C8A078u);
    EXPECT_EQ(grid->dragStartFilename(), dir.path() + QStringLiteral("/file4.jpg"));
    EXPECT_EQ(dragHost.drags, (QStringList{QStringLiteral("SetDragOrigin 1001"), QStringLiteral("SetDragOrigin 0")}));

    // One of three selected: all three travel in selection order; the anchor stays.
    grid->SelectRange(1, 3);
    answer(1);
    drag(2);
    EXPECT_EQ(carried, (QStringList{QStringLiteral("file1.jpg"), QStringLiteral("file2.jpg"), QStringLiteral("file3.jpg")}));
    EXPECT_EQ(grid->selectionAnchor(), 1);
    EXPECT_EQ(grid->dragStartFilename(), dir.path() + QStringLiteral("/file2.jpg"));
    EXPECT_EQ(forms::pendingDragOutcomes(), 0);
}

TEST_F(DragTest, AllowedEffects)
{
    struct Case {
        qint32 hostEffects;
        QList<qint32> unavailable;
        quint32 offered;
    } cases[] = {
        {3, {}, 3u},      // copy and move
        {-1, {}, 3u},     // the host does not answer: Qt's copy and move
        {1, {}, 1u},      // copy only
        {0x23, {}, 0x23u},
        {3, {2}, 0u},     // an unavailable file takes copy and move away
        {0x23, {1}, 0x20u}, // the positional bit stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostEffects);
        dragHost.effects = c.hostEffects;
        dragHost.unavailable = c.unavailable;
        grid->SelectRange(0, 2);
        answer(0);
        drag(1);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(carried.size(), 3);
    }
}

TEST_F(DragTest, CompletionReports)
{
    const QString f0 = dir.path() + QStringLiteral("/file0.jpg");
    const QString f1 = dir.path() + QStringLiteral("/file1.jpg");
    const QString outside = dir.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    const QString origin1001 = QStringLiteral("SetDragOrigin 1001");
    const QString origin0 = QStringLiteral("SetDragOrigin 0");

    // A move to another program: only the files that left are reported, then the reread.
    grid->SelectRange(0, 1);
    answer(2, [&] { QFile::rename(f0, outside + QStringLiteral("/file0.jpg")); });
    drag(0);
    EXPECT_EQ(dragHost.drags, (QStringList{origin1001, QStringLiteral("FileSystemAction file0.jpg [] File_DragMove"),
                                           QStringLiteral("RefreshFolder ") + dir.path(), origin0}));

    // A move that a control of this program received reports nothing here.
    dragHost.drags.clear();
    dragHost.dropTarget = 1002;
    grid->SelectRange(1, 2);
    answer(2, [&] { QFile::rename(f1, outside + QStringLiteral("/file1.jpg")); });
    drag(1);
    EXPECT_EQ(dragHost.drags, (QStringList{origin1001, origin0}));

    // A copy, a refused drop and a positional move report nothing either.
    dragHost.dropTarget = 0;
    for (quint32 effect : {1u, 0u, 0x22u}) {
        SCOPED_TRACE(effect);
        dragHost.drags.clear();
        dragHost.effects = 0x23;
        grid->SelectRange(2, 3);
        answer(effect, [&] { QFile::remove(dir.path() + QStringLiteral("/file3.jpg")); });
        drag(2);
        EXPECT_EQ(dragHost.drags, (QStringList{origin1001, origin0}));
    }
}

} // namespace

TEST_F(DragTest, PicturesInAFolderNamedInLatin1)
{
    // The current folder is café in Latin-1, the pictures in it plain.
    const QByteArray odd = fsname::encode(dir.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    for (const char* name : {"/file0.jpg", "/file1.jpg"}) {
        const int fd = ::open((odd + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    dragHost.folder = fsname::decode(odd);

    // The drag carries the folder's byte as it is on the disk.
    QByteArray list;
    forms::queueDragOutcome([&](const QMimeData& data, quint32) {
        list = data.data(QStringLiteral("text/uri-list"));
        return 2u; // a move that the target did not carry out
    });
    grid->SelectRange(0, 1);
    drag(0);
    const QByteArray url = fsname::toFileUrl(dir.path());
    EXPECT_EQ(list, url + "/caf%E9/file0.jpg\r\n" + url + "/caf%E9/file1.jpg\r\n");
    // Both files are still in their place: none is reported as moved away.
    EXPECT_EQ(dragHost.drags, (QStringList{QStringLiteral("SetDragOrigin 1001"),
                                           QStringLiteral("RefreshFolder ") + dragHost.folder,
                                           QStringLiteral("SetDragOrigin 0")}));
    testsupport::removeTree(dir.path()); // names Qt's own removal cannot find
}
