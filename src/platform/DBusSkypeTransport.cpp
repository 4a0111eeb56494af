/*
 * Attaches to the Skype client over D-Bus in a chain of asynchronous steps, then carries commands
 * and notifications. initiateSkype asks the bus who owns the service name, ownerFound sends NAME
 * to that owner, nameAnswered sends PROTOCOL, and protocolAnswered marks the link attached. Each
 * step's callback runs only if attempt_ still holds the number it captured. detach resets all
 * shared state and advances attempt_, so any answer still in flight is ignored. Notifications that
 * arrive while commands are unanswered are held until the last reply is handed on.
 */
#include "DBusSkypeTransport.h"

#include "Trace.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace quillon {

namespace {

void skypeTrace(const QString& text) {
    trace("skype", text.toStdString());
}

} // namespace

TDBusSkypeTransport::TDBusSkypeTransport(std::string applicationName, TSkypeTransportClient& client,
                                         QDBusConnection connection, QObject* parent)
    : QObject(parent), applicationName_(std::move(applicationName)), client_(client),
      connection_(std::move(connection)) {
    // Fires once, 500 ms after NAME is sent, and reports pending authorization only if NAME is
    // still unanswered; nameAnswered and detach stop it.
    pendingTimer_.setSingleShot(true);
    pendingTimer_.setInterval(kPendingAfterMs);
    connect(&pendingTimer_, &QTimer::timeout, this, [this] {
        if (state_ == stNaming) {
            report(TSkypeAttachStatus::asPendingAuthorization);
        }
    });
    if (!connection_.isConnected()) {
        skypeTrace("No D-Bus session bus: the Skype client cannot be reached.");
        return;
    }
    // ExportAllSlots is what makes the public slot Notify callable by the client on this path.
    registered_ = connection_.registerObject(kClientPath, this, QDBusConnection::ExportAllSlots);
    if (!registered_) {
        skypeTrace(
            QString("Cannot serve %1 on the bus: %2").arg(kClientPath, connection_.lastError().message()));
    }
    // The watcher outlives attempts: it is what reports the client appearing and vanishing while
    // idle.
    watcher_ = new QDBusServiceWatcher(kService, connection_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &TDBusSkypeTransport::ownerChanged);
}

TDBusSkypeTransport::~TDBusSkypeTransport() {
    if (registered_) {
        connection_.unregisterObject(kClientPath);
    }
}

bool TDBusSkypeTransport::initiateSkype() {
    if (!connection_.isConnected()) {
        return false;
    }
    // Advancing the attempt number first means an earlier attempt's replies, still in flight, are
    // dropped.
    detach();
    state_ = stLooking;
    const int attempt = attempt_;
    QDBusMessage query = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetNameOwner");
    query << QString(kService);
    // Asynchronous GetNameOwner: it answers with an error when nobody owns the name, which
    // ownerFound reports as not available.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(query), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, attempt](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // The watcher is deleted in every case; only a reply of the current attempt is
                // acted on.
                if (attempt == attempt_) {
                    ownerFound(call);
                }
            });
    return true;
}

void TDBusSkypeTransport::ownerFound(QDBusPendingCallWatcher* watcher) {
    const QDBusPendingReply<QString> owner = *watcher;
    if (owner.isError()) {
        state_ = stIdle;
        report(TSkypeAttachStatus::asNotAvailable);
        return;
    }
    // The unique name, not the well-known one: Invoke is addressed to it and Notify's sender is
    // compared with it.
    clientName_ = owner.value();
    state_ = stNaming;
    const int attempt = attempt_;
    QDBusPendingCallWatcher* call =
        invoke(QString::fromStdString("NAME " + applicationName_), kAttachTimeoutMs);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, attempt](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        if (attempt == attempt_) {
            nameAnswered(answer);
        }
    });
    pendingTimer_.start();
}

void TDBusSkypeTransport::nameAnswered(QDBusPendingCallWatcher* watcher) {
    pendingTimer_.stop();
    const QDBusPendingReply<QString> reply = *watcher;
    // A bus error becomes an empty answer, which takes the failure path below.
    const QString answer = reply.isError() ? QString() : reply.value().trimmed();
    if (answer == "OK") {
        state_ = stProtocol;
        const int attempt = attempt_;
        QDBusPendingCallWatcher* call = invoke(QString("PROTOCOL %1").arg(kProtocol), kCommandTimeoutMs);
        connect(call, &QDBusPendingCallWatcher::finished, this,
                [this, attempt](QDBusPendingCallWatcher* done) {
                    done->deleteLater();
                    if (attempt == attempt_) {
                        protocolAnswered(done);
                    }
                });
        return;
    }
    // ERROR 68 is the client's refusal; CONNSTATUS OFFLINE is an expected outcome and so is not
    // traced.
    const bool refused = answer.startsWith("ERROR 68");
    if (reply.isError()) {
        skypeTrace("NAME failed: " + reply.error().message());
    } else if (!refused && answer != "CONNSTATUS OFFLINE") {
        skypeTrace("NAME answered with: " + answer);
    }
    // detach clears clientName_ and state before the client hears the status, so a new
    // initiateSkype from inside report starts cleanly.
    detach();
    report(refused ? TSkypeAttachStatus::asRefused : TSkypeAttachStatus::asNotAvailable);
}

