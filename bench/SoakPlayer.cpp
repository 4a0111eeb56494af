// The playing instance of scripts/soak: plays a script in a loop on the virtual robot, as
// `quillonctl play --loop --device virtual` does, while several threads give it live commands the way
// voice control and the Wii remote do (from their own threads, into the session). A live command ends
// the script, so playing starts again after each one, as a user pressing Play would.
// Each thread gives a command, then waits for the virtual robot to receive it; one that does not arrive
// within a few seconds is lost. The threads take turns at that single slot, and playing starts again only
// between their turns: a later order replaces one the transmitter has not begun to send, which is right
// for live control but would count as lost here.
// Prints the started blocks like quillonctl play, and a last line with the live commands' count.
// Usage: soak_player SCRIPT.rsm --robot NAME [--threads N] [--seconds S]

#include "HeadlessRun.h"
#include "HeadlessSession.h"
#include "QuillonSession.h"
#include "RobotList.h"
#include "ScriptPlayControl.h"
#include "VirtualRobotDevice.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace quillon;

namespace {

// Commands the soak scripts never play, so what the robot receives of them was given live.
const std::vector<std::string> kLiveCommands = {"Turn_Left", "Turn_Right", "Right_Arm_Up", "Left_Arm_Up"};
constexpr auto kArrivalTimeout = std::chrono::seconds(5);
constexpr int kRestartDelayMs = 300;
constexpr int kRestartRetryMs = 20;
constexpr int kPrintPeriodMs = 100;

class TSoakPlayer : public THeadlessRun, private TPlayControlListener, private TVirtualRobotListener {
public:
    TSoakPlayer(TQuillonSession& session, int threads, int seconds)
        : THeadlessRun(session, std::cout, std::cerr), threadCount_(threads), seconds_(seconds) {
        session_.playControl().addListener(this);
        if (TVirtualRobotDevice* robot = session_.virtualRobot()) {
            robot->addListener(this);
        }
    }

    ~TSoakPlayer() override {
        stopThreads();
        if (TVirtualRobotDevice* robot = session_.virtualRobot()) {
            robot->removeListener(this);
        }
        session_.playControl().removeListener(this);
    }

    int run(const std::string& script) {
        session_.playControl().loadScript(
            session_.layout().buildScriptFilespec(session_.robotName(), script));
        QTimer printing;
        QObject::connect(&printing, &QTimer::timeout, [this] { printStartedBlocks(); });
        printing.start(kPrintPeriodMs);
        QTimer::singleShot(seconds_ * 1000, [this] { end(); });
        return exec([this] {
            session_.playControl().startPlayingTheScript();
            for (int index = 0; index < threadCount_; ++index) {
                threads_.emplace_back([this, index] { giveLiveCommands(index); });
            }
        });
    }

private:
    void playModeChanged(TPlayMode mode) override {
        if (mode == pmIdle && !ending_) {
            ++restarts_;
            QTimer::singleShot(kRestartDelayMs, [this] { restart(); });
        }
    }

    // Not while a live command is on its way: the script's first command would take its place at the
    // transmitter, as it would if the user pressed Play just after speaking.
    void restart() {
        if (ending_ || session_.playControl().playMode() != pmIdle) {
            return;
        }
        std::unique_lock<std::mutex> turn(liveSlotMutex_, std::try_to_lock);
        if (!turn.owns_lock()) {
            QTimer::singleShot(kRestartRetryMs, [this] { restart(); });
            return;
        }
        session_.playControl().startPlayingTheScript();
    }

    // From the script's loading on: it loops whatever its own setting says.
    void scriptReplaced(const std::string&) override { session_.playControl().setLoop(true); }

    void frameReceived(const TVirtualRobotFrame& frame) override {
        if (frame.frameIndex != 0) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(receivedMutex_);
            ++received_[frame.commandName];
        }
        arrived_.notify_all();
    }

    void giveLiveCommands(int index) {
        std::mt19937 random(static_cast<unsigned>(index) * 7919U + 17U);
        std::uniform_int_distribution<size_t> pick(0, kLiveCommands.size() - 1);
        // Time between one thread's commands: with four threads the script mostly gets as far as its trigger.
        std::uniform_int_distribution<int> pause(1000, 5000);
        while (!ending_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            std::lock_guard<std::mutex> turn(liveSlotMutex_);
            if (ending_) {
                break;
            }
            const std::string& command = kLiveCommands[pick(random)];
            std::unique_lock<std::mutex> lock(receivedMutex_);
            const int before = received_[command];
            lock.unlock();
            session_.liveCommands().play(command);
            ++given_;
            lock.lock();
            // A command given just before the end still gets its full time.
            if (!arrived_.wait_for(lock, kArrivalTimeout, [&] { return received_[command] > before; })) {
                ++lost_;
                std::fprintf(stderr, "soak_player: live command %s from thread %d never reached the robot\n",
                             command.c_str(), index);
            }
        }
    }

    void end() {
        stopThreads();
        printStartedBlocks();
        std::cout << "live commands: " << given_ << " given from " << threadCount_ << " threads, " << lost_
                  << " lost; playing started again " << restarts_ << " times\n"
                  << std::flush;
        session_.playControl().stopPlayingTheScript();
        finish(lost_ == 0 ? 0 : 1);
    }

    void stopThreads() {
        ending_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    const int threadCount_;
    const int seconds_;
    std::vector<std::thread> threads_;
    std::atomic<bool> ending_{false};
    std::atomic<int> given_{0};
    std::atomic<int> lost_{0};
    int restarts_ = 0;
    // One live command at a time waits for its arrival.
    std::mutex liveSlotMutex_;
    // Guards received_, counted on the sender thread.
    std::mutex receivedMutex_;
    std::condition_variable arrived_;
    std::map<std::string, int> received_;
};

} // namespace

int main(int argc, char** argv) {
    std::string script;
    std::string robot;
    int threads = 4;
    int seconds = 3600;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--robot" && hasValue) {
            robot = argv[++i];
        } else if (argument == "--threads" && hasValue) {
            threads = std::stoi(argv[++i]);
        } else if (argument == "--seconds" && hasValue) {
            seconds = std::stoi(argv[++i]);
        } else if (script.empty() && argument.rfind("--", 0) != 0) {
            script = argument;
        } else {
            script.clear();
            break;
        }
    }
    if (script.empty() || robot.empty() || threads < 1 || seconds < 1) {
        std::fprintf(stderr, "usage: soak_player SCRIPT.rsm --robot NAME [--threads N] [--seconds S]\n");
        return 2;
    }
    try {
        return runHeadlessSession([&](const TRobotList&) { return robot; }, {}, TDeviceChoice::virtualRobot,
                                  std::cout, std::cerr,
                                  [&](TQuillonSession& session) {
                                      TSoakPlayer player(session, threads, seconds);
                                      return player.run(script);
                                  });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak_player: %s\n", error.what());
        return 1;
    }
}
