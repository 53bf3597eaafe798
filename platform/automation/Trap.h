#pragma once
// A trapping procedure's place: its source text ("Tessaly/KvTNBrowser/SetContext"),
// its section label ("Initialize", then the step under way) and the number of the
// statement under way (10, 20, ...). When the procedure catches an error, capture()
// makes it the current error with that statement number, as the error protocol
// expects to find it.
//
//     automation::Trap t("Grenlow/TNCache/GetThumbnail");
//     try {
//         t.at(10); ...
//         t.at(20, "Decode"); ...
//     } catch (...) {
//         t.capture();
//         ...report or pass through the application-services object...
//     }

#include "platform/automation/Error.h"

namespace automation {

class Trap {
public:
    explicit Trap(QString source, QString section = QStringLiteral("Initialize"))
        : source_(std::move(source)), section_(std::move(section)) {}

    void at(qint32 line) { line_ = line; }
    void at(qint32 line, const QString& section) { line_ = line; section_ = section; }
    void section(const QString& s) { section_ = s; }

    const QString& source() const { return source_; }
    const QString& section() const { return section_; }
    qint32 line() const { return line_; }

    // Inside a catch block: the caught error becomes the current error, carrying the
    // statement number of this procedure. Returns it.
    Error capture() const
    {
        Error e = currentException();
        e.line = line_;
        Err().set(e);
        return e;
    }

private:
    QString source_;
    QString section_;
    qint32 line_ = 0;
};

} // namespace automation
