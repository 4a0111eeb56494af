/*
 * Builds this platform's service factories: a D-Bus transport on the session bus and a TCP audio
 * server whose QByteArray blocks are handed to the receiver as raw bytes.
 */
#include "PlatformSkypeServices.h"

#include "DBusSkypeTransport.h"
#include "SkypeAudioServer.h"

namespace quillon {

TSkypeServices platformSkypeServices() {
    TSkypeServices services;
    services.makeTransport = [](const std::string& applicationName, TSkypeTransportClient& client) {
        return std::make_unique<TDBusSkypeTransport>(applicationName, client, QDBusConnection::sessionBus());
    };
    services.makeAudioServer = [](TCallAudioServer::TReceiver receiver, TCallAudioServer::TLogger logger,
                                  int maxBlock) {
        return std::make_unique<TSkypeAudioServer>(
            [receiver = std::move(receiver)](const QByteArray& block) {
                receiver(reinterpret_cast<const uint8_t*>(block.constData()),
                         static_cast<size_t>(block.size()));
            },
            std::move(logger), maxBlock);
    };
    return services;
}

} // namespace quillon
