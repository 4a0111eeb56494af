#pragma once

#include <string>
#include <sys/types.h>

namespace quillon {

// How the Skype client answers an attempt to attach to it, and tells of its own coming and going.
enum class TSkypeAttachStatus {
    asAttached = 0,
    // The user has not yet allowed us in the client.
    asPendingAuthorization = 1,
    asRefused = 2,
    // No client, nobody logged in, or the client went away: every send fails until it comes back.
    asNotAvailable = 3,
    // A client has appeared: worth attaching again.
    asAvailable = 0x8001,
};

// What the transport tells the program, on the main thread.
class TSkypeTransportClient {
public:
    virtual ~TSkypeTransportClient() = default;
    virtual void skypeAttachStatus(TSkypeAttachStatus status) = 0;
    // One line from the attached client: a notification, or a reply the transport cannot tie to its
    // command.
    virtual void skypeLineReceived(const std::string& line) = 0;
    // The client's reply to a command sent through the transport.
    virtual void skypeReplyReceived(const std::string& command, const std::string& reply) {
        (void)command;
        skypeLineReceived(reply);
    }
    // The transport gave up on a command: no reply will come.
    virtual void skypeCommandFailed(const std::string& command, const std::string& why) {
        (void)command;
        (void)why;
    }
};

// The line-based channel to the Skype client. Main thread only.
class TSkypeTransport {
public:
    virtual ~TSkypeTransport() = default;
    // Looks for the client and asks to be attached; the outcome comes as attach statuses. False when
    // the search could not even be made.
    virtual bool initiateSkype() = 0;
    // Sends one command line; false when not attached or the line could not go out. The reply comes
    // back as a reply to that command, or the command as failed.
    virtual bool sendSkypeCommand(const std::string& text) = 0;
    virtual bool attached() const = 0;
    // The process of the client attached to; 0 when it is not known.
    virtual pid_t clientProcess() const { return 0; }
};

} // namespace quillon
