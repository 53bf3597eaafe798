// Pop-up menus answered from a queue, and file lists of drags and drops.

#include "platform/forms/DragDrop.h"
#include "platform/forms/PopupMenu.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>

TEST(PopupMenu, QueuedChoicesReachEntriesAndSubmenus)
{
    QMenu menu;
    QStringList hits;
    auto add = [&](QMenu& m, const QString& t) {
        QAction* a = m.addAction(t);
        QObject::connect(a, &QAction::triggered, [&hits, t] { hits.append(t); });
        return a;
    };
    add(menu, "&Cut");
    add(menu, "Off")->setEnabled(false);
    menu.addSeparator();
    QMenu* sub = menu.addMenu("Dates");
    add(*sub, "Today");
    add(menu, "Hidden")->setVisible(false);

    forms::clearPopupLog();
    forms::queuePopupChoice("Cut");
    forms::queuePopupChoice("Dates/Today");
    forms::queuePopupChoice("Off");    // disabled: dismissed
    forms::queuePopupChoice("Hidden"); // not shown: dismissed
    EXPECT_NE(forms::popupMenu(menu, {}), nullptr);
    EXPECT_NE(forms::popupMenu(menu, {}), nullptr);
    EXPECT_EQ(forms::popupMenu(menu, {}), nullptr);
    EXPECT_EQ(forms::popupMenu(menu, {}), nullptr);
    EXPECT_EQ(forms::popupMenu(menu, {}), nullptr); // nothing queued, offscreen: dismissed
    EXPECT_EQ(hits, QStringList({"&Cut", "Today"}));
    ASSERT_EQ(forms::popupLog().size(), 5);
    EXPECT_EQ(forms::popupLog()[0], QStringList({"Cut", "_Off", "-", "Dates", "Dates/Today"}));
}

TEST(DragDrop, FileListsAndEffects)
{
    const QString root = QDir::cleanPath(testsupport::makeFolder("dragdrop"));
    QDir().mkpath(root + "/real/sub");
    testsupport::writeFile(root + "/real/f.jpg", "x");
    QFile::link(root + "/real", root + "/link");

    std::unique_ptr<QMimeData> d(forms::fileDropData({root + "/real/f.jpg", root + "/real/sub"}));
    EXPECT_EQ(*forms::droppedFiles(d.get()), QStringList({root + "/real/f.jpg", root + "/real/sub"}));
    std::unique_ptr<QMimeData> empty(forms::fileDropData({}));
    ASSERT_TRUE(forms::droppedFiles(empty.get()).has_value());
    EXPECT_TRUE(forms::droppedFiles(empty.get())->isEmpty());
    QMimeData text;
    text.setText("no files");
    EXPECT_FALSE(forms::droppedFiles(&text).has_value());

    // Only absolute paths of existing items, the folder part made canonical; a link
    // named last stays the link.
    EXPECT_EQ(forms::trustedFileList({root + "/link/f.jpg", root + "/real/../real/sub/", "real/f.jpg", root + "/gone",
                                      QString(), root + "/real/f.jpg", root + "/link"}),
              QStringList({root + "/real/f.jpg", root + "/real/sub", root + "/link"}));

    EXPECT_EQ(forms::effectsOf(Qt::CopyAction | Qt::MoveAction), 3u);
    EXPECT_EQ(forms::actionOf(3), Qt::MoveAction);
    EXPECT_EQ(forms::actionOf(0), Qt::IgnoreAction);
    EXPECT_EQ(forms::keyStateOf(Qt::ShiftModifier | Qt::ControlModifier), 3);

    forms::queueDragOutcome([](const QMimeData&, quint32) { return 3u; });
    EXPECT_EQ(forms::startFileDrag(nullptr, forms::fileDropData({root}), 1), 1u); // within what is allowed
    EXPECT_EQ(forms::startFileDrag(nullptr, forms::fileDropData({root}), 3), 0u); // offscreen, unanswered
}
