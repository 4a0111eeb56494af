/*
 * Checks the manager that turns named requests into protocol lines, sends each one through the
 * send callback of the subscriber named by the caller, and keeps one transaction for each line
 * sent until a reply, a failure or age-out ends it. Each subscriber is registered under a name
 * with three callbacks: one for log text, one that sends a line and reports whether it went, and
 * one that receives parsed data. Incoming lines arrive through processNewData or through
 * processReply. processNewData lets a waiting transaction claim a matching line and otherwise
 * hands the line to the general parsers. processReply pairs a reply with the command it answers.
 * Either way, the parsed data reaches the subscribers.
 */
#include "SkypeCommManager.h"
#include "ErrorOf.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testbed;

namespace {

// A subscriber that records what it sends and hears.
struct Subscriber {
    // The send callback returns this, so false stands for a transport that is not attached.
    bool attached = true;
    std::vector<std::string> sent;
    std::vector<std::string> messages;
    std::vector<std::string> heard; // class name ": " + the parsed line's fields

    // Subscribing again under a name already known replaces that entry at its index rather than
    // adding one.
    void subscribeTo(TSkypeCommManager& manager, const std::string& name = "frmTest") {
        manager.subscribe(
            name, [this](const std::string& text) { messages.push_back(text); },
            [this](const std::string& text) {
                sent.push_back(text);
                return attached;
            },
            [this](TSkypeData& data) {
                // The data's class name, followed for the four known kinds by their fields, gives
                // entries such as "TSKD_CallStatus: 12 INPROGRESS".
                std::string what = data.className();
                if (auto* status = dynamic_cast<TSKD_CallStatus*>(&data)) {
                    what += ": " + std::to_string(status->callID) + " " + status->status;
                } else if (auto* property = dynamic_cast<TSKD_CallPropertyData*>(&data)) {
                    what += ": " + std::to_string(property->callID) + " " + property->propertyName + " " +
                            property->propertyValue;
                } else if (auto* command = dynamic_cast<TSKD_SimpleCommand*>(&data)) {
                    what += ": " + command->commandText;
                } else if (auto* chat = dynamic_cast<TSKD_ChatData*>(&data)) {
                    what += ": " + chat->chatName;
                }
                heard.push_back(what);
            });
    }
};

class SkypeCommManagerTest : public ::testing::Test {
protected:
    TSkypeCommManager manager;
    Subscriber subscriber;
    // Parsed once here; its call ID 12 is what the partner-handle request reads.
    TSKD_CallStatus ringing;

    SkypeCommManagerTest() {
        subscriber.subscribeTo(manager);
        ringing.parseNewData("CALL 12 STATUS RINGING");
    }
};

} // namespace

TEST_F(SkypeCommManagerTest, CommandsSendTheirLinesAndReport) {
    const std::string prefix = "frmTest";
    manager.cmdAnswerCall(prefix, 12);
    manager.cmdEndCall(prefix, 12);
    manager.cmdGetCallPartnerHandle(prefix, ringing);
    manager.createSkypeApplication(prefix, "quillonskype");
    manager.createChat(prefix, "bob");
    manager.setAudioOutputToDefault(prefix, 12);
    manager.playWaveFileToRemote(prefix, "/opt/quillon/audio/beep.wav", 12);
    manager.sendIncomingAudioToUs(prefix, 12, 40001);
    manager.startSendingVideo(prefix, 12);
    manager.stopSendingVideo(prefix, 12);
    manager.sendChatMessage(prefix, "#me/$bob;1", "hello");
    // One line per request, in the order made; file paths and ports are quoted in the ALTER lines.
    EXPECT_EQ(subscriber.sent, (std::vector<std::string>{
                                   "SET CALL 12 STATUS INPROGRESS",
                                   "SET CALL 12 STATUS FINISHED",
                                   "GET CALL 12 PARTNER_HANDLE",
                                   "CREATE APPLICATION quillonskype",
                                   "CHAT CREATE bob",
                                   "ALTER CALL 12 SET_INPUT SOUNDCARD=\"default\"",
                                   "ALTER CALL 12 SET_INPUT file=\"/opt/quillon/audio/beep.wav\"",
                                   "ALTER CALL 12 SET_OUTPUT PORT=\"40001\"",
                                   "ALTER CALL 12 START_VIDEO_SEND",
                                   "ALTER CALL 12 STOP_VIDEO_SEND",
                                   "CHATMESSAGE #me/$bob;1 hello",
                               }));
    // Log messages follow the same order, one per request: index 2 is the partner-handle request
    // and index 4 the chat creation, which reports under connectToRemoteApplication.
    EXPECT_EQ(subscriber.messages.front(),
              "(TSkypeCommManager.setCallStatus) SENT: Sending command to skype - (SET CALL 12 STATUS "
              "INPROGRESS)");
    EXPECT_EQ(subscriber.messages[2],
              "(TSkypeCommManager.cmdGetCallProperty) SENT: Sending command to skype - "
              "(GET CALL 12 PARTNER_HANDLE)");
    EXPECT_EQ(subscriber.messages[4], "(TSkypeCommManager.connectToRemoteApplication) SENT: Sending "
                                      "skypeCommand to skype - (CHAT CREATE bob)");
    // Each waits for its reply.
    EXPECT_EQ(manager.transactions().count(), 11);
}

