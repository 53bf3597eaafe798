#include "platform/system/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace os {

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");

// A call that waits at most this long, so that a hung service cannot stall the show.
constexpr int CallTimeoutMs = 2000;

// The session bus. Qt keeps one shared connection for the life of the process: when
// that one is lost (the session bus was restarted, or could not be reached at its
// first use), a connection of this module's own to the session bus the environment
// names now, made again whenever it is lost in turn.
QDBusConnection sessionBus()
{
    QDBusConnection shared = QDBusConnection::sessionBus();
    if (shared.isConnected())
        return shared;
    const QString own = QStringLiteral("lumori-screensaver");
    if (QDBusConnection existing(own); existing.isConnected())
        return existing;
    QDBusConnection::disconnectFromBus(own);
    // By its address as the environment gives it now (the bus library keeps the
    // address it read first).
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, own)
                             : QDBusConnection::connectToBus(address, own);
}

} // namespace

ScreenSaverInhibition::ScreenSaverInhibition(Logger verbose) : verbose_(std::move(verbose)) {}

ScreenSaverInhibition::~ScreenSaverInhibition() { uninhibit(); }

void ScreenSaverInhibition::inhibit(const QString& applicationName, const QString& reason)
{
    if (held_)
        return;
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected()) {
        if (verbose_)
            verbose_(QStringLiteral("ScreenSaver: no session bus, the screen saver is not held off"));
        return;
    }
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(Service).value()) {
        if (verbose_)
            verbose_(QStringLiteral("ScreenSaver: no %1 service, the screen saver is not held off").arg(Service));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    call << applicationName << reason;
    const QDBusReply<quint32> reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (!reply.isValid()) {
        if (verbose_)
            verbose_(QStringLiteral("ScreenSaver: Inhibit failed: %1").arg(reply.error().message()));
        return;
    }
    cookie_ = reply.value();
    connection_ = bus.name();
    held_ = true;
}

void ScreenSaverInhibition::uninhibit()
{
    if (!held_)
        return;
    held_ = false;
    // Given back where it was taken.
    QDBusConnection bus(connection_);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
    call << cookie_;
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage && verbose_)
        verbose_(QStringLiteral("ScreenSaver: UnInhibit failed: %1").arg(reply.errorMessage()));
    cookie_ = 0;
    connection_.clear();
}

} // namespace os
