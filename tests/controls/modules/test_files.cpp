// MClipFileCopy, mMSHFileOperation and FindNameConflicts: the file commands of the
// thumbnail grid and the folder tree.

#include "controls/modules/MClipFileCopy.h"
#include "controls/modules/Utilities.h"
#include "controls/modules/mMSHFileOperation.h"
#include "platform/forms/Modal.h"
#include "platform/forms/ShellFileOps.h"
#include "tests/common/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;
using testsupport::readFile;
using testsupport::writeFile;

// Copying stores the list with the number given, and each paste returns that number and replaces
// whatever the list held, so a second copy supersedes the first instead of adding to it.
TEST(ClipFileCopy, CopyThenPaste)
{
    ASSERT_TRUE(CopyFilesToClipboard({"/pictures/a.jpg", "/pictures/sub/"}, 1));
    // The list starts non-empty so the test shows that a paste replaces entries rather than
    // appending to them.
    QStringList paths = {"old entry"};
    EXPECT_EQ(PasteFilesFromClipboard(paths), 1);
    EXPECT_EQ(paths, QStringList({"/pictures/a.jpg", "/pictures/sub/"}));

    ASSERT_TRUE(CopyFilesToClipboard({"/pictures/b.jpg"}, 2));
    EXPECT_EQ(PasteFilesFromClipboard(paths), 2);
    EXPECT_EQ(paths, QStringList({"/pictures/b.jpg"}));
}

// Stands in for another program's clipboard content: a URI list and, optionally, a four-byte
// effect that the paste reads back as a number.
TEST(ClipFileCopy, PasteWhatOthersLeft)
{
    // An empty effect leaves the "Preferred DropEffect" format off altogether, which gives the
    // no-stored-effect case below.
    auto put = [](const QByteArray& uriList, const QByteArray& effect) {
        auto* d = new QMimeData;
        d->setData("text/uri-list", uriList);
        if (!effect.isEmpty())
            d->setData("Preferred DropEffect", effect);
        // The clipboard takes ownership of the QMimeData, so the lambda never deletes it.
        QGuiApplication::clipboard()->setMimeData(d);
    };

    // Effect 5: returned as it is (the tree ignores it, the grid copies).
    put("file:///x/a.jpg\n", QByteArray("\x05\x00\x00\x00", 4));
    QStringList paths;
    EXPECT_EQ(PasteFilesFromClipboard(paths), 5);
    EXPECT_EQ(paths, QStringList({"/x/a.jpg"}));

    // No stored effect: 0, with the names filled in.
    put("file:///x/b.jpg\r\nfile:///x/c.jpg\r\n", {});
    EXPECT_EQ(PasteFilesFromClipboard(paths), 0);
    EXPECT_EQ(paths, QStringList({"/x/b.jpg", "/x/c.jpg"}));

    // No file list: 0, the list untouched.
    QGuiApplication::clipboard()->setText("just text");
    // The list still holds what the previous paste put there, which is why the expectation repeats
    // the two names.
    EXPECT_EQ(PasteFilesFromClipboard(paths), 0);
    EXPECT_EQ(paths, QStringList({"/x/b.jpg", "/x/c.jpg"}));
}

// The name is 3 + 300 + 4 = 307 characters, and the check shows the path comes back whole after
// the round trip through the clipboard.
TEST(ClipFileCopy, LongNamesArriveWhole)
{
    const QString name = "/x/" + QString(300, u'p') + ".jpg";
    ASSERT_TRUE(CopyFilesToClipboard({name}, 1));
    QStringList paths;
    PasteFilesFromClipboard(paths);
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0], name);
}

// The text before the first NUL is returned as it is, spaces included; only when there is no NUL
// are spaces stripped from both ends, and tabs are never stripped.
TEST(ClipFileCopy, TrimAtNull)
{
    struct Case {
        QString in, out;
    } cases[] = {
        {QStringLiteral("abc") + QChar(0) + "def", "abc"},
        {QString(QChar(0)) + "abc", ""},
        {"  abc  ", "abc"},
        {QStringLiteral(" a b ") + QChar(0), " a b "},
        {"\tabc\t", "\tabc\t"}, // blanks only
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimAtNull(c.in), c.out) << c.in.toStdString();
}

