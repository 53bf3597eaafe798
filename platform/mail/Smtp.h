#pragma once
// SMTP submission through libcurl's SMTP and MIME API.
//
// The envelope holds every To, Cc and Bcc address; the headers From, To, Cc (never
// Bcc), Subject, Date, Message-ID and, for importance 2 or 3, Importance and
// X-Priority. A subject that is not plain printable ASCII goes as RFC 2047 encoded
// words, so it never carries a line break; in an address list only a display name is
// encoded (or quoted when it holds specials). Header lines are folded at 78 characters
// where a blank allows it and never exceed 998 (RFC 5322). The body is a text/plain
// UTF-8 part (quoted-printable), each attachment a base64 part named by its file name
// in its own Content-Disposition header: a plain ASCII name as filename="...", any
// other name as RFC 2231 filename*=UTF-8''... (in continuations when long) after an
// ASCII filename="..." for readers without RFC 2231. An attachment is opened before the
// transfer and sent from that open file, as far as the size it had then: only a regular
// file, looked at once opened (a FIFO or device is refused with what it is).
//
// Security: "STARTTLS" requires TLS after the greeting; "TLS" starts with it; both check
// the server's certificate and host name (the account's "CA File" may add trusted
// certificates: a regular file of at most 1 MiB, read before the connection). Plain
// SMTP, and a login without TLS, only to a loopback address.
// The password goes to libcurl alone: no trace is enabled and every error text has
// the password masked.
//
// The transfer gives the message loop a turn every few milliseconds and ends after
// the account's time limit.

#include "platform/mail/Clients.h"
#include "platform/mail/Message.h"

#include <QByteArray>
#include <QString>

namespace mail {

struct SmtpResult {
    bool sent = false;
    int curlCode = 0;   // libcurl's result code; 0 when sent
    QString errorText;  // never holds the password
};

// The longest header line RFC 5322 allows, without its CR LF.
inline constexpr int MaxHeaderLine = 998;

// A text as an RFC 2047 header value ("=?UTF-8?B?...?=" words of at most 68
// characters joined by CR LF and a blank) when it is not plain printable ASCII, else
// unchanged.
QByteArray encodeHeaderValue(const QString& text);
// A whole header line ("Name: value"), folded with CR LF and a blank in front of
// blanks so that lines keep within 78 characters where the text allows.
QByteArray foldHeader(const QByteArray& line);
// "Name: text", folded; encoded words when the text is not plain printable ASCII, holds
// "=?" or cannot be folded within 998 characters a line.
QByteArray textHeader(const QByteArray& name, const QString& text);
// "Name: " and the entries joined by ", ", folded.
QByteArray addressHeader(const QByteArray& name, const QStringList& entries);
// The Content-Disposition header of an attachment named fileName (CR LF folds inside).
QByteArray attachmentDisposition(const QString& fileName);
// The address part of an entry ("Ann <ann@example.org>" -> "ann@example.org").
QString addressOf(const QString& entry);
// Whether host names a loopback address ("localhost", 127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

SmtpResult sendSmtp(const SmtpAccount& account, const Message& message, const QString& fromAddress);

} // namespace mail
