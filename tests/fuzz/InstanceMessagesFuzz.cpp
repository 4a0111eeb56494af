// Broadcasts of other instances as they arrive on the D-Bus session bus (the input's first part, one
// signal a line), decoded by the bus object and handed to the messenger of a Robosapien V1 instance,
// whose play control takes a trigger as it does: with the script named in the robot's trigger
// parameter file (the input's second part).
//
// A line is the signal's argument types, then its arguments, tab-separated: s string, u and i 32-bit
// numbers, x 64-bit, y byte, b boolean, d double; "suu<TAB>QUILLON TRIGGER ROBOT<TAB>65538<TAB>1".
// The signals really travel: the target needs a session bus of its own (dbus-run-session).

#include "DBusInstanceBus.h"
#include "DataLayout.h"
#include "FileHelpers.h"
#include "FuzzInput.h"
#include "InstanceMessenger.h"
#include "PassParameters.h"
#include "QuillonError.h"
#include "RobotList.h"
#include "TextHelpers.h"
#include "WindowMessages.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <cstdlib>
#include <memory>

using namespace quillon;

namespace {

const char* const kOwnRobot = "ROBOSAPIEN_V1";
const char* const kEndMark = "FUZZ END OF INPUT";
constexpr int32_t kOwnProcess = 4242;

struct QuietBus : TInstanceBus {
    void broadcast(const std::string&, uint32_t, uint32_t) override {}
};

// TScriptPlayControl::triggerFromAnotherInstance as far as it reads what came from outside.
struct PlayControl : TMessageTarget {
    TInstanceMessenger* messenger = nullptr;

    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override {
        if (message != WM_BROADCAST_TRIGGER_ROBOT) {
            return;
        }
        const TInstanceMessenger::TTrigger trigger = TInstanceMessenger::decodeTrigger(wParam, lParam);
        if (!messenger->triggerIsForUs(trigger) || !trigger.withScript) {
            return;
        }
        std::string script;
        try {
            script = fuzz::factoryRobots().passParameters.getTriggerScript(kOwnRobot);
        } catch (const EQuillonError&) {
            return;
        }
        // Whatever the file said, the script played is one of our robot's own folder.
        const std::string path = fuzz::factoryRobots().layout.buildScriptFilespec(kOwnRobot, script);
        if (extractFilePath(path) != fuzz::factoryRobots().layout.userScriptsPath(kOwnRobot) ||
            !isPlainScriptName(extractFileName(path))) {
            fuzz::fault("a trigger plays " + path);
        }
    }
};

QVariant argument(char type, const std::string& text) {
    const char* begin = text.c_str();
    switch (type) {
    case 'u':
        return QVariant::fromValue(static_cast<uint>(std::strtoull(begin, nullptr, 0)));
    case 'i':
        return QVariant::fromValue(static_cast<int>(std::strtoll(begin, nullptr, 0)));
    case 'x':
        return QVariant::fromValue(static_cast<qlonglong>(std::strtoll(begin, nullptr, 0)));
    case 'y':
        return QVariant::fromValue(static_cast<uchar>(std::strtoul(begin, nullptr, 0)));
    case 'b':
        return QVariant::fromValue(text == "true" || text == "1");
    case 'd':
        return QVariant::fromValue(std::strtod(begin, nullptr));
    default:
        return QVariant::fromValue(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

QDBusMessage broadcastSignal(const QVariantList& arguments) {
    QDBusMessage signal =
        QDBusMessage::createSignal(TDBusInstanceBus::kPath, TDBusInstanceBus::kInterface, "Broadcast");
    signal.setArguments(arguments);
    return signal;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_instance_messages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static TInstanceMessenger* receiving = nullptr;
    static uint32_t inputNumber = 0;
    static uint32_t endSeen = 0;
    static TDBusInstanceBus bus([](const std::string& message, uint32_t wParam, uint32_t lParam) {
        if (message == kEndMark) {
            endSeen = wParam;
        } else if (receiving != nullptr) {
            receiving->receive(message, wParam, lParam);
        }
    });
    // Another instance: its own connection to the bus.
    static QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fuzz-sender");
    if (!bus.connected() || !sender.isConnected()) {
        fuzz::fault("no D-Bus session bus: run under dbus-run-session");
    }

    const std::vector<std::string> parts = fuzz::splitInput(data, size, 2);
    fuzz::TFactoryRobots& w = fuzz::factoryRobots();
    forceDirectories(extractFilePath(w.passParameters.parameterFile(kOwnRobot)));
    StringToFile(parts[1], w.passParameters.parameterFile(kOwnRobot));
    QuietBus replies;
    TInstanceMessenger messenger(&replies, w.robots, w.passParameters, kOwnRobot, kOwnProcess);
    PlayControl playControl;
    playControl.messenger = &messenger;
    messenger.setWorkshop(&playControl);
    messenger.setStartedUp(true);
    receiving = &messenger;

    for (const std::string& line : splitLines(parts[0])) {
        const TDynamicStringArray fields = Split(line, '\t', true);
        if (fields.empty()) {
            continue;
        }
        QVariantList arguments;
        for (size_t i = 0; i < fields[0].size() && i + 1 < fields.size(); ++i) {
            arguments << argument(fields[0][i], fields[i + 1]);
        }
        sender.send(broadcastSignal(arguments));
    }
    // Signals of one sender arrive in order: once the end mark is in, so is the rest.
    ++inputNumber;
    sender.send(broadcastSignal({QString(kEndMark), inputNumber, 0u}));
    const QDeadlineTimer deadline(10'000);
    while (endSeen != inputNumber && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    receiving = nullptr;
    if (endSeen != inputNumber) {
        fuzz::fault("the bus lost the end of the input");
    }
    for (const TQuillonInstances::TInstance& instance : messenger.instances().instances()) {
        if (instance.processID <= 0 || w.robots.indexOfRobotID(instance.robotID) < 0) {
            fuzz::fault("the census counts an instance that cannot be");
        }
    }
    messenger.whoIsHere();
    return 0;
}