TEST_F(SkypeCommManagerTest, SendingWhileNotAttachedFailsEveryCommandAndWaitsForNothing) {
    subscriber.attached = false;
    const std::string name = "frmTest";
    // Each returns whether its line was sent.
    const std::vector<std::function<bool()>> commands = {
        [&] { return manager.cmdAnswerCall(name, 1); },
        [&] { return manager.cmdGetCallPartnerHandle(name, ringing); },
        [&] { return manager.simpleCommand(name, "PING"); },
        [&] { return manager.createChat(name, "bob"); },
        [&] { return manager.setAudioOutputToDefault(name, 1); },
        [&] { return manager.playWaveFileToRemote(name, "/a.wav", 1); },
        [&] { return manager.sendIncomingAudioToUs(name, 1, 2); },
        [&] { return manager.startSendingVideo(name, 1); },
        [&] { return manager.stopSendingVideo(name, 1); },
        [&] { return manager.sendChatMessage(name, "c", "m"); },
    };
    for (const auto& command : commands) {
        EXPECT_FALSE(command());
        // Every failed send leaves a FAILED message as the subscriber's latest log line.
        EXPECT_NE(subscriber.messages.back().find(") FAILED: Sending "), std::string::npos)
            << subscriber.messages.back();
    }
    // A line that could not be sent opens no transaction.
    EXPECT_EQ(manager.transactions().count(), 0);
}

TEST_F(SkypeCommManagerTest, AReplyIsTakenByItsTransactionOnlyOtherwiseByTheGeneralParsers) {
    manager.cmdAnswerCall("frmTest", 12);
    // The reply completes the answer's transaction and is still handed to the subscriber.
    manager.processNewData("CALL 12 STATUS INPROGRESS");
    EXPECT_EQ(manager.transactions().count(), 0);
    // With nothing waiting, the same line goes to the general parser, so it is heard a second
    // time.
    manager.processNewData("CALL 12 STATUS INPROGRESS");
    EXPECT_EQ(subscriber.heard,
              (std::vector<std::string>{"TSKD_CallStatus: 12 INPROGRESS", "TSKD_CallStatus: 12 INPROGRESS"}));

    subscriber.heard.clear();
    manager.cmdGetCallPartnerHandle("frmTest", ringing);
    // Call 13 does not match the waiting request for call 12, so the transaction stays and the
    // line is parsed generally.
    manager.processNewData("CALL 13 PARTNER_HANDLE alice");
    EXPECT_EQ(manager.transactions().count(), 1);
    manager.processNewData("CALL 12 PARTNER_HANDLE alice");
    EXPECT_EQ(manager.transactions().count(), 0);
    EXPECT_EQ(subscriber.heard, (std::vector<std::string>{"TSKD_CallPropertyData: 13 PARTNER_HANDLE alice",
                                                          "TSKD_CallPropertyData: 12 PARTNER_HANDLE alice"}));

    // Any other line reaches the subscribers whole.
    subscriber.heard.clear();
    // A line that no call parser claims is handed on as a simple command carrying the whole line.
    manager.processNewData("USER echo123 FULLNAME Echo Test Service");
    manager.processNewData("CHAT #me/$bob;1 STATUS DIALOG");
    EXPECT_EQ(subscriber.heard,
              (std::vector<std::string>{"TSKD_SimpleCommand: USER echo123 FULLNAME Echo Test Service",
                                        "TSKD_SimpleCommand: CHAT #me/$bob;1 STATUS DIALOG"}));
    // A chat status line completes the chat's transaction, whatever chat it names.
    manager.createChat("frmTest", "bob");
    // With a chat creation waiting, the same line that was a simple command above is now parsed as
    // chat data.
    manager.processNewData("CHAT #me/$bob;1 STATUS DIALOG");
    EXPECT_EQ(subscriber.heard.back(), "TSKD_ChatData: #me/$bob;1");
}

TEST_F(SkypeCommManagerTest, SubscribersAreKnownByNameAndReplacedInPlace) {
    Subscriber other;
    other.subscribeTo(manager, "frmOther");
    // The same name again: there are still two subscribers, and frmTest keeps index 0.
    subscriber.subscribeTo(manager);
    EXPECT_EQ(manager.subscribers().size(), 2u);
    EXPECT_EQ(manager.findSubscriberNdx("frmTest"), 0);
    EXPECT_EQ(manager.findSubscriberNdx("frmOther"), 1);
    // Unsubscribing an unknown name changes nothing.
    manager.unsubscribe("frmNobody");
    manager.unsubscribe("frmTest");
    // Removing frmTest moves frmOther down to index 0.
    EXPECT_EQ(manager.findSubscriberNdx("frmOther"), 0);
    EXPECT_EQ(manager.findSubscriberNdx("frmTest"), -1);
    EXPECT_EQ(errorOf([&] { manager.findSubscriber("frmTest"); }),
              "(TSkypeCommManager.findSubscriber) The form named (frmTest) is not a subscriber.");
    // Requests look their sender up by name, so an unknown name raises the same error.
    EXPECT_EQ(errorOf([&] { manager.cmdAnswerCall("frmTest", 1); }),
              "(TSkypeCommManager.findSubscriber) The form named (frmTest) is not a subscriber.");
}

