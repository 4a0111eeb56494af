// The D-Bus transport against a stand-in client on its own connection to a private session bus
// (the test runs inside dbus-run-session), and the TCP server of a call's audio.

#include "DBusSkypeTransport.h"
#include "SkypeAudioServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillon;

namespace {

// Spins the Qt event loop in slices of at most 10 ms until done() holds or the timeout passes;
// D-Bus replies and socket state changes reach the objects only through this loop. The final call
// to done() lets a condition met during the last slice still count.
bool processUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A Skype client: owns com.Skype.API on its own connection and answers Invoke as it is told.
class StandInClient : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Skype.API")

public:
    // Any non-empty value is returned verbatim as the answer to NAME.
    QString nameAnswer = "OK"; // empty: the user has not decided yet
    // Every Invoke, in the order received, including NAME and PROTOCOL.
    QStringList commands;
    // The NAME call whose reply was delayed; a test answers it later with createReply on this
    // client's connection.
    QDBusMessage heldName;
    // Taken from the sender of the NAME call; notify() addresses this name, so notifications have
    // a target only after NAME arrives.
    QString controller; // who attached
    // Tells what a command caused before answering it, as real clients may.
    bool notifiesBeforeReplying = false;

    // A separately named connection makes the client a different peer on the bus from the
    // transport's own connection. Exporting the slots publishes Invoke at /com/Skype, and claiming
    // com.Skype.API is what the transport sees as the client appearing.
    explicit StandInClient(const QString& connectionName)
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        connection_.registerObject("/com/Skype", this, QDBusConnection::ExportAllSlots);
        EXPECT_TRUE(connection_.registerService("com.Skype.API"));
    }
    // Releasing the name and dropping the connection is how a client leaving looks to the
    // transport, which the detach test relies on.
    ~StandInClient() override {
        connection_.unregisterService("com.Skype.API");
        QDBusConnection::disconnectFromBus(connection_.name());
    }
    // Sent with send(), so no reply is awaited; the transport receives it as a method call on
    // /com/Skype/Client.
    void notify(const QString& line) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(controller, "/com/Skype/Client", "com.Skype.API.Client", "Notify");
        call << line;
        connection_.send(call);
    }
    QDBusConnection& connection() { return connection_; }

public slots:
    // NAME is answered with nameAnswer or has its reply held; PROTOCOL is always answered with
    // PROTOCOL 5; every other command is answered with ECHO and its text, optionally after a
    // notification about it.
    QString Invoke(const QString& command) {
        commands << command;
        if (command.startsWith("NAME ")) {
            controller = message().service();
            if (nameAnswer.isEmpty()) {
                // With a delayed reply, QtDBus discards the returned value, so the caller waits
                // until heldName is answered.
                setDelayedReply(true);
                heldName = message();
                return {};
            }
            return nameAnswer;
        }
        if (command.startsWith("PROTOCOL ")) {
            return "PROTOCOL 5";
        }
        if (notifiesBeforeReplying) {
            // The notification leaves before the reply, which is the order the transaction test
            // expects the transport to put right.
            notify("CAUSED BY " + command);
        }
        return "ECHO " + command;
    }

private:
    QDBusConnection connection_;
};

// Keeps the statuses and lines the transport reports, in arrival order, so tests can compare whole
// sequences.
struct Recorder : TSkypeTransportClient {
    std::vector<TSkypeAttachStatus> statuses;
    std::vector<std::string> lines;
    void skypeAttachStatus(TSkypeAttachStatus status) override { statuses.push_back(status); }
    void skypeLineReceived(const std::string& line) override { lines.push_back(line); }
    bool has(TSkypeAttachStatus status) const {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
};

class DBusSkypeTransportTest : public ::testing::Test {
protected:
    Recorder recorder;
    // The name given here is what the transport sends with NAME, as the handshake test shows.
    std::unique_ptr<TDBusSkypeTransport> transport =
        std::make_unique<TDBusSkypeTransport>("quillonskype", recorder);
};

} // namespace

TEST_F(DBusSkypeTransportTest, WithoutAClientTheApiIsNotAvailable) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
    EXPECT_TRUE(transport->initiateSkype());
    ASSERT_TRUE(processUntil([&] { return !recorder.statuses.empty(); }));
    EXPECT_EQ(recorder.statuses, std::vector<TSkypeAttachStatus>{TSkypeAttachStatus::asNotAvailable});
    // Without attachment, a command is refused at once.
    EXPECT_FALSE(transport->sendSkypeCommand("PING"));
}

