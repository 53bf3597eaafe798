// Pop-up menus answered from a queue, and file lists of drags and drops.

#include "platform/automation/FileNames.h"
#include "platform/forms/DragDrop.h"
#include "platform/forms/PopupMenu.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(DragDrop, NamesTravelAsTheirBytes)
{
    // café in Latin-1 (a folder and a file in it), and a Latin-1 name in a UTF-8 folder.
    const QByteArray root = fsname::encode(QDir::cleanPath(testsupport::makeFolder("dragbytes")));
    for (const QByteArray& folder : {root + "/caf\xe9", root + "/caf\xe9/sub", root + "/\xc3\xa9t\xc3\xa9"})
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    for (const QByteArray& file : {root + "/caf\xe9/p.jpg", root + "/\xc3\xa9t\xc3\xa9/caf\xe9.jpg"}) {
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString pic = fsname::decode(root + "/caf\xe9/p.jpg");
    const QString sub = fsname::decode(root + "/caf\xe9/sub");
    const QString latin = fsname::decode(root + "/\xc3\xa9t\xc3\xa9/caf\xe9.jpg");
    const QByteArray url = fsname::toFileUrl(fsname::decode(root));

    // A drag out carries each byte as it stands on the disk.
    std::unique_ptr<QMimeData> out(forms::fileDropData({pic, latin}));
    EXPECT_EQ(out->data("text/uri-list"), url + "/caf%E9/p.jpg\r\n" + url + "/%C3%A9t%C3%A9/caf%E9.jpg\r\n");
    EXPECT_EQ(*forms::droppedFiles(out.get()), QStringList({pic, latin}));

    // A file manager's list (small hex digits, a comment) comes in as the same names,
    // and every item is found where it is: the folder part made canonical by its bytes.
    QMimeData in;
    in.setData("text/uri-list", "# dragged\r\n" + url + "/caf%e9/p.jpg\r\n" + url + "/caf%E9/sub/../sub\r\n" + url +
                                    "/%c3%a9t%c3%a9/caf%e9.jpg\r\n");
    const QStringList dropped = *forms::droppedFiles(&in);
    ASSERT_EQ(dropped.size(), 3);
    EXPECT_EQ(dropped[0], pic);
    EXPECT_EQ(forms::trustedFileList(dropped), QStringList({pic, sub, latin}));
}
