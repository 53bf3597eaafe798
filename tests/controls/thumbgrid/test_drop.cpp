// Files dropped on the grid: the drop effect over its cells' parts and its own surface
// (origins, keys, writability, positional mode, internal drags only, sub-folders and
// look-alike folders), the drop actions on temporary folders, the auto-scroll zones,
// the paste marker and the drag source's reports after such drops. Drags are played
// on the real widgets through the forms layer's DragPlay.
#include "GridFixture.h"

#include "controls/thumbgrid/DropRules.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/DragDrop.h"
#include "tests/common/TestSupport.h"
#include "platform/scripting/Drives.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {

class DropHost : public gridtest::RecordingHost {
public:
    QString root;   // written as "~" in the lines below
    QString folder; // the current folder
    qint32 origin = 0;
    qint32 effects = 3;
    qint32 dropTarget = 0;
    QStringList events;

    QString rel(QString p) const { return p.replace(root, QStringLiteral("~")); }
    void GetCurrentFolder(QString& folderName) override { folderName = folder; }
    void SetDragOrigin(qint32 Status) override
    {
        origin = Status;
        events.append(QStringLiteral("SetDragOrigin %1").arg(Status));
        if (Status == 1001)
            dropTarget = 0;
    }
    void GetDragOrigin(qint32& Status) override { Status = origin; }
    void GetPossibleDragDropEffects(qint32& Effects) override { Effects = effects; }
    void SetDropTarget() override
    {
        dropTarget = 1001;
        events.append(QStringLiteral("SetDropTarget"));
    }
    void GetDropTarget(qint32& Status) override { Status = dropTarget; }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        events.append(action + u' ' + rel(item) + QStringLiteral(" -> ") + rel(Dest));
    }
    void RefreshFolder(const QString& path) override { events.append(QStringLiteral("RefreshFolder ") + rel(path)); }
    void RefreshBrowserTree(const QString& path) override
    {
        events.append(QStringLiteral("RefreshBrowserTree ") + rel(path));
    }
    void PositionalDrag(qint32 Id, QList<qint32>& Files, bool& Before) override
    {
        QStringList ids;
        for (qint32 f : Files)
            ids.append(QString::number(f));
        events.append(QStringLiteral("PositionalDrag %1 [%2] %3").arg(Id).arg(ids.join(u',')).arg(Before ? "before" : "after"));
    }
};

class DropTest : public gridtest::GridTest {
protected:
    DropHost dropHost;
    QTemporaryDir dir;
    QString pics, sub, pics2, other;

    void SetUp() override
    {
        gridtest::GridTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        pics = root + QStringLiteral("/Pics");
        sub = pics + QStringLiteral("/Sub");
        pics2 = root + QStringLiteral("/Pics2");
        other = root + QStringLiteral("/Other");
        for (const QString& f : {sub, pics2, other + QStringLiteral("/Folder")})
            ASSERT_TRUE(QDir().mkpath(f));
        for (int i = 0; i < 6; ++i)
            touch(pics + QStringLiteral("/file%1.jpg").arg(i));
        for (const QString& f : {sub + "/s.jpg", pics2 + "/p2.jpg", other + "/o1.jpg", other + "/o2.jpg",
                                 other + "/Folder/f.jpg"})
            touch(f);
        dropHost.root = root;
        dropHost.folder = pics;
        dropHost.grid = grid.get();
        grid->setEvents(&dropHost);
        page(3, 2);
        grid->ImageCount(6);
        settle();
        forms::clearDragOutcomes();
    }
    void TearDown() override
    {
        forms::clearDragOutcomes();
        gridtest::GridTest::TearDown();
    }

