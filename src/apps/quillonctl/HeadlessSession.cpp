/*
 * Builds the windowless runtime for one command: a core application with a fixed one-word command
 * line, the robot list, the chosen robot, the instance bus and the session, then hands the session
 * to the caller's function. All of them live on this function's stack, so `run` has to finish its
 * work before it returns.
 */
#include "HeadlessSession.h"

#include "DBusInstanceBus.h"
#include "InstanceMessenger.h"
#include "QuillonSession.h"
#include "RobotList.h"

#include <QCoreApplication>

#include <unistd.h>

#include <ostream>

namespace quillon {

int runHeadlessSession(const std::function<std::string(const TRobotList&)>& chooseRobot,
                       const TDynamicStringArray& deviceArguments, TDeviceChoice devices, std::ostream& out,
                       std::ostream& err, const std::function<int(TQuillonSession&)>& run) {
    // QCoreApplication keeps references to argc and argv, so both stay alive for the whole call.
    int argc = 1;
    char name[] = "quillonctl";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const TRobotList robots;
    const std::string robot = chooseRobot(robots);

    // The bus comes first: the session's messenger needs it, and it hands received broadcasts on.
    TInstanceMessenger* messenger = nullptr;
    TDBusInstanceBus bus([&messenger](const std::string& message, uint32_t wParam, uint32_t lParam) {
        // Broadcasts that arrive before the session exists are dropped, because messenger is still
        // null then.
        if (messenger != nullptr) {
            messenger->receive(message, wParam, lParam);
        }
    });
    // Without a bus connection the session gets nullptr and runs without other instances.
    TQuillonSession session(robots, robot, deviceArguments, bus.connected() ? &bus : nullptr,
                            static_cast<int32_t>(::getpid()), devices);
    messenger = &session.messenger();
    if (session.infraredDevice() == nullptr) {
        err << "quillonctl: no infrared transmitter was found; going on without sending.\n";
    } else {
        out << "Transmitter: " << session.infraredDevice()->deviceID() << "\n";
    }
    return run(session);
}

} // namespace quillon
