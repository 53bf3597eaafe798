// The cell's in-place editor: the rename commit on real files in a temporary folder
// (checks, questions, case-only renames, failures undone) and the sub-title edit.
#include "GridFixture.h"

#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/Passes.h"
#include "tests/common/Allowance.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {

class EditEvents : public KvTNEvents {
public:
    QStringList log;
    QString fileName;
    QString folder;
    void GetMyFilename(QString& File) override { File = fileName; }
    void GetCurrentPath(QString& path) override { path = folder; }
    void FileRenamed(const QString& OldName, const QString& NewName) override
    {
        log.append(QStringLiteral("FileRenamed %1 | %2").arg(OldName, NewName));
    }
    void SubTitleChanged(const QString& newTitle) override { log.append(QStringLiteral("SubTitleChanged ") + newTitle); }
    void RefreshFolders() override { log.append(QStringLiteral("RefreshFolders")); }
};

class CellEditTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    EditEvents events;
    std::unique_ptr<KvTN> cell;
    QTemporaryDir dir;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cell = std::make_unique<KvTN>();
        cell->SetContext(&services, 1100, 5000, QStringLiteral("Lumori Test"));
        cell->SetSize(true, 120, 90, 2);
        cell->setEvents(&events);
        cell->DescriptionIsFilename(true);
        cell->show();
        events.folder = dir.path();
    }
    void TearDown() override
    {
        cell.reset();
        setLibraryFoundation(nullptr);
    }
    QLineEdit* editor() const { return cell->findChild<QLineEdit*>(QStringLiteral("txtDescription")); }
    // Names go to and come from the disk byte for byte (names that are not UTF-8 too).
    void touch(const QString& name)
    {
        const int fd = ::open(fsname::encode(dir.filePath(name)).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
    QStringList files() const
    {
        QStringList out;
        if (DIR* d = ::opendir(fsname::encode(dir.path()).constData())) {
            while (const dirent* e = ::readdir(d))
                if (e->d_type == DT_REG)
                    out.append(fsname::decode(QByteArray(e->d_name)));
            ::closedir(d);
        }
        out.sort();
        return out;
    }
    // The editor loses the focus inside a pass, as when the grid's layout hides the cell;
    // `meanwhile` runs in the pass after it.
    void loseFocusInAPass(const std::function<void()>& meanwhile = {})
    {
        const forms::PassScope layout;
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editor(), &out);
        if (meanwhile)
            meanwhile();
    }
    // Waits until the steps the pass left have run.
    static void afterThePass()
    {
        bool ended = false;
        forms::whenPassesEnd(qApp, [&] { ended = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }));
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& c : services.callsTo(QStringLiteral("Msgbox")))
            out.append(c.args.value(0));
        return out;
    }
    // Opens the rename editor on `from`, types `typed` and presses Enter.
    void renameTo(const QString& from, const QString& typed)
    {
        events.fileName = from;
        cell->description(QStringLiteral("Picture ") + from);
        cell->Rename();
        ASSERT_TRUE(cell->Editing());
        editor()->setText(typed);
        QTest::keyClick(editor(), Qt::Key_Return);
    }
};

} // namespace

