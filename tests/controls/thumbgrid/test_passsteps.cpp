// Steps the grid's own layout sets off that may ask the user run once the layout pass
// has ended, where the question is a real box and its answer is acted on: the grid as
// the host's grid mode sets it up, with the application's own message box.
#include "GridFixture.h"

#include "controls/fundamentals/Fundamentals.h"
#include "host/GridHost.h"
#include "host/HostSetup.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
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
