/*
 * An SMTP receiver bound to the loopback address. It serves connections on a thread of its own and
 * answers a small command set. It can switch a connection to TLS with STARTTLS and accepts any
 * credentials without checking them. It records every command line and every message, optionally
 * writing each message to a numbered file. The constructor creates the server on that thread and
 * blocks until it exists, and listen binds it. received() and commands() copy the shared lists
 * under the mutex that the thread also takes when it appends to them.
 */
#include "platform/mail/LoopbackSink.h"

#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"
#include "platform/files/ReadFile.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QMutex>
#include <QThread>

#include <cerrno>

namespace mail {

namespace {

// Wraps each accepted descriptor in a QSslSocket, so that STARTTLS can later encrypt the same
// connection. Sockets are parented to the server, and a descriptor that cannot be adopted is
// dropped without being queued.
class SslServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* s = new QSslSocket(this);
        if (s->setSocketDescriptor(handle))
            addPendingConnection(s);
        else
            delete s;
    }
};

} // namespace

// Shared by the caller's thread and the sink's thread; mutex guards only received and commands.
struct LoopbackSink::Impl {
    QThread thread;
    // Parent of the server, which is the parent of every socket, so deleting it on the thread
    // tears all of them down.
    QObject* context = nullptr; // lives on the thread
    SslServer* server = nullptr;
    mutable QMutex mutex;
    QSslCertificate certificate;
    QSslKey key;
    bool tls = false;
    bool requireTls = false;
    QString folder;
    qint64 nextNumber = 1; // of the message files, from the lowest free one
    QList<Received> received;
    QStringList commands;
    quint16 port = 0;

    // Per-connection state, held by a shared_ptr that the socket's readyRead handler captures.
    struct Session {
        QSslSocket* socket = nullptr;
        QByteArray buffer;
        Received current;
        bool inData = false;
        // Says which base64 continuation line the next input is, instead of a command.
        enum { None, AuthLoginUser, AuthLoginPassword, AuthPlain } auth = None;
        QString pendingUser;
    };

    void reply(Session& s, const QByteArray& line) { s.socket->write(line + "\r\n"); }

    // Keeps the message; when a folder is given, as the next free "<n>.eml" there,
    // created exclusively (a file or link of that name, from this run or an earlier
    // one, is passed over) and written whole. Returns the failure, empty when kept.
    QString finishData(Session& s)
    {
        // Only the credentials and the TLS flag survive into the next message of the same
        // connection; sender, recipients and data are cleared.
        Received r = s.current;
        const QString user = s.current.authUser, password = s.current.authPassword;
        const bool overTls = s.current.overTls;
        s.current = Received{};
        s.current.authUser = user;
        s.current.authPassword = password;
        s.current.overTls = overTls;
        if (!folder.isEmpty()) {
            // Example: with 1.eml and 2.eml already present and nextNumber 1, two EEXIST results
            // pass them over, 3.eml is written, and nextNumber becomes 4.
            for (;; ++nextNumber) {
                const QString path = QDir(folder).filePath(QString::number(nextNumber) + QStringLiteral(".eml"));
                const files::SaveStatus saved = automation::saveWholeNew(path, r.data);
                if (saved.error == EEXIST)
                    continue;
                // The message is then not added to received, and the client gets a 452 reply.
                if (!saved.ok())
                    return automation::saveFailure(saved).description;
                r.file = path;
                ++nextNumber;
                break;
            }
        }
        QMutexLocker lock(&mutex);
        received << r;
        return {};
    }

    void plainCredentials(Session& s, const QByteArray& b64)
    {
        // PLAIN carries three NUL-separated fields, with the user second and the password third.
        // With fewer than three fields the credentials stay as they were, yet the reply still
        // accepts.
        const QList<QByteArray> parts = QByteArray::fromBase64(b64).split('\0');
        if (parts.size() >= 3) {
            s.current.authUser = QString::fromUtf8(parts[1]);
            s.current.authPassword = QString::fromUtf8(parts[2]);
        }
    }

