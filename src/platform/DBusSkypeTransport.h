#pragma once

#include "SkypeTransport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QTimer>

#include <string>
#include <sys/types.h>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace quillon {

// The Skype client's desktop API on D-Bus: the client owns com.Skype.API and answers Invoke(s) -> s on
// /com/Skype; we serve Notify(s) on /com/Skype/Client of the same connection, where its notifications
// arrive. Attaching is "NAME <application>" (OK, refused with ERROR 68, offline with CONNSTATUS
// OFFLINE, or no answer while the user decides), then "PROTOCOL 5". Every call is asynchronous, so a
// slow or undecided client never holds the program up; replies come back as received lines like the
// notifications. Only the attached client is listened to. The client's coming and going is watched on
// the bus. Main thread.
class TDBusSkypeTransport : public QObject, protected QDBusContext, public TSkypeTransport {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Skype.API.Client")

public:
    static constexpr const char* kService = "com.Skype.API";
    static constexpr const char* kPath = "/com/Skype";
    static constexpr const char* kInterface = "com.Skype.API";
    static constexpr const char* kClientPath = "/com/Skype/Client";
    static constexpr int kProtocol = 5;
    // Clients wait long for the user to allow an application.
    static constexpr int kAttachTimeoutMs = 5 * 60 * 1000;
    static constexpr int kCommandTimeoutMs = 20 * 1000;
    // A client that has not answered NAME after this long is waiting for the user.
    static constexpr int kPendingAfterMs = 500;
    // Longer lines are no notification of ours; they are dropped.
    static constexpr int kLongestLine = 16 * 1024;
    // Notifications held back while commands are unanswered; past this many they go on at once.
    static constexpr int kMostHeldNotifications = 1000;

    // applicationName without blanks; connection: the session bus unless given.
    TDBusSkypeTransport(std::string applicationName, TSkypeTransportClient& client,
                        QDBusConnection connection = QDBusConnection::sessionBus(),
                        QObject* parent = nullptr);
    ~TDBusSkypeTransport() override;

    bool initiateSkype() override;
    bool sendSkypeCommand(const std::string& text) override;
    bool attached() const override { return attached_; }
    // The unique bus name of the client we attach to; empty without one.
    const QString& clientName() const { return clientName_; }
    // The process that owns the client's name on the bus; 0 when there is none.
    pid_t clientProcess() const override;

public slots:
    // From the client: one notification line.
    Q_NOREPLY void Notify(const QString& line);

private:
    enum TState { stIdle, stLooking, stNaming, stProtocol, stAttached };

    void ownerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void ownerFound(QDBusPendingCallWatcher* watcher);
    void nameAnswered(QDBusPendingCallWatcher* watcher);
    void protocolAnswered(QDBusPendingCallWatcher* watcher);
    QDBusPendingCallWatcher* invoke(const QString& command, int timeoutMs);
    void report(TSkypeAttachStatus status);
    void detach();
    void handOnHeldNotifications();

    std::string applicationName_;
    TSkypeTransportClient& client_;
    QDBusConnection connection_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer pendingTimer_;
    bool registered_ = false;
    TState state_ = stIdle;
    bool attached_ = false;
    // Each attach attempt has its number: the answers of an abandoned one are ignored.
    int attempt_ = 0;
    QString clientName_;
    // A client may send what a command caused before its reply, and the bus hands replies on later than
    // calls: while commands are unanswered their notifications wait here, so that a transaction sees the
    // reply first.
    int unansweredCommands_ = 0;
    QStringList heldNotifications_;
};

} // namespace quillon
