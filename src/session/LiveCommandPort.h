#pragma once

#include <mutex>
#include <string>

namespace quillon {

class TPlaySapienThread;

// The one way a live input reaches the robot: voice commands, the Wii remote's buttons and gestures, a
// caller's phrases and the windows' test buttons all hand their command to the playback engine here,
// which keeps the last one given for the stop that ends it. Any thread may give a command.
class TLiveCommandPort {
public:
    explicit TLiveCommandPort(TPlaySapienThread& playThread) : playThread_(playThread) {}

    // A command that plays once, recorded as the last live command.
    void play(const std::string& name);
    // A command that repeats until stopped (a repeat count of -1).
    void playContinuously(const std::string& name);
    std::string lastCommand();
    void clearLastCommand();

private:
    TPlaySapienThread& playThread_;
    std::mutex lastMutex_; // guards last_
    std::string last_;
};

} // namespace quillon