namespace {

// Each test gets fresh src and dst folders and empty logs of shown dialogs and queued answers, so
// a click queued or a dialog shown in one test cannot leak into the next.
struct ShellOps : ::testing::Test {
    QString src, dst;
    void SetUp() override
    {
        src = testsupport::makeFolder("src");
        dst = testsupport::makeFolder("dst");
        forms::clearShownLog();
        forms::clearAnswers();
    }
};

} // namespace

// With the flags 24, a name clash is settled by numbering the incoming item, and the existing file
// keeps its content.
TEST_F(ShellOps, CopyAndMoveAsTheCallersAsk)
{
    writeFile(src + "/a.jpg", "a");
    writeFile(src + "/b.jpg", "b");
    writeFile(dst + "/a.jpg", "old");
    EXPECT_TRUE(ShellCopy({src + "/a.jpg"}, dst, 24));
    EXPECT_EQ(readFile(dst + "/a.jpg"), "old");
    EXPECT_EQ(readFile(dst + "/a (2).jpg"), "a");

    EXPECT_TRUE(ShellMove({src + "/a.jpg", src + "/b.jpg"}, dst, 24));
    EXPECT_FALSE(QFileInfo::exists(src + "/a.jpg"));
    // "a (2).jpg" is already taken by the earlier copy, so the moved a.jpg becomes "a (3).jpg",
    // while b.jpg has no clash and keeps its name.
    EXPECT_EQ(readFile(dst + "/a (3).jpg"), "a");
    EXPECT_EQ(readFile(dst + "/b.jpg"), "b");
    // None of these copies or moves showed a dialog.
    EXPECT_TRUE(forms::shownLog().isEmpty());
}

TEST_F(ShellOps, FalseWhenFailedOrCancelled)
{
    writeFile(src + "/a.jpg", "a");
    writeFile(dst + "/a.jpg", "old");
    // A source that does not exist makes the move return false.
    EXPECT_FALSE(ShellMove({src + "/missing.jpg"}, dst, 24 | forms::FOF_NOERRORUI));
    // The replace question, not answered: cancelled.
    EXPECT_FALSE(ShellCopy({src + "/a.jpg"}, dst, 0));
    // The question answered No: skipped, which counts as aborted.
    forms::queueClick("No");
    // After the No, the destination still holds "old", as the next line confirms.
    EXPECT_FALSE(ShellCopy({src + "/a.jpg"}, dst, 0));
    EXPECT_EQ(readFile(dst + "/a.jpg"), "old");
    // Calling ShellFileOperation directly with the code 9 fails, even with the flags that let the
    // copies above succeed.
    EXPECT_FALSE(ShellFileOperation({src + "/a.jpg"}, dst, 9, 24));
}

