#pragma once

#include "SkypeData.h"
#include "SkypeTransaction.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

// The program's one channel of requests to the Skype client: turns a request (answer call 12, play
// this file to the caller) into the client's command line, sends it through the calling subscriber's
// transport, remembers the replies it waits for as a transaction, and hands every line the client sends
// to the subscribers, parsed: by the first transaction whose current step it completes, else by the
// first general parser that accepts it. A command is reported to its subscriber as sent, and then as
// SUCCEEDED once its transaction completes, or FAILED when the client answers it with an error, the
// transport gives up on it, or no reply comes within kReplyTimeout. Subscribers are known by name. Main
// thread only.
class TSkypeCommManager {
public:
    using TShowMessage = std::function<void(const std::string& text)>;
    // True when the client took the line.
    using TSendCommand = std::function<bool(const std::string& text)>;
    // The parsed line; it belongs to the manager and is valid only during the call.
    using TOnSkypeData = std::function<void(TSkypeData& data)>;

    struct TSubscriber {
        std::string name;
        TShowMessage showMessage;
        TSendCommand sendCommand;
        TOnSkypeData onSkypeData;
    };

    TSkypeCommManager();
    TSkypeCommManager(const TSkypeCommManager&) = delete;
    TSkypeCommManager& operator=(const TSkypeCommManager&) = delete;

    // Replaces the record of a subscriber already there, else appends one.
    void subscribe(const std::string& subscriber, TShowMessage showMessage, TSendCommand sendCommand,
                   TOnSkypeData onSkypeData);
    // Keeps the order of the others; an unknown subscriber is ignored.
    void unsubscribe(const std::string& subscriber);
    int findSubscriberNdx(const std::string& subscriber) const;
    // Raises "(TSkypeCommManager.findSubscriber) The form named (...) is not a subscriber." when unknown.
    const TSubscriber& findSubscriber(const std::string& subscriber) const;

    static constexpr std::chrono::seconds kReplyTimeout{30};

    void processNewData(const std::string& line);
    // The client's reply to a command sent earlier: it answers that command's oldest open transaction,
    // which an ERROR reply fails and any other reply completes or moves on; then the subscribers hear it
    // like any line.
    void processReply(const std::string& command, const std::string& reply);
    // The transport gave up on a command (the client went away, no answer): its transaction fails.
    void commandFailed(const std::string& command, const std::string& why);
    // Fails the transactions that have waited for longer than kReplyTimeout at `now`.
    void ageOutTransactions(std::chrono::steady_clock::time_point now);
    void addClasslet(std::unique_ptr<TSkypeData> parser);
    int getNewTransactionID() { return nextTransactionID_++; }

    // The commands: each sends through the subscriber's transport and reports there; true when sent.
    bool setCallStatus(const std::string& subscriber, int callID, const std::string& status);
    bool cmdAnswerCall(const std::string& subscriber, int callID);
    bool cmdEndCall(const std::string& subscriber, int callID);
    bool getCallProperty(const std::string& subscriber, const TSKD_CallStatus& data,
                         const std::string& property);
    bool cmdGetCallPartnerHandle(const std::string& subscriber, const TSKD_CallStatus& data);
    bool simpleCommand(const std::string& subscriber, const std::string& text);
    bool createSkypeApplication(const std::string& subscriber, const std::string& name);
    bool createChat(const std::string& subscriber, const std::string& handle);
    bool setAudioOutputToDefault(const std::string& subscriber, int callID);
    bool playWaveFileToRemote(const std::string& subscriber, const std::string& file, int callID);
    // The caller's voice to our audio server on 127.0.0.1:port.
    bool sendIncomingAudioToUs(const std::string& subscriber, int callID, int port);
    bool startSendingVideo(const std::string& subscriber, int callID);
    bool stopSendingVideo(const std::string& subscriber, int callID);
    bool sendChatMessage(const std::string& subscriber, const std::string& chat, const std::string& message);

    const std::vector<TSubscriber>& subscribers() const { return subscribers_; }
    const TSkypeTransactions& transactions() const { return transactions_; }

private:
    struct TExpectedStep {
        std::unique_ptr<TSkypeData> parser;
        TDynamicStringArray tokens;
    };

    // What a transaction's report needs: who sent what, and when.
    struct TPendingCommand {
        std::string subscriber;
        std::string text;
        std::string prefix;
        const char* wording = "";
        std::chrono::steady_clock::time_point sentAt;
        bool answered = false;
    };

    // Sends text through the subscriber; on success registers a transaction of the steps (none: one
    // step that the reply completes). Reports prefix + "SENT" or "FAILED" + wording + "(" + text + ")".
    bool send(const std::string& subscriber, const std::string& text, const std::string& prefix,
              const char* wording, std::vector<TExpectedStep> steps);
    // Ends a transaction, telling its subscriber prefix + outcome + wording + "(" + text + ")" + detail.
    void finish(int transactionID, const char* outcome, const std::string& detail = {});
    // The open transaction that waits for the first reply to this command, sent first; -1 when none.
    int unansweredTransaction(const std::string& command) const;
    // The line to the general parsers and on to the subscribers.
    void tellSubscribers(TSkypeData& data);
    void processGeneralLine(const std::string& line);

    std::vector<TSubscriber> subscribers_;
    std::vector<std::unique_ptr<TSkypeData>> classlets_;
    TSkypeTransactions transactions_;
    std::map<int, TPendingCommand> pending_;
    int nextTransactionID_ = 0;
};

} // namespace quillon
