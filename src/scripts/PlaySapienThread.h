#pragma once

#include "ThreadExtended.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class TCommandBlock;
class TCommandDetails;
class TInstanceMessenger;
class TMessageTarget;
class TRobosapienCommands;
class TScriptDocument;
class TScriptDocumentLock;
class TTransmitObject;

// The one thread that plays the current script on the robot and carries every live command
// (voice, Wii remote, calls, test buttons) to the transmit object. Live commands take precedence
// over the script and normally end it. Reports to the workshop by posted messages.
//
// Every field below is guarded by lock_ (TThreadExtended); wake_ is signalled whenever another
// thread changes one, so the engine reacts at once instead of at its next polling step. A pass that
// raises is reported through the worker exception handler; playing stops and the engine goes on
// serving live commands.
class TPlaySapienThread : public TThreadExtended {
public:
    enum TPlayState : int { psStopped = 0, psPlaying = 1, psNotStarted = 4 };

    static constexpr auto kIdlePeriod = std::chrono::milliseconds(100);
    static constexpr auto kWaitStep = std::chrono::milliseconds(10);

    TPlaySapienThread(TScriptDocument& scriptDocument, const TRobosapienCommands& commandDatabase,
                      TTransmitObject& transmit, TScriptDocumentLock& documentLock,
                      TInstanceMessenger* messenger);
    ~TPlaySapienThread() override;

    // Orders from other threads.
    void setHaltPlay(bool halt);
    void setPausePlay(bool pause);
    void moveToNextCommandBlock();
    bool getIgnoreStatus();
    void setPlayCommandNow(const std::string& name);
    void setContinuousPlayCommandNow(const std::string& name);
    void setScriptDocument(TScriptDocument& document);
    void setCurrentBlockName(const std::string& name);
    // Plays on from firstBlock as a new run, whose number the ends posted from now on carry (the
    // lParam of WM_PLAY_HAS_ENDED), so that an end posted before it is told from its own.
    uint32_t startRun(const std::string& firstBlock);
    void setLoopPlay(bool loop);
    void setWorkshopWindow(TMessageTarget* window);

    std::string currentBlockName();
    int playState();
    bool halted();
    // Waits until the engine has taken the live command given last and handed it to the
    // transmitter; false on time-out.
    bool waitUntilLiveCommandTaken(std::chrono::milliseconds timeout);

    // A block the engine started: what a follower (a headless player's log) shows.
    struct TStartedBlock {
        std::string blockID;
        std::string commandName;
        int waitMs;
    };
    // The blocks started since the last call, oldest first (at most the last 64).
    std::vector<TStartedBlock> takeStartedBlocks();

protected:
    void DoExecute() override;
    const char* threadName() const override { return "qln-play"; }

private:
    using Clock = std::chrono::steady_clock;

    // What a pass leaves to be done once both locks are released: clearing the transmitter may wait
    // for the driver for seconds, and a trigger writes a file and broadcasts.
    struct TAfterPass {
        bool clearTransmitter = false;
        bool trigger = false;
        std::string triggerLabel;
        std::string triggerScript;
    };

    // The steps below run with the document lock and lock_ held, in that order (the workshop takes
    // them in the same order when it replaces the script). A step that wants to wait returns false
    // and sets waitUntil; the wait itself happens with both released.
    bool pass(Clock::time_point& waitUntil, TAfterPass& after);
    void serveLiveCommand(const std::string& name, bool continuous, int snapshot);
    bool playBlock(Clock::time_point& waitUntil, TAfterPass& after);
    void startBlock(const TCommandBlock& block, const TCommandDetails& command, TAfterPass& after);
    // With no lock held.
    void runAfterPass(const TAfterPass& after);
    // byLiveCommand: a live command ended playing, and no stop may follow it to the robot.
    void stopPlaying(bool byLiveCommand = false);
    void moveToNext();
    void post(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0);
    // With lock_ held: the chain goes on from block.
    void playFrom(const std::string& block);
    void playCommand(const std::string& name, int waitTime, int repeatOverride);
    // Marks a change made by another thread and wakes the engine.
    void ordered();

    const TRobosapienCommands& commandDatabase_;
    TTransmitObject& transmit_;
    TScriptDocumentLock& documentLock_;
    TInstanceMessenger* messenger_;

    TScriptDocument* scriptDocument_;
    TMessageTarget* workshopWindow_ = nullptr;
    std::string currentBlockName_;
    std::string previousBlockName_;
    std::string lastCommandName_;
    int lastWaitTime_ = -1;
    bool loopPlay_ = false;
    bool halted_ = false;
    int playState_ = psNotStarted;
    uint32_t run_ = 0;
    bool waitingOnBlock_ = false;
    // When the current block's wait started, and the wait it runs for.
    Clock::time_point waitStart_;
    int currentWait_ = 0;
    // Where the next block's wait starts when the chain moves on without a break: the previous
    // block's end, so a long script keeps time however late each wake-up is.
    std::optional<Clock::time_point> nextBlockStart_;
    bool ignoring_ = false;
    // The live-command slot: name and mode are set and taken together.
    std::string immediateCommand_;
    bool continuousCommand_ = false;
    std::optional<Clock::time_point> lastSendTime_;
    std::string lastSentName_;
    // The current block halted the script until a trigger arrives.
    bool waitingForTrigger_ = false;
    std::vector<TStartedBlock> startedBlocks_;
    // Counts the orders of other threads; a wait ends when it changes.
    uint64_t orders_ = 0;
};

} // namespace quillon
