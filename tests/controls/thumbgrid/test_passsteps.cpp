// Steps the grid's own layout sets off that may ask the user run once the layout pass
// has ended, where the question is a real box and its answer is acted on: the grid as
// the host's grid mode sets it up, with the application's own message box.
#include "GridFixture.h"

#include "controls/fundamentals/Fundamentals.h"
#include "host/GridHost.h"
#include "host/HostSetup.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Passes.h"
#include "tests/common/Allowance.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WindowedServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

using namespace tessaly;
using gridtest::GridTest;

namespace {

class GridOfAFolder : public ::testing::Test {
protected:
    QMainWindow main;
    Fundamentals* fundamentals = nullptr;
    QString folder;
    lumorihost::FolderGrid shown;

    void SetUp() override
    {
        forms::clearAnswers();
        forms::clearShownLog();
        fundamentals = lumorihost::setUpMainWindow(main);
        folder = testsupport::makeFolder(QStringLiteral("grid of a folder"));
        for (int i = 0; i < 12; ++i) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 30, 200, 220));
            ASSERT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar(u'0'))),
                                     "JPG"));
        }
        shown = lumorihost::showFolderGrid(main, *fundamentals, folder);
        ASSERT_TRUE(testsupport::showActive(&main));
        // The whole list on the first page, filled.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return shown.grid->visibleCells() >= 12 && !shown.grid->cell(11)->isHidden();
        }));
    }
    void TearDown() override
    {
        shown.grid->setEvents(nullptr);
        forms::clearAnswers();
    }

    bool exists(const char* name) const { return QFile::exists(QDir(folder).filePath(QLatin1String(name))); }

    // The rename editor of the last picture, its new name typed, the focus in it.
    QLineEdit* renameLastPicture(const QString& typed)
    {
        KvTN* cell = shown.grid->cell(11);
        cell->Rename();
        auto* editor = cell->findChild<QLineEdit*>(QStringLiteral("txtDescription"));
        if (!editor || !cell->Editing() || editor->text() != QLatin1String("photo11.jpg"))
            return nullptr;
        QTest::keyClicks(editor, typed);
        return editor;
    }

    // The window made smaller: the grid's own layout hides the last picture's cell.
    void shrinkWindow()
    {
        main.resize(420, 300);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown.grid->visibleCells() < 12; }));
    }

    QList<forms::Shown> renameQuestions() const
    {
        QList<forms::Shown> out;
        for (const forms::Shown& s : forms::shownLog())
            if (s.title == QLatin1String("File Rename"))
                out.append(s);
        return out;
    }
};

} // namespace

// A picture renamed in place to a new extension; the window is made smaller, so that the
// grid's own layout hides that cell while the editor has the focus: the commit that the
// lost focus starts inside the layout asks its question once the layout has ended, in a
// real box with Yes and No, and acts on the answer. No keeps the file; Yes renames it.
struct Answered {
    const char* answer;
    bool renamed;
};

void PrintTo(const Answered& a, std::ostream* os) { *os << a.answer; }

class AnEditCommittedByALayout : public GridOfAFolder, public ::testing::WithParamInterface<Answered> {};

TEST_P(AnEditCommittedByALayout, AsksOnceTheLayoutHasEndedAndActsOnTheAnswer)
{
    QLineEdit* editor = renameLastPicture(QStringLiteral("photo11.png"));
    ASSERT_TRUE(editor);
    ASSERT_EQ(QApplication::focusWidget(), editor);
    forms::queueClick(QString::fromLatin1(GetParam().answer));
    shrinkWindow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !renameQuestions().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(exists("photo11.jpg"), !GetParam().renamed);
    EXPECT_EQ(exists("photo11.png"), GetParam().renamed);
    const QList<forms::Shown> asked = renameQuestions();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().text.startsWith(QStringLiteral("You have specified a new extension '.png'")));
    EXPECT_EQ(asked.first().buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(asked.first().answeredByQueue);
    EXPECT_EQ(forms::pendingAnswers(), 0);
}

