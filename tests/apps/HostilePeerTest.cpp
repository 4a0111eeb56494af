// Another process on the session bus that sends the instances' broadcast malformed, misdirected and
// at a high rate, next to a real instance (the headless player waiting for a trigger). The instance
// must act on well-formed broadcasts only, and stay responsive: a well-formed trigger sent in the
// middle of the flood is acted on at once.

#include "ChildProcess.h"
#include "TempTree.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

const QString kPath = "/org/quillon/Instances";
const QString kInterface = "org.quillon.Instances";
const QString kTrigger = "QUILLON TRIGGER ROBOT";
const QString kIAmHere = "QUILLON I AM HERE";
// The waiting instance's robot, ROBOSAPIEN_V2, in the factory robot list; trigger message version 1.
constexpr uint kTargetRobot = 3;
constexpr uint kWellFormedTrigger = (1u << 16) | kTargetRobot;

class HostilePeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "hostile_peer_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    static void TearDownTestSuite() { application.reset(); }

    HostilePeerTest() {
        tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
        tree.copyIn(QUILLONCTL_PATH, "quillonctl");
        tree.write(tree.userPath("data/ROBOSAPIEN_V2/script_files/default/hold.rsm"),
                   "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \n"
                   "B0, Wait_For_Trigger, 25, 65, 300, 23, start, B1, , , 100, \n"
                   "B1, Stop, 25, 88, 300, 23, B0, , , , 100, \n");
    }

    std::unique_ptr<ChildProcess> waitingInstance() {
        auto instance = std::make_unique<ChildProcess>(std::vector<std::string>{tree.path("quillonctl"),
                                                                                "play", "hold.rsm", "--robot",
                                                                                "ROBOSAPIEN_V2", "-NOUSB"},
                                                       std::vector<std::string>{"QUILLON_TRACE=instances"});
        EXPECT_NE(instance->waitForLine(std::regex("Waiting for a trigger"), 10s), "");
        return instance;
    }

    static void send(const QString& path, const QString& interface, const QList<QVariant>& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, "Broadcast");
        signal.setArguments(arguments);
        ASSERT_TRUE(QDBusConnection::sessionBus().send(signal));
    }

    // Every kind of broadcast the instance must not act on, `rounds` times over.
    static int flood(int rounds) {
        const QString huge(100'000, QChar('T'));
        int sent = 0;
        const auto broadcast = [&sent](const QList<QVariant>& arguments, const QString& path = kPath,
                                       const QString& interface = kInterface) {
            send(path, interface, arguments);
            ++sent;
        };
        for (int round = 0; round < rounds; ++round) {
            const uint noise = static_cast<uint>(round) * 2654435761u;
            // Wrong signatures, the trigger's name in them.
            broadcast({});
            broadcast({kTrigger});
            broadcast({kTrigger, kWellFormedTrigger});
            broadcast({kTrigger, kWellFormedTrigger, 0u, 0u});
            broadcast({kTrigger, static_cast<int>(kWellFormedTrigger), 0});
            broadcast({kTrigger, QString::number(kWellFormedTrigger), QString("0")});
            broadcast({kWellFormedTrigger, kTrigger, 0u});
            broadcast({QVariant::fromValue(QDBusVariant(kTrigger)), kWellFormedTrigger, 0u});
            broadcast({kTrigger, static_cast<qulonglong>(kWellFormedTrigger), 0u});
            // Well-formed triggers of another message version, or for robots that are not this one.
            broadcast({kTrigger, (2u << 16) | kTargetRobot, 0u});
            broadcast({kTrigger, kTargetRobot, 0u});
            broadcast({kTrigger, 0xFFFF0000u | kTargetRobot, 1u});
            broadcast({kTrigger, (1u << 16) | 2u, 0u});
            broadcast({kTrigger, (1u << 16) | (noise & 0xFFFFu) | 0x100u, noise});
            // The right signal on another object or interface.
            broadcast({kTrigger, kWellFormedTrigger, 0u}, "/org/quillon/Other", kInterface);
            broadcast({kTrigger, kWellFormedTrigger, 0u}, kPath, "org.quillon.Other");
            // Names that are no message, and census answers from robots and processes that cannot be.
            broadcast({QString("QUILLON TRIGGER ROBOT "), kWellFormedTrigger, 0u});
            broadcast({kTrigger.toLower(), kWellFormedTrigger, 0u});
            broadcast({QString(), noise, noise});
            broadcast({QString::fromUtf8("QUILLON \xe2\x80\x8bTRIGGER"), kWellFormedTrigger, 0u});
            broadcast({kIAmHere, 999u, noise});
            broadcast({kIAmHere, kTargetRobot, 0u});
            broadcast({kIAmHere, kTargetRobot, 0xFFFFFFFFu});
            if (round % 100 == 0) {
                broadcast({huge, kWellFormedTrigger, 0u});
                broadcast({kTrigger + huge, kWellFormedTrigger, 0u});
            }
        }
        return sent;
    }

    static inline std::unique_ptr<QCoreApplication> application;
    TempTree tree;
};

} // namespace

TEST_F(HostilePeerTest, AFloodOfMalformedBroadcastsIsIgnoredAndAWellFormedTriggerStillActsAtOnce) {
    auto instance = waitingInstance();
    const int before = flood(400);
    // Nothing of it triggers the robot.
    EXPECT_EQ(instance->waitForLine(std::regex("Triggered"), 2s), "");

    const auto triggered = std::chrono::steady_clock::now();
    send(kPath, kInterface, {kTrigger, kWellFormedTrigger, 0u});
    const int after = flood(400);
    EXPECT_NE(instance->waitForLine(std::regex("^Triggered: going on"), 10s), "");
    const auto latency = std::chrono::steady_clock::now() - triggered;
    EXPECT_NE(instance->waitForLine(std::regex("^B1  Stop  100 ms$"), 10s), "");
    EXPECT_EQ(instance->wait(10s), 0);

    int triggers = 0;
    int refusalNotes = 0;
    for (const std::string& line : instance->lines()) {
        triggers += line.starts_with("Triggered") ? 1 : 0;
        // Refused broadcasts are counted, now and then noted, and never copied out.
        refusalNotes += line.starts_with("[instances] refused broadcast ") ? 1 : 0;
        EXPECT_LT(line.size(), 300u) << line.substr(0, 300);
        // Census answers from robots the list does not have, or from no process, are not counted.
        EXPECT_EQ(line.find("census:") != std::string::npos &&
                      (line.find(" 999/") != std::string::npos || line.find("/0 ") != std::string::npos ||
                       line.ends_with("/0") || line.find("/-1") != std::string::npos),
                  false)
            << line;
    }
    EXPECT_EQ(triggers, 1);
    EXPECT_NE(instance->waitForLine(
                  std::regex(R"(^\[instances\] refused broadcast 1 \(another signature, from :)"), 0s),
              "");
    EXPECT_NE(instance->waitForLine(std::regex(R"(^\[instances\] refused broadcast 3000 )"), 0s), "");
    EXPECT_LT(refusalNotes, 10);
    std::printf(
        "%d malformed broadcasts, then a trigger, then %d more: acted on after %lld ms\n", before, after,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(latency).count()));
}
