#pragma once
// The session log's file access: one open file, appended to line by line, each line
// ended by CR LF and written as UTF-8. Files are created with mode 0600 (the log may
// be mailed to the maker and may sit in a shared folder); a symbolic link planted
// under the log's name is never followed, and anything but a regular file (a FIFO, a
// device, a folder) is refused without waiting on it. Failures are thrown as
// automation::Error with the run time's numbers (53 missing, 70 denied, 75 other,
// 61 disk full) without touching the thread's current error.
//
// A log is written line by line, so "written whole" means each line: writeLine appends
// the line in one piece through the files layer (appendWhole), and a line that cannot
// be written whole is taken out again and raised, never left as a fragment; close()
// raises a failure the file system reports only at close. Lines are not flushed to the
// disk one by one (a log line is not worth a disk flush each).

#include <QString>
#include <memory>

namespace tessaly::logfile {

class File {
public:
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file for appending; never creates it.
    static std::unique_ptr<File> openAppend(const QString& path);
    // Creates the file, emptying one of that name, with mode 0600.
    static std::unique_ptr<File> create(const QString& path);

    void writeLine(const QString& text);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

bool exists(const QString& path);
// Deletes a file (not forced: a file the user may not delete stays); throws on failure.
void remove(const QString& path);

} // namespace tessaly::logfile
