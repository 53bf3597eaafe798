// Clipboard file lists and the shell's file operation: copy, move and delete with
// names already taken, questions, failures and the trash.

#include "platform/automation/FileNames.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/Modal.h"
#include "platform/forms/ShellFileOps.h"
#include "tests/common/HostileFiles.h"
#include "tests/common/OpenIntruder.h"
#include "tests/common/RenameIntruder.h"
#include "tests/common/TestSupport.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace forms;
using testsupport::readFile;
using testsupport::writeFile;

// ---- clipboard ----

TEST(ClipboardFiles, RoundTripWithDropEffect)
{
    // The third path is a name of 300 characters plus an extension, longer than a file system
    // allows in one name, so the round trip proves the clipboard code does not cut names; the
    // second mixes a blank, an ampersand and a non-ASCII letter.
    const QString longName = "/pictures/" + QString(300, u'n') + ".jpg";
    const QStringList paths = {"/pictures/a.jpg", "/pictures/with blank & más.jpg", longName};
    // Putting the list with the move effect writes several formats at once, and each of them is
    // checked below.
    ASSERT_TRUE(putFilesOnClipboard(paths, DropEffectMove));

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The drop effect is stored as four bytes, lowest byte first; the same layout read back from
    // another program's clipboard yields 2 further down.
    EXPECT_EQ(data->data(DropEffectFormat), QByteArray("\x02\x00\x00\x00", 4));
    const QByteArray copied = data->data(CopiedFilesFormat);
    // A move is written with the word cut on the first line of the copied-files list, followed by
    // one file URL per line.
    EXPECT_TRUE(copied.startsWith("cut\nfile:///pictures/a.jpg\n")) << copied.toStdString();
    EXPECT_EQ(data->data(CutSelectionFormat), "1");

    // Reading back goes through the same clipboard, so this checks that the formats written above
    // are understood again as a path list with its effect.
    const auto files = filesOnClipboard();
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->paths, paths); // whole names, however long
    EXPECT_EQ(files->dropEffect, std::optional<quint32>(DropEffectMove));

    // A second put replaces the whole clipboard content, so the cut-selection mark written for the
    // move must disappear here rather than linger.
    ASSERT_TRUE(putFilesOnClipboard({"/pictures/b.jpg"}, DropEffectCopy));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data(CopiedFilesFormat).startsWith("copy\n"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(CutSelectionFormat));
    EXPECT_EQ(filesOnClipboard()->dropEffect, std::optional<quint32>(DropEffectCopy));

    // An empty list is refused and reported as false.
    EXPECT_FALSE(putFilesOnClipboard({}, DropEffectCopy));
}

TEST(ClipboardFiles, ListsWrittenByOtherPrograms)
{
    // Writes exactly the given formats, as another program would; the clipboard takes ownership of
    // the new QMimeData, so it is not deleted here.
    auto put = [](std::initializer_list<std::pair<const char*, QByteArray>> formats) {
        auto* d = new QMimeData;
        for (const auto& [f, bytes] : formats)
            d->setData(QString::fromLatin1(f), bytes);
        QGuiApplication::clipboard()->setMimeData(d);
    };

    // A list without any drop effect.
    put({{"text/uri-list", "file:///a/x.jpg\r\nfile:///a/y%20z.jpg\r\n"}});
    // The URI list uses CRLF line ends and a percent-encoded blank, and both must be undone to
    // give plain paths.
    auto files = filesOnClipboard();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->paths, QStringList({"/a/x.jpg", "/a/y z.jpg"}));
    // With no format carrying an effect, the effect stays empty rather than defaulting to copy or
    // move.
    EXPECT_FALSE(files->dropEffect.has_value());

    // Any stored effect is read back as it is.
    put({{"text/uri-list", "file:///a/x.jpg\n"}, {"Preferred DropEffect", QByteArray("\x05\x00\x00\x00", 4)}});
    // A value of 5 is not one of the named effects, yet it comes back unchanged: the reader does
    // not check or map it.
    EXPECT_EQ(filesOnClipboard()->dropEffect, std::optional<quint32>(5));
    // The same effect under Qt's Windows-style MIME name is also found.
    put({{"text/uri-list", "file:///a/x.jpg\n"},
         {"application/x-qt-windows-mime;value=\"Preferred DropEffect\"", QByteArray("\x02\x00\x00\x00", 4)}});
    EXPECT_EQ(filesOnClipboard()->dropEffect, std::optional<quint32>(2));

    // A file manager's copied-files list alone.
    put({{"x-special/gnome-copied-files", "cut\nfile:///a/x.jpg\nfile:///a/b"}});
    // The last entry has no trailing newline and is still taken, and the leading word cut alone
    // sets the move effect.
    files = filesOnClipboard();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->paths, QStringList({"/a/x.jpg", "/a/b"}));
    EXPECT_EQ(files->dropEffect, std::optional<quint32>(DropEffectMove));
    // A separate cut-selection mark of 1 also turns a plain URI list into a move.
    put({{"text/uri-list", "file:///a/x.jpg\n"}, {"application/x-kde-cutselection", "1"}});
    EXPECT_EQ(filesOnClipboard()->dropEffect, std::optional<quint32>(DropEffectMove));

    // No file list: text, web addresses only, an empty clipboard.
    put({{"text/plain", "/a/x.jpg"}});
    EXPECT_FALSE(filesOnClipboard());
    // Only file URLs count; a list with web addresses alone gives no file list at all.
    put({{"text/uri-list", "https://example.org/x.jpg\n"}});
    EXPECT_FALSE(filesOnClipboard());
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(filesOnClipboard());
}

