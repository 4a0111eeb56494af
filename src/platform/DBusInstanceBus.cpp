#include "DBusInstanceBus.h"

#include "Trace.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace quillon {

TDBusInstanceBus::TDBusInstanceBus(Receiver receiver, QObject* parent)
    : QObject(parent), receiver_(std::move(receiver)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    connected_ = bus.isConnected() && bus.connect(QString(), kPath, kInterface, "Broadcast", this,
                                                  SLOT(onBroadcast(QString, uint, uint)));
    if (!connected_) {
        trace("instances", "No D-Bus session bus: running as a single instance.");
    }
}

void TDBusInstanceBus::broadcast(const std::string& name, uint32_t wParam, uint32_t lParam) {
    if (!connected_) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "Broadcast");
    signal << QString::fromStdString(name) << static_cast<uint>(wParam) << static_cast<uint>(lParam);
    QDBusConnection::sessionBus().send(signal);
}

void TDBusInstanceBus::onBroadcast(const QString& name, uint wParam, uint lParam) {
    if (receiver_) {
        receiver_(name.toStdString(), wParam, lParam);
    }
}

} // namespace quillon
