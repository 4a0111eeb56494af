#pragma once

#include "SkypeTransport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quillon {

// The server a call's audio arrives at (a local TCP port the client streams to). Main thread only.
class TCallAudioServer {
public:
    using TReceiver = std::function<void(const uint8_t* data, size_t size)>;
    using TLogger = std::function<void(const std::string& line)>;

    virtual ~TCallAudioServer() = default;
    // Listens on the port (0: any free one); false, with the reason in errorText, when it cannot.
    virtual bool open(int port, std::string& errorText) = 0;
    virtual void close() = 0;
    // The port listened on; 0 when closed.
    virtual int port() const = 0;
    // While accepting, the next connection from the client's process (0: any process of this user) is
    // taken; refusing also drops the one there is.
    virtual void setAccepting(bool accepting, pid_t clientProcess = 0) = 0;
};

// Makes the platform's side of the Skype link: the channel to the client and the audio server. Whoever
// assembles the program provides it, so that the link's window knows them by these interfaces only.
struct TSkypeServices {
    std::function<std::unique_ptr<TSkypeTransport>(const std::string& applicationName,
                                                   TSkypeTransportClient& client)>
        makeTransport;
    std::function<std::unique_ptr<TCallAudioServer>(TCallAudioServer::TReceiver receiver,
                                                    TCallAudioServer::TLogger logger, int maxBlock)>
        makeAudioServer;
};

} // namespace quillon
