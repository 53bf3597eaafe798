#pragma once
// SMTP submission through libcurl's SMTP and MIME API.
//
// The envelope holds every To, Cc and Bcc address; the headers From, To, Cc (never
// Bcc), Subject (RFC 2047 encoded whenever it is not plain printable ASCII, so it
// never carries a line break), Date, Message-ID and, for importance 2 or 3, Importance
// and X-Priority. The body is a text/plain UTF-8 part (quoted-printable), each
// attachment a base64 part named by its file name.
//
// Security: "STARTTLS" requires TLS after the greeting; "TLS" starts with it; both check
// the server's certificate and host name (the account's "CA File" may add trusted
// certificates). Plain SMTP, and a login without TLS, only to a loopback address.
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

// The subject as an RFC 2047 header value ("=?UTF-8?B?...?=" words joined by CR LF
// and a blank) when it needs encoding, else unchanged.
QByteArray encodeHeaderValue(const QString& text);
// The address part of an entry ("Ann <ann@example.org>" -> "ann@example.org").
QString addressOf(const QString& entry);
// Whether host names a loopback address ("localhost", 127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

SmtpResult sendSmtp(const SmtpAccount& account, const Message& message, const QString& fromAddress);

} // namespace mail
