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

} // namespace

ScreenSaverInhibition::ScreenSaverInhibition(Logger verbose) : verbose_(std::move(verbose)) {}

ScreenSaverInhibition::~ScreenSaverInhibition() { uninhibit(); }

void ScreenSaverInhibition::inhibit(const QString& applicationName, const QString& reason)
{
    if (held_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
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
    held_ = true;
}

void ScreenSaverInhibition::uninhibit()
{
    if (!held_)
        return;
    held_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
    call << cookie_;
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage && verbose_)
        verbose_(QStringLiteral("ScreenSaver: UnInhibit failed: %1").arg(reply.errorMessage()));
    cookie_ = 0;
}

} // namespace os
