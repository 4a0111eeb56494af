#pragma once

#include "InstanceMessenger.h"

#include <QDBusMessage>
#include <QObject>

#include <functional>
#include <string>

namespace quillon {

// Broadcasts between running instances on the D-Bus session bus: every instance listens to the
// signal Broadcast(s name, u wParam, u lParam) on /org/quillon/Instances, the sender included.
// Received broadcasts are handed to the receiver on the thread this object lives in.
class TDBusInstanceBus : public QObject, public TInstanceBus {
    Q_OBJECT

public:
    using Receiver = std::function<void(const std::string& name, uint32_t wParam, uint32_t lParam)>;

    static constexpr const char* kPath = "/org/quillon/Instances";
    static constexpr const char* kInterface = "org.quillon.Instances";

    explicit TDBusInstanceBus(Receiver receiver, QObject* parent = nullptr);

    // False without a session bus: the program then runs as a single instance.
    bool connected() const { return connected_; }
    // Any thread.
    void broadcast(const std::string& name, uint32_t wParam, uint32_t lParam) override;

private slots:
    void onBroadcast(const QDBusMessage& message);

private:
    Receiver receiver_;
    bool connected_ = false;
};

} // namespace quillon
