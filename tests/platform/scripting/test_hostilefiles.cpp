// Files named by a script that are no regular files: a FIFO no program writes, a link to
// an endless device, a folder, a socket, a link that leads nowhere, standing at the name
// or put in place of a regular file just as it is opened. Each copy refuses them with the
// reason and leaves its destination as it was; the folder copy passes them over; a text
// stream for writing refuses them. Nothing waits on a FIFO or writes without end: every
// case runs in a child process of its own, which an alarm ends where it would wait for
// ever and a file-size limit where it would write without end.

#include "platform/automation/Error.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/TextStream.h"
#include "tests/common/OpenIntruder.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QList>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::makeFolder;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

enum class Shape { Fifo, LinkToFifo, LinkToZero, LinkToNull, Folder, Socket, DanglingLink };

struct ShapeCase {
    Shape shape;
    const char* name;
    const char* followed;    // the reason where links are followed (CopyFile)
    const char* notFollowed; // where a link is refused (CopyNewFile)
};

const ShapeCase Shapes[] = {
    {Shape::Fifo, "a FIFO", "it is a FIFO, not a regular file", "it is a FIFO, not a regular file"},
    {Shape::LinkToFifo, "a link to a FIFO", "it leads to a FIFO, not a regular file", "it is a link, not a regular file"},
    {Shape::LinkToZero, "a link to /dev/zero", "it leads to a character device, not a regular file",
     "it is a link, not a regular file"},
    {Shape::Folder, "a folder", "it is a folder, not a regular file", "it is a folder, not a regular file"},
    {Shape::Socket, "a socket", "it is a socket, not a regular file", "it is a socket, not a regular file"},
    {Shape::DanglingLink, "a link that leads nowhere", "it is a link that leads nowhere", "it is a link, not a regular file"},
};

bool make(Shape shape, const QString& path)
{
    const QByteArray p = native(path);
    switch (shape) {
    case Shape::Fifo: return ::mkfifo(p.constData(), 0600) == 0;
    case Shape::LinkToFifo:
        return ::mkfifo((p + ".fifo").constData(), 0600) == 0 && ::symlink((p + ".fifo").constData(), p.constData()) == 0;
    case Shape::LinkToZero: return ::symlink("/dev/zero", p.constData()) == 0;
    case Shape::LinkToNull: return ::symlink("/dev/null", p.constData()) == 0;
    case Shape::Folder: return ::mkdir(p.constData(), 0700) == 0;
    case Shape::Socket: return ::mknod(p.constData(), S_IFSOCK | 0600, 0) == 0;
    case Shape::DanglingLink: return ::symlink((p + ".nowhere").constData(), p.constData()) == 0;
    }
    return false;
}

// The regular file at path is replaced by the shape as the next open of path begins.
void replaceAtOpen(Shape shape, const QString& path)
{
    testsupport::swapBeforeOpen(path, [shape, path] {
        ::unlink(native(path).constData());
        make(shape, path);
    });
}

// What a step answered: "done", or the number and description of the error it raised.
QByteArray outcome(const std::function<void()>& step)
{
    try {
        step();
    } catch (const automation::Error& e) {
        return QByteArray::number(e.number) + ' ' + e.description.toUtf8();
    }
    return "done";
}

// Runs every step at once, each in a child process of its own, and gives back what each
// answered, or how its process ended: one that would wait for ever ends by its alarm
// after the allowance ("ended by signal 14"), one that would write without end meets its
// file-size limit.
QList<QByteArray> inChildren(const QList<std::function<void()>>& steps)
{
    QList<int> reads;
    QList<pid_t> children;
    for (const std::function<void()>& step : steps) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        const pid_t child = ::fork();
        if (child == 0) {
            for (const int fd : std::as_const(reads))
                ::close(fd);
            ::close(fds[0]);
            const rlimit fileSize{rlim_t(64) << 20, rlim_t(64) << 20};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            ::signal(SIGXFSZ, SIG_IGN);
            ::alarm(300);
            const QByteArray answer = outcome(step);
            const bool written = ::write(fds[1], answer.constData(), size_t(answer.size())) == answer.size();
            ::_exit(written ? 0 : 1);
        }
        ::close(fds[1]);
        reads << fds[0];
        children << child;
    }
    QList<QByteArray> answers;
    for (qsizetype i = 0; i < children.size(); ++i) {
        QByteArray answer;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(reads[i], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
        ::close(reads[i]);
        int status = 0;
        while (::waitpid(children[i], &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status))
            answer = "ended by signal " + QByteArray::number(WTERMSIG(status));
        answers << answer;
    }
    return answers;
}

