#pragma once
// The mail programs of this machine, as the system reaches them.
//
// - Client table (Clients.h): the registered mail programs of the original platform
//   become this table: the desktop's mail program (when xdg-email is installed; its
//   name is that of the desktop entry that handles "mailto:", as `xdg-settings get
//   default-url-scheme-handler mailto` names it, else "System mail program"), each
//   SMTP account of the per-user settings and the configured command-line client.
// - Composer (Composer.h): `xdg-email` with an argument list; the user's mail program
//   opens a new message with recipients, subject, body and attachments.
// - Link (Link.h): `xdg-open` with a "mailto:" text whose every part is
//   percent-encoded (RFC 6068).
// - SMTP (Smtp.h): submission with libcurl's SMTP and MIME API to an account of the
//   per-user settings; TLS with certificate and host-name checks, plain only to a
//   loopback address; the password never reaches a log or an error text.
// - Command line (CommandLine.h): the configured client started with an argument
//   list, one argument standing for a UTF-8 message file made exclusively (mode 0600)
//   in the temporary folder (an attachment path that is not valid UTF-8 as its bytes).
//
// No shell is involved anywhere: every program is started with its own argument list,
// each argument as the file-name layer's bytes (Process.h).
// Tests replace the programs at the process boundary (a script on PATH) and the SMTP
// server at the network boundary (a server on 127.0.0.1, LoopbackSink.h).

#include <QString>
#include <QStringList>

namespace mail {

// One message as a transport hands it over. Lists hold trimmed, non-blank entries.
struct Message {
    QString subject;
    QString body;
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QStringList attachments; // paths of existing files
    qint32 importance = 1;   // 1 normal, 2 high, 3 low
    bool html = false;       // the body is HTML (sent as plain text where the transport has no other form)
};

// True when text holds a control character (C0 or DEL); tabs count too.
bool hasControlCharacter(const QString& text);

} // namespace mail