    void line(Session& s, const QByteArray& raw)
    {
        if (s.inData) {
            // A line holding only "." ends the data; the check is made after the trailing CR has
            // been removed.
            if (raw == ".") {
                s.inData = false;
                const QString failure = finishData(s);
                if (failure.isEmpty())
                    reply(s, "250 2.0.0 Kept");
                else // not kept: the sender is told, as a full mail store would tell it
                    reply(s, "452 4.3.1 Not kept: " + failure.toUtf8().replace('\r', ' ').replace('\n', ' '));
                return;
            }
            // Dot-unstuffing: a line "..x" is stored as ".x", and every stored line ends with CR
            // LF.
            s.current.data += (raw.startsWith('.') ? raw.mid(1) : raw) + "\r\n";
            return;
        }
        // Continuation lines return before the logging below, so credentials never reach commands.
        if (s.auth == Session::AuthPlain) {
            s.auth = Session::None;
            plainCredentials(s, raw);
            reply(s, "235 2.7.0 Accepted");
            return;
        }
        if (s.auth == Session::AuthLoginUser) {
            s.pendingUser = QString::fromUtf8(QByteArray::fromBase64(raw));
            s.auth = Session::AuthLoginPassword;
            reply(s, "334 UGFzc3dvcmQ6");
            return;
        }
        if (s.auth == Session::AuthLoginPassword) {
            s.auth = Session::None;
            s.current.authUser = s.pendingUser;
            s.current.authPassword = QString::fromUtf8(QByteArray::fromBase64(raw));
            reply(s, "235 2.7.0 Accepted");
            return;
        }
        const QByteArray upper = raw.toUpper();
        {
            QMutexLocker lock(&mutex);
            // An AUTH line is logged as its first ten characters, so "AUTH PLAIN" followed by a
            // credential is logged as just "AUTH PLAIN".
            commands << QString::fromUtf8(upper.startsWith("AUTH") ? raw.left(10) : raw);
        }
        if (upper.startsWith("EHLO")) {
            QByteArray r = "250-127.0.0.1\r\n250-8BITMIME\r\n";
            // STARTTLS is offered only after setTls succeeded, and only on a connection not yet
            // encrypted.
            if (tls && !s.socket->isEncrypted())
                r += "250-STARTTLS\r\n";
            r += "250 AUTH PLAIN LOGIN";
            reply(s, r);
        } else if (upper.startsWith("HELO")) {
            reply(s, "250 127.0.0.1");
        } else if (upper == "STARTTLS" && tls && !s.socket->isEncrypted()) {
            reply(s, "220 2.0.0 Ready to start TLS");
            // The 220 reply is flushed in plain text before the handshake starts, so the client
            // reads it before TLS begins.
            s.socket->flush();
            s.socket->setLocalCertificate(certificate);
            s.socket->setPrivateKey(key);
            s.socket->startServerEncryption();
            s.current.overTls = true;
        } else if (upper.startsWith("AUTH PLAIN")) {
            const QByteArray arg = raw.mid(10).trimmed();
            if (arg.isEmpty()) {
                s.auth = Session::AuthPlain;
                reply(s, "334 ");
            } else {
                plainCredentials(s, arg);
                reply(s, "235 2.7.0 Accepted");
            }
        } else if (upper.startsWith("AUTH LOGIN")) {
            const QByteArray arg = raw.mid(10).trimmed();
            if (arg.isEmpty()) {
                s.auth = Session::AuthLoginUser;
                reply(s, "334 VXNlcm5hbWU6");
            } else {
                s.pendingUser = QString::fromUtf8(QByteArray::fromBase64(arg));
                s.auth = Session::AuthLoginPassword;
                reply(s, "334 UGFzc3dvcmQ6");
            }
        } else if (upper.startsWith("MAIL FROM:")) {
            // With requireTls set, no transaction can start on an unencrypted connection.
            if (requireTls && !s.socket->isEncrypted()) {
                reply(s, "530 5.7.0 Must issue a STARTTLS command first");
                return;
            }
            // The text after the colon is kept as sent, angle brackets included, and the
            // recipients of any earlier transaction are dropped.
            s.current.mailFrom = QString::fromUtf8(raw.mid(10).trimmed());
            s.current.rcptTo.clear();
            reply(s, "250 2.1.0 Ok");
        } else if (upper.startsWith("RCPT TO:")) {
            s.current.rcptTo << QString::fromUtf8(raw.mid(8).trimmed());
            reply(s, "250 2.1.5 Ok");
        } else if (upper == "DATA") {
            // DATA is accepted whether or not MAIL and RCPT came first.
            s.inData = true;
            s.current.data.clear();
            reply(s, "354 End data with <CR><LF>.<CR><LF>");
        } else if (upper == "RSET") {
            s.current.mailFrom.clear();
            s.current.rcptTo.clear();
            reply(s, "250 2.0.0 Ok");
        } else if (upper == "NOOP") {
            reply(s, "250 2.0.0 Ok");
        } else if (upper == "QUIT") {
            reply(s, "221 2.0.0 Bye");
            s.socket->disconnectFromHost();
        } else {
            reply(s, "502 5.5.2 Not implemented");
        }
    }
};