INSTANTIATE_TEST_SUITE_P(GridOfAFolder, AnEditCommittedByALayout,
                         ::testing::Values(Answered{"No", false}, Answered{"Yes", true}),
                         [](const ::testing::TestParamInfo<Answered>& i) { return std::string(i.param.answer); });

namespace {

// The grid mode's host of a folder that also writes down what the grid tells it, and that
// can move on to another list from inside the grid's layout pass, as a host whose user
// picks another folder while the window is resized does.
class TellingHost : public lumorihost::FolderGridHost {
public:
    TellingHost(KvTNContainer& grid, Fundamentals& services, QString folder, QStringList& told)
        : FolderGridHost(grid, services, folder, QSize(120, 90)), folder_(std::move(folder)), told_(told)
    {
    }
    std::function<void()> onLayout; // once, at the end of the next layout

    void MakeVisible() override
    {
        if (auto step = std::exchange(onLayout, {}))
            step();
    }
    void SubTitleChanged(qint32 Id, QString& newValue) override
    {
        QString name;
        getFileName(Id, name);
        told_.append(QStringLiteral("SubTitleChanged %1 | %2").arg(QDir(folder_).filePath(name), newValue));
    }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        told_.append(QStringLiteral("%1 %2 | %3").arg(action, item, Dest));
    }

private:
    QString folder_;
    QStringList& told_;
};

struct MovedOn {
    const char* name;
    bool rename;       // the rename editor, else the sub-title editor
    bool otherFolder;  // a folder of the same names, else the same folder listed again
};

void PrintTo(const MovedOn& m, std::ostream* os) { *os << m.name; }

} // namespace

// The last picture's editor open with a new text, the window made smaller: the layout
// takes the editor's focus, and in the same pass the host moves on to another folder
// whose pictures have the same names, or lists the folder again with a picture added in
// front. The edit committed after the pass acts on the picture it was opened for only:
// the rename renames that file and no other; the sub-title typed for it is reported for
// no other picture.
class AnEditWhoseHostMovesOn : public GridOfAFolder, public ::testing::WithParamInterface<MovedOn> {
protected:
    QStringList told;
    std::unique_ptr<TellingHost> first, next;
};

