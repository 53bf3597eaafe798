#pragma once
// The configured command-line mail client: a message file and the client started
// with an argument list.
//
// The message file is UTF-8, lines end with CR LF, no line end after the body:
//   "To: " a; b / "From: " / "Subject: " / "Cc: " / "Bcc: " / "X-Attachments: " /
//   an empty line / the body.
// Header values never carry a line break: every CR, LF and other control character
// in them becomes a blank.
//
// The file is made exclusively, mode 0600, in the temporary folder, named "Lum", a
// hexadecimal number and ".msg"; the message files of earlier sendings (the same
// pattern, regular files of this user) are removed before a new one is made.

#include "platform/mail/Clients.h"
#include "platform/mail/Message.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mail {

// A header value with its control characters turned into blanks.
QString headerSafe(const QString& text);

// The file's text; the lists are joined by "; ".
QString messageFileText(const QStringList& to, const QString& subject, const QStringList& cc,
                        const QStringList& bcc, const QStringList& attachments, const QString& body);

// Removes the earlier message files this process wrote (each only while it is the very
// file written; the files of other processes, and any other file, stay), then writes
// text (UTF-8) into a new file; the file's path, or empty with errorText set. notes,
// when given, receives a line for each earlier file that stayed under a new name (it had
// to make room for another file put at its name) or because what the file system keeps
// of it cannot tell it from a new file.
QString writeMessageFile(const QString& text, QString* errorText = nullptr, QStringList* notes = nullptr);

// The arguments for the client: its configured arguments with "%f" replaced by the
// file's path, or the path appended when no argument is "%f".
QStringList commandArguments(const CommandClient& client, const QString& file);

// Starts the client without waiting.
bool startCommandClient(const CommandClient& client, const QString& file, QString* errorText = nullptr);

} // namespace mail
