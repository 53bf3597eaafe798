#pragma once
// A small HTTP server on 127.0.0.1 for the update-check tests: each request is
// answered with the status and body the test set, or not at all (hang). With a
// certificate it speaks TLS. It runs on the test's thread: the check's request waits
// in a nested event loop, which serves it.

#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace servicetest {

class LocalHttp {
public:
    LocalHttp() : server_(std::make_unique<QTcpServer>()) {}
    explicit LocalHttp(const QSslConfiguration& tls)
    {
        auto s = std::make_unique<QSslServer>();
        s->setSslConfiguration(tls);
        server_ = std::move(s);
    }

    bool listen()
    {
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                    requests.append(QString::fromLatin1(line.split(' ').value(1)));
                    buffer->clear();
                    if (hang)
                        return;
                    QByteArray r = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/html\r\n"
                                   "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                   body;
                    s->write(r);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
            }
        });
        return server_->listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return server_->serverPort(); }
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    int status = 200;
    QByteArray body;
    bool hang = false;
    QStringList requests;

private:
    std::unique_ptr<QTcpServer> server_;
};

} // namespace servicetest