    static void touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("x");
    }

    static std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        return std::unique_ptr<QMimeData>(forms::fileDropData(paths));
    }

    // A point of a cell (cell pixels) in the grid.
    QPoint inCell(qint32 index, QPoint p) const { return grid->cell(index)->mapTo(grid.get(), p); }
    // The centre of a part of a cell, in the grid.
    QPoint partOf(qint32 index, const char* part) const
    {
        KvTN* c = grid->cell(index);
        auto* w = c->findChild<QWidget*>(QString::fromLatin1(part));
        return w->mapTo(grid.get(), w->rect().center());
    }
    // A point of the cell's own surface (no part over it), in the grid.
    QPoint cellSurface(qint32 index) const
    {
        KvTN* c = grid->cell(index);
        for (int y = 0; y < c->height(); ++y)
            for (int x = 0; x < c->width(); ++x)
                if (!c->childAt(x, y))
                    return c->mapTo(grid.get(), QPoint(x, y));
        ADD_FAILURE() << "the cell has no free surface";
        return {};
    }
    // A point of the grid's surface away from the scroll zones: the scroll bar.
    QPoint surface() const { return QPoint(grid->width() - 4, grid->height() / 2); }

    quint32 over(const QMimeData* data, quint32 allowed, QPoint at, Qt::KeyboardModifiers keys = {})
    {
        forms::DragPlay play(data, allowed, keys);
        const quint32 e = play.moveTo(grid.get(), at);
        play.leave();
        return e;
    }
    quint32 dropAt(const QMimeData* data, quint32 allowed, QPoint at, Qt::KeyboardModifiers keys = {})
    {
        forms::DragPlay play(data, allowed, keys);
        play.moveTo(grid.get(), at);
        return play.drop();
    }

    // A drag of the grid's own pictures from a cell; inside runs while it is on, with
    // the drag's data and allowed effects, and says what the target reports.
    void dragOwn(qint32 index, std::function<quint32(const QMimeData&, quint32)> inside)
    {
        forms::queueDragOutcome(std::move(inside));
        QWidget* pic = grid->cell(index)->findChild<QWidget*>(QStringLiteral("imgTN"));
        QTest::mousePress(pic, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent e(QEvent::MouseMove, QPointF(30, 10), pic->mapToGlobal(QPointF(30, 10)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pic, &e);
        QTest::mouseRelease(pic, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        EXPECT_EQ(forms::pendingDragOutcomes(), 0);
    }

    QStringList take()
    {
        QStringList out = dropHost.events;
        dropHost.events.clear();
        return out;
    }
};

struct EffectCase {
    const char* what;
    QStringList paths;
    quint32 allowed;
    Qt::KeyboardModifiers keys;
    qint32 origin;
    bool internalOnly;
    bool positional;
    quint32 expected;
};

TEST_F(DropTest, SurfaceEffects)
{
    const QString o1 = other + "/o1.jpg";
    const Qt::KeyboardModifiers none;
    const EffectCase cases[] = {
        {"another folder of the volume: move", {o1}, 3, none, 0, false, false, 2},
        {"a copy-only source of the volume: copy", {o1}, 1, none, 0, false, false, 1},
        {"Ctrl copies", {o1}, 3, Qt::ControlModifier, 0, false, false, 1},
        {"Shift moves", {o1}, 3, Qt::ShiftModifier, 0, false, false, 2},
        {"Shift and Ctrl count as Shift", {o1}, 3, Qt::ShiftModifier | Qt::ControlModifier, 0, false, false, 2},
        {"Shift with a copy-only source", {o1}, 1, Qt::ShiftModifier, 0, false, false, 0},
        {"the folder tree's folder", {other + "/Folder"}, 3, none, 1002, false, false, 0},
        {"from outside, internal drags only", {o1}, 3, none, 0, true, false, 0},
        {"the grid's own drag, internal drags only", {o1}, 3, none, 1001, true, false, 2},
        {"a sub-folder of the current folder", {sub + "/s.jpg"}, 3, none, 0, false, false, 0},
        {"the current folder's own files", {pics + "/file1.jpg"}, 3, none, 1001, false, false, 0},
        {"Pics2 is not below Pics", {pics2 + "/p2.jpg"}, 3, none, 0, false, false, 2},
        {"positional mode", {o1}, 3, none, 0, false, true, 0},
        {"no usable path: copy", {other + "/gone.jpg"}, 3, none, 0, false, false, 1},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.what);
        dropHost.origin = c.origin;
        grid->AllowInternalDragDropOnly(c.internalOnly);
        grid->PositionalDrag(c.positional);
        auto data = files(c.paths);
        EXPECT_EQ(over(data.get(), c.allowed, surface(), c.keys), c.expected);
    }
    grid->AllowInternalDragDropOnly(false);
    grid->PositionalDrag(false);
    dropHost.origin = 0;

    // Not a file list; a current folder that is gone.
    QMimeData text;
    text.setText(o1);
    EXPECT_EQ(over(&text, 3, surface()), 0u);
    dropHost.folder = pics + "/missing";
    auto data = files({o1});
    EXPECT_EQ(over(data.get(), 3, surface()), 0u);
    EXPECT_EQ(over(data.get(), 3, surface(), Qt::ControlModifier), 0u);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(DropTest, KeyRulesAcrossVolumes)
{
    // Other is a volume of its own (its mount point; written with a capital letter or
    // not, a drive is its mount point here, not two characters of the path).
    scripting::Volume rootVolume;
    rootVolume.letter = QStringLiteral("C");
    rootVolume.mountPoint = QStringLiteral("/");
    rootVolume.availableSpace = rootVolume.freeSpace = rootVolume.totalSize = 1u << 30;
    scripting::Volume card = rootVolume;
    card.letter = QStringLiteral("D");
    card.mountPoint = other;
    scripting::setVolumeTable(std::make_shared<scripting::FixedVolumeTable>(QList<scripting::Volume>{rootVolume, card}));
    struct Restore {
        ~Restore() { scripting::setVolumeTable(nullptr); }
    } restore;
    ASSERT_FALSE(droprules::sameVolume(other + "/o1.jpg", pics));
    auto far = files({other + "/o1.jpg"});
    auto near = files({pics2 + "/p2.jpg"});
    EXPECT_EQ(over(far.get(), 3, surface()), 1u);
    EXPECT_EQ(over(far.get(), 3, surface(), Qt::ShiftModifier), 2u);
    EXPECT_EQ(over(near.get(), 3, surface()), 2u);
    EXPECT_EQ(over(far.get(), 3, partOf(1, "imgTN")), 1u);
    EXPECT_EQ(over(far.get(), 2, partOf(1, "imgTN")), 0u);
    EXPECT_EQ(over(near.get(), 3, partOf(1, "imgTN")), 2u);
    EXPECT_EQ(droprules::cellKeyRule(0x23, 0, {other + "/o1.jpg"}, pics), 0x21);
    EXPECT_EQ(droprules::surfaceKeyRule(2, 0, {other + "/o1.jpg"}, pics), 0);

    // A move across volumes: the copy first, then the source to the trash.
    EXPECT_EQ(dropAt(far.get(), 3, partOf(1, "imgTN"), Qt::ShiftModifier), 2u);
    EXPECT_EQ(take(), QStringList({"SetDropTarget", "File_Move ~/Other/o1.jpg -> ~/Pics", "RefreshFolder ~/Pics"}));
    EXPECT_TRUE(QFile::exists(pics + "/o1.jpg"));
    EXPECT_FALSE(QFile::exists(other + "/o1.jpg"));
}

TEST_F(DropTest, KeyRuleTables)
{
    const QStringList same{other + "/o1.jpg"};
    struct Row {
        qint32 effect, shift;
        QStringList files;
        qint32 cell, surface;
    } rows[] = {
        {0x23, 1, same, 0x22, 2}, {0x23, 3, same, 0x22, 2}, {0x23, 2, same, 0x21, 1},
        {0x23, 0, {}, 0x21, 1},   {0x23, 0, same, 0x22, 2}, {0x21, 0, same, 0x21, 1},
        {0x20, 0, same, 0x20, 0}, {0x22, 2, same, 0x20, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.effect << " keys " << r.shift);
        EXPECT_EQ(droprules::cellKeyRule(r.effect, r.shift, r.files, pics), r.cell);
        EXPECT_EQ(droprules::surfaceKeyRule(r.effect, r.shift, r.files, pics), r.surface);
    }
    EXPECT_TRUE(droprules::below(pics + "/Sub/s.jpg", pics));
    EXPECT_TRUE(droprules::below(pics + "/a.jpg", pics + "/"));
    EXPECT_FALSE(droprules::below(pics2 + "/p2.jpg", pics));
    EXPECT_FALSE(droprules::below(pics, pics));
    EXPECT_TRUE(droprules::below("/etc", "/"));
}

TEST_F(DropTest, CellEffectsForDragsFromOutside)
{
    const QString o1 = other + "/o1.jpg";
    const Qt::KeyboardModifiers none;
    const EffectCase cases[] = {
        {"another folder of the volume: move", {o1}, 3, none, 0, false, false, 2},
        {"a copy-only source: copy", {o1}, 1, none, 0, false, false, 1},
        {"Ctrl copies", {o1}, 3, Qt::ControlModifier, 0, false, false, 1},
        {"the folder tree's folder", {other + "/Folder"}, 3, none, 1002, false, false, 0},
        {"internal drags only", {o1}, 3, none, 0, true, false, 0},
        {"a sub-folder is not refused over a cell", {sub + "/s.jpg"}, 3, none, 0, false, false, 2},
        {"positional mode takes files from outside", {o1}, 3, none, 0, false, true, 2},
        {"positional mode, internal drags only", {o1}, 3, none, 0, true, true, 0},
    };
    const char* parts[] = {"imgTN", "lblDescription", "surface"};
    for (const char* part : parts) {
        const QPoint at = QLatin1String(part) == QLatin1String("surface") ? cellSurface(2) : partOf(2, part);
        for (const EffectCase& c : cases) {
            SCOPED_TRACE(testing::Message() << part << ": " << c.what);
            dropHost.origin = c.origin;
            grid->AllowInternalDragDropOnly(c.internalOnly);
            grid->PositionalDrag(c.positional);
            auto data = files(c.paths);
            EXPECT_EQ(over(data.get(), c.allowed, at, c.keys), c.expected);
        }
    }
    grid->AllowInternalDragDropOnly(false);
    grid->PositionalDrag(false);
    dropHost.origin = 0;
    auto data = files({o1});
    // A current folder that is gone takes nothing.
    dropHost.folder = pics + "/missing";
    EXPECT_EQ(over(data.get(), 3, partOf(2, "imgTN")), 0u);
    dropHost.folder = pics;

    // The excluded cross takes no drops.
    dropHost.markersOf = [](qint32 id) { return id == 1 ? 2 : 0; };
    grid->Repaint();
    settle();
    QWidget* cross = grid->cell(1)->findChild<QLabel*>(QStringLiteral("lblExclude"));
    ASSERT_TRUE(cross->isVisible());
    EXPECT_EQ(over(data.get(), 3, partOf(1, "lblExclude")), 0u);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(DropTest, OwnPicturesOverCells)
{
    struct Row {
        bool positional;
        qint32 effects;
        Qt::KeyboardModifiers keys;
        quint32 ownCell, neighbour;
    } rows[] = {
        {false, 3, {}, 0, 0},                      // no drop of the grid's own pictures
        {true, 0x23, {}, 0, 0x22},                 // a reorder, the bit kept
        {true, 0x23, Qt::ControlModifier, 0, 0x21},
        {true, 3, {}, 0, 2},                       // the host did not allow the bit
        {false, 0x23, {}, 0, 0},                   // the bit goes without positional mode
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.positional << " " << r.effects);
        grid->PositionalDrag(r.positional);
        dropHost.effects = r.effects;
        grid->SelectRange(1, 1);
        quint32 own = 99, neighbour = 99;
        dragOwn(1, [&](const QMimeData& data, quint32 allowed) {
            own = over(&data, allowed, partOf(1, "imgTN"), r.keys);
            neighbour = over(&data, allowed, partOf(2, "lblDescription"), r.keys);
            return 0u;
        });
        EXPECT_EQ(own, r.ownCell);
        EXPECT_EQ(neighbour, r.neighbour);
    }

    // A read-only (here: missing) current folder keeps only the positional bit.
    grid->PositionalDrag(true);
    dropHost.effects = 0x23;
    quint32 neighbour = 99;
    dragOwn(1, [&](const QMimeData& data, quint32 allowed) {
        dropHost.folder = pics + "/missing";
        neighbour = over(&data, allowed, partOf(2, "imgTN"));
        dropHost.folder = pics;
        return 0u;
    });
    EXPECT_EQ(neighbour, 0x20u);
}

TEST_F(DropTest, PositionalDropReportsTheSelectionAndBefore)
{
    grid->PositionalDrag(true);
    dropHost.effects = 0x23;
    grid->SelectRange(0, 2);
    KvTN* target = grid->cell(4);
    const int w = target->width();
    struct Row {
        QPoint at;
        const char* expected;
    } rows[] = {
        {QPoint(w - 3, 5), "PositionalDrag 4 [0,1,2] after"},
        {QPoint(2, 5), "PositionalDrag 4 [0,1,2] before"},
    };
    for (const Row& r : rows) {
        take();
        quint32 dropped = 99;
        dragOwn(0, [&](const QMimeData& data, quint32 allowed) {
            forms::DragPlay play(&data, allowed);
            play.moveTo(grid.get(), inCell(4, r.at));
            dropped = play.drop();
            return 2u; // Qt's plain move: the word of the grid's answer counts
        });
        EXPECT_EQ(dropped, 0x22u);
        // No SetDropTarget, and no "File_DragMove" after the reorder.
        EXPECT_EQ(take(), QStringList({"SetDragOrigin 1001", r.expected, "SetDragOrigin 0"}));
    }
    EXPECT_EQ(grid->menuIDs(), (QList<qint32>{0, 1, 2}));

    // The middle of the cell counts as after, left of it as before.
    const double middle = target->Width() / 2.0;
    if (std::fmod(middle, 15.0) == 0) {
        for (int dx : {0, -1}) {
            take();
            dragOwn(0, [&](const QMimeData& data, quint32 allowed) {
                forms::DragPlay play(&data, allowed);
                play.moveTo(grid.get(), inCell(4, QPoint(int(middle / 15) + dx, 5)));
                play.drop();
                return 0u;
            });
            EXPECT_EQ(take().value(1), dx == 0 ? "PositionalDrag 4 [0,1,2] after" : "PositionalDrag 4 [0,1,2] before");
        }
    }
}

TEST_F(DropTest, DropsFromOutsideCopyOrMoveIntoTheCurrentFolder)
{
    // On a cell without positional mode: a move on the same volume.
    auto one = files({other + "/o1.jpg"});
    EXPECT_EQ(dropAt(one.get(), 3, partOf(3, "imgTN")), 2u);
    EXPECT_EQ(take(), QStringList({"SetDropTarget", "File_Move ~/Other/o1.jpg -> ~/Pics", "RefreshFolder ~/Pics"}));
    EXPECT_TRUE(QFile::exists(pics + "/o1.jpg"));
    EXPECT_FALSE(QFile::exists(other + "/o1.jpg"));

    // Positional mode: files from outside are files, not a reorder of the selection.
    grid->PositionalDrag(true);
    grid->SelectRange(0, 1);
    auto two = files({other + "/o2.jpg"});
    EXPECT_EQ(dropAt(two.get(), 3, partOf(0, "imgTN"), Qt::ControlModifier), 1u);
    EXPECT_EQ(take(), QStringList({"SetDropTarget", "File_Copy ~/Other/o2.jpg -> ~/Pics", "RefreshFolder ~/Pics"}));
    EXPECT_TRUE(QFile::exists(other + "/o2.jpg"));
    // ... and refused under internal drags only.
    grid->AllowInternalDragDropOnly(true);
    QFile::remove(pics + "/o2.jpg");
    EXPECT_EQ(dropAt(two.get(), 3, partOf(0, "imgTN")), 0u);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_FALSE(QFile::exists(pics + "/o2.jpg"));
    grid->AllowInternalDragDropOnly(false);
    grid->PositionalDrag(false);

    // On the surface: two files and a folder copied; the tree is refreshed first.
    QFile::remove(pics + "/o1.jpg");
    touch(other + "/o1.jpg");
    auto three = files({other + "/o1.jpg", other + "/Folder", other + "/o2.jpg"});
    EXPECT_EQ(dropAt(three.get(), 3, surface(), Qt::ControlModifier), 1u);
    EXPECT_EQ(take(), QStringList({"SetDropTarget", "File_Copy ~/Other/o1.jpg -> ~/Pics",
                                   "Folder_Copy ~/Other/Folder -> ~/Pics/Folder", "File_Copy ~/Other/o2.jpg -> ~/Pics",
                                   "RefreshBrowserTree ~/Pics", "RefreshFolder ~/Pics"}));
    EXPECT_EQ(grid->copyMoveFolderCount(), 1);
    EXPECT_EQ(grid->copyMoveFileCount(), 2);
    EXPECT_TRUE(QFile::exists(pics + "/Folder/f.jpg"));

    // A name taken in the folder: CopyMoveFiles refuses with its message, no refresh.
    EXPECT_EQ(dropAt(one.get(), 3, surface()), 2u);
    EXPECT_EQ(take(), QStringList({"SetDropTarget"}));
    EXPECT_TRUE(QFile::exists(other + "/o1.jpg"));
}

TEST_F(DropTest, NamesThatAreNotUtf8)
{
    auto touchBytes = [](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    };
    // A picture in café (Latin-1) dropped on a picture: the drag-over's move is done.
    const QByteArray odd = fsname::encode(other) + "/caf\xe9";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    touchBytes(odd + "/c.jpg");
    const QString pic = fsname::decode(odd + "/c.jpg");
    auto data = files({pic});
    EXPECT_EQ(over(data.get(), 3, partOf(3, "imgTN")), 2u);
    EXPECT_EQ(dropAt(data.get(), 3, partOf(3, "imgTN")), 2u);
    EXPECT_EQ(take(), QStringList({"SetDropTarget", "File_Move " + dropHost.rel(pic) + " -> ~/Pics",
                                   "RefreshFolder ~/Pics"}));
    EXPECT_TRUE(QFile::exists(pics + "/c.jpg"));

    // A file manager's list, a Latin-1 name in a UTF-8 folder, on the grid's surface.
    touchBytes(fsname::encode(other) + "/caf\xe9.jpg");
    QMimeData list;
    list.setData("text/uri-list", fsname::toFileUrl(other) + "/caf%E9.jpg\r\n");
    EXPECT_EQ(dropAt(&list, 1, surface()), 1u);
    EXPECT_EQ(take(), QStringList({"SetDropTarget", "File_Copy ~/Other/" + fsname::decode("caf\xe9.jpg") + " -> ~/Pics",
                                   "RefreshFolder ~/Pics"}));
    struct stat st {};
    EXPECT_EQ(::lstat((fsname::encode(pics) + "/caf\xe9.jpg").constData(), &st), 0);
    testsupport::removeTree(dir.path()); // names Qt's own removal cannot find
}

TEST_F(DropTest, DropsRepeatTheDragOversRefusals)
{
    // Each drop arrives although its drag-over was refused; nothing may happen.
    struct Row {
        const char* what;
        QStringList paths;
        qint32 origin;
        bool internalOnly, positional;
        bool onCell;
    } rows[] = {
        {"the folder tree's folder on the surface", {other + "/Folder"}, 1002, false, false, false},
        {"the folder tree's folder on a cell", {other + "/Folder"}, 1002, false, false, true},
        {"from outside, internal drags only", {other + "/o1.jpg"}, 0, true, false, false},
        {"a sub-folder's file on the surface", {sub + "/s.jpg"}, 0, false, false, false},
        {"positional mode on the surface", {other + "/o1.jpg"}, 0, false, true, false},
        {"no usable path on the surface", {other + "/gone.jpg", "relative.jpg"}, 0, false, false, false},
        {"no usable path on a cell", {other + "/gone.jpg"}, 0, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dropHost.origin = r.origin;
        grid->AllowInternalDragDropOnly(r.internalOnly);
        grid->PositionalDrag(r.positional);
        auto data = files(r.paths);
        EXPECT_EQ(dropAt(data.get(), 3, r.onCell ? partOf(2, "imgTN") : surface(), Qt::ShiftModifier), 0u);
        EXPECT_TRUE(take().isEmpty());
    }
    grid->AllowInternalDragDropOnly(false);
    grid->PositionalDrag(false);
    dropHost.origin = 0;
    // A folder that cannot take files.
    dropHost.folder = pics + "/missing";
    auto data = files({other + "/o1.jpg"});
    EXPECT_EQ(dropAt(data.get(), 3, surface(), Qt::ControlModifier), 0u);
    EXPECT_EQ(dropAt(data.get(), 3, partOf(2, "imgTN"), Qt::ControlModifier), 0u);
    EXPECT_TRUE(take().isEmpty());
    dropHost.folder = pics;

    // The grid's own picture dropped on its own cell, and without positional mode on
    // another: refused; the source reports nothing.
    grid->SelectRange(1, 1);
    quint32 own = 99, neighbour = 99;
    dragOwn(1, [&](const QMimeData& d, quint32 allowed) {
        own = dropAt(&d, allowed, partOf(1, "imgTN"));
        neighbour = dropAt(&d, allowed, partOf(2, "imgTN"));
        return 0u;
    });
    EXPECT_EQ(own, 0u);
    EXPECT_EQ(neighbour, 0u);
    EXPECT_EQ(take(), QStringList({"SetDragOrigin 1001", "SetDragOrigin 0"}));
    EXPECT_TRUE(QFile::exists(other + "/o1.jpg"));
}

TEST_F(DropTest, AutoScrollZones)
{
    list(60);
    ASSERT_GT(bar()->maximum(), 3);
    grid->DragScrollDelay(30);
    QTimer* step = gridtest::timer(grid.get(), "tmrDragScroll");
    const int x = grid->width() - 4; // over the scroll bar: the grid's surface
    auto data = files({other + "/o1.jpg"});

    const int small = bar()->singleStep();
    ASSERT_GE(bar()->maximum(), small + 1);
    scrollTo(small + 1);
    settle();
    {
        forms::DragPlay play(data.get(), 3);
        // 150 twips below the top: scroll only, up.
        EXPECT_EQ(play.moveTo(grid.get(), {x, 10}), forms::DropEffectScroll);
        EXPECT_TRUE(step->isActive());
        EXPECT_EQ(step->interval(), 30);
        EXPECT_EQ(grid->dragScrollDirection(), -1);
        // The pointer rests there: the steps go on until the top.
        for (int expected : {1, 0, 0}) {
            ASSERT_TRUE(gridtest::fire(step));
            EXPECT_EQ(bar()->value(), expected);
        }
        EXPECT_TRUE(step->isActive());
        // 240 twips is in the zone, 255 is not: the steps end.
        EXPECT_EQ(play.moveTo(grid.get(), {x, 16}), forms::DropEffectScroll);
        EXPECT_EQ(play.moveTo(grid.get(), {x, 17}), 2u);
        EXPECT_FALSE(step->isActive());
        // At y = 0 nothing scrolls.
        EXPECT_EQ(play.moveTo(grid.get(), {x, 0}), 2u);
        EXPECT_FALSE(step->isActive());
    }
    settle();

    // At the bottom of the list the step leaves the bar at its maximum.
    scrollTo(bar()->maximum());
    settle();
    {
        forms::DragPlay play(data.get(), 3);
        EXPECT_EQ(play.moveTo(grid.get(), {x, grid->height() - 3}), forms::DropEffectScroll);
        EXPECT_EQ(grid->dragScrollDirection(), 1);
        ASSERT_TRUE(gridtest::fire(step));
        EXPECT_EQ(bar()->value(), bar()->maximum());
        // The drag leaves the grid: no more steps.
        play.leave();
        EXPECT_FALSE(step->isActive());
    }
    EXPECT_NE(grid->dragOverTimeStamp(), 0.0f);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(DropTest, PasteMarkerPlacesAndPointerFeedback)
{
    grid->PositionalDrag(true);
    dropHost.effects = 0x23;
    grid->SelectRange(4, 4);
    QWidget* marker = grid->pasteMarker();
    QTimer* hide = gridtest::timer(grid.get(), "tmrPicPaste");
    const double gap = grid->columnGap();
    KvTN* first = grid->cell(3); // first of the second row
    KvTN* last = grid->cell(5);  // last of the second row
    QRect left, right;
    bool shownLeft = false;
    dragOwn(4, [&](const QMimeData& data, quint32 allowed) {
        forms::DragPlay play(&data, allowed);
        EXPECT_EQ(play.moveTo(grid.get(), inCell(3, QPoint(3, 10))), 0x22u);
        left = marker->geometry();
        shownLeft = marker->isVisible();
        EXPECT_TRUE(hide->isActive());
        EXPECT_EQ(play.moveTo(grid.get(), inCell(5, QPoint(last->width() - 3, 10))), 0x22u);
        right = marker->geometry();
        play.leave();
        return 0u;
    });
    EXPECT_TRUE(shownLeft);
    EXPECT_EQ(left.x(), forms::twipsToPixels(std::max(0.0, first->x() * 15.0 - gap / 2)));
    EXPECT_EQ(left.y(), first->y());
    EXPECT_EQ(left.width(), forms::twipsToPixels(35));
    EXPECT_EQ(left.height(), forms::twipsToPixels(first->Height()));
    EXPECT_EQ(right.x(), forms::twipsToPixels(last->x() * 15.0 + last->Width() + gap / 2));
    // The marker goes 400 ms after the last drag-over.
    EXPECT_EQ(hide->interval(), 400);
    ASSERT_TRUE(gridtest::fire(hide));
    EXPECT_FALSE(marker->isVisible());
    EXPECT_FALSE(hide->isActive());
    EXPECT_NE(grid->dragOverTimeStamp(), 0.0f);
    // The dragging cell shows the positional pointer.
    EXPECT_EQ(grid->cell(4)->cursor().shape(), Qt::BitmapCursor);

    // Without positional mode neither marker nor pointer.
    grid->PositionalDrag(false);
    grid->cell(1)->unsetCursor();
    dragOwn(1, [&](const QMimeData& data, quint32 allowed) {
        EXPECT_EQ(over(&data, allowed, partOf(2, "imgTN")), 0u);
        return 0u;
    });
    EXPECT_FALSE(marker->isVisible());
    EXPECT_NE(grid->cell(1)->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(DropTest, MouseOverTheGapsHidesTheDetailsBox)
{
    grid->detailsBox()->show();
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), grid->mapToGlobal(QPointF(1, 1)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(grid.get(), &move);
    EXPECT_FALSE(grid->detailsBox()->isVisible());
    EXPECT_EQ(grid->hoverCell(), -1);
}

} // namespace
