#pragma once
// Text files in the shape of the scripting run time's TextStream.
//
// Files are written as UTF-8 without a byte-order mark; WriteLine ends each line with
// CR LF, as the run time did. A file opened for reading is decoded as UTF-8 (a leading
// byte-order mark dropped), or as Windows-1252 when it is not valid UTF-8. ReadLine
// ends a line at CR LF, LF or a lone CR and returns it without its line end.
//
// Errors, with the run time's numbers:
//   OpenTextFile with a mode other than 1, 2, 8                              5
//   opening a missing file without create                                  53
//   CreateTextFile(overwrite = false) on an existing file                  58
//   ReadLine or ReadAll at the end of the stream (an empty file included)  62
//   a file or folder this user may not open that way                       70
//   a FIFO, socket or device (not the null device) at the name, with what  75
//   it is in the description; nothing waits on a FIFO
//   the file's folder missing                                              76
//   reading a stream opened for writing, or writing one opened for reading 54
//   any call after Close                                                   52
//   writing when the disk is full                                          61

#include "platform/automation/Export.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace scripting {

enum IOMode : qint32 { ForReading = 1, ForWriting = 2, ForAppending = 8 };
enum Tristate : qint32 { TristateUseDefault = -2, TristateTrue = -1, TristateFalse = 0 };

class LUMORI_EXPORT TextStream {
public:
    TextStream();
    ~TextStream(); // closes
    TextStream(TextStream&&) noexcept;
    TextStream& operator=(TextStream&&) noexcept;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    void Write(const QString& text);
    void WriteLine(const QString& text = {});
    QString ReadLine();
    QString ReadAll();
    bool AtEndOfStream() const;
    void Close();

    bool isOpen() const;

    struct Impl; // made by OpenTextFile and CreateTextFile
    explicit TextStream(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> d;
};

// format is accepted and ignored: files are always UTF-8 as above.
LUMORI_EXPORT TextStream OpenTextFile(const QString& path, IOMode mode = ForReading, bool create = false,
                                      Tristate format = TristateFalse);
// unicode is accepted and ignored.
LUMORI_EXPORT TextStream CreateTextFile(const QString& path, bool overwrite = true, bool unicode = false);

// Decoding of a text file's bytes as described above.
LUMORI_EXPORT QString decodeText(const QByteArray& bytes);
LUMORI_EXPORT QString decodeWindows1252(const QByteArray& bytes);

} // namespace scripting
