/*
 * Forwards live commands to the play thread, recording each once-played command under a mutex as
 * the last live command.
 */
#include "LiveCommandPort.h"

#include "PlaySapienThread.h"

namespace quillon {

void TLiveCommandPort::play(const std::string& name) {
    {
        const std::lock_guard lock(lastMutex_);
        last_ = name;
    }
    playThread_.setPlayCommandNow(name);
}

void TLiveCommandPort::playContinuously(const std::string& name) {
    // A continuous command is not recorded as the last command.
    playThread_.setContinuousPlayCommandNow(name);
}

std::string TLiveCommandPort::lastCommand() {
    const std::lock_guard lock(lastMutex_);
    return last_;
}

void TLiveCommandPort::clearLastCommand() {
    const std::lock_guard lock(lastMutex_);
    last_.clear();
}

} // namespace quillon