// What stands at path: "nothing", or the content of a regular file, or its kind.
QByteArray standing(const QString& path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return "nothing";
    if (!S_ISREG(st.st_mode))
        return "kind " + QByteArray::number(st.st_mode & S_IFMT, 8);
    return readFile(path);
}

QByteArray refused(const QString& path, const char* reason)
{
    return "53 File not found: " + native(path) + ": " + reason;
}

} // namespace

// Each hostile source, standing at the name or put there as the source is opened, is
// refused by CopyFile (links followed) and CopyNewFile (no link at all) with the reason;
// CopyFile's existing destination keeps its content, CopyNewFile makes none. A folder
// copy passes over a file that becomes one of them as it is opened and copies the rest.
TEST(HostileSources, CopiesRefuseThemAndTheFolderCopyPassesThemOver)
{
    const QString root = makeFolder("hostile");
    struct Expected {
        QString what;
        QByteArray answer;
        QList<std::pair<QString, QByteArray>> after; // what then stands at each path
    };
    QList<std::function<void()>> steps;
    QList<Expected> expected;
    int n = 0;
    for (const ShapeCase& c : Shapes) {
        for (const bool atOpen : {false, true}) {
            const QString what = QString::fromLatin1(c.name) + (atOpen ? " put in place as it is opened" : "");
            const QString tag = QString::number(++n);
            auto source = [&](const QString& path) {
                if (atOpen)
                    writeFile(path, "picture");
                else
                    EXPECT_TRUE(make(c.shape, path)) << qPrintable(path);
                return path;
            };

            const QString copyFrom = source(root + "/file-" + tag), copyTo = writeFile(root + "/kept-" + tag, "keep");
            steps << [=] {
                if (atOpen)
                    replaceAtOpen(c.shape, copyFrom);
                scripting::CopyFile(copyFrom, copyTo);
            };
            expected << Expected{"CopyFile of " + what, refused(copyFrom, c.followed), {{copyTo, "keep"}}};

            const QString newFrom = source(root + "/new-" + tag), newTo = root + "/made-" + tag;
            steps << [=] {
                if (atOpen)
                    replaceAtOpen(c.shape, newFrom);
                scripting::CopyNewFile(newFrom, newTo);
            };
            expected << Expected{"CopyNewFile of " + what, refused(newFrom, c.notFollowed), {{newTo, "nothing"}}};

            if (!atOpen)
                continue;
            const QString folder = makeFolder("hostile-folder-" + tag), folderTo = root + "/folder-copy-" + tag;
            writeFile(folder + "/a.txt", "A");
            writeFile(folder + "/b.txt", "B");
            steps << [=] {
                replaceAtOpen(c.shape, folder + "/b.txt");
                scripting::CopyFolder(folder, folderTo);
                if (!testsupport::swappedBeforeOpen())
                    throw automation::Error(0, QStringLiteral("b.txt was never opened"));
            };
            expected << Expected{"CopyFolder of a folder holding " + what, "done",
                                 {{folderTo + "/a.txt", "A"}, {folderTo + "/b.txt", "nothing"}}};
        }
    }
    // A file that gives more than its size says (one of the kernel's own) is refused too.
    const QString pseudo = QStringLiteral("/proc/self/status");
    const QByteArray endless = refused(pseudo, "it gives more than the 0 bytes its size says");
    steps << [=] { scripting::CopyFile(pseudo, root + "/pseudo-copy"); }
          << [=] { scripting::CopyNewFile(pseudo, root + "/pseudo-new"); };
    expected << Expected{"CopyFile of a file that gives more than its size", endless, {{root + "/pseudo-copy", "nothing"}}}
             << Expected{"CopyNewFile of a file that gives more than its size", endless, {{root + "/pseudo-new", "nothing"}}};

    const QList<QByteArray> answers = inChildren(steps);
    ASSERT_EQ(answers.size(), expected.size());
    for (qsizetype i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(qPrintable(expected[i].what));
        EXPECT_EQ(answers[i].toStdString(), expected[i].answer.toStdString());
        for (const auto& [path, after] : expected[i].after)
            EXPECT_EQ(standing(path).toStdString(), after.toStdString()) << qPrintable(path);
    }
}

