#pragma once

#include "QuillonInstances.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace quillon {

class TMessageTarget;
class TPassParameters;
class TRobotList;

inline constexpr const char* MSG_TRIGGER_ROBOT = "QUILLON TRIGGER ROBOT";
inline constexpr const char* MSG_START_PLAY = "QUILLON START PLAY";
inline constexpr const char* MSG_END_PLAY = "QUILLON END PLAY";
inline constexpr const char* MSG_WHO_IS_HERE = "QUILLON WHO IS HERE";
inline constexpr const char* MSG_I_AM_HERE = "QUILLON I AM HERE";
inline constexpr uint32_t TRIGGER_MESSAGE_VERSION = 1;

// Carries named broadcasts to every running instance, the sender included. broadcast() may be
// called from any thread and never waits for a receiver.
class TInstanceBus {
public:
    virtual ~TInstanceBus() = default;
    virtual void broadcast(const std::string& name, uint32_t wParam, uint32_t lParam) = 0;
};

// How running instances start, stop and trigger each other's scripts and keep their census.
class TInstanceMessenger {
public:
    // A received trigger, as broadcastTriggerRobotCommand encodes it.
    struct TTrigger {
        uint32_t version;
        int32_t robotID;
        // The target's parameter file names the script to play; otherwise a waiting block goes on.
        bool withScript;
    };
    static TTrigger decodeTrigger(uint32_t wParam, uint32_t lParam);
    // A trigger of our message version aimed at this instance's robot (or at every robot).
    bool triggerIsForUs(const TTrigger& trigger) const;

    // bus may be null: the program then runs as a single instance.
    TInstanceMessenger(TInstanceBus* bus, const TRobotList& robots, const TPassParameters& passParameters,
                       std::string ownRobotName, int32_t processID);

    // From the playback thread: a trigger block. A script name goes to the target's parameter file
    // (to every robot's for the pseudo robot of all robots); a trigger of this instance's own robot
    // without a script is not broadcast.
    void broadcastTriggerRobotCommand(const std::string& label, const std::string& triggerScript);
    void broadcastStartPlayCommand();
    void broadcastStopPlayCommand();

    // Main thread: where received play and trigger messages go, and whether the census may answer.
    void setWorkshop(TMessageTarget* workshop);
    void setStartedUp(bool startedUp) { startedUp_ = startedUp; }
    // Main thread: one broadcast received from the bus.
    void receive(const std::string& name, uint32_t wParam, uint32_t lParam);
    // Main thread, every 500 ms: forget silent instances and ask who is here.
    void whoIsHere();

    const TQuillonInstances& instances() const { return instances_; }
    int32_t ownRobotID() const { return ownRobotID_; }
    const std::string& ownRobotName() const { return ownRobotName_; }

private:
    void send(const std::string& name, uint32_t wParam, uint32_t lParam);

    TInstanceBus* bus_;
    const TRobotList& robots_;
    const TPassParameters& passParameters_;
    const std::string ownRobotName_;
    const int32_t ownRobotID_;
    const int32_t processID_;
    bool startedUp_ = false;
    std::mutex workshopMutex_; // guards workshop_, which the main thread changes
    TMessageTarget* workshop_ = nullptr;
    TQuillonInstances instances_;
};

} // namespace quillon
