#pragma once

#include "SkypeData.h"
#include "SkypeTransaction.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

// The program's one channel of requests to the Skype client: turns a request (answer call 12, play
// this file to the caller) into the client's command line, sends it through the calling subscriber's
// transport, remembers the reply it waits for as a transaction, and hands every line the client sends
// to the subscribers, parsed: by the first transaction whose current step it completes, else by the
// first general parser that accepts it. Subscribers are known by name. Main thread only.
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

    void processNewData(const std::string& line);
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

    // Sends text through the subscriber; on success registers a transaction of the steps (none: no
    // transaction). Reports prefix + "SUCCEEDED" or "FAILED" + wording + "(" + text + ")".
    bool send(const std::string& subscriber, const std::string& text, const std::string& prefix,
              const char* wording, std::vector<TExpectedStep> steps);

    std::vector<TSubscriber> subscribers_;
    std::vector<std::unique_ptr<TSkypeData>> classlets_;
    TSkypeTransactions transactions_;
    int nextTransactionID_ = 0;
};

} // namespace quillon
