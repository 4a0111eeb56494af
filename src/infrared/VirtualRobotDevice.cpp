/*
 * Builds a map from robot code to command name out of the robot's code table at creation. The
 * pulse sender thread then passes each frame to sendFrame, which decodes the durations into a
 * robot code and looks up its command. The result goes to every registered listener under the
 * listener mutex.
 */
#include "VirtualRobotDevice.h"

#include "SharedConstants.h"

#include <algorithm>

namespace quillon {

TVirtualRobotDevice::TVirtualRobotDevice(const std::string& robotName) {
    loadCommandNameToCodeTable(robotName);
    for (const TCodeEntry& entry : codeTable().entries()) {
        // Entries without a code or marked with the none label send nothing and are left out of
        // the map.
        if (entry.code.empty() || sameText(entry.code, LABEL_NONE)) {
            continue;
        }
        try {
            const TPulseCode pulses = parsePulseCode(entry.code);
            if (const auto code =
                    decodeRobotFrame(std::vector<double>(pulses.durations.begin(), pulses.durations.end()))) {
                // try_emplace keeps the first entry for a code, so when two commands share one
                // code the earlier one in the table wins.
                commandsByCode_.try_emplace({code->code, code->bitCount}, entry.name);
            }
        } catch (const EQuillonError&) {
            // Sending that entry raises the error; the robot simply knows no command by it.
        }
    }
    startSender(*this);
}

TVirtualRobotDevice::~TVirtualRobotDevice() {
    stopSender();
}

void TVirtualRobotDevice::addListener(TVirtualRobotListener* listener) {
    const std::lock_guard lock(listenersMutex_);
    listeners_.push_back(listener);
}

void TVirtualRobotDevice::removeListener(TVirtualRobotListener* listener) {
    const std::lock_guard lock(listenersMutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

std::string TVirtualRobotDevice::commandForCode(const TRobotIrCode& code) const {
    const auto found = commandsByCode_.find({code.code, code.bitCount});
    return found != commandsByCode_.end() ? found->second : std::string();
}

void TVirtualRobotDevice::sendFrame(const TPulseCode& code, int frameIndex) {
    TVirtualRobotFrame frame;
    frame.time = std::chrono::steady_clock::now();
    frame.code = decodeRobotFrame(std::vector<double>(code.durations.begin(), code.durations.end()));
    if (frame.code) {
        frame.commandName = commandForCode(*frame.code);
    }
    frame.carrierHz = code.carrierHz;
    frame.frameIndex = frameIndex;
    // Decoding happens before the lock; the lock is held through the listener calls so
    // removeListener waits for one under way.
    const std::lock_guard lock(listenersMutex_);
    for (TVirtualRobotListener* listener : listeners_) {
        listener->frameReceived(frame);
    }
}

} // namespace quillon