// A text stream opened for writing, appending or created anew at a FIFO (no program
// reading it) or a socket is refused with the reason at once; the null device takes the
// text and keeps nothing, as before.
TEST(HostileSources, TextStreamsForWritingRefuseWhatIsNoRegularFile)
{
    const QString root = makeFolder("hostile-streams");
    const QString fifo = root + "/fifo", socket = root + "/socket";
    ASSERT_TRUE(make(Shape::Fifo, fifo));
    ASSERT_TRUE(make(Shape::Socket, socket));
    QList<std::function<void()>> steps;
    QList<QByteArray> expected;
    for (const QString& path : {fifo, socket}) {
        const QByteArray says = "75 Cannot write " + native(path) + ": it is a "
                                + (path == fifo ? "FIFO" : "socket") + ", not a regular file";
        steps << [=] { scripting::OpenTextFile(path, scripting::ForWriting).Write("x"); }
              << [=] { scripting::OpenTextFile(path, scripting::ForAppending).Write("x"); }
              << [=] { scripting::CreateTextFile(path, true).Write("x"); };
        expected << says << says << says;
    }
    steps << [] {
        scripting::TextStream s = scripting::OpenTextFile(QStringLiteral("/dev/null"), scripting::ForAppending);
        s.WriteLine("kept nowhere");
        s.Close();
    };
    expected << "done";
    const QList<QByteArray> answers = inChildren(steps);
    ASSERT_EQ(answers.size(), expected.size());
    for (qsizetype i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].toStdString(), expected[i].toStdString()) << "step " << i;
    EXPECT_EQ(standing(fifo).toStdString(), ("kind " + QByteArray::number(S_IFIFO, 8)).toStdString());
}

// A copy's destination that is no regular file, standing at the name or put there just as
// it is opened (a FIFO no program reads, a FIFO a program reads, a link to one, a link to
// the null device or to another character device, a socket), is refused by CopyFile at
// once with 75 and the reason, and nothing is written to it. A regular file is still
// replaced and a new file made, and a destination that exists is still refused when
// overwrite is false, whatever it is.
TEST(HostileDestinations, CopyFileWritesOnlyToARegularFileOrANewOne)
{
    const QString root = makeFolder("hostile-destinations");
    const QString source = writeFile(root + "/source", "picture");
    // A FIFO with a reader: an open for writing would not wait, and what is written could
    // be read back here.
    const QString read = root + "/fifo read";
    ASSERT_TRUE(make(Shape::Fifo, read));
    const int reader = ::open(native(read).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct Destination {
        const char* what;
        Shape shape;
        const char* reason;
    } const destinations[] = {
        {"a FIFO", Shape::Fifo, "it is a FIFO, not a regular file"},
        {"a link to a FIFO", Shape::LinkToFifo, "it leads to a FIFO, not a regular file"},
        {"a link to the null device", Shape::LinkToNull, "it leads to a character device, not a regular file"},
        {"a link to another character device", Shape::LinkToZero,
         "it leads to a character device, not a regular file"},
        {"a socket", Shape::Socket, "it is a socket, not a regular file"},
    };
    QList<std::function<void()>> steps;
    QList<QByteArray> expected;
    QStringList what;
    int n = 0;
    for (const Destination& d : destinations) {
        for (const bool atOpen : {false, true}) {
            const QString to = root + "/to-" + QString::number(++n);
            if (atOpen)
                writeFile(to, "keep");
            else
                ASSERT_TRUE(make(d.shape, to)) << d.what;
            steps << [=] {
                if (atOpen)
                    replaceAtOpen(d.shape, to);
                scripting::CopyFile(source, to);
            };
            expected << "75 Cannot write " + native(to) + ": " + d.reason;
            what << QString::fromLatin1(d.what) + (atOpen ? " put in place as it is opened" : "");
        }
    }
    steps << [=] { scripting::CopyFile(source, read); };
    expected << "75 Cannot write " + native(read) + ": it is a FIFO, not a regular file";
    what << "a FIFO a program reads";
    const QString regular = writeFile(root + "/regular", "old"), fresh = root + "/new";
    steps << [=] { scripting::CopyFile(source, regular); } << [=] { scripting::CopyFile(source, fresh); };
    expected << "done" << "done";
    what << "a regular file" << "a new file";
    for (const QString& to : {writeFile(root + "/kept", "keep"), root + "/to-1"}) {
        steps << [=] { scripting::CopyFile(source, to, false); };
        expected << "58 File already exists";
        what << "an existing destination, not overwritten: " + to.mid(to.lastIndexOf(u'/') + 1);
    }

    const QList<QByteArray> answers = inChildren(steps);
    ASSERT_EQ(answers.size(), expected.size());
    for (qsizetype i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].toStdString(), expected[i].toStdString()) << qPrintable(what[i]);
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "something was written to the FIFO";
    ::close(reader);
    EXPECT_EQ(readFile(regular), "picture");
    EXPECT_EQ(readFile(fresh), "picture");
    EXPECT_EQ(readFile(root + "/kept"), "keep");
}