TEST_F(CellEditTest, RenameCommitTable)
{
    struct Case {
        const char* typed;
        std::deque<qint16> answers;
        const char* message;   // the first message shown, empty for none
        bool open;             // the editor stays open
        const char* after;     // the file afterwards
    };
    const QList<Case> cases = {
        {"   ", {}, "You must type a filename", true, "a.jpg"},
        {".jpg", {}, "There is only the extension, no filename", true, "a.jpg"},
        {".", {}, "There is only the extension, no filename", true, "a.jpg"},
        {"a.jpg", {}, "", false, "a.jpg"},
        {"b.png", {7}, "You have specified a new extension '.png' for the file 'a.jpg', changing the file extension "
                       "may make the file unuseable.\r\n\r\nDo you wish to apply this change?",
         true, "a.jpg"},
        {"b.png", {6}, "You have specified a new extension '.png'", false, "b.png"},
        {"b", {6}, "You have specified a new extension '.'", false, "b"},
        {" c.jpg", {}, "", false, " c.jpg"},
        {"d.JPG", {}, "", false, "d.JPG"},
        {"x/y.jpg", {}, "Rename failed: Invalid characters in filename", true, "a.jpg"},
        {"..", {6}, "You have specified a new extension '.'", true, "a.jpg"},
        {"taken.jpg", {}, "Rename failed: File exists", true, "a.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const QString& f : files())
            QFile::remove(dir.filePath(f));
        touch(QStringLiteral("a.jpg"));
        touch(QStringLiteral("taken.jpg"));
        services.clear();
        services.msgboxAnswers = c.answers;
        events.log.clear();
        renameTo(QStringLiteral("a.jpg"), QString::fromUtf8(c.typed));
        const QStringList shown = messages();
        if (*c.message) {
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_TRUE(shown.first().startsWith(QString::fromUtf8(c.message))) << shown.first().toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        }
        EXPECT_EQ(cell->Editing(), c.open);
        EXPECT_FALSE(cell->commitBusy());
        const QString after = QString::fromUtf8(c.after);
        EXPECT_TRUE(QFile::exists(dir.filePath(after)));
        if (after != QLatin1String("a.jpg")) {
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.jpg"))));
            EXPECT_EQ(events.log, QStringList{QStringLiteral("FileRenamed %1/a.jpg | %2").arg(dir.path(), after)});
            EXPECT_EQ(cell->description(), QStringLiteral("Picture ") + after);
        } else {
            EXPECT_TRUE(events.log.isEmpty()) << events.log.join(u'|').toStdString();
        }
        QTest::keyClick(editor(), Qt::Key_Escape);
    }
}

TEST_F(CellEditTest, CaseOnlyRenameGoesThroughAFreeTemporaryName)
{
    touch(QStringLiteral("a.jpg"));
    touch(QStringLiteral("1$_a.JPG"));
    events.folder = dir.path() + u'/'; // a trailing separator gives the same old path
    renameTo(QStringLiteral("a.jpg"), QStringLiteral("a.JPG"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(files(), (QStringList{QStringLiteral("1$_a.JPG"), QStringLiteral("a.JPG")}));
    EXPECT_EQ(events.log, QStringList{QStringLiteral("FileRenamed %1/a.jpg | a.JPG").arg(dir.path())});
}

TEST_F(CellEditTest, LongNames)
{
    // A change of letter case of a name at the file system's limit (255 bytes): the
    // temporary name is cut to fit.
    const QString name = QString(251, u'p') + QStringLiteral(".jpg");
    const QString upper = QString(251, u'p') + QStringLiteral(".JPG");
    touch(name);
    renameTo(name, upper);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    EXPECT_EQ(files(), QStringList{upper});
    EXPECT_FALSE(cell->Editing());

    // A name longer than the file system takes is reported as too long.
    services.clear();
    events.log.clear();
    renameTo(upper, QString(252, u'q') + QStringLiteral(".jpg"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Rename failed: File name too long")});
    EXPECT_TRUE(cell->Editing());
    EXPECT_EQ(files(), QStringList{upper});
    EXPECT_TRUE(events.log.isEmpty());
}

TEST_F(CellEditTest, CaseOnlyRenameWhoseSecondStepFailsIsUndone)
{
    // On a case-sensitive file system a.JPG can be another file: the second step is
    // refused and the file gets its old name back.
    touch(QStringLiteral("a.jpg"));
    touch(QStringLiteral("a.JPG"));
    renameTo(QStringLiteral("a.jpg"), QStringLiteral("a.JPG"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(QStringLiteral("Rename failed: ")));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("a.JPG"), QStringLiteral("a.jpg")}));
    EXPECT_TRUE(events.log.isEmpty());
    EXPECT_TRUE(cell->Editing());
}

TEST_F(CellEditTest, MissingFileRefreshesAndReadOnlyFolderFails)
{
    renameTo(QStringLiteral("gone.jpg"), QStringLiteral("new.jpg"));
    EXPECT_EQ(events.log, QStringList{QStringLiteral("RefreshFolders")});
    EXPECT_FALSE(cell->Editing());
    EXPECT_EQ(cell->description(), QStringLiteral("Picture gone.jpg"));

    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    touch(QStringLiteral("a.jpg"));
    events.log.clear();
    ASSERT_EQ(::chmod(fsname::encode(dir.path()).constData(), 0555), 0);
    renameTo(QStringLiteral("a.jpg"), QStringLiteral("b.jpg"));
    ::chmod(fsname::encode(dir.path()).constData(), 0755);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(QStringLiteral("Rename failed: Permission denied")));
    EXPECT_TRUE(events.log.isEmpty());
}

TEST_F(CellEditTest, RenameOfANameThatIsNotUtf8AndCaptionReplacement)
{
    const QString odd = fsname::decode(QByteArray("caf\xe9.jpg"));
    touch(odd);
    events.fileName = odd;
    cell->description(odd + QStringLiteral(" & ") + odd);
    cell->Rename();
    editor()->setText(QStringLiteral("cafe.jpg"));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(files(), QStringList{QStringLiteral("cafe.jpg")});
    EXPECT_EQ(cell->description(), QStringLiteral("cafe.jpg & cafe.jpg"));
}

TEST_F(CellEditTest, EscapeEnterAndLostFocus)
{
    touch(QStringLiteral("a.jpg"));
    events.fileName = QStringLiteral("a.jpg");
    cell->description(QStringLiteral("a.jpg"));
    cell->Rename();
    editor()->setText(QStringLiteral("b.jpg"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(cell->Editing());
    EXPECT_EQ(files(), QStringList{QStringLiteral("a.jpg")});
    EXPECT_TRUE(events.log.isEmpty());

    // Enter commits once; the lost focus that follows does nothing.
    cell->Rename();
    editor()->setText(QStringLiteral("b.jpg"));
    QTest::keyClick(editor(), Qt::Key_Return);
    cell->commitEditor();
    EXPECT_EQ(events.log.size(), 1);
    EXPECT_EQ(files(), QStringList{QStringLiteral("b.jpg")});

    // Rename does nothing outside file-name mode.
    cell->DescriptionIsFilename(false);
    cell->Rename();
    EXPECT_FALSE(cell->Editing());
}

// The editor's focus lost inside a pass (the grid's layout hiding the cell, a window made
// smaller) commits once the pass has ended, where its question can wait for the user:
// nothing is asked or renamed inside the pass, and afterwards the edit as it stood
// commits once, for the file it was editing. A refill that closed the editor meanwhile
// leaves the caption alone; the focus back in the editor leaves the edit open; a cell
// that is gone commits nothing.
TEST_F(CellEditTest, AFocusLostInAPassCommitsOnceThePassHasEnded)
{
    enum Meanwhile { Nothing, Refill, FocusBack, Gone };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        std::deque<qint16> answers;
        bool asked;         // the extension question came, after the pass
        const char* after;  // the file afterwards
        bool open;          // the editor is open afterwards
        const char* caption; // the caption afterwards
    };
    const Case cases[] = {
        {"answered Yes", Nothing, {6}, true, "b.png", false, "Picture b.png"},
        {"answered No", Nothing, {7}, true, "a.jpg", true, nullptr},
        {"refilled, answered Yes", Refill, {6}, true, "b.png", false, "Picture z.jpg"},
        {"refilled, answered No", Refill, {7}, true, "a.jpg", false, "Picture z.jpg"},
        {"focus back in the editor", FocusBack, {6}, false, "a.jpg", true, nullptr},
        {"cell gone", Gone, {6}, false, "a.jpg", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!cell) {
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        for (const QString& f : files())
            QFile::remove(dir.filePath(f));
        touch(QStringLiteral("a.jpg"));
        services.clear();
        services.msgboxAnswers = c.answers;
        events.log.clear();
        events.fileName = QStringLiteral("a.jpg");
        cell->description(QStringLiteral("Picture a.jpg"));
        cell->Rename();
        ASSERT_TRUE(cell->Editing());
        editor()->setText(QStringLiteral("b.png"));
        loseFocusInAPass([&] {
            EXPECT_TRUE(messages().isEmpty());
            EXPECT_EQ(files(), QStringList{QStringLiteral("a.jpg")});
            if (c.meanwhile == Refill)
                cell->description(QStringLiteral("Picture z.jpg"));
            if (c.meanwhile == Gone)
                cell.reset();
        });
        if (c.meanwhile == FocusBack) {
            QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(editor(), &in);
        }
        afterThePass();
        ASSERT_FALSE(HasFatalFailure());

        EXPECT_EQ(messages().size(), c.asked ? 1 : 0) << messages().join(u'|').toStdString();
        if (c.asked)
            EXPECT_TRUE(messages().value(0).startsWith(QStringLiteral("You have specified a new extension '.png'")));
        EXPECT_EQ(files(), QStringList{QString::fromUtf8(c.after)});
        if (QLatin1String(c.after) != QLatin1String("a.jpg"))
            EXPECT_EQ(events.log, QStringList{QStringLiteral("FileRenamed %1/a.jpg | b.png").arg(dir.path())});
        else
            EXPECT_TRUE(events.log.isEmpty()) << events.log.join(u'|').toStdString();
        if (!cell)
            continue;
        EXPECT_FALSE(cell->commitBusy());
        EXPECT_EQ(cell->Editing(), c.open);
        if (c.open)
            EXPECT_EQ(editor()->text(), QStringLiteral("b.png"));
        if (c.caption)
            EXPECT_EQ(cell->description(), QString::fromUtf8(c.caption));

        // Once: a later loss of focus, or the next turn, commits nothing again.
        services.clear();
        events.log.clear();
        if (cell->Editing())
            QTest::keyClick(editor(), Qt::Key_Escape);
        cell->commitEditor();
        QCoreApplication::processEvents();
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_TRUE(events.log.isEmpty());
    }
}

// A rename whose focus went in a pass renames the file it was opened for, in the folder
// it was in then, whatever folder the grid names by the time it commits: where that file
// has gone meanwhile nothing is renamed, not even a file of the same name in the folder
// shown now, and the session log says so.
TEST_F(CellEditTest, ARenameWhoseFileWentInThePassRenamesNothingElse)
{
    QTemporaryDir shownNow;
    ASSERT_TRUE(shownNow.isValid());
    touch(QStringLiteral("a.jpg"));
    testsupport::writeFile(QDir(shownNow.path()).filePath(QStringLiteral("a.jpg")), "y");
    events.fileName = QStringLiteral("a.jpg");
    cell->description(QStringLiteral("Picture a.jpg"));
    cell->Rename();
    ASSERT_TRUE(cell->Editing());
    editor()->setText(QStringLiteral("b.jpg"));
    loseFocusInAPass([&] {
        events.folder = shownNow.path();
        ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("a.jpg"))));
    });
    afterThePass();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(QDir(shownNow.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.jpg")});
    EXPECT_EQ(events.log, QStringList{QStringLiteral("RefreshFolders")});
    EXPECT_TRUE(messages().isEmpty());
    bool told = false;
    for (const QString& line : services.linesOf(QStringLiteral("SessionLogAdd")))
        told = told || line.startsWith(QStringLiteral("Rename not made: ") + dir.filePath(QStringLiteral("a.jpg")));
    EXPECT_TRUE(told) << services.linesOf(QStringLiteral("SessionLogAdd")).join(u'\n').toStdString();
    EXPECT_FALSE(cell->Editing());
}

// A sub-title edit whose focus went in a pass is reported once the pass has ended; one
// whose picture a refill has taken from the cell meanwhile is not reported for the
// picture the cell now shows.
TEST_F(CellEditTest, ASubTitleEditWhoseFocusWentInAPassIsReportedAfterIt)
{
    for (const bool refill : {false, true}) {
        SCOPED_TRACE(refill ? "refilled" : "as it was");
        events.log.clear();
        cell->SubTitle(QStringLiteral("Tom"));
        cell->ChangeSubtitle();
        ASSERT_TRUE(cell->Editing());
        editor()->setText(QStringLiteral("Ann"));
        loseFocusInAPass([&] {
            EXPECT_TRUE(events.log.isEmpty());
            if (refill)
                cell->SubTitle(QStringLiteral("Another picture's"));
        });
        afterThePass();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(events.log, refill ? QStringList{} : QStringList{QStringLiteral("SubTitleChanged Ann")});
        EXPECT_EQ(cell->SubTitle(), refill ? QStringLiteral("Another picture's") : QStringLiteral("Ann"));
        EXPECT_FALSE(cell->Editing());
    }
}

TEST_F(CellEditTest, SubTitleEdit)
{
    cell->SubTitle(QStringLiteral("Tom & Ann"));
    cell->ChangeSubtitle();
    ASSERT_TRUE(cell->Editing());
    EXPECT_EQ(editor()->text(), QStringLiteral("Tom & Ann"));
    QTest::keyClick(editor(), Qt::Key_Return); // unchanged: nothing
    EXPECT_TRUE(events.log.isEmpty());
    cell->ChangeSubtitle();
    editor()->setText(QStringLiteral("Ann & Tom"));
    QTest::keyClick(editor(), Qt::Key_Return);
    cell->ChangeSubtitle();
    editor()->clear();
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(events.log, (QStringList{QStringLiteral("SubTitleChanged Ann & Tom"), QStringLiteral("SubTitleChanged ")}));
    EXPECT_TRUE(files().isEmpty()); // no file was touched
}