TEST_F(SkypeCommManagerTest, ASubscriberMaySendWhileItIsTold) {
    // A separate manager whose subscriber sends from inside its data callback; no log callback is
    // given.
    TSkypeCommManager manager2;
    std::vector<std::string> sent;
    manager2.subscribe(
        "frmTest", nullptr,
        [&](const std::string& text) {
            sent.push_back(text);
            return true;
        },
        [&](TSkypeData& data) {
            if (auto* status = dynamic_cast<TSKD_CallStatus*>(&data);
                status != nullptr && status->status == "RINGING") {
                // Sending while the manager is still handing out a line must work and open
                // transactions like any other request.
                manager2.cmdGetCallPartnerHandle("frmTest", *status);
                manager2.cmdAnswerCall("frmTest", status->callID);
            }
        });
    manager2.cmdEndCall("frmTest", 99);
    manager2.processNewData("CALL 12 STATUS RINGING");
    EXPECT_EQ(sent.size(), 3u);
    // The ringing line matched no waiting transaction, so the end-call request stays and the two
    // requests sent from the callback join it.
    EXPECT_EQ(manager2.transactions().count(), 3);
}

TEST_F(SkypeCommManagerTest, ACommandSucceedsOnItsReplyAndEveryOutcomeEndsItsTransaction) {
    const std::string name = "frmTest";
    const std::string chat = "CHATMESSAGE #me/$bob;1 hello";
    // The client answers a chat message with its status, not an echo.
    manager.sendChatMessage(name, "#me/$bob;1", "hello");
    EXPECT_EQ(subscriber.messages.back(),
              "(TSkypeCommManager.sendChatMessage) SENT: Sending skypeCommand to skype - (" + chat + ")");
    // A status reply counts as success for the chat message and also reaches subscribers as a
    // simple command.
    manager.processReply(chat, "CHATMESSAGE 5 STATUS SENDING");
    EXPECT_EQ(subscriber.messages.back(),
              "(TSkypeCommManager.sendChatMessage) SUCCEEDED: Sending skypeCommand to skype - (" + chat +
                  ")");
    EXPECT_EQ(subscriber.heard.back(), "TSKD_SimpleCommand: CHATMESSAGE 5 STATUS SENDING");
    EXPECT_EQ(manager.transactions().count(), 0);

    // An error answers the command it replies to, not another one waiting.
    manager.cmdGetCallPartnerHandle(name, ringing);
    manager.cmdAnswerCall(name, 12);
    // The error is matched to the answer request by its command text, leaving the partner-handle
    // request waiting.
    manager.processReply("SET CALL 12 STATUS INPROGRESS", "ERROR 12 Unknown call");
    EXPECT_EQ(subscriber.messages.back(),
              "(TSkypeCommManager.setCallStatus) FAILED: Sending command to skype - "
              "(SET CALL 12 STATUS INPROGRESS) - ERROR 12 Unknown call");
    EXPECT_EQ(manager.transactions().count(), 1);
    manager.processReply("GET CALL 12 PARTNER_HANDLE", "CALL 12 PARTNER_HANDLE alice");
    EXPECT_EQ(subscriber.messages.back(), "(TSkypeCommManager.cmdGetCallProperty) SUCCEEDED: Sending command "
                                          "to skype - (GET CALL 12 PARTNER_HANDLE)");
    EXPECT_EQ(subscriber.heard.back(), "TSKD_CallPropertyData: 12 PARTNER_HANDLE alice");

    // The transport gives up on one; another never hears back.
    manager.simpleCommand(name, "PING");
    // The transport's reason is appended to the FAILED message, and the transaction ends.
    manager.commandFailed("PING", "No reply within 20 s");
    EXPECT_EQ(subscriber.messages.back(), "(TSkypeCommManager.simpleCommand) FAILED: Sending skypeCommand to "
                                          "skype - (PING) - No reply within 20 s");
    manager.playWaveFileToRemote(name, "/a.wav", 12);
    // Half the timeout ahead of now keeps the request waiting.
    manager.ageOutTransactions(std::chrono::steady_clock::now() + TSkypeCommManager::kReplyTimeout / 2);
    EXPECT_EQ(manager.transactions().count(), 1);
    // Past the timeout, the request fails with a no-reply message and its transaction is removed.
    manager.ageOutTransactions(std::chrono::steady_clock::now() + TSkypeCommManager::kReplyTimeout +
                               std::chrono::seconds(1));
    EXPECT_EQ(subscriber.messages.back(),
              "(TSkypeCommManager.playWaveFileToRemote) FAILED: Sending "
              "skypeCommand to skype - (ALTER CALL 12 SET_INPUT file=\"/a.wav\") - "
              "no reply within 30 s");
    EXPECT_EQ(manager.transactions().count(), 0);
}
