/*
 * Sends and receives the named broadcasts through which running instances coordinate playback and
 * count one another. Outgoing commands go through send, which traces each one and stops there when
 * there is no bus. Incoming broadcasts arrive at receive. It turns play and trigger messages into
 * window messages posted to the workshop under workshopMutex_, and handles the census question and
 * its answers itself. The census answers and counts only once setStartedUp(true) has been called.
 */
#include "InstanceMessenger.h"

#include "DataLayout.h"
#include "FileHelpers.h"
#include "PassParameters.h"
#include "RobotList.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "TriggerLabels.h"
#include "WindowMessages.h"

namespace quillon {

TInstanceMessenger::TInstanceMessenger(TInstanceBus* bus, const TRobotList& robots,
                                       const TPassParameters& passParameters, std::string ownRobotName,
                                       int32_t processID)
    : bus_(bus), robots_(robots), passParameters_(passParameters), ownRobotName_(std::move(ownRobotName)),
      ownRobotID_(robots.robotNameToID(ownRobotName_)), processID_(processID) {}

void TInstanceMessenger::send(const std::string& name, uint32_t wParam, uint32_t lParam) {
    trace("instances", "broadcast " + name + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    if (bus_ != nullptr) {
        bus_->broadcast(name, wParam, lParam);
    }
}

void TInstanceMessenger::broadcastTriggerRobotCommand(const std::string& label,
                                                      const std::string& triggerScript) {
    const int32_t target = specialUsageLabelToRobotID(robots_, label);
    // The message version sits in the high 16 bits and the target robot ID in the low 16: version
    // 1 and robot 3 give 0x10003, which decodeTrigger splits the same way.
    const uint32_t wParam = (TRIGGER_MESSAGE_VERSION << 16) + static_cast<uint32_t>(target);
    uint32_t lParam = 0;
    if (!triggerScript.empty()) {
        if (target == ROBOT_ID_ALL) {
            // Each receiver reads its own robot's file, so every robot that has a script folder gets the
            // name.
            for (const TRobot& robot : robots_.robots()) {
                if (robot.robotID != ROBOT_ID_ALL &&
                    directoryExists(extractFilePath(passParameters_.parameterFile(robot.robotName)))) {
                    // The parameter file is written before the broadcast goes out, so a receiver
                    // that reads it on arrival finds the name.
                    passParameters_.setTriggerScript(robot.robotName, triggerScript);
                }
            }
        } else {
            passParameters_.setTriggerScript(robots_.robotIDToName(target), triggerScript);
        }
        // decodeTrigger turns exactly 1 into withScript, telling receivers to read the script
        // name.
        lParam = 1;
    } else if (robotIDAndNameMatch(robots_, target, ownRobotName_)) {
        return;
    }
    send(MSG_TRIGGER_ROBOT, wParam, lParam);
}

TInstanceMessenger::TTrigger TInstanceMessenger::decodeTrigger(uint32_t wParam, uint32_t lParam) {
    return {wParam >> 16, static_cast<int32_t>(wParam & 0xFFFF), lParam == 1};
}

bool TInstanceMessenger::triggerIsForUs(const TTrigger& trigger) const {
    return trigger.version == TRIGGER_MESSAGE_VERSION &&
           robotIDAndNameMatch(robots_, trigger.robotID, ownRobotName_);
}

void TInstanceMessenger::broadcastStartPlayCommand() {
    send(MSG_START_PLAY, 0, 0);
}

void TInstanceMessenger::broadcastStopPlayCommand() {
    send(MSG_END_PLAY, 0, 0);
}

void TInstanceMessenger::setWorkshop(TMessageTarget* workshop) {
    const std::lock_guard lock(workshopMutex_);
    workshop_ = workshop;
}

void TInstanceMessenger::receive(const std::string& name, uint32_t wParam, uint32_t lParam) {
    uint32_t forward = 0;
    if (name == MSG_TRIGGER_ROBOT) {
        forward = WM_BROADCAST_TRIGGER_ROBOT;
    } else if (name == MSG_START_PLAY) {
        forward = WM_BROADCAST_START_PLAY;
    } else if (name == MSG_END_PLAY) {
        forward = WM_BROADCAST_END_PLAY;
    } else if (name == MSG_WHO_IS_HERE) {
        if (startedUp_) {
            // The bus also delivers to the sender, so a started instance answers its own question
            // and counts itself.
            send(MSG_I_AM_HERE, static_cast<uint32_t>(ownRobotID_), static_cast<uint32_t>(processID_));
        }
        return;
    } else if (name == MSG_I_AM_HERE) {
        // Anyone on the bus may send anything: only an answer that can be true is counted, from a
        // robot of the list and a process.
        const auto processID = static_cast<int32_t>(lParam);
        if (startedUp_ && processID > 0 && robots_.indexOfRobotID(static_cast<int32_t>(wParam)) >= 0) {
            instances_.Add(static_cast<int32_t>(wParam), processID);
        }
        return;
    } else {
        return;
    }
    // Only the three forwarded messages get here; the lock keeps setWorkshop from replacing the
    // target during the post.
    const std::lock_guard lock(workshopMutex_);
    if (workshop_ != nullptr) {
        workshop_->post(forward, wParam, lParam);
    }
}

void TInstanceMessenger::whoIsHere() {
    instances_.Update();
    send(MSG_WHO_IS_HERE, static_cast<uint32_t>(ownRobotID_), static_cast<uint32_t>(processID_));
}

} // namespace quillon
