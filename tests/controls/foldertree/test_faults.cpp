// Failures in the middle of the tree's long operations: the walk's reported error, and
// the errors of expanding and refreshing, each release what the operation held (the
// navigating flag, the panel and the progress bar) and are reported.

#include "FolderTreeFixture.h"

#include "controls/foldertree/FolderTreeModel.h"

#include <QTest>
#include <sys/stat.h>

using namespace tessaly;
using namespace foldertreetest;

namespace {

// Services whose session log fails (a full disk, say) once armed: the note of a
// protected folder made while a folder is listed then fails in the middle of the
// listing.
class FailingLog : public testsupport::RecordingServices {
public:
    bool armed = false;
    void SessionLogAdd(const QString& txtLine) override
    {
        RecordingServices::SessionLogAdd(txtLine);
        if (armed && txtLine.startsWith(QLatin1String("Protected Subfolder")))
            automation::raise(automation::ErrDiskFull, QStringLiteral("Test/SessionLog"));
    }
};

class Faults : public TreeFixture {
protected:
    FailingLog failing;
    QString locked;

    void SetUp() override
    {
        TreeFixture::SetUp();
        mk("pics/locked/inner");
        mk("pics/open");
        locked = disk + QStringLiteral("/pics/locked");
    }
    void TearDown() override
    {
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        TreeFixture::TearDown();
    }
    // The tree on the failing services, with "pics/locked" unreadable.
    bool startLocked()
    {
        if (!testsupport::dropFileOverride())
            return false;
        tree = std::make_unique<KvFolderTreeView>();
        tree->setEventListener(&events);
        tree->SetContext(&failing, 0, 0, QStringLiteral("Lumori Test"));
        tree->resize(300, 400);
        tree->show();
        ::chmod(QFile::encodeName(locked).constData(), 0);
        failing.armed = true;
        return true;
    }
    void expectReleased()
    {
        EXPECT_FALSE(tree->navigating());
        EXPECT_TRUE(tree->picNavigating()->isHidden());
        EXPECT_EQ(tree->progressOwner(), QString());
        EXPECT_TRUE(tree->prgBar()->isHidden());
    }
};

} // namespace

TEST_F(Faults, TheWalksReportedErrorReleasesFlagPanelAndBar)
{
    if (!startLocked())
        GTEST_SKIP() << "cannot drop the file-permission override";
    // "pics" is listed one level ahead on the way, which looks into "locked".
    tree->SetInitialFolder(disk + QStringLiteral("/pics/open"));
    EXPECT_EQ(testsupport::errorMessages(failing), 1);
    EXPECT_TRUE(events.selected.isEmpty());
    expectReleased();

    // The next walk runs as usual.
    failing.armed = false;
    tree->SetInitialFolder(disk + QStringLiteral("/pics/open"));
    EXPECT_EQ(events.selected, QStringList({disk + QStringLiteral("/pics/open/")}));
    expectReleased();
}

TEST_F(Faults, AnExpandErrorReleasesTheBar)
{
    if (!startLocked())
        GTEST_SKIP() << "cannot drop the file-permission override";
    userExpand(node(disk));
    ASSERT_NE(at("pics"), nullptr);
    EXPECT_EQ(testsupport::errorMessages(failing), 0); // "locked" not looked into yet
    userExpand(at("pics"));
    EXPECT_EQ(testsupport::errorMessages(failing), 1);
    expectReleased();
}

TEST_F(Faults, ARefreshErrorReleasesTheBar)
{
    if (!startLocked())
        GTEST_SKIP() << "cannot drop the file-permission override";
    failing.armed = false;
    userExpand(node(disk));
    userExpand(at("pics"));
    ASSERT_EQ(testsupport::errorMessages(failing), 0);
    // "locked" shows no children (it could not be listed); F5 looks into it again.
    failing.armed = true;
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F5);
    EXPECT_EQ(testsupport::errorMessages(failing), 1);
    expectReleased();
}
