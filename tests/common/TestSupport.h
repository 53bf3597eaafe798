#pragma once
// Small helpers shared by the tests.

#include "platform/automation/Error.h"

#include <QString>
#include <utility>

namespace testsupport {

// The run-time error that f raises (number 0 when it raises none). The thread's
// current error stays as the raise left it.
template <typename F>
automation::Error errorRaisedBy(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const automation::Error& e) {
        return e;
    }
    return automation::Error();
}

// The run-time error number that f raises (0 when it raises none).
template <typename F>
qint32 raisedError(F&& f)
{
    return errorRaisedBy(std::forward<F>(f)).number;
}

// The per-process test root (configuration, data and temporary folders live below it).
QString testRoot();
// A fresh folder below the test root.
QString makeFolder(const QString& name);
// Removes a folder with everything in it, names taken as their bytes (Qt's own removal
// cannot find a name that is not valid UTF-8); links are removed, not followed.
void removeTree(const QString& path);
// Writes bytes to a file, creating folders; returns the path.
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The path of a file or folder of the tests' fixtures (tests/fixtures of the source
// tree), relative to that folder, which ctest hands over in LUMORI_TEST_FIXTURES; a
// test program started by itself takes the folder of the source tree it was built from.
QString fixturePath(const QString& relative);

} // namespace testsupport

namespace testsupport {

// Tests of refused file access: when the test runs as root, drops this process's
// capabilities to override file permissions, so that a file or folder without write
// permission is refused as it is for any user. Irreversible for the process (every
// test case runs as its own process). Returns false when that is not possible.
bool dropFileOverride();

// The same for a stretch of a test that goes on as before afterwards: while it lives,
// the calling thread works without the capabilities to override file permissions, and
// gets them back at its end. The thread stays the owner of the files it made, so it
// reaches them wherever the temporary folder is (a private folder above it included),
// and their modes decide what it may do there.
class FilePermissionsCount {
public:
    FilePermissionsCount();
    ~FilePermissionsCount();
    FilePermissionsCount(const FilePermissionsCount&) = delete;
    FilePermissionsCount& operator=(const FilePermissionsCount&) = delete;
    // Whether file permissions count for the thread now.
    bool active() const { return active_; }

private:
    bool active_ = false;
    bool restore_ = false;
    unsigned effective_[2] = {};
};

} // namespace testsupport
