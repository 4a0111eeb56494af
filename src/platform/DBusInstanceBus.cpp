#include "DBusInstanceBus.h"

#include "Trace.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace quillon {

TDBusInstanceBus::TDBusInstanceBus(Receiver receiver, QObject* parent)
    : QObject(parent), receiver_(std::move(receiver)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    connected_ = bus.isConnected() && bus.connect(QString(), kPath, kInterface, "Broadcast", this,
                                                  SLOT(onBroadcast(QDBusMessage)));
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

void TDBusInstanceBus::onBroadcast(const QDBusMessage& message) {
    // The broadcast's own signature only: Qt would hand a typed slot the first arguments of a longer
    // signal, and anyone on the bus may send one.
    if (!receiver_ || message.signature() != "suu") {
        return;
    }
    const QList<QVariant> arguments = message.arguments();
    receiver_(arguments[0].toString().toStdString(), arguments[1].toUInt(), arguments[2].toUInt());
}

} // namespace quillon