TEST_F(DBusSkypeTransportTest, AttachedCommandsAndNotificationsTravelAsLines) {
    StandInClient client("granting");
    // The client's appearing is told too.
    ASSERT_TRUE(processUntil([&] { return recorder.has(TSkypeAttachStatus::asAvailable); }));
    transport->initiateSkype();
    ASSERT_TRUE(processUntil([&] { return transport->attached(); }));
    EXPECT_EQ(recorder.statuses.back(), TSkypeAttachStatus::asAttached);
    // The handshake is exactly NAME with the transport's name, then PROTOCOL 5, before anything
    // else.
    EXPECT_EQ(client.commands, (QStringList{"NAME quillonskype", "PROTOCOL 5"}));

    EXPECT_TRUE(transport->sendSkypeCommand("GET CALL 12 PARTNER_HANDLE"));
    ASSERT_TRUE(processUntil([&] { return !recorder.lines.empty(); }));
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"ECHO GET CALL 12 PARTNER_HANDLE"});

    client.notify("CALL 12 STATUS RINGING");
    // Non-ASCII text and an embedded CR LF must arrive as one unchanged line.
    client.notify(QString::fromUtf8("CHATMESSAGE 3 BODY Grüße\r\nzwei Zeilen"));
    ASSERT_TRUE(processUntil([&] { return recorder.lines.size() == 3; }));
    EXPECT_EQ(recorder.lines[1], "CALL 12 STATUS RINGING");
    EXPECT_EQ(recorder.lines[2], "CHATMESSAGE 3 BODY Grüße\r\nzwei Zeilen");

    // Another program on the bus is not heard, nor are lines too long to be ours.
    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
    QDBusMessage forged = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), "/com/Skype/Client", "com.Skype.API.Client", "Notify");
    forged << QString("CALL 13 STATUS RINGING");
    stranger.send(forged);
    // One character over kLongestLine.
    client.notify(QString(TDBusSkypeTransport::kLongestLine + 1, 'A'));
    client.notify("CALL 12 STATUS FINISHED");
    // Waiting for exactly four lines with FINISHED last shows that the overlong line, sent before
    // it by the same client, was neither recorded nor cut down.
    ASSERT_TRUE(processUntil([&] { return recorder.lines.size() == 4; }));
    EXPECT_EQ(recorder.lines.back(), "CALL 12 STATUS FINISHED");
    QDBusConnection::disconnectFromBus("stranger");
}

// A transaction waits for a command's reply before the notifications it causes: those a client sends
// before its reply are handed on after it, however the bus delivers them.
TEST_F(DBusSkypeTransportTest, NotificationsACommandCausesComeAfterItsReply) {
    StandInClient client("eager");
    transport->initiateSkype();
    ASSERT_TRUE(processUntil([&] { return transport->attached(); }));
    // From here on, each command's notification is sent before its reply.
    client.notifiesBeforeReplying = true;
    EXPECT_TRUE(transport->sendSkypeCommand("ALTER CALL 7 START_VIDEO_SEND"));
    EXPECT_TRUE(transport->sendSkypeCommand("GET CALL 7 STATUS"));
    ASSERT_TRUE(processUntil([&] { return recorder.lines.size() == 4; }));
    // Both echoes come before both notifications: the notification caused by ALTER waits until the
    // GET reply too, not merely its own.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{
                                  "ECHO ALTER CALL 7 START_VIDEO_SEND", "ECHO GET CALL 7 STATUS",
                                  "CAUSED BY ALTER CALL 7 START_VIDEO_SEND", "CAUSED BY GET CALL 7 STATUS"}));
    // With no command waiting, a notification goes straight on.
    client.notify("CALL 7 STATUS FINISHED");
    ASSERT_TRUE(processUntil([&] { return recorder.lines.size() == 5; }));
    EXPECT_EQ(recorder.lines.back(), "CALL 7 STATUS FINISHED");
}

TEST_F(DBusSkypeTransportTest, RefusedAndOfflineClientsLeaveUsUnattached) {
    for (const auto& [answer, status] :
         {std::pair{QString("ERROR 68"), TSkypeAttachStatus::asRefused},
          std::pair{QString("CONNSTATUS OFFLINE"), TSkypeAttachStatus::asNotAvailable}}) {
        // A fresh client each round under the same connection name; its destructor frees the name
        // and the service before the next round.
        StandInClient client("deciding");
        client.nameAnswer = answer;
        recorder.statuses.clear();
        transport->initiateSkype();
        // The status is copied by an init-capture because a structured binding cannot be captured
        // by a lambda before C++20.
        ASSERT_TRUE(processUntil([&, status = status] { return recorder.has(status); }));
        EXPECT_FALSE(transport->attached());
        EXPECT_FALSE(transport->sendSkypeCommand("PING"));
        // Only NAME was sent: after a refusal or an offline answer, the transport does not go on
        // to PROTOCOL.
        EXPECT_EQ(client.commands, QStringList{"NAME quillonskype"});
    }
}

