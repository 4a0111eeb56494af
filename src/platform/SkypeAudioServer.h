#pragma once

#include "SkypeServices.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <sys/types.h>

class QTcpServer;
class QTcpSocket;

namespace quillon {

// The TCP server the Skype client streams a call's audio to: bound to 127.0.0.1 only, on a port the
// system chooses unless one is given. It takes one connection at a time, only while a call's audio is
// expected, and only from the client's own process (when it is known; else from a process of this
// user); any other connection is closed at once, so no other program can speak into a call.
// What arrives is handed on in pieces of at most maxBlock bytes. Main thread.
class TSkypeAudioServer : public QObject, public TCallAudioServer {
    Q_OBJECT

public:
    using TReceiver = std::function<void(const QByteArray& block)>;
    using TLogger = std::function<void(const std::string& line)>;

    TSkypeAudioServer(TReceiver receiver, TLogger logger, int maxBlock, QObject* parent = nullptr);
    ~TSkypeAudioServer() override;

    // Listens on 127.0.0.1:port (0: any free port); false, with the reason in errorText, when it cannot.
    bool open(int port, std::string& errorText) override;
    void close() override;
    // The port listened on; 0 when closed.
    int port() const override;
    // While accepting, the next connection from the client's process (0: any process of this user) is
    // taken; refusing also drops the one there is.
    void setAccepting(bool accepting, pid_t clientProcess = 0) override;
    bool accepting() const { return accepting_; }
    bool connected() const { return !socket_.isNull(); }

private:
    void newConnection();
    // Whether the connection comes from the process the stream is expected from.
    bool fromClient(const QTcpSocket& socket) const;
    void readAudio();

    TReceiver receiver_;
    TLogger logger_;
    int maxBlock_;
    QTcpServer* server_ = nullptr;
    QPointer<QTcpSocket> socket_;
    bool accepting_ = false;
    pid_t clientProcess_ = 0;
};

} // namespace quillon
