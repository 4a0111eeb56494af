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
    // Longer names are no message of ours, and are refused before anything reads them.
    static constexpr int kMaxNameBytes = 255;

    explicit TDBusInstanceBus(Receiver receiver, QObject* parent = nullptr);

    // False without a session bus: the program then runs as a single instance.
    bool connected() const { return connected_; }
    // Any thread.
    void broadcast(const std::string& name, uint32_t wParam, uint32_t lParam) override;
    // Broadcasts received with another signature or an overlong name.
    uint64_t refusedCount() const { return refused_; }

private slots:
    void onBroadcast(const QDBusMessage& message);

private:
    // Counted, and traced now and then without their contents: anyone on the bus may send them, as
    // fast as it likes.
    void refuse(const QDBusMessage& message, const char* why);

    Receiver receiver_;
    bool connected_ = false;
    uint64_t refused_ = 0;
};

} // namespace quillon
