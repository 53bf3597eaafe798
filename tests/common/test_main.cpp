// Every test process runs with its own configuration, data and temporary folders, on
// the offscreen platform unless told otherwise, so no test touches the user's files
// and no test waits for a person.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ftw.h>
#include <stdio.h>

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/lumori-test-XXXXXX"));
    const QString root = base.path();
    for (const char* sub : {"config", "data", "cache", "tmp", "home", "runtime"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    setenv("XDG_CONFIG_HOME", qPrintable(root + "/config"), 1);
    setenv("XDG_DATA_HOME", qPrintable(root + "/data"), 1);
    setenv("XDG_CACHE_HOME", qPrintable(root + "/cache"), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(root + "/runtime"), 1);
    setenv("TMPDIR", qPrintable(root + "/tmp"), 1);
    setenv("HOME", qPrintable(root + "/home"), 1);
    QFile(root + "/runtime").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LUMORI_TEST_ROOT", qPrintable(root), 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumori-tests"));
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Tests of names from the wild leave names that are not valid UTF-8, which Qt's own
    // clean-up cannot find: the root goes byte for byte.
    ::nftw(QFile::encodeName(root).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return result;
}