TEST_F(DBusSkypeTransportTest, AnUndecidedUserIsPendingUntilTheyAllowUs) {
    StandInClient client("pending");
    // An empty answer makes Invoke hold its reply to NAME.
    client.nameAnswer.clear();
    transport->initiateSkype();
    ASSERT_TRUE(processUntil([&] { return recorder.has(TSkypeAttachStatus::asPendingAuthorization); }));
    EXPECT_FALSE(transport->attached());
    EXPECT_FALSE(transport->sendSkypeCommand("PING"));
    // Notifications from a client that has not let us in are not heard.
    client.notify("CALL 1 STATUS RINGING");
    // Runs the loop for a fixed 300 ms with a condition that never holds, so that a delivered
    // notification would have had time to be recorded.
    processUntil([] { return false; }, 300);
    EXPECT_TRUE(recorder.lines.empty());
    // Completing the held NAME call with OK stands for the user deciding to allow.
    client.connection().send(client.heldName.createReply(QString("OK")));
    ASSERT_TRUE(processUntil([&] { return transport->attached(); }));
}

TEST_F(DBusSkypeTransportTest, AClientThatGoesAwayDetachesUsAndOneThatComesBackIsAnnounced) {
    {
        // Destroyed at the closing brace, which releases com.Skype.API while the transport is
        // attached.
        StandInClient client("leaving");
        transport->initiateSkype();
        ASSERT_TRUE(processUntil([&] { return transport->attached(); }));
        // Cleared after attaching, so only the statuses caused by the client's leaving are
        // checked.
        recorder.statuses.clear();
    }
    ASSERT_TRUE(processUntil([&] { return recorder.has(TSkypeAttachStatus::asNotAvailable); }));
    EXPECT_FALSE(transport->attached());
    EXPECT_FALSE(transport->sendSkypeCommand("PING"));
    // A new connection name, so this is a different peer taking the same service name.
    StandInClient again("returning");
    ASSERT_TRUE(processUntil([&] { return recorder.has(TSkypeAttachStatus::asAvailable); }));
    transport->initiateSkype();
    ASSERT_TRUE(processUntil([&] { return transport->attached(); }));
}

TEST(SkypeAudioServerTest, ListensOnLoopbackAndTakesOnlyTheExpectedConnection) {
    QByteArray received;
    std::vector<std::string> log;
    // The first callback receives the bytes of the stream and the second each log line; the bytes
    // are appended so their total size can be compared.
    TSkypeAudioServer server([&](const QByteArray& block) { received += block; },
                             [&](const std::string& line) { log.push_back(line); }, 1000);
    std::string error;
    // Port 0 lets the system pick a free port, which port() then reports.
    ASSERT_TRUE(server.open(0, error)) << error;
    ASSERT_GT(server.port(), 0);
    const auto connectTo = [&](QTcpSocket& socket) {
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.port()));
        return socket.waitForConnected(2000);
    };
    // Nothing is expected: a connection is closed at once.
    QTcpSocket early;
    ASSERT_TRUE(connectTo(early));
    // While it is not accepting, the server closes the connection, and the socket sees this as
    // UnconnectedState.
    EXPECT_TRUE(processUntil([&] { return early.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(server.connected());

    server.setAccepting(true);
    QTcpSocket client;
    ASSERT_TRUE(connectTo(client));
    ASSERT_TRUE(processUntil([&] { return server.connected(); }));
    QTcpSocket second;
    // While one stream is connected, a second connection is closed too.
    ASSERT_TRUE(connectTo(second));
    EXPECT_TRUE(processUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    // More than a block at once arrives whole, in blocks.
    const QByteArray sound(4500, 'x');
    client.write(sound);
    // The 4500 bytes may arrive in several blocks; their appended total must match.
    EXPECT_TRUE(processUntil([&] { return received.size() == sound.size(); }));
    // The call is over: the stream is dropped.
    server.setAccepting(false);
    EXPECT_TRUE(processUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    // One refusal each for the early connection and the second one.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) { return line.find("Refused") != std::string::npos; }),
        2);
}

TEST(SkypeAudioServerTest, OnlyTheClientsProcessMayStreamIntoACall) {
    std::vector<std::string> log;
    TSkypeAudioServer server([](const QByteArray&) {}, [&](const std::string& line) { log.push_back(line); },
                             1000);
    std::string error;
    ASSERT_TRUE(server.open(0, error)) << error;
    const auto connectTo = [&](QTcpSocket& socket) {
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.port()));
        return socket.waitForConnected(2000);
    };
    // The client runs in another process: this one connecting first is refused.
    const pid_t client = ::fork();
    if (client == 0) {
        ::pause();
        ::_exit(0);
    }
    // The second argument names the process allowed to connect, so a connection from this process
    // is refused.
    server.setAccepting(true, client);
    QTcpSocket intruder;
    ASSERT_TRUE(connectTo(intruder));
    EXPECT_TRUE(processUntil([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(server.connected());
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    // The client's process is taken.
    server.setAccepting(true, ::getpid());
    QTcpSocket own;
    ASSERT_TRUE(connectTo(own));
    EXPECT_TRUE(processUntil([&] { return server.connected(); }));
    // Only the intruder was refused.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) { return line.find("Refused") != std::string::npos; }),
        1);
}

int main(int argc, char** argv) {
    // The application object must exist before any test runs, because the event loop, the QtDBus
    // connections and the sockets all need it.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "DBusSkypeTransportTest.moc"