// ShellDelete moves each item into the trash's files folder, writes an info record for it and
// rewrites the caller's list.
TEST_F(ShellOps, DeleteMovesToTheTrashAndTrimsTheCallersList)
{
    writeFile(src + "/Old/one.jpg", "1");
    writeFile(src + "/two.jpg", "2");
    QStringList paths = {src + "/Old/", src + "/two.jpg"};
    EXPECT_TRUE(ShellDelete(paths, 16));
    // The trailing "/" of "Old/" is removed in the caller's own list, which is why paths is passed
    // by reference.
    EXPECT_EQ(paths, QStringList({src + "/Old", src + "/two.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(src + "/Old"));
    EXPECT_FALSE(QFileInfo::exists(src + "/two.jpg"));
    const QString trash = forms::homeTrashFolder();
    EXPECT_EQ(readFile(trash + "/files/Old/one.jpg"), "1");
    EXPECT_EQ(readFile(trash + "/files/two.jpg"), "2");
    // Each trashed item gets an info record named after it with ".trashinfo" added.
    EXPECT_TRUE(QFileInfo::exists(trash + "/info/Old.trashinfo"));

    // Even without the undo flag from the caller, nothing is deleted for good.
    writeFile(src + "/three.jpg", "3");
    QStringList more = {src + "/three.jpg"};
    EXPECT_TRUE(ShellDelete(more, forms::FOF_NOCONFIRMATION));
    EXPECT_EQ(readFile(trash + "/files/three.jpg"), "3");

    // The root: its one "/" removed leaves nothing to delete.
    QStringList root = {"/"};
    // "/" with its slash removed becomes "", which names nothing, so the delete returns false and
    // the list is left holding the empty string.
    EXPECT_FALSE(ShellDelete(root, 16));
    EXPECT_EQ(root, QStringList({""}));
}

// A clash counts whether or not the kinds match: a folder in dst named like a source file, and a
// file named like a source folder.
TEST_F(ShellOps, NameConflicts)
{
    writeFile(src + "/a.jpg", "a");
    writeFile(src + "/sub/x.jpg", "x");
    writeFile(src + "/c.jpg", "c");
    QDir().mkpath(dst + "/a.jpg"); // a folder named like the file
    writeFile(dst + "/sub", "a file named like the folder");

    QString conflicts = "left over";
    // c.jpg has no counterpart and missing.jpg does not exist, so neither is listed; each clash is
    // a tab, the name, the kind found in dst in brackets, and CRLF, and the old text is replaced.
    EXPECT_TRUE(FindNameConflicts({src + "/a.jpg", src + "/sub/", src + "/c.jpg", src + "/missing.jpg"}, dst,
                                  conflicts));
    EXPECT_EQ(conflicts, "\ta.jpg [FOLDER]\r\n\tsub [FILE]\r\n");
    // What was seen of each item and its name in the destination, for the caller: a
    // link counts by what it leads to, and its own mode is the link's.
    ASSERT_EQ(::symlink(QFile::encodeName(src + "/sub").constData(), QFile::encodeName(src + "/link").constData()), 0);
    QList<NameCheck> found;
    EXPECT_TRUE(FindNameConflicts({src + "/a.jpg", src + "/sub/", src + "/c.jpg", src + "/missing.jpg", src + "/link"},
                                  dst, conflicts, found));
    EXPECT_EQ(conflicts, "\ta.jpg [FOLDER]\r\n\tsub [FILE]\r\n");
    ASSERT_EQ(found.size(), 5);
    // Each tuple holds the kind, what is at the destination, whether the destination was seen and
    // the file-type bits of the mode; the rows show 1 for a folder, 2 for a file and 0 for
    // nothing.
    const QList<std::tuple<int, int, bool, quint32>> seen = {
        {2, 1, true, S_IFREG}, {1, 2, true, S_IFDIR}, {2, 0, true, S_IFREG}, {0, 0, false, 0}, {1, 0, true, S_IFLNK}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::make_tuple(int(found[i].kind), int(found[i].atDestination), found[i].destinationSeen,
                                  quint32(found[i].mode & S_IFMT)),
                  seen[i])
            << i;

    // A destination given with its "/".
    EXPECT_TRUE(FindNameConflicts({src + "/sub"}, dst + "/", conflicts));
    // With dst ending in "/" the clash with sub is still found, and the earlier a.jpg line is gone
    // because the text is rebuilt on each call.
    EXPECT_EQ(conflicts, "\tsub [FILE]\r\n");

    // No clash: False and "".
    EXPECT_FALSE(FindNameConflicts({src + "/c.jpg", src + "/missing.jpg"}, dst, conflicts));
    EXPECT_EQ(conflicts, "");
    // An empty list finds no clash.
    EXPECT_FALSE(FindNameConflicts({}, dst, conflicts));
}