TEST_P(AnEditWhoseHostMovesOn, ActsOnlyOnThePictureItWasOpenedFor)
{
    const MovedOn& c = GetParam();
    first = std::make_unique<TellingHost>(*shown.grid, *fundamentals, folder, told);
    shown.grid->setEvents(first.get());
    QString other = folder;
    if (c.otherFolder) {
        other = testsupport::makeFolder(QStringLiteral("grid of another folder"));
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QDir(folder).filePath(name), QDir(other).filePath(name)));
    } else {
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(QStringLiteral("photo00.jpg")),
                                QDir(folder).filePath(QStringLiteral("a new one.jpg"))));
    }
    next = std::make_unique<TellingHost>(*shown.grid, *fundamentals, other, told);

    KvTN* cell = shown.grid->cell(11);
    if (c.rename)
        cell->Rename();
    else
        cell->ChangeSubtitle();
    auto* editor = cell->findChild<QLineEdit*>(QStringLiteral("txtDescription"));
    ASSERT_TRUE(editor && cell->Editing());
    if (c.rename)
        ASSERT_EQ(editor->text(), QStringLiteral("photo11.jpg"));
    QTest::keyClicks(editor, c.rename ? QStringLiteral("renamed.jpg") : QStringLiteral("Ann"));
    ASSERT_EQ(QApplication::focusWidget(), editor);

    first->onLayout = [&] {
        shown.grid->setEvents(next.get());
        shown.grid->ImageCount(next->count());
    };
    shrinkWindow();
    ASSERT_FALSE(first->onLayout);
    bool ended = false;
    forms::whenPassesEnd(qApp, [&] { ended = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }));

    const QString edited = QDir(folder).filePath(QStringLiteral("photo11.jpg"));
    if (c.rename) {
        EXPECT_FALSE(QFile::exists(edited));
        EXPECT_TRUE(exists("renamed.jpg"));
        EXPECT_TRUE(QFile::exists(QDir(other).filePath(QStringLiteral("photo11.jpg"))));
        EXPECT_FALSE(QFile::exists(QDir(other).filePath(QStringLiteral("renamed.jpg"))));
        EXPECT_EQ(told, QStringList{QStringLiteral("File_Rename %1 | renamed.jpg").arg(edited)});
    } else {
        EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
        EXPECT_FALSE(cell->Editing());
    }
    EXPECT_TRUE(forms::shownLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(GridOfAFolder, AnEditWhoseHostMovesOn,
                         ::testing::Values(MovedOn{"RenameThenAnotherFolder", true, true},
                                           MovedOn{"SubTitleThenAnotherFolder", false, true},
                                           MovedOn{"SubTitleThenTheFolderListedAgain", false, false}),
                         [](const ::testing::TestParamInfo<MovedOn>& i) { return std::string(i.param.name); });

namespace {

// The application's message box over services whose help location runs out of memory as
// often as asked: a cell the grid loads in its layout then fails.
class StarvedFundamentals : public Fundamentals {
public:
    mutable int failures = 0;
    QString HelpLocation() const override
    {
        if (failures > 0) {
            --failures;
            throw std::bad_alloc();
        }
        return Fundamentals::HelpLocation();
    }
};

} // namespace

// The layout that runs out of memory loading a cell cannot ask inside its pass: once the
// pass has ended the question comes in a real box with Retry and Cancel, Retry lays the
// grid out again, and Cancel gives up the loaded cells and tells the host.
TEST_F(GridTest, OutOfMemoryInTheLayoutIsAskedAfterItAndCanBeAnsweredRetry)
{
    // The deferred tick runs only when the test fires it (settle).
    tick()->setInterval(600000);
    StarvedFundamentals starved;
    starved.ReadProperties();
    starved.ApplicationName(QStringLiteral("Lumori Test"));
    grid->SetContext(&starved, 1000, 5000, QStringLiteral("Lumori Test"));
    forms::clearAnswers();

    struct Case {
        const char* answer;
        qint32 cells;          // loaded afterwards
        QStringList told;      // the host's events
    } cases[] = {
        {"Retry", 6, {QStringLiteral("MakeVisible")}},
        {"Cancel", 1, {QStringLiteral("OutOfMemory")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Two cells loaded; the larger page loads four more, and the first of them fails.
        page(2, 1);
        grid->ResizeCompleted();
        ASSERT_EQ(grid->cellCount(), 2);
        forms::clearShownLog();
        starved.failures = 1;
        forms::queueClick(QString::fromLatin1(c.answer));
        const qint32 cw = grid->cellWidth();
        const qint32 ch = grid->cellHeight();
        grid->resize((255 + 3 * cw + cw / 2 + 14) / 15, (2 * ch + ch / 2 + 14) / 15);
        ASSERT_TRUE(testsupport::waitUntil([] { return !forms::shownLog().isEmpty(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(forms::shownLog().size(), 1);
        EXPECT_EQ(forms::shownLog().first().title, QStringLiteral("Out of memory for thumbnails"));
        EXPECT_EQ(forms::shownLog().first().buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Cancel")}));
        EXPECT_TRUE(forms::shownLog().first().answeredByQueue);
        EXPECT_EQ(grid->cellCount(), c.cells);
        EXPECT_EQ(host.take(), c.told);
        settle();
        host.take();
    }
    // Given up, the grid stays usable: the next layout loads what it needs.
    page(4, 2);
    EXPECT_EQ(grid->cellCount(), 8);
    grid->SetContext(&services, 1000, 5000, QStringLiteral("Lumori Test"));
}