// ---- copy and move ----

namespace {

// Fixture giving each case fresh source and destination folders, its own trash under a new data
// home, and an empty log of shown dialogs and queued answers.
struct FileOps : ::testing::Test {
    QString src;
    QString dst;
    QByteArray dataHome;
    void SetUp() override
    {
        src = testsupport::makeFolder("src");
        dst = testsupport::makeFolder("dst");
        // A trash of its own for every case: what one case trashed does not take the
        // names another expects.
        dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(testsupport::makeFolder("data")));
        // Cases check shownLog() and queue answers, so both start empty here; a leftover queued
        // click would answer the wrong question.
        clearShownLog();
        clearAnswers();
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", dataHome); }
    static bool exists(const QString& p) { return QFileInfo::exists(p); }
};

constexpr quint16 MoveCopyFlags = FOF_NOCONFIRMATION | FOF_RENAMEONCOLLISION; // 24

} // namespace

// Copies one file and one folder into a destination where both names are taken, so each must get a
// numbered free name instead of replacing.
TEST_F(FileOps, CopyRenamesOnCollision)
{
    writeFile(src + "/a.jpg", "new");
    writeFile(src + "/album/one.jpg", "1");
    writeFile(src + "/album/.hidden", "h");
    writeFile(dst + "/a.jpg", "old");
    writeFile(dst + "/a (2).jpg", "older");
    QDir().mkpath(dst + "/album");

    // The folder is given with a trailing slash, and its name still comes out as album, not as an
    // empty name.
    const auto out = shellFileOperation(FO_COPY, {src + "/a.jpg", src + "/album/"}, dst, MoveCopyFlags);
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_FALSE(out.anyOperationsAborted);
    // a (2).jpg is already taken, so the first free number for the file is 3; album is taken once,
    // so the folder becomes album (2).
    EXPECT_EQ(out.done, QStringList({dst + "/a (3).jpg", dst + "/album (2)"}));
    EXPECT_EQ(readFile(dst + "/a.jpg"), "old");
    EXPECT_EQ(readFile(dst + "/a (3).jpg"), "new");
    EXPECT_EQ(readFile(dst + "/album (2)/one.jpg"), "1");
    // Hidden files inside a copied folder are copied too.
    EXPECT_EQ(readFile(dst + "/album (2)/.hidden"), "h");
    EXPECT_TRUE(exists(src + "/a.jpg"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 5);
}

TEST_F(FileOps, CopyKeepsDateAndPermissions)
{
    writeFile(src + "/a.jpg", "data");
    // A fixed time far in the past, so a copy stamped with the current time could not match by
    // chance.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1000000000);
    QFile f(src + "/a.jpg");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    // An unusual mode (owner read and write, group read) makes a default mode on the copy show up
    // as a difference.
    QFile::setPermissions(src + "/a.jpg", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

    ASSERT_EQ(shellFileOperation(FO_COPY, {src + "/a.jpg"}, dst, MoveCopyFlags).result, FileOpOk);
    const QFileInfo copy(dst + "/a.jpg");
    EXPECT_EQ(copy.lastModified().toSecsSinceEpoch(), when.toSecsSinceEpoch());
    // Masking with 0x0FFF keeps Qt's user, group and other permission flags and drops the owner
    // flags, which depend on who is running the test.
    EXPECT_EQ(QFile::permissions(dst + "/a.jpg") & 0x0FFF, QFile::permissions(src + "/a.jpg") & 0x0FFF);
}

// A file replaced just as it is opened for the copy (after it was looked at by its name)
// by a FIFO or a link to an endless device is not copied: the copy fails with the
// reason, leaves nothing in the destination and neither waits nor writes without end.
TEST_F(FileOps, CopyRefusesAFileReplacedAsItIsOpened)
{
    // Each case names the kind of replacement and the reason text the copy must report for it.
    const struct {
        testsupport::Hostile shape;
        const char* says;
    } cases[] = {
        {testsupport::Hostile::Fifo, "it is a FIFO, not a regular file"},
        {testsupport::Hostile::LinkToZero, "it is a link, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testsupport::hostileName(c.shape));
        // The shape's number is put into the name so the two cases never share a file.
        const QString file = writeFile(src + "/picture " + QString::number(int(c.shape)) + ".jpg", "jpeg");
        const QByteArray answer = testsupport::inChild([&] {
            // 64 MiB, written as 64 shifted left by 20 bits; with SIGXFSZ ignored, a write past
            // this size fails instead of killing the process, so an endless copy ends with an
            // error.
            const rlimit fileSize{rlim_t(64) << 20, rlim_t(64) << 20}; // an endless copy ends here
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            ::signal(SIGXFSZ, SIG_IGN);
            // The callback removes the regular file and puts the hostile object under the same
            // name, at the moment between the name being looked at and the file being opened.
            testsupport::swapBeforeOpen(file, [&] {
                ::unlink(QFile::encodeName(file).constData());
                testsupport::makeHostile(c.shape, file, 0);
            });
            // FOF_NOERRORUI keeps the failure out of a dialog, so it comes back only in the
            // outcome's failure text.
            const auto out = shellFileOperation(FO_COPY, {file}, dst, FOF_NOCONFIRMATION | FOF_NOERRORUI);
            // The result number and failure text travel back as one line of bytes, compared whole
            // below.
            return QByteArray::number(out.result) + ' ' + out.failure.toUtf8();
        });
        EXPECT_EQ(answer.toStdString(),
                  (QByteArray::number(FileOpFailed) + ' ' + QFile::encodeName(file) + ": " + c.says).toStdString());
        // Not even a temporary file may remain in the destination after the refused copy.
        EXPECT_TRUE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(FileOps, CopyIntoItsOwnFolderMakesASecondFile)
{
    writeFile(src + "/a.jpg", "x");
    // Flags of 0 would allow a question, yet none is asked: copying into the item's own folder
    // always makes a numbered second file.
    const auto out = shellFileOperation(FO_COPY, {src + "/a.jpg"}, src, 0);
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_EQ(out.done, QStringList({src + "/a (2).jpg"}));
    EXPECT_TRUE(shownLog().isEmpty()); // nothing to ask
}

TEST_F(FileOps, ReplaceAsksUnlessTold)
{
    writeFile(src + "/a.jpg", "new");
    writeFile(src + "/b.jpg", "newb");
    writeFile(dst + "/a.jpg", "old");
    writeFile(dst + "/b.jpg", "oldb");

    // No: that file is skipped, the next one is still asked about.
    queueClick("No");
    queueClick("Yes");
    auto out = shellFileOperation(FO_COPY, {src + "/a.jpg", src + "/b.jpg"}, dst, 0);
    EXPECT_EQ(out.result, FileOpOk);
    // Skipping an item by answering No counts as an aborted part, though the operation as a whole
    // still succeeds.
    EXPECT_TRUE(out.anyOperationsAborted);
    EXPECT_EQ(readFile(dst + "/a.jpg"), "old");
    EXPECT_EQ(readFile(dst + "/b.jpg"), "newb");
    ASSERT_EQ(shownLog().size(), 2);
    EXPECT_EQ(shownLog()[0].title, "Confirm File Replace");
    EXPECT_TRUE(shownLog()[0].text.contains("'a.jpg'"));

    // Unanswered (closed): the operation stops.
    writeFile(src + "/b.jpg", "newer");
    // Nothing is queued now, so the first question stays unanswered; the whole run stops and b.jpg
    // keeps its old content even though its source changed.
    out = shellFileOperation(FO_COPY, {src + "/a.jpg", src + "/b.jpg"}, dst, 0);
    EXPECT_EQ(out.result, FileOpCancelled);
    EXPECT_TRUE(out.anyOperationsAborted);
    EXPECT_EQ(readFile(dst + "/a.jpg"), "old");
    EXPECT_EQ(readFile(dst + "/b.jpg"), "newb");

    // FOF_NOCONFIRMATION replaces without asking.
    clearShownLog();
    out = shellFileOperation(FO_COPY, {src + "/a.jpg"}, dst, FOF_NOCONFIRMATION);
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_EQ(readFile(dst + "/a.jpg"), "new");
    EXPECT_TRUE(shownLog().isEmpty());
}

TEST_F(FileOps, MoveMergesFoldersAndRenames)
{
    writeFile(src + "/album/one.jpg", "1");
    writeFile(src + "/album/two.jpg", "2");
    writeFile(src + "/c.jpg", "c");
    writeFile(dst + "/album/one.jpg", "old1");
    writeFile(dst + "/c.jpg", "oldc");

    // Without renaming: the folder merges, files are replaced (no questions).
    auto out = shellFileOperation(FO_MOVE, {src + "/album"}, dst, FOF_NOCONFIRMATION);
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_EQ(readFile(dst + "/album/one.jpg"), "1");
    EXPECT_EQ(readFile(dst + "/album/two.jpg"), "2");
    // After the merge the source folder itself is gone, not left behind empty.
    EXPECT_FALSE(exists(src + "/album"));

    // With renaming.
    out = shellFileOperation(FO_MOVE, {src + "/c.jpg"}, dst, MoveCopyFlags);
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_EQ(out.done, QStringList({dst + "/c (2).jpg"}));
    EXPECT_EQ(readFile(dst + "/c.jpg"), "oldc");
    EXPECT_FALSE(exists(src + "/c.jpg"));

    // Into its own folder: stays where it is.
    out = shellFileOperation(FO_MOVE, {dst + "/c.jpg"}, dst, MoveCopyFlags);
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_EQ(readFile(dst + "/c.jpg"), "oldc");
}

// Another program makes a file under the item's name just before the item is put in
// place: that file is never replaced. The name goes through the rules for a taken
// name (a free name, or the question), or the copy fails.
TEST_F(FileOps, ANameTakenJustBeforeThePlacingIsNeverReplaced)
{
    // Each case gives the operation, its flags, an optional answer to the replace question and
    // what must come of it.
    struct Case {
        const char* what;
        qint32 operation;
        quint16 flags;
        const char* answer; // to "Confirm File Replace", or nullptr
        qint32 result;
        QStringList done;   // names in dst
        bool sourceStays;
    };
    const QList<Case> cases = {
        {"move, renamed", FO_MOVE, MoveCopyFlags, nullptr, FileOpOk, {"a (2).jpg"}, false},
        {"move, asked, No", FO_MOVE, 0, "No", FileOpOk, {}, true},
        {"copy", FO_COPY, MoveCopyFlags | FOF_NOERRORUI, nullptr, FileOpFailed, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each case, so an item placed by one case cannot take the name another
        // case expects.
        src = testsupport::makeFolder("src");
        dst = testsupport::makeFolder("dst");
        clearAnswers();
        writeFile(src + "/a.jpg", "mine");
        if (c.answer)
            queueClick(c.answer);
        // Makes a file named a.jpg with content theirs appear in the destination just before the
        // item is renamed into place.
        testsupport::intrudeBeforeRename(dst + "/a.jpg", "theirs");
        const auto out = shellFileOperation(c.operation, {src + "/a.jpg"}, dst, c.flags);
        // Confirms the other program really got in before the placing, so the case tested what it
        // claims.
        EXPECT_TRUE(testsupport::intruded());
        EXPECT_EQ(out.result, c.result) << out.failure.toStdString();
        QStringList done;
        for (const QString& d : out.done)
            done << QFileInfo(d).fileName();
        EXPECT_EQ(done, c.done);
        // The intruder's file keeps its content in every case.
        EXPECT_EQ(readFile(dst + "/a.jpg"), "theirs");
        for (const QString& d : out.done)
            EXPECT_EQ(readFile(d), "mine");
        EXPECT_EQ(exists(src + "/a.jpg"), c.sourceStays);
        // Nothing else: no temporary file stays behind.
        EXPECT_EQ(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1 + c.done.size());
    }
    // Empty arguments switch the intrusion off, so later cases run without it.
    testsupport::intrudeBeforeRename({}, {});
}

// On a file system without the exclusive rename, items are still moved and copied,
// and a name taken beforehand still goes through the rules for a taken name.
TEST_F(FileOps, WithoutTheExclusiveRenameNamesAreStillLookedAt)
{
    writeFile(src + "/a.jpg", "a");
    writeFile(src + "/b.jpg", "b");
    writeFile(src + "/album/one.jpg", "1");
    writeFile(dst + "/b.jpg", "old b");
    // Makes the exclusive rename be refused, as on a file system that lacks it, until it is
    // switched back on below.
    testsupport::withoutRenameFlags(true);
    auto out = shellFileOperation(FO_MOVE, {src + "/a.jpg", src + "/b.jpg", src + "/album"}, dst, MoveCopyFlags);
    EXPECT_EQ(out.result, FileOpOk);
    // b.jpg was already taken beforehand, so it becomes b (2).jpg by the ordinary name check
    // instead of by the refused rename.
    EXPECT_EQ(out.done, QStringList({dst + "/a.jpg", dst + "/b (2).jpg", dst + "/album"}));
    writeFile(src + "/c.jpg", "c");
    out = shellFileOperation(FO_COPY, {src + "/c.jpg"}, dst, MoveCopyFlags);
    EXPECT_EQ(out.done, QStringList({dst + "/c.jpg"}));
    // Four items were placed with the exclusive rename refused, so at least four refusals must
    // have been counted.
    EXPECT_GE(testsupport::renameFlagsRefused(), 4);
    testsupport::withoutRenameFlags(false);
    EXPECT_EQ(readFile(dst + "/b.jpg"), "old b");
    EXPECT_EQ(readFile(dst + "/b (2).jpg"), "b");
    EXPECT_EQ(readFile(dst + "/album/one.jpg"), "1");
    EXPECT_EQ(readFile(dst + "/c.jpg"), "c");
    EXPECT_FALSE(exists(src + "/a.jpg") || exists(src + "/b.jpg") || exists(src + "/album"));
}

// Sources the caller has just looked at are taken as it saw them: one it saw missing
// stops the operation before anything is done, as one found missing here does.
TEST_F(FileOps, SourcesAsTheCallerSawThem)
{
    writeFile(src + "/a.jpg", "a");
    writeFile(src + "/b.jpg", "b");
    auto out = shellFileOperation(FO_MOVE, {src + "/a.jpg", src + "/b.jpg"}, dst, MoveCopyFlags | FOF_NOERRORUI,
                                  {S_IFREG | 0644, 0});
    EXPECT_EQ(out.result, FileOpSourceMissing);
    EXPECT_TRUE(exists(src + "/a.jpg"));
    EXPECT_TRUE(out.done.isEmpty());
    out = shellFileOperation(FO_MOVE, {src + "/a.jpg", src + "/b.jpg"}, dst, MoveCopyFlags,
                             {S_IFREG | 0644, SourceNotSeen});
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_EQ(out.done, QStringList({dst + "/a.jpg", dst + "/b.jpg"}));
}

TEST_F(FileOps, MoveResolvesEachFolderOnce)
{
    // Forty pictures of one folder, and one that already lies in the destination,
    // named through a link to it.
    QStringList items;
    // Forty items from one folder let a per-item folder lookup show up as a count far above the
    // limit below.
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("/p%1.jpg").arg(i);
        writeFile(src + name, QByteArray::number(i));
        items << src + name;
    }
    writeFile(dst + "/here.jpg", "here");
    const QString link = testsupport::makeFolder("links") + "/to-dst";
    ASSERT_EQ(::symlink(QFile::encodeName(dst).constData(), QFile::encodeName(link).constData()), 0);
    // The last item names the destination through a link, so only a resolved path shows it already
    // lies in its own folder.
    items << link + "/here.jpg";

    // pathResolutions() counts all lookups made so far, so the difference around the call gives
    // the lookups of this one move.
    const quint64 before = pathResolutions();
    const auto out = shellFileOperation(FO_MOVE, items, dst, MoveCopyFlags);
    const quint64 resolved = pathResolutions() - before;
    EXPECT_EQ(out.result, FileOpOk);
    ASSERT_EQ(out.done.size(), 41);
    EXPECT_EQ(out.done[0], dst + "/p0.jpg");
    // The item is reported under the path it was given, through the link, and neither moved nor
    // numbered.
    EXPECT_EQ(out.done[40], link + "/here.jpg") << "its own folder: it stays";
    EXPECT_EQ(readFile(dst + "/p39.jpg"), "39");
    EXPECT_EQ(readFile(dst + "/here.jpg"), "here");
    EXPECT_FALSE(exists(dst + "/here (2).jpg"));
    // The destination and the two source folders, each once, not per item.
    EXPECT_LE(resolved, 3u);
}

TEST_F(FileOps, MissingDestinationIsCreatedOrAskedFor)
{
    writeFile(src + "/a.jpg", "a");
    // Asked and not answered: nothing happens.
    auto out = shellFileOperation(FO_COPY, {src + "/a.jpg"}, dst + "/new/deeper", FOF_RENAMEONCOLLISION);
    EXPECT_EQ(out.result, FileOpCancelled);
    EXPECT_FALSE(exists(dst + "/new"));
    ASSERT_EQ(shownLog().size(), 1);
    EXPECT_EQ(shownLog()[0].title, "Confirm Create Folder");

    // With FOF_NOCONFIRMATION both missing levels, new and deeper, are made without asking.
    out = shellFileOperation(FO_COPY, {src + "/a.jpg"}, dst + "/new/deeper", MoveCopyFlags);
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_EQ(readFile(dst + "/new/deeper/a.jpg"), "a");
}

TEST_F(FileOps, RefusedRequestsChangeNothing)
{
    writeFile(src + "/a.jpg", "a");
    writeFile(src + "/album/one.jpg", "1");
    writeFile(dst + "/file", "f");
    writeFile(dst + "/album", "a file named like the folder");
    const QString homeLink = src + "/home-link";
    // A link to the home folder, used below to show that the protection looks through links.
    ASSERT_EQ(::symlink(QFile::encodeName(QDir::homePath()).constData(), QFile::encodeName(homeLink).constData()), 0);

    struct Case {
        const char* what;
        qint32 op;
        QStringList items;
        QString dest;
        qint32 result;
    } cases[] = {
        {"missing second source", FO_COPY, {src + "/a.jpg", src + "/none.jpg"}, dst, FileOpSourceMissing},
        {"empty path", FO_COPY, {src + "/a.jpg", ""}, dst, FileOpInvalid},
        {"no items", FO_COPY, {}, dst, FileOpInvalid},
        {"no destination", FO_MOVE, {src + "/a.jpg"}, "", FileOpInvalid},
        {"unknown operation", 7, {src + "/a.jpg"}, dst, FileOpInvalid},
        {"destination is a file", FO_COPY, {src + "/a.jpg"}, dst + "/file", FileOpDestinationUnusable},
        {"folder into itself", FO_COPY, {src + "/a.jpg", src + "/album"}, src + "/album/sub", FileOpIntoItself},
        {"move folder into itself", FO_MOVE, {src + "/album"}, src + "/album", FileOpIntoItself},
        {"home folder", FO_MOVE, {QDir::homePath()}, dst, FileOpProtected},
        {"link to the home folder", FO_DELETE, {homeLink}, "", FileOpProtected},
        {"root folder", FO_DELETE, {"/"}, "", FileOpProtected},
    };
    for (const Case& c : cases) {
        // FOF_NOERRORUI together with the empty log checked below shows refusals are reported by
        // result only.
        const auto out = shellFileOperation(c.op, c.items, c.dest, MoveCopyFlags | FOF_NOERRORUI);
        EXPECT_EQ(out.result, c.result) << c.what;
        EXPECT_TRUE(out.done.isEmpty()) << c.what;
    }
    EXPECT_FALSE(exists(dst + "/a.jpg"));
    EXPECT_FALSE(exists(src + "/album/sub"));
    EXPECT_TRUE(exists(src + "/album/one.jpg"));
    EXPECT_TRUE(shownLog().isEmpty());

    // A folder cannot replace a file (nor the other way round); the failure is shown.
    const auto out = shellFileOperation(FO_COPY, {src + "/album"}, dst, FOF_NOCONFIRMATION);
    EXPECT_EQ(out.result, FileOpFailed);
    EXPECT_EQ(readFile(dst + "/album"), "a file named like the folder");
    ASSERT_EQ(shownLog().size(), 1);
    EXPECT_EQ(shownLog()[0].title, "Error Copying File or Folder");
}

// ---- delete and the trash ----

TEST_F(FileOps, DeleteGoesToTheHomeTrash)
{
    writeFile(src + "/a b%.jpg", "1");
    writeFile(src + "/album/one.jpg", "2");
    const QString trash = homeTrashFolder();
    // With XDG_DATA_HOME pointing at the fixture's own folder, the home trash is its Trash
    // subfolder.
    EXPECT_EQ(trash, QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")) + "/Trash");

    // FOF_ALLOWUNDO sends the items to the trash; FOF_NOCONFIRMATION skips the Confirm Delete
    // question.
    const auto out = shellFileOperation(FO_DELETE, {src + "/a b%.jpg", src + "/album/"}, {},
                                        FOF_NOCONFIRMATION | FOF_ALLOWUNDO);
    ASSERT_EQ(out.result, FileOpOk);
    // Each done entry is the item's new path under files in the trash; the trailing slash on album
    // is dropped.
    EXPECT_EQ(out.done, QStringList({trash + "/files/a b%.jpg", trash + "/files/album"}));
    EXPECT_FALSE(exists(src + "/a b%.jpg"));
    EXPECT_FALSE(exists(src + "/album"));
    EXPECT_EQ(readFile(trash + "/files/album/one.jpg"), "2");

    const QString info = QString::fromUtf8(readFile(trash + "/info/a b%.jpg.trashinfo"));
    const QStringList lines = info.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    // The original path is percent-encoded with slashes kept, so the blank and the percent sign
    // come out as %20 and %25.
    EXPECT_EQ(lines[1], "Path=" + QString::fromLatin1(QUrl::toPercentEncoding(src + "/a b%.jpg", "/")));
    EXPECT_TRUE(lines[1].contains("a%20b%25.jpg"));
    ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
    // mid(13) skips the thirteen characters of DeletionDate= and leaves the local time stamp with
    // no zone.
    const QDateTime when = QDateTime::fromString(lines[2].mid(13), "yyyy-MM-ddThh:mm:ss");
    EXPECT_TRUE(when.isValid());
    EXPECT_LE(qAbs(when.secsTo(QDateTime::currentDateTime())), 60);
    // Masking with 0x0077 keeps Qt's group and other permission flags, which must all be clear.
    EXPECT_EQ(QFileInfo(trash).permissions() & 0x0077, 0); // the trash is private
}

TEST_F(FileOps, TrashKeepsItemsOfTheSameName)
{
    writeFile(src + "/a.jpg", "first");
    // The first a.jpg takes the plain name in the trash, so the next item of that name must be
    // numbered.
    ASSERT_TRUE(moveToTrash(src + "/a.jpg").ok);
    writeFile(src + "/a.jpg", "second");
    const TrashOutcome t = moveToTrash(src + "/a.jpg");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // The stored item and its info file share the numbered name a (2).jpg.
    EXPECT_EQ(t.trashedPath, homeTrashFolder() + "/files/a (2).jpg");
    EXPECT_EQ(t.infoFile, homeTrashFolder() + "/info/a (2).jpg.trashinfo");
    EXPECT_EQ(readFile(homeTrashFolder() + "/files/a.jpg"), "first");
    EXPECT_EQ(readFile(t.trashedPath), "second");

    EXPECT_FALSE(moveToTrash(src + "/a.jpg").ok); // gone now
    // An empty path is refused rather than taken as the current folder.
    EXPECT_FALSE(moveToTrash("").ok);
}

TEST_F(FileOps, LongNamesFitTheirTrashAndCopyNames)
{
    // Names of 255 bytes (the file system's limit), a file and a folder.
    const QString file = QString(251, u'f') + ".jpg";
    const QString folder = QString(255, u'd');
    writeFile(src + "/" + file, "1");
    writeFile(src + "/" + folder + "/in.jpg", "2");
    writeFile(dst + "/" + file, "there");

    // A copy goes through a temporary name beside its target, and a taken name is
    // numbered: both are cut to fit.
    auto out = shellFileOperation(FO_COPY, {src + "/" + file}, dst, MoveCopyFlags);
    ASSERT_EQ(out.result, FileOpOk) << out.failure.toStdString();
    ASSERT_EQ(out.done.size(), 1);
    const QString numbered = out.done[0].mid(dst.size() + 1);
    EXPECT_TRUE(numbered.endsWith(" (2).jpg")) << numbered.toStdString();
    // The name keeps its suffix and is cut back to exactly the 255-byte limit.
    EXPECT_EQ(numbered.size(), 255);
    EXPECT_EQ(readFile(out.done[0]), "1");
    // Only the existing file and the new copy remain; the temporary name did not stay behind.
    EXPECT_EQ(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);

    // Both go to the trash under names that leave room for ".trashinfo"; the info file
    // names the item where it was, whole.
    for (const QString& name : {file, folder}) {
        SCOPED_TRACE(name.size());
        const TrashOutcome t = moveToTrash(src + "/" + name);
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        EXPECT_FALSE(exists(src + "/" + name));
        const QString stored = t.trashedPath.mid(t.trashedPath.lastIndexOf('/') + 1);
        // 255 minus the ten characters of .trashinfo leaves 245, so the info file's name also fits
        // the limit.
        EXPECT_EQ(stored.size(), 245);
        EXPECT_EQ(t.infoFile, homeTrashFolder() + "/info/" + stored + ".trashinfo");
        // Though the stored name is cut, the Path line in the info file keeps the original full
        // name.
        EXPECT_TRUE(readFile(t.infoFile).contains("\nPath=" + QUrl::toPercentEncoding(src + "/" + name, "/") + "\n"));
    }
    EXPECT_TRUE(readFile(homeTrashFolder() + "/files/" + folder.left(245) + "/in.jpg") == "2");
    // The file keeps its .jpg ending when cut: 241 characters plus .jpg make 245.
    EXPECT_TRUE(exists(homeTrashFolder() + "/files/" + QString(241, u'f') + ".jpg"));

    // A second item of such a name gets its own numbered name in the trash.
    writeFile(src + "/" + folder + "/in.jpg", "3");
    const TrashOutcome again = moveToTrash(src + "/" + folder);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    // The taken name is cut further so that 241 characters plus  (2) still make 245.
    EXPECT_EQ(again.trashedPath, homeTrashFolder() + "/files/" + QString(241, u'd') + " (2)");
}

TEST_F(FileOps, DeleteAsksFirstAndDeletesForGoodOnlyWhenToldSo)
{
    writeFile(src + "/a.jpg", "1");
    // Asked, not answered: nothing is deleted.
    auto out = shellFileOperation(FO_DELETE, {src + "/a.jpg"}, {}, FOF_ALLOWUNDO);
    EXPECT_EQ(out.result, FileOpCancelled);
    EXPECT_TRUE(out.anyOperationsAborted);
    EXPECT_TRUE(exists(src + "/a.jpg"));
    ASSERT_EQ(shownLog().size(), 1);
    EXPECT_EQ(shownLog()[0].title, "Confirm Delete");
    // The question mentions the trash, as the item goes there and not away for good.
    EXPECT_TRUE(shownLog()[0].text.contains("Trash"));

    queueClick("Yes");
    out = shellFileOperation(FO_DELETE, {src + "/a.jpg"}, {}, FOF_ALLOWUNDO);
    EXPECT_EQ(out.result, FileOpOk);
    EXPECT_TRUE(exists(homeTrashFolder() + "/files/a.jpg"));

    // Without FOF_ALLOWUNDO: deleted for good, the trash untouched.
    writeFile(src + "/b/c.jpg", "1");
    // Without FOF_ALLOWUNDO a whole folder is removed for good.
    out = shellFileOperation(FO_DELETE, {src + "/b"}, {}, FOF_NOCONFIRMATION);
    EXPECT_EQ(out.result, FileOpOk);
    // An item deleted for good has no new place, so its done entry is an empty string.
    EXPECT_EQ(out.done, QStringList({QString()}));
    EXPECT_FALSE(exists(src + "/b"));
    EXPECT_FALSE(exists(homeTrashFolder() + "/files/b"));
}

TEST_F(FileOps, DeletingALinkLeavesItsTarget)
{
    writeFile(dst + "/kept/one.jpg", "1");
    // src/link points at a folder holding a file, and deleting the link must not reach into that
    // folder.
    ASSERT_TRUE(QFile::link(dst + "/kept", src + "/link"));
    const auto out = shellFileOperation(FO_DELETE, {src + "/link"}, {}, FOF_NOCONFIRMATION);
    EXPECT_EQ(out.result, FileOpOk);
    // isSymLink() is false once the link itself is gone.
    EXPECT_FALSE(QFileInfo(src + "/link").isSymLink());
    EXPECT_EQ(readFile(dst + "/kept/one.jpg"), "1");
}

TEST_F(FileOps, ItemsOnAnotherVolumeGoToThatVolumesTrash)
{
    // /dev/shm is a volume of its own on most machines.
    const QString volume = "/dev/shm";
    struct stat a {}, b {};
    QDir().mkpath(homeTrashFolder());
    // The case runs only where /dev/shm exists, lies on another device than the home trash and can
    // be written; otherwise it is skipped.
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(homeTrashFolder()).constData(), &b) != 0 ||
        a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";
    const QString uid = QString::number(::getuid());
    // The per-user trash at the top of that volume is named .Trash- followed by the user id.
    const QString trash = volume + "/.Trash-" + uid;
    const bool trashExisted = QFileInfo::exists(trash);
    // Process id and current milliseconds make the name unlikely to meet another run's leftovers
    // on the shared volume.
    const QString name = QStringLiteral("lumori-test-%1-%2.jpg").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    writeFile(volume + "/" + name, "x");

    const TrashOutcome t = moveToTrash(volume + "/" + name);
    const QString info = QString::fromUtf8(readFile(t.infoFile));
    // Clean up before checking.
    QFile::remove(t.trashedPath);
    QFile::remove(t.infoFile);
    QFile::remove(volume + "/" + name);
    if (!trashExisted)
        QDir(trash).removeRecursively();

    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // Where a shared .Trash folder exists on the volume, the item may go there instead, so its
    // place is checked only without one.
    if (!QFileInfo(volume + "/.Trash").isDir()) {
        EXPECT_EQ(t.trashedPath, trash + "/files/" + name);
    }
    // On another volume the Path line is relative to the volume's top, so it holds the bare name
    // with no leading folder.
    EXPECT_TRUE(info.contains("\nPath=" + name + "\n")) << info.toStdString(); // relative to the volume's top
}

// Names that are not valid UTF-8 (Latin-1 bytes) are copied, moved, trashed and put on
// the clipboard by their bytes.
TEST_F(FileOps, NamesThatAreNotUtf8KeepTheirBytes)
{
    // Makes a file by raw bytes with open(); O_EXCL makes it fail if the name already exists.
    auto make = [](const QByteArray& path, const QByteArray& bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    // lstat() looks at the name itself, so a link would count even if its target were missing.
    auto there = [](const QByteArray& path) {
        struct stat st {};
        return ::lstat(path.constData(), &st) == 0;
    };
    // The fixture folders' paths as bytes, to which raw name bytes are appended below.
    const QByteArray s = fsname::encode(src), d = fsname::encode(dst);
    ASSERT_EQ(::mkdir((s + "/Gr\xfc\xdf" "e").constData(), 0755), 0);
    make(s + "/Gr\xfc\xdf" "e/caf\xe9.jpg", "1");
    make(s + "/\xe9t\xe9.jpg", "2");
    // fsname::decode() turns the raw bytes into a QString that fsname::encode() maps back to the
    // same bytes.
    const QString folder = fsname::decode(s + "/Gr\xfc\xdf" "e");
    const QString file = fsname::decode(s + "/\xe9t\xe9.jpg");

    auto out = shellFileOperation(FO_COPY, {folder, file}, dst, MoveCopyFlags);
    ASSERT_EQ(out.result, FileOpOk) << out.failure.toStdString();
    EXPECT_TRUE(there(d + "/Gr\xfc\xdf" "e/caf\xe9.jpg"));
    EXPECT_TRUE(there(d + "/\xe9t\xe9.jpg"));
    // The done paths decode the exact destination bytes, showing the copy kept each byte.
    EXPECT_EQ(out.done, QStringList({fsname::decode(d + "/Gr\xfc\xdf" "e"), fsname::decode(d + "/\xe9t\xe9.jpg")}));

    // A second copy renames on collision, by the same bytes.
    out = shellFileOperation(FO_COPY, {file}, dst, MoveCopyFlags);
    ASSERT_EQ(out.result, FileOpOk) << out.failure.toStdString();
    EXPECT_TRUE(there(d + "/\xe9t\xe9 (2).jpg"));

    // The sub folder does not exist yet and MoveCopyFlags includes FOF_NOCONFIRMATION, so it is
    // made without a question.
    out = shellFileOperation(FO_MOVE, {file}, dst + "/sub", MoveCopyFlags);
    ASSERT_EQ(out.result, FileOpOk) << out.failure.toStdString();
    EXPECT_TRUE(there(d + "/sub/\xe9t\xe9.jpg"));
    EXPECT_FALSE(there(s + "/\xe9t\xe9.jpg"));

    // To the trash: its record names the bytes, percent-encoded.
    out = shellFileOperation(FO_DELETE, {folder}, {}, FOF_NOCONFIRMATION | FOF_ALLOWUNDO);
    ASSERT_EQ(out.result, FileOpOk) << out.failure.toStdString();
    EXPECT_FALSE(there(s + "/Gr\xfc\xdf" "e"));
    const QByteArray trash = fsname::encode(homeTrashFolder());
    EXPECT_TRUE(there(trash + "/files/Gr\xfc\xdf" "e/caf\xe9.jpg"));
    // The QFile is given an open descriptor from a byte path, so its name is never used to open
    // the file.
    QFile info(QString::fromLatin1(trash) + "/info/" + fsname::decode(QByteArray("Gr\xfc\xdf" "e.trashinfo")));
    const int fd = ::open((trash + "/info/Gr\xfc\xdf" "e.trashinfo").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(info.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    // The record's Path ends in the name's bytes, each high byte written as %XX in upper-case hex.
    EXPECT_TRUE(info.readAll().contains("/Gr%FC%DFe\n"));

    // Deleting for good by a decoded name must reach the same bytes on disk.
    out = shellFileOperation(FO_DELETE, {fsname::decode(d + "/\xe9t\xe9 (2).jpg")}, {}, FOF_NOCONFIRMATION);
    ASSERT_EQ(out.result, FileOpOk) << out.failure.toStdString();
    EXPECT_FALSE(there(d + "/\xe9t\xe9 (2).jpg"));

    // The clipboard: the path comes back as the same bytes.
    const QString moved = fsname::decode(d + "/sub/\xe9t\xe9.jpg");
    ASSERT_TRUE(putFilesOnClipboard({moved}, DropEffectCopy));
    // The URI list percent-encodes the raw bytes of the name.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data(UriListFormat).contains("/sub/%E9t%E9.jpg"));
    const auto files = filesOnClipboard();
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->paths.size(), 1);
    // Encoding the path read back from the clipboard gives exactly the bytes of the moved file.
    EXPECT_EQ(fsname::encode(files->paths.first()), d + "/sub/\xe9t\xe9.jpg");

    // Qt's clean-up of the test folders would not find these names.
    out = shellFileOperation(FO_DELETE,
                             {fsname::decode(d + "/Gr\xfc\xdf" "e"), moved, fsname::decode(d + "/\xe9t\xe9.jpg"),
                              fsname::decode(trash + "/files/Gr\xfc\xdf" "e"),
                              fsname::decode(trash + "/info/Gr\xfc\xdf" "e.trashinfo")},
                             {}, FOF_NOCONFIRMATION);
    EXPECT_EQ(out.result, FileOpOk) << out.failure.toStdString();
}
