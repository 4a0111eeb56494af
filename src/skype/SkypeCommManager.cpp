/*
 * Routes commands out to the Skype client and its lines back in. send passes a command through the
 * subscriber's transport and, once it is taken, registers a transaction of expected steps plus a
 * pending record under the same id. Each incoming line first ages out stale transactions, then
 * goes to the open transactions' current steps, and only then to the general parsers built in the
 * constructor. finish is where the shown code ends a transaction: it drops both records and
 * reports the outcome to the sender, if that sender is still subscribed.
 */
#include "SkypeCommManager.h"

#include "QuillonError.h"
#include "Trace.h"

#include <algorithm>

namespace quillon {

namespace {

// These wordings sit between prefix + outcome and the command text in every report, e.g. "...SENT:
// Sending command to skype - (SET CALL 12 STATUS FINISHED)".
constexpr const char* kCommandWording = ": Sending command to skype - (";
constexpr const char* kSkypeCommandWording = ": Sending skypeCommand to skype - (";

// Gives each classlet and each step its own parser instance, since a parser keeps its fields
// between parses.
template <typename Parser> std::unique_ptr<TSkypeData> make() {
    return std::make_unique<Parser>();
}

} // namespace

// processGeneralLine tries these in this order. TSKD_SimpleCommand's pattern matches any line, so
// it must stay last or the parsers after it would never see a line.
TSkypeCommManager::TSkypeCommManager() {
    addClasslet(make<TSKD_CallStatus>());
    addClasslet(make<TSKD_StreamData>());
    addClasslet(make<TSKD_CallPropertyData>());
    addClasslet(make<TSKD_SimpleCommand>());
}

void TSkypeCommManager::subscribe(const std::string& subscriber, TShowMessage showMessage,
                                  TSendCommand sendCommand, TOnSkypeData onSkypeData) {
    // Replacing in place keeps the subscriber's position, and that position is the order in which
    // tellSubscribers calls them.
    TSubscriber record{subscriber, std::move(showMessage), std::move(sendCommand), std::move(onSkypeData)};
    const int index = findSubscriberNdx(subscriber);
    if (index >= 0) {
        subscribers_[static_cast<size_t>(index)] = std::move(record);
    } else {
        subscribers_.push_back(std::move(record));
    }
}

void TSkypeCommManager::unsubscribe(const std::string& subscriber) {
    const int index = findSubscriberNdx(subscriber);
    if (index >= 0) {
        // Pending commands of this subscriber stay open; when they finish, finish finds no
        // subscriber and reports nothing.
        subscribers_.erase(subscribers_.begin() + index);
    }
}

int TSkypeCommManager::findSubscriberNdx(const std::string& subscriber) const {
    const auto found = std::find_if(subscribers_.begin(), subscribers_.end(),
                                    [&](const TSubscriber& record) { return record.name == subscriber; });
    return found == subscribers_.end() ? -1 : static_cast<int>(found - subscribers_.begin());
}

const TSkypeCommManager::TSubscriber& TSkypeCommManager::findSubscriber(const std::string& subscriber) const {
    const int index = findSubscriberNdx(subscriber);
    if (index < 0) {
        throw EQuillonError("(TSkypeCommManager.findSubscriber) The form named (" + subscriber +
                            ") is not a subscriber.");
    }
    return subscribers_[static_cast<size_t>(index)];
}

void TSkypeCommManager::addClasslet(std::unique_ptr<TSkypeData> parser) {
    if (!parser) {
        throw EQuillonError("(TSkypeCommManager.addClasslet) can not be nil.");
    }
    classlets_.push_back(std::move(parser));
}

void TSkypeCommManager::tellSubscribers(TSkypeData& data) {
    // A subscriber may subscribe again or send commands while it is told: it is told from a copy.
    const std::vector<TSubscriber> told = subscribers_;
    for (const TSubscriber& subscriber : told) {
        if (subscriber.onSkypeData) {
            subscriber.onSkypeData(data);
        }
    }
}

void TSkypeCommManager::processGeneralLine(const std::string& line) {
    for (const std::unique_ptr<TSkypeData>& classlet : classlets_) {
        // The first parser that accepts the line claims it. Its fields hold the values only until
        // the next line reaches that parser.
        if (classlet->parseNewData(line)) {
            tellSubscribers(*classlet);
            return;
        }
    }
}

void TSkypeCommManager::processNewData(const std::string& line) {
    // Aging runs first, so a line arriving after the timeout cannot complete a transaction that
    // has already expired.
    ageOutTransactions(std::chrono::steady_clock::now());
    // Open transactions are tried in index order, and the first whose current step accepts the
    // line claims it; the general parsers then never see that line. For example, after
    // cmdAnswerCall for call 12, "CALL 12 STATUS INPROGRESS" completes its step.
    for (int i = 0; i < transactions_.count(); ++i) {
        auto& transaction = dynamic_cast<TSkypeTransaction&>(*transactions_.getObjectByNdx(i));
        bool completed = false;
        if (TSkypeData* data = transaction.stepCompleted(line, completed)) {
            const int id = transaction.transactionID();
            // Once marked, processReply will not route a later reply to the same command text into
            // this transaction.
            pending_[id].answered = true;
            tellSubscribers(*data);
            // data is handed to the subscribers before finish deletes the transaction that
            // returned it.
            if (completed) {
                finish(id, "SUCCEEDED");
            }
            return;
        }
    }
    processGeneralLine(line);
}

void TSkypeCommManager::processReply(const std::string& command, const std::string& reply) {
    ageOutTransactions(std::chrono::steady_clock::now());
    // With no unanswered transaction for this exact text, the reply is handled like any
    // unsolicited line.
    const int id = unansweredTransaction(command);
    if (id < 0) {
        processNewData(reply);
        return;
    }
    pending_[id].answered = true;
    // rfind(…, 0) == 0 is a prefix test. A reply such as "ERROR 11 Invalid call id" fails the
    // transaction, and the subscribers still hear it through the general parsers.
    if (reply.rfind("ERROR", 0) == 0) {
        finish(id, "FAILED", " - " + reply);
        processGeneralLine(reply);
        return;
    }
    // send registered the transaction under this same id, as a decimal string.
    auto& transaction = dynamic_cast<TSkypeTransaction&>(*transactions_.findByID(std::to_string(id)));
    bool completed = false;
    if (TSkypeData* data = transaction.stepCompleted(reply, completed)) {
        tellSubscribers(*data);
        if (completed) {
            finish(id, "SUCCEEDED");
        }
        return;
    }
    // Not the line the step expected, but the client took the command (a chat message's reply is its
    // status, not an echo): nothing more will answer it.
    finish(id, "SUCCEEDED");
    // The reply still reaches the subscribers as an ordinary line.
    processGeneralLine(reply);
}

void TSkypeCommManager::commandFailed(const std::string& command, const std::string& why) {
    if (const int id = unansweredTransaction(command); id >= 0) {
        finish(id, "FAILED", " - " + why);
    }
}

void TSkypeCommManager::ageOutTransactions(std::chrono::steady_clock::time_point now) {
    // Expired ids are collected first, because finish erases from pending_ and would invalidate
    // this loop's iterator.
    std::vector<int> expired;
    for (const auto& [id, command] : pending_) {
        // The wait must strictly exceed 30 s. A command sent at t and still open at t + 31 s fails
        // with " - no reply within 30 s".
        if (now - command.sentAt > kReplyTimeout) {
            expired.push_back(id);
        }
    }
    for (const int id : expired) {
        finish(id, "FAILED", " - no reply within " + std::to_string(kReplyTimeout.count()) + " s");
    }
}

int TSkypeCommManager::unansweredTransaction(const std::string& command) const {
    // std::map walks ids in ascending order, and ids grow with each send, so the earliest sent
    // command with this text is chosen. For example, with two identical GETs under ids 3 and 5,
    // the first reply goes to 3.
    for (const auto& [id, pending] : pending_) {
        if (!pending.answered && pending.text == command) {
            return id;
        }
    }
    return -1;
}

void TSkypeCommManager::finish(int transactionID, const char* outcome, const std::string& detail) {
    const auto found = pending_.find(transactionID);
    // An id that has already finished is ignored, so a second finish reports nothing.
    if (found == pending_.end()) {
        return;
    }
    // The record is copied out, because erase destroys found->second.
    const TPendingCommand command = found->second;
    pending_.erase(found);
    transactions_.Delete(std::to_string(transactionID));
    if (const int index = findSubscriberNdx(command.subscriber); index >= 0) {
        const TSubscriber& record = subscribers_[static_cast<size_t>(index)];
        if (record.showMessage) {
            record.showMessage(command.prefix + outcome + command.wording + command.text + ")" + detail);
        }
    }
}

bool TSkypeCommManager::send(const std::string& subscriber, const std::string& text,
                             const std::string& prefix, const char* wording,
                             std::vector<TExpectedStep> steps) {
    // Throws for an unknown subscriber before anything is sent or reported.
    const TSubscriber& record = findSubscriber(subscriber);
    bool sent = false;
    try {
        // A subscriber with no transport counts as not sent. An exception from the transport is
        // traced and reported as FAILED.
        sent = record.sendCommand && record.sendCommand(text);
    } catch (const std::exception& error) {
        trace("skype", prefix + error.what());
    }
    if (record.showMessage) {
        record.showMessage(prefix + (sent ? "SENT" : "FAILED") + wording + text + ")");
    }
    if (sent) {
        if (steps.empty()) {
            // Its echo completes it among the other lines; as a reply, whatever the client says does.
            steps.push_back({make<TSKD_SimpleCommand>(), {text}});
        }
        // Ids come from a counter that starts at 0 and is never reused.
        const int id = getNewTransactionID();
        auto transaction = std::make_unique<TSkypeTransaction>(id);
        for (TExpectedStep& step : steps) {
            // Each step takes its tokens and ownership of its parser; the empty string and the 1
            // are passed as they stand.
            transaction->addStep("", 1, step.tokens, std::move(step.parser));
        }
        transactions_.Add(std::move(transaction));
        // The pending record shares the transaction's id, so finish and ageOutTransactions can
        // reach both through it.
        pending_[id] = TPendingCommand{subscriber, text, prefix, wording, std::chrono::steady_clock::now()};
    }
    return sent;
}

bool TSkypeCommManager::setCallStatus(const std::string& subscriber, int callID, const std::string& status) {
    std::vector<TExpectedStep> steps;
    // The tokens are compared with groups 1 and 2. "CALL 12 STATUS INPROGRESS" completes the step
    // for call 12; "CALL 12 STATUS RINGING" does not.
    steps.push_back({make<TSKD_CallStatus>(), {std::to_string(callID), status}});
    return send(subscriber, "SET CALL " + std::to_string(callID) + " STATUS " + status,
                "(TSkypeCommManager.setCallStatus) ", kCommandWording, std::move(steps));
}

bool TSkypeCommManager::cmdAnswerCall(const std::string& subscriber, int callID) {
    return setCallStatus(subscriber, callID, "INPROGRESS");
}

bool TSkypeCommManager::cmdEndCall(const std::string& subscriber, int callID) {
    return setCallStatus(subscriber, callID, "FINISHED");
}

bool TSkypeCommManager::getCallProperty(const std::string& subscriber, const TSKD_CallStatus& data,
                                        const std::string& property) {
    const std::string callID = std::to_string(data.callID);
    std::vector<TExpectedStep> steps;
    // "*" accepts any value in group 3, so "CALL 12 PARTNER_HANDLE alice" completes the step.
    steps.push_back({make<TSKD_CallPropertyData>(), {callID, property, "*"}});
    return send(subscriber, "GET CALL " + callID + " " + property, "(TSkypeCommManager.cmdGetCallProperty) ",
                kCommandWording, std::move(steps));
}

bool TSkypeCommManager::cmdGetCallPartnerHandle(const std::string& subscriber, const TSKD_CallStatus& data) {
    return getCallProperty(subscriber, data, "PARTNER_HANDLE");
}

bool TSkypeCommManager::simpleCommand(const std::string& subscriber, const std::string& text) {
    std::vector<TExpectedStep> steps;
    steps.push_back({make<TSKD_SimpleCommand>(), {text}});
    return send(subscriber, text, "(TSkypeCommManager.simpleCommand) ", kSkypeCommandWording,
                std::move(steps));
}

bool TSkypeCommManager::createSkypeApplication(const std::string& subscriber, const std::string& name) {
    return simpleCommand(subscriber, "CREATE APPLICATION " + name);
}

bool TSkypeCommManager::createChat(const std::string& subscriber, const std::string& handle) {
    std::vector<TExpectedStep> steps;
    // With no tokens, the comparison is skipped, so any "CHAT … STATUS …" line completes this
    // step.
    steps.push_back({make<TSKD_ChatData>(), {}});
    return send(subscriber, "CHAT CREATE " + handle, "(TSkypeCommManager.connectToRemoteApplication) ",
                kSkypeCommandWording, std::move(steps));
}

bool TSkypeCommManager::setAudioOutputToDefault(const std::string& subscriber, int callID) {
    // With no steps given, send adds one TSKD_SimpleCommand step that expects this text; the same
    // holds for the next two commands.
    return send(subscriber, "ALTER CALL " + std::to_string(callID) + " SET_INPUT SOUNDCARD=\"default\"",
                "(TSkypeCommManager.setAudioOutputToDefault) ", kSkypeCommandWording, {});
}

bool TSkypeCommManager::playWaveFileToRemote(const std::string& subscriber, const std::string& file,
                                             int callID) {
    return send(subscriber, "ALTER CALL " + std::to_string(callID) + " SET_INPUT file=\"" + file + "\"",
                "(TSkypeCommManager.playWaveFileToRemote) ", kSkypeCommandWording, {});
}

bool TSkypeCommManager::sendIncomingAudioToUs(const std::string& subscriber, int callID, int port) {
    return send(subscriber,
                "ALTER CALL " + std::to_string(callID) + " SET_OUTPUT PORT=\"" + std::to_string(port) + "\"",
                "(TSkypeCommManager.sendIncomingAudioToUs) ", kSkypeCommandWording, {});
}

bool TSkypeCommManager::startSendingVideo(const std::string& subscriber, int callID) {
    const std::string text = "ALTER CALL " + std::to_string(callID) + " START_VIDEO_SEND";
    std::vector<TExpectedStep> steps;
    steps.push_back({make<TSKD_SimpleCommand>(), {text}});
    // The echo has to come first; the second step then waits for a VIDEO_SEND_STATUS line for this
    // call, in any state.
    steps.push_back({make<TSKD_CallVideoStatus>(), {std::to_string(callID)}});
    return send(subscriber, text, "(TSkypeCommManager.startSendingVideo) ", kSkypeCommandWording,
                std::move(steps));
}

bool TSkypeCommManager::stopSendingVideo(const std::string& subscriber, int callID) {
    const std::string text = "ALTER CALL " + std::to_string(callID) + " STOP_VIDEO_SEND";
    std::vector<TExpectedStep> steps;
    steps.push_back({make<TSKD_SimpleCommand>(), {text}});
    return send(subscriber, text, "(TSkypeCommManager.stopSendingVideo) ", kSkypeCommandWording,
                std::move(steps));
}

bool TSkypeCommManager::sendChatMessage(const std::string& subscriber, const std::string& chat,
                                        const std::string& message) {
    // The message follows the chat name as it is, and the step expects the echo of the whole text.
    const std::string text = "CHATMESSAGE " + chat + " " + message;
    std::vector<TExpectedStep> steps;
    steps.push_back({make<TSKD_SimpleCommand>(), {text}});
    return send(subscriber, text, "(TSkypeCommManager.sendChatMessage) ", kSkypeCommandWording,
                std::move(steps));
}

} // namespace quillon
