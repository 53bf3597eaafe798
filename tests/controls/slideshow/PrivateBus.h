#pragma once
// A private D-Bus session bus for one test process: a dbus-daemon started by the test,
// made the process's session bus, and a stand-in screen-saver service on it that
// records the calls it gets (in a thread of its own, so that a blocking call from the
// test's thread is answered).

#include "tests/common/Allowance.h"

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace slideshowtest {

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls() const
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        QMutexLocker lock(&mutex_);
        calls_ << QStringLiteral("Inhibit ") + application + QStringLiteral(" / ") + reason;
        return 42;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&mutex_);
        calls_ << QStringLiteral("UnInhibit %1").arg(cookie);
    }

private:
    mutable QMutex mutex_;
    QStringList calls_;
};

class PrivateBus {
public:
    // Starts the daemon and makes it the session bus of this process (before anything
    // has used the session bus).
    bool start()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(testsupport::ChildProgramAllowanceMs))
            return false;
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(testsupport::ChildProgramAllowanceMs))
                return false;
        address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toLocal8Bit());
        return !address_.isEmpty();
    }
    // Puts the stand-in service on the bus.
    bool startService()
    {
        thread_.start();
        service_.moveToThread(&thread_);
        QDBusConnection c = QDBusConnection::connectToBus(address_, QStringLiteral("screensaver-service"));
        return c.isConnected() &&
               c.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service_,
                                QDBusConnection::ExportAllSlots) &&
               c.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    QStringList calls() const { return service_.calls(); }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("screensaver-service"));
        thread_.quit();
        thread_.wait();
        daemon_.terminate();
        daemon_.waitForFinished(testsupport::ChildProgramAllowanceMs);
    }

private:
    QProcess daemon_;
    QString address_;
    QThread thread_;
    FakeScreenSaver service_;
};

} // namespace slideshowtest
