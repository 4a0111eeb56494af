/*
 * Runs a loopback TCP server for a call's audio. setAccepting opens and closes the window for one
 * connection, newConnection checks each arrival against that window and the expected process, and
 * readAudio hands what arrives to the receiver in blocks. socket_ is a QPointer, so it becomes
 * null if the socket is deleted elsewhere.
 */
#include "SkypeAudioServer.h"

#include "LoopbackPeer.h"
#include "SystemMessages.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace quillon {

namespace {

// The socket error kinds of our messages: only reading happens here.
int errorKind(QAbstractSocket::SocketError error) {
    constexpr int kReceive = 2;
    constexpr int kDisconnect = 4;
    // Only the remote end closing maps to the disconnect kind; every other error is treated as a
    // read error.
    return error == QAbstractSocket::RemoteHostClosedError ? kDisconnect : kReceive;
}

} // namespace

TSkypeAudioServer::TSkypeAudioServer(TReceiver receiver, TLogger logger, int maxBlock, QObject* parent)
    : QObject(parent), receiver_(std::move(receiver)), logger_(std::move(logger)), maxBlock_(maxBlock) {
    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, &TSkypeAudioServer::newConnection);
}

TSkypeAudioServer::~TSkypeAudioServer() {
    close();
}

bool TSkypeAudioServer::open(int port, std::string& errorText) {
    // Reopening drops any current connection and stops accepting until setAccepting is called
    // again.
    close();
    if (!server_->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        errorText = server_->errorString().toStdString();
        return false;
    }
    return true;
}

void TSkypeAudioServer::close() {
    setAccepting(false);
    server_->close();
}

int TSkypeAudioServer::port() const {
    return server_->isListening() ? server_->serverPort() : 0;
}

void TSkypeAudioServer::setAccepting(bool accepting, pid_t clientProcess) {
    accepting_ = accepting;
    clientProcess_ = clientProcess;
    if (!accepting && socket_) {
        // Signals are cut first so that aborting does not run the disconnected handler for this
        // socket a second time.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_.clear();
    }
}

void TSkypeAudioServer::newConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Refused when not accepting, when a connection is already held, or when the peer is not
        // the expected process.
        if (!accepting_ || socket_ || !fromClient(*socket)) {
            logger_(">>>>>> Refused a connection to port: " + std::to_string(port()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket_ = socket;
        logger_(">>>>>> Skype connected to port: " + std::to_string(port()));
        connect(socket, &QTcpSocket::readyRead, this, &TSkypeAudioServer::readAudio);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            logger_(">>>>>> Skype disconnected from port: " + std::to_string(port()));
            // A later socket may have replaced this one; only the current one clears socket_.
            if (socket_ == socket) {
                socket_.clear();
            }
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // The client closing its end is how a call's stream ends, not a failure.
            if (error != QAbstractSocket::RemoteHostClosedError) {
                logger_(">>>>>> Skype socket error: " + socketErrorToString(errorKind(error)) +
                        ". ErrorCode = " + std::to_string(static_cast<int>(error)));
            }
        });
        // Bytes may have arrived before readyRead was connected, so they are read at once.
        readAudio();
    }
}

bool TSkypeAudioServer::fromClient(const QTcpSocket& socket) const {
    const std::optional<pid_t> peer = loopbackPeerProcess(socket.peerPort(), socket.localPort());
    // clientProcess_ 0 takes any process /proc shows for this user.
    return peer.has_value() && (clientProcess_ == 0 || *peer == clientProcess_);
}

void TSkypeAudioServer::readAudio() {
    if (!socket_) {
        return;
    }
    // A backlog bigger than one block (the program was busy) is read in several, never refused: the
    // stream must not stall.
    while (socket_ && socket_->bytesAvailable() > 0) {
        // With maxBlock 4096 and 10000 bytes waiting, the loop hands on 4096, 4096 and 1808.
        const QByteArray block = socket_->read(maxBlock_);
        if (block.isEmpty()) {
            break;
        }
        receiver_(block);
    }
}

} // namespace quillon
