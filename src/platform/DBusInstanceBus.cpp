#include "DBusInstanceBus.h"

#include "Trace.h"

#include <QByteArray>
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
    if (!receiver_) {
        return;
    }
    // The broadcast's own signature only: Qt would hand a typed slot the first arguments of a longer
    // signal, and anyone on the bus may send one.
    if (message.signature() != "suu") {
        refuse(message, "another signature");
        return;
    }
    const QList<QVariant> arguments = message.arguments();
    const QByteArray name = arguments[0].toString().toUtf8();
    if (name.size() > kMaxNameBytes) {
        refuse(message, "an overlong name");
        return;
    }
    receiver_(name.toStdString(), arguments[1].toUInt(), arguments[2].toUInt());
}

void TDBusInstanceBus::refuse(const QDBusMessage& message, const char* why) {
    ++refused_;
    // The first, then every thousandth: a flood must not flood the trace as well.
    if (refused_ == 1 || refused_ % 1000 == 0) {
        trace("instances", "refused broadcast " + std::to_string(refused_) + " (" + why + ", from " +
                               message.service().left(64).toStdString() + ")");
    }
}

} // namespace quillon
