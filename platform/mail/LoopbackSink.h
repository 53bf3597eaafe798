#pragma once
// A small SMTP server on 127.0.0.1 that keeps every message it receives: for the
// host's demonstration and for tests, never for real mail. It speaks just enough
// SMTP for a submission client: EHLO/HELO, optional STARTTLS (with the certificate
// and key it is given), AUTH PLAIN and LOGIN (any credentials are accepted and
// recorded), MAIL, RCPT, DATA, RSET, NOOP, QUIT. Each message is kept with its
// envelope and, when a folder is given, written there whole as "<n>.eml", n the lowest
// number whose name is free (an earlier run's messages, and links of such names, are
// passed over, never replaced). A message that cannot be written is not kept and its
// DATA is answered 452, so the sender learns of it.
//
// It answers on a thread of its own. Configure it (setTls, setRequireTls, setFolder)
// before listen().

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace mail {

class LoopbackSink : public QObject {
    Q_OBJECT
public:
    struct Received {
        QString mailFrom;
        QStringList rcptTo;
        QByteArray data;      // the message as sent, dot-unstuffed, CR LF line ends
        QString authUser;     // empty without AUTH
        QString authPassword;
        bool overTls = false;
        QString file;         // where it was written, when a folder was given
    };

    explicit LoopbackSink(QObject* parent = nullptr);
    ~LoopbackSink() override;

    // Offer STARTTLS with this certificate and key (PEM files); without them no TLS.
    bool setTls(const QString& certificateFile, const QString& keyFile);
    // Refuse MAIL before a successful STARTTLS.
    void setRequireTls(bool on);
    void setFolder(const QString& folder);

    // Listens on 127.0.0.1 (port 0: any free port); false when it cannot.
    bool listen(quint16 port = 0);
    quint16 port() const;

    QList<Received> received() const;
    // Every command line the clients sent, with AUTH arguments left out.
    QStringList commands() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace mail