LoopbackSink::LoopbackSink(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    // The sink answers on a thread of its own, so that a client that waits for an
    // answer without giving the message loop a turn is served all the same.
    d->thread.start();
    // The context is created here and moved to the thread. The blocking call below waits, so the
    // server exists when the constructor returns.
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    Impl* impl = d.get();
    QMetaObject::invokeMethod(d->context, [impl] {
        impl->server = new SslServer(impl->context);
        QObject::connect(impl->server, &QTcpServer::newConnection, impl->context, [impl] {
            while (QTcpSocket* t = impl->server->nextPendingConnection()) {
                auto* socket = static_cast<QSslSocket*>(t);
                auto session = std::make_shared<Impl::Session>();
                session->socket = socket;
                // The session is freed together with the socket's handler once deleteLater
                // destroys the socket.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [impl, session] {
                    session->buffer += session->socket->readAll();
                    qsizetype nl;
                    // Handles each complete line; a partial line stays in buffer. For example,
                    // "NOOP\r\nQU" handles NOOP and keeps "QU" for the next read.
                    while ((nl = session->buffer.indexOf('\n')) >= 0) {
                        QByteArray raw = session->buffer.left(nl);
                        session->buffer.remove(0, nl + 1);
                        if (raw.endsWith('\r'))
                            raw.chop(1);
                        impl->line(*session, raw);
                        // Stops after QUIT or a lost connection, so lines after the disconnect are
                        // not handled.
                        if (session->socket->state() != QAbstractSocket::ConnectedState)
                            break;
                    }
                });
                impl->reply(*session, "220 127.0.0.1 ESMTP sink");
            }
        });
    }, Qt::BlockingQueuedConnection);
}

LoopbackSink::~LoopbackSink()
{
    Impl* impl = d.get();
    // The context, and with it the server and its sockets, is deleted on the thread that owns
    // them, before that thread is stopped.
    QMetaObject::invokeMethod(d->context, [impl] { delete impl->context; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}


bool LoopbackSink::setTls(const QString& certificateFile, const QString& keyFile)
{
    QByteArray certificate, key;
    if (!files::readFile(fsname::encode(certificateFile), certificate, files::SmallFileBound).ok()
        || !files::readFile(fsname::encode(keyFile), key, files::SmallFileBound).ok())
        return false;
    d->certificate = QSslCertificate(certificate, QSsl::Pem);
    d->key = QSslKey(key, QSsl::Rsa, QSsl::Pem);
    // TLS is enabled only when both files parse (the key as RSA, PEM) and an SSL backend is
    // available; on failure the earlier setting is replaced by false.
    d->tls = !d->certificate.isNull() && !d->key.isNull() && QSslSocket::supportsSsl();
    return d->tls;
}

void LoopbackSink::setRequireTls(bool on) { d->requireTls = on; }
void LoopbackSink::setFolder(const QString& folder) { d->folder = folder; }

bool LoopbackSink::listen(quint16 port)
{
    bool ok = false;
    Impl* impl = d.get();
    QMetaObject::invokeMethod(d->context, [impl, port, &ok] {
        ok = impl->server->listen(QHostAddress::LocalHost, port);
        impl->port = impl->server->serverPort();
    }, Qt::BlockingQueuedConnection);
    return ok;
}

// Zero until listen has run.
quint16 LoopbackSink::port() const { return d->port; }

QList<LoopbackSink::Received> LoopbackSink::received() const
{
    QMutexLocker lock(&d->mutex);
    return d->received;
}

QStringList LoopbackSink::commands() const
{
    QMutexLocker lock(&d->mutex);
    return d->commands;
}

} // namespace mail
