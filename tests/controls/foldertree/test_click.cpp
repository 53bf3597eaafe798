// What a click on a node does.

#include "FolderTreeFixture.h"

#include "controls/foldertree/FolderTreeModel.h"
#include "controls/fundamentals/ControlSupport.h"
#include "platform/help/Help.h"

#include <QApplication>
#include <QTest>
#include <QWhatsThis>

using namespace tessaly;
using namespace foldertreetest;

namespace {

class Click : public TreeFixture {
protected:
    QString stick;

    void SetUp() override
    {
        TreeFixture::SetUp();
        mk("pics/a");
        mk("docs2");
        mk("home/Documents/Trips");
        stick = mk("media/STICK");
        mk("media/STICK/dcim");
    }
    void show()
    {
        tree->resize(400, 700);
        tree->show();
        forms::yield();
    }
    void click(TreeNode* n, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(n, nullptr);
        const QRect r = shownPart(n);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(view()->viewport(), button, {}, r.center());
    }
};

} // namespace

TEST_F(Click, FoldersAreReportedOnceEach)
{
    start();
    show();
    click(node(DesktopKey));
    EXPECT_TRUE(events.selected.isEmpty());
    EXPECT_EQ(tree->currentFolder(), std::optional<QString>(QString()));
    click(node(MyCompKey));
    EXPECT_TRUE(events.selected.isEmpty());

    userExpand(node(disk));
    click(at("pics"));
    EXPECT_EQ(events.selected, QStringList({disk + "/pics/"}));
    EXPECT_EQ(tree->currentFolder(), std::optional<QString>(disk + "/pics/"));
    EXPECT_EQ(tree->menuNode(), at("pics"));
    EXPECT_EQ(tree->lastMouseButton(), 1);

    // The current folder again: no report, the menu timer starts.
    EXPECT_FALSE(tree->tmrFolderFilesUpdated()->isActive());
    click(at("pics"));
    EXPECT_EQ(events.selected.size(), 1);
    EXPECT_TRUE(tree->tmrFolderFilesUpdated()->isActive());

    // A right click selects the node and reports it like a left click.
    click(at("docs2"), Qt::RightButton);
    EXPECT_EQ(events.selected.last(), disk + "/docs2/");
    EXPECT_EQ(view()->SelectedItem(), at("docs2"));
    EXPECT_EQ(tree->lastMouseButton(), 2);
}

TEST_F(Click, TheRealMyDocumentsSendsTheUserToItsShortcut)
{
    start();
    show();
    userExpand(node(disk));
    userExpand(at("home"));
    click(at("home/Documents"));

    const auto boxes = services.callsTo(QStringLiteral("Msgbox"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].args.value(2), QStringLiteral("My Documents Shortcut"));
    EXPECT_TRUE(boxes[0].args.value(0).startsWith(
        QStringLiteral("You have navigated to the actual location of your 'My Documents' folder.\r\n\r\n")));
    EXPECT_EQ(view()->SelectedItem(), node(MyDocsKey));
    EXPECT_EQ(events.selected, QStringList({tree->myDocumentsPath()}));
}

TEST_F(Click, AFolderOnADriveWithoutMediumIsRefused)
{
    table->entries().append(volume("D", stick, scripting::Removable, "Stick"));
    start();
    show();
    userExpand(node(disk));
    click(at("pics"));
    userExpand(node(stick));
    table->entries().last().ready = false; // taken out before the poll saw it
    click(node(stick + "/dcim"));
    EXPECT_EQ(events.selected, QStringList({disk + "/pics/"}));
    EXPECT_EQ(view()->SelectedItem(), at("pics"));
    EXPECT_EQ(errorMessages(), 0);
}

// A drive mounted at a long path makes its node, and with it every row, wider than
// the view (the rows' middles past its right edge): a folder is clicked where the view
// shows it, and is selected and reported.
TEST_F(Click, AFolderInARowWiderThanTheViewIsClickedWhereItShows)
{
    const QString far = mk("media/" + QString(200, u'm') + "/STICK");
    table->entries().append(volume("D", far, scripting::Removable, "Stick"));
    start();
    show();
    userExpand(node(disk));
    ASSERT_GT(view()->visualItemRect(at("pics")).center().x(), view()->viewport()->width());
    click(at("pics"));
    EXPECT_EQ(events.selected, QStringList({disk + "/pics/"}));
    EXPECT_EQ(view()->SelectedItem(), at("pics"));
}

TEST_F(Click, TheRootOfARemovableDriveIsListedWhenClicked)
{
    table->entries().append(volume("D", stick, scripting::Removable, "Stick", /*ready=*/false));
    start();
    show();
    EXPECT_EQ(node(stick)->Children(), 0);
    table->entries().last().ready = true; // a medium put in before the poll saw it
    click(node(stick));
    EXPECT_EQ(texts(node(stick)), QStringList({"dcim"}));
    EXPECT_EQ(node(stick)->Tag(), TagScanned);
    EXPECT_EQ(events.selected, QStringList({stick + u'/'}));
}

// F1 on the tree: the key goes no further, and the What's-this pop-up of the active
// child (the id the host gave the control) comes from the help file through the help
// layer and is shown.
TEST_F(TreeFixture, F1ShowsTheWhatsThisHelpOfTheActiveChild)
{
    const QString app = testsupport::makeFolder("helpapp");
    testsupport::writeFile(app + "/Lumori.help/WhatsThis.txt",
                           ".topic 1100\nSomething else.\n.topic 1101\nThe folders of this computer.\r\nClick one to show it.\n"
                           ".topic 1102\nMore.\n");
    services.helpLocation = app + "/Lumori.chm::/WhatsThis.txt";
    start();
    tree->setProperty(tessaly::WhatsThisProperty, 1101);
    tree->resize(300, 400);
    tree->show();
    view()->setFocus();
    help::clearRequests();
    QTest::keyClick(view(), Qt::Key_F1);

    ASSERT_FALSE(help::requests().isEmpty());
    const help::Request r = help::requests().last();
    EXPECT_EQ(r.command, help::DisplayTextPopup);
    EXPECT_EQ(r.contextId, 1101);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(help::textPopup(services.helpLocation, 1101), "The folders of this computer.\nClick one to show it.");
    bool shown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || (QLatin1String(w->metaObject()->className()) == QLatin1String("QWhatsThat") && w->isVisible());
    EXPECT_TRUE(shown);
    EXPECT_EQ(errorMessages(), 0);
    QWhatsThis::hideText();
}