void TDBusSkypeTransport::protocolAnswered(QDBusPendingCallWatcher* watcher) {
    const QDBusPendingReply<QString> reply = *watcher;
    // A reply that does not start with "PROTOCOL " counts as failure even without a bus error.
    if (reply.isError() || !reply.value().trimmed().startsWith("PROTOCOL ")) {
        skypeTrace("PROTOCOL failed: " + (reply.isError() ? reply.error().message() : reply.value()));
        detach();
        report(TSkypeAttachStatus::asNotAvailable);
        return;
    }
    state_ = stAttached;
    attached_ = true;
    report(TSkypeAttachStatus::asAttached);
}

QDBusPendingCallWatcher* TDBusSkypeTransport::invoke(const QString& command, int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(clientName_, kPath, kInterface, "Invoke");
    call << command;
    // The call goes to the unique name of a running client; the bus is asked not to start anything
    // for it.
    call.setAutoStartService(false);
    return new QDBusPendingCallWatcher(connection_.asyncCall(call, timeoutMs), this);
}

pid_t TDBusSkypeTransport::clientProcess() const {
    const QDBusReply<uint> owner = connection_.interface()->servicePid(clientName_);
    // Any failed lookup, including an empty clientName_, yields 0.
    return owner.isValid() ? static_cast<pid_t>(owner.value()) : 0;
}

bool TDBusSkypeTransport::sendSkypeCommand(const std::string& text) {
    if (!attached_) {
        return false;
    }
    QDBusPendingCallWatcher* call = invoke(QString::fromStdString(text), kCommandTimeoutMs);
    // Only a call already known to have failed is rejected; one still pending counts as sent.
    if (call->isFinished() && call->isError()) {
        skypeTrace("Invoke failed: " + call->error().message());
        call->deleteLater();
        return false;
    }
    const int attempt = attempt_;
    // Counted only for accepted calls, and reset by detach; the check of attempt_ keeps a late
    // reply from decrementing a new attempt's count.
    ++unansweredCommands_;
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, attempt, text](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (attempt != attempt_) {
                    return;
                }
                --unansweredCommands_;
                const QDBusPendingReply<QString> reply = *done;
                if (reply.isError()) {
                    skypeTrace("A command failed: " + reply.error().message());
                    client_.skypeCommandFailed(text, reply.error().message().toStdString());
                } else if (attached_ && !reply.value().isEmpty()) {
                    client_.skypeReplyReceived(text, reply.value().left(kLongestLine).toStdString());
                }
                // Runs after every reply, so notifications held behind it go on once no command is
                // left unanswered.
                handOnHeldNotifications();
            });
    return true;
}

void TDBusSkypeTransport::handOnHeldNotifications() {
    // A line handed on may send a command: what is still held then waits for that one's reply too.
    while (unansweredCommands_ == 0 && attached_ && !heldNotifications_.isEmpty()) {
        client_.skypeLineReceived(heldNotifications_.takeFirst().toStdString());
    }
}

void TDBusSkypeTransport::Notify(const QString& line) {
    // Only the client we attach to speaks here: nothing another program on the bus sends is heard.
    const bool fromClient = calledFromDBus() && !clientName_.isEmpty() &&
                            message().service() == clientName_ &&
                            (state_ == stProtocol || state_ == stAttached);
    if (!fromClient) {
        skypeTrace("Ignoring a notification from " +
                   (calledFromDBus() ? message().service() : QString("us")));
        return;
    }
    // Counted in UTF-16 units of the QString, not bytes.
    if (line.size() > kLongestLine) {
        skypeTrace(QString("Ignoring a notification of %1 characters.").arg(line.size()));
        return;
    }
    if (unansweredCommands_ > 0) {
        heldNotifications_.append(line);
        // A client that never answers holds nothing back for long.
        while (heldNotifications_.size() >= kMostHeldNotifications) {
            client_.skypeLineReceived(heldNotifications_.takeFirst().toStdString());
        }
        return;
    }
    client_.skypeLineReceived(line.toStdString());
}

void TDBusSkypeTransport::ownerChanged(const QString&, const QString& oldOwner, const QString& newOwner) {
    if (!oldOwner.isEmpty() && oldOwner == clientName_) {
        // Losing the client while idle reports nothing; losing it in any other state reports not
        // available.
        const bool wasThere = state_ != stIdle;
        detach();
        if (wasThere) {
            report(TSkypeAttachStatus::asNotAvailable);
        }
    }
    // A new owner is reported even in the same change that removed the old one.
    if (!newOwner.isEmpty()) {
        report(TSkypeAttachStatus::asAvailable);
    }
}

void TDBusSkypeTransport::detach() {
    pendingTimer_.stop();
    // The new number invalidates every callback captured with the old one.
    ++attempt_;
    unansweredCommands_ = 0;
    heldNotifications_.clear();
    attached_ = false;
    state_ = stIdle;
    clientName_.clear();
}

void TDBusSkypeTransport::report(TSkypeAttachStatus status) {
    client_.skypeAttachStatus(status);
}

} // namespace quillon
