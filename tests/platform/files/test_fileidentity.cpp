// The identity of a file as the save routine wrote it, and the deletion of a name only
// while the file standing there is that very file.

#include "platform/files/FileIdentity.h"
#include "platform/files/SaveFile.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

files::FileIdentity identityAtPath(const QString& path) { return files::identityAt(AT_FDCWD, native(path)); }

// Puts a new file of that name in place of whatever stands there (as a program saving
// a file of the user's does: a new file renamed onto the name).
void replaceWithNewFile(const QString& path, const QByteArray& bytes)
{
    testsupport::writeFile(path + ".new", bytes);
    ASSERT_EQ(::rename(native(path + ".new").constData(), native(path).constData()), 0);
}

} // namespace

// The save reports the file it wrote; the rename into place keeps that identity.
TEST(FileIdentity, TheSaveReportsTheFileItWrote)
{
    const QString folder = testsupport::makeFolder("identity");
    const QString path = folder + "/copy.png";
    const files::SaveStatus saved = files::saveFile(native(path), "picture bytes", files::AtLink::Replace);
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    ASSERT_TRUE(saved.written.known());
    EXPECT_EQ(saved.written.size, 13);
    EXPECT_TRUE(saved.written.matches(identityAtPath(path)));
    // Kept as text and read back whole.
    EXPECT_EQ(files::FileIdentity::fromText(saved.written.text()).text(), saved.written.text());
    EXPECT_TRUE(files::FileIdentity::fromText(saved.written.text()).matches(identityAtPath(path)));
    for (const char* bad : {"", "12:34", "1:2:3:4", "1:2:x:4:5", "1:0:3:4:5", "1:2:3:4:5:6"})
        EXPECT_FALSE(files::FileIdentity::fromText(QLatin1String(bad)).known()) << bad;
    // A file replaced by another one under the same name is another file.
    const files::SaveStatus second = files::saveFile(native(path), "picture bytes", files::AtLink::Replace);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(saved.written.matches(second.written));
    EXPECT_FALSE(saved.written.matches(files::FileIdentity{}));
    EXPECT_FALSE(files::FileIdentity{}.matches(files::FileIdentity{}));
}

// A name is deleted only while the file standing there is the file written: any other
// file of that name, a changed copy, a link or a folder stays as it is.
TEST(FileIdentity, OnlyTheVeryFileWrittenIsDeleted)
{
    struct Case {
        const char* what;
        // Changes what stands at path after the save; may change the record as well.
        std::function<void(const QString& path, const files::FileIdentity& written, files::FileIdentity& record)>
            change;
        files::Removal expected;
        const char* leftThere; // the content left at the name; nullptr when nothing is there
    } cases[] = {
        {"the copy as written", [](const QString&, const files::FileIdentity&, files::FileIdentity&) {},
         files::Removal::Removed, nullptr},
        {"nothing at the name",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity&) {
             ASSERT_EQ(::unlink(native(path).constData()), 0);
         },
         files::Removal::Absent, nullptr},
        {"another file of the user's put in its place",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity&) {
             replaceWithNewFile(path, "the user's own");
         },
         files::Removal::NotWritten, "the user's own"},
        {"the copy added to after it was written",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity&) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write(" and more");
         },
         files::Removal::NotWritten, "copy bytes and more"},
        {"the copy rewritten later at the same size",
         [](const QString& path, const files::FileIdentity& written, files::FileIdentity&) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("COPY");
             f.close();
             const qint64 later = written.modifiedNs + 1000000000;
             const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000000000), long(later % 1000000000)}};
             ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, 0), 0);
         },
         files::Removal::NotWritten, "COPY bytes"},
        {"a link to the copy at its name",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity&) {
             ASSERT_EQ(::rename(native(path).constData(), native(path + ".kept").constData()), 0);
             ASSERT_EQ(::symlink(native(path + ".kept").constData(), native(path).constData()), 0);
         },
         files::Removal::NotWritten, "copy bytes"},
        // The file system gives a freed inode number to the next new file: a file of the
        // user's with the copy's device and inode is still not the copy.
        {"a file of the user's under the copy's device and inode",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity& record) {
             replaceWithNewFile(path, "the user's own");
             const files::FileIdentity now = identityAtPath(path);
             record.device = now.device;
             record.inode = now.inode;
         },
         files::Removal::NotWritten, "the user's own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = testsupport::makeFolder("removal");
        const QString path = folder + "/copy.png";
        const files::SaveStatus saved = files::saveFile(native(path), "copy bytes", files::AtLink::Replace);
        ASSERT_TRUE(saved.ok());
        files::FileIdentity record = saved.written;
        c.change(path, saved.written, record);
        const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int error = -1;
        EXPECT_EQ(files::removeWritten(fd, "copy.png", record, &error), c.expected);
        EXPECT_EQ(error, 0);
        ::close(fd);
        if (c.leftThere)
            EXPECT_EQ(testsupport::readFile(path), QByteArray(c.leftThere));
        else
            EXPECT_FALSE(QFile::exists(path));
        testsupport::removeTree(folder);
    }
}

// A record without an identity deletes nothing, and names that are no plain names reach
// nothing outside the folder.
TEST(FileIdentity, NoIdentityAndNoPlainNameDeleteNothing)
{
    const QString folder = testsupport::makeFolder("plain");
    const QString path = testsupport::writeFile(folder + "/sub/copy.png", "copy");
    const files::FileIdentity written = identityAtPath(path);
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(files::removeWritten(fd, "sub/copy.png", written), files::Removal::Absent);
    EXPECT_EQ(files::removeWritten(fd, "..", written), files::Removal::Absent);
    EXPECT_EQ(files::removeWritten(fd, "sub", written), files::Removal::NotWritten);
    ::close(fd);
    const int sub = ::open(native(folder + "/sub").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    EXPECT_EQ(files::removeWritten(sub, "copy.png", files::FileIdentity{}), files::Removal::NotWritten);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(files::removeWritten(sub, "copy.png", written), files::Removal::Removed);
    ::close(sub);
    EXPECT_FALSE(QFile::exists(path));
}
