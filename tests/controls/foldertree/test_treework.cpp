// The host's folder work (scripts/demo --tree-work): its report list, in order.

#include "tests/common/Allowance.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(TreeWork, ReportsEveryChangeInOrder)
{
    // (A folder of this process's own: runs of this program side by side must not share it.)
    const QString scratch = testsupport::makeFolder(QStringLiteral("tree-work"));
    ASSERT_TRUE(QDir().mkpath(scratch + "/data"));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", scratch + "/data");
    env.insert("XDG_CONFIG_HOME", scratch + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(LUMORI_HOST_PROGRAM), {"--tree-work", scratch + "/work", "--offscreen"});
    ASSERT_TRUE(host.waitForFinished(testsupport::ChildProgramAllowanceMs));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    QStringList lines;
    for (const QString& l : QString::fromLocal8Bit(host.readAllStandardOutput()).split('\n'))
        if (l.startsWith("FileSystemAction") || l.startsWith("Selected"))
            lines.append(l);
    const QString w = scratch + "/work";
    EXPECT_EQ(lines, QStringList({
                         "Selected(" + w + "/)",
                         "FileSystemAction(" + w + "/New Folder/, Trip, Folder_Rename)",
                         "Selected(" + w + "/Trip)",
                         "FileSystemAction(" + w + "/Trip/, Holiday, Folder_Rename)",
                         "Selected(" + w + "/Holiday)",
                         "FileSystemAction(" + w + "/Holiday, " + w + "/Archive/Holiday, Folder_Copy)",
                         "Selected(" + w + "/Archive/)",
                         "FileSystemAction(" + w + "/photo.jpg, " + w + "/Holiday/, File_Move)",
                         "Selected(" + w + "/Holiday/)",
                         "Selected(" + w + "/Holiday)",
                         "FileSystemAction(" + w + "/Holiday/, , Folder_Delete)",
                         "Selected(" + w + "/Archive/)",
                     }));
    // The folder went to the trash of this run, with the photo dropped into it.
    EXPECT_TRUE(QFileInfo(scratch + "/data/Trash/files/Holiday/photo.jpg").isFile());
    testsupport::removeTree(scratch);
}
