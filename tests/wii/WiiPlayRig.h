#pragma once

// The Wii remote's whole road to the robot without a window: an emulated remote (with its Nunchuk)
// read through hidapi by the session's own Wii input (link, map, gesture classifier, play handler),
// and a real session whose LEGO tower is emulated and decodes what would reach the robot. The
// input's events and the playback engine's messages are handled when pump() runs, as the windows'
// event loop would. Shared by the end-to-end tests and the gesture latency benchmark.

#include "AppPaths.h"
#include "EmulatedLegoTower.h"
#include "EmulatedWiiRemote.h"
#include "IniFile.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "RobotList.h"
#include "ScriptPlayControl.h"
#include "SharedConstants.h"
#include "TempTree.h"
#include "TextHelpers.h"
#include "WiiInput.h"
#include "WiiMoteEventHandler_play.h"
#include "WindowMessages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon::testbed {

class WiiPlayRig : private TWiiInputObserver, private TWiiMoteLinkObserver, private TMessageTarget {
public:
    using Clock = std::chrono::steady_clock;

    // The spread of the remote at rest the gesture detector is calibrated with (counts).
    static constexpr double kAtRestStdDev = 3.0;

    // renameStop: the robot's stop command is called "Halt", so that what must be found by its label
    // is not found by its name. wiiMap: the factory map's text, when another one is wanted.
    explicit WiiPlayRig(bool renameStop = false, const std::string& robotName = "ROBOSAPIEN_V1",
                        const std::string& wiiMap = {}) {
        tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
        if (!wiiMap.empty()) {
            tree.write("codes/" + robotName + "-wiimap.txt", wiiMap);
        }
        if (renameStop) {
            for (const std::string table : {"-codes.txt", "-lego-serial.txt", "-uirt.txt"}) {
                const std::string file = "codes/" + robotName + table;
                std::string text = tree.read(file);
                text = ReplaceString(text, "ITEM: Stop, 500, Stop,", "ITEM: Halt, 500, Halt,");
                text = ReplaceString(text, "\nStop=", "\nHalt=");
                tree.write(file, text);
            }
        }
        TIniFile ini(IniFileName("quillon"));
        ini.writeFloat(SECTION_WIIMOTE, KEY_ATREST_DETECTION_STDDEV, kAtRestStdDev);
        ini.writeFloat(SECTION_WIIMOTE, KEY_GESTURE_DETECTION_STDDEV, 10.0);
        robots = std::make_unique<TRobotList>();
        quillonSession = std::make_unique<TQuillonSession>(*robots, robotName, TDynamicStringArray{"-NOUSB"},
                                                           nullptr, 4242);
        quillonSession->playThread().setWorkshopWindow(this);
        quillonSession->startPlayThread();
        input = &quillonSession->wiiInput();
        input->setWakeUp([this] {
            {
                const std::lock_guard lock(mutex_);
                ++wakeUps_;
            }
            woken_.notify_all();
        });
        input->addLinkObserver(*this);
        input->setObserver(this);
        input->prepare(ini);
        input->setMode(TWiiMode::play);
    }

    ~WiiPlayRig() override {
        input->setObserver(nullptr);
        input->removeLinkObserver(*this);
        quillonSession.reset();
    }

    TQuillonSession& session() { return *quillonSession; }
    TWiiMoteLink& link() { return input->link(); }
    TWiiMap& map() { return input->wiiMap(); }
    TWiiMoteEventHandler_play& handler() { return *input->playHandler(); }

    // The remote found and attached, in full-report mode, its Nunchuk initialised.
    bool attach() {
        using namespace std::chrono_literals;
        remote.plugNunchuk(true);
        link().start();
        if (!pump([&] { return remote.reportsSent() >= 1; })) {
            return false;
        }
        link().liveSensingTick();
        if (!pump([&] { return remote.mode() == 0x37; })) {
            return false;
        }
        link().liveSensingTick();
        if (!pump([&] { return link().nunchakuAttached; })) {
            return false;
        }
        remote.setStreaming(true);
        // A first report sets the map's idea of what is held.
        return pump([&] { return remote.reportsSent() >= 10; });
    }

    // Handles reports, the events they cause and the engine's messages until done() holds.
    bool pump(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            input->processEvents();
            dispatch();
            if (done()) {
                return true;
            }
            if (Clock::now() >= deadline) {
                return false;
            }
            std::unique_lock lock(mutex_);
            woken_.wait_for(lock, std::chrono::milliseconds(5),
                            [&] { return wakeUps_ > 0 || !queue_.empty(); });
            wakeUps_ = 0;
        }
    }

    // Presses (or lets go of) remote buttons and waits until the map has seen the change, and with it the
    // input its events: reports the remote has sent may still wait in the read thread on a busy machine.
    bool setButtons(uint16_t buttons) {
        remote.setButtons(buttons);
        return pump([&] {
            uint16_t held = 0;
            for (const uint32_t code : map().buttonsDown()) {
                held |= code < wbNunchakuC ? static_cast<uint16_t>(code) : 0;
            }
            return held == buttons;
        });
    }
    // The Nunchuk's button byte: 0x03 nothing pressed, 0x02 Z down, 0x01 C down.
    bool setNunchukButtons(int buttons) {
        remote.setNunchuk(0x80, 0x80, 0x80, 0x80, 0xb3, buttons);
        return pump([&] {
            return heldDown(wbNunchakuZ) == ((buttons & 0x01) == 0) &&
                   heldDown(wbNunchakuC) == ((buttons & 0x02) == 0);
        });
    }
    bool heldDown(uint32_t code) {
        const std::vector<uint32_t>& held = map().buttonsDown();
        return std::find(held.begin(), held.end(), code) != held.end();
    }

    // Plays a performance's accelerometer readings into the remote at their own pace, from another
    // thread, while the caller pumps: the first reading held restBeforeMs first, the last one held
    // restAfterMs after; finished is set at the end.
    std::thread replay(const std::vector<TWiiDataSample>& samples, int restBeforeMs, int restAfterMs,
                       std::atomic<bool>& finished) {
        std::vector<std::pair<int, std::array<int, 3>>> steps;
        for (const TWiiDataSample& s : samples) {
            steps.push_back({static_cast<int>((s.time - samples.front().time) * 86'400'000.0 + 0.5),
                             {s.wiiMoteX, s.wiiMoteY, s.wiiMoteZ}});
        }
        finished = false;
        return std::thread([this, steps, restBeforeMs, restAfterMs, &finished] {
            const auto& [x, y, z] = steps.front().second;
            remote.setAccelerometer(x, y, z);
            std::this_thread::sleep_for(std::chrono::milliseconds(restBeforeMs));
            const auto motion = Clock::now();
            for (const auto& [ms, axes] : steps) {
                std::this_thread::sleep_until(motion + std::chrono::milliseconds(ms));
                remote.setAccelerometer(axes[0], axes[1], axes[2]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(restAfterMs));
            finished = true;
        });
    }

    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> result;
        for (const auto& frame : tower.frames()) {
            result.push_back(frame.code);
        }
        return result;
    }

    TempTree tree;
    EmulatedLegoTower tower{"/dev/ttyS2"};
    EmulatedWiiRemote remote;
    std::unique_ptr<TRobotList> robots;
    std::unique_ptr<TQuillonSession> quillonSession;
    TWiiInput* input = nullptr;
    std::vector<std::string> history;
    std::vector<std::string> gestures;
    std::vector<std::string> gestureCommands;
    std::vector<std::string> errors;
    // The input's button and gesture events, in order (message, wParam).
    std::vector<std::pair<uint32_t, uint32_t>> posted;
    Clock::time_point gestureEndHandled;

private:
    // TWiiInputObserver
    bool takeEvent(uint32_t message, uint32_t wParam) override {
        posted.push_back({message, wParam});
        return false;
    }
    void showGestureResult(TWiiResultTab, const std::string& gesture, const std::string& command, bool,
                           int) override {
        gestures.push_back(gesture);
        gestureCommands.push_back(command);
        gestureEndHandled = Clock::now();
    }
    void addToPlayHistory(const std::string& text) override { history.push_back(text); }
    // As the window's error reporting would show it.
    void eventFailed(const std::exception& error) override { errors.push_back(error.what()); }

    // TWiiMoteLinkObserver
    void historyLine(const std::string&) override {}
    void reportError(const std::string& message) override { errors.push_back(message); }

    // TMessageTarget: the playback engine's messages (its own thread).
    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back({message, wParam, lParam});
        }
        woken_.notify_all();
    }

    void dispatch() {
        for (;;) {
            std::array<uint32_t, 3> m{};
            {
                const std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    return;
                }
                m = queue_.front();
                queue_.pop_front();
            }
            quillonSession->playControl().handleMessage(m[0], m[1], m[2]);
        }
    }

    std::mutex mutex_; // guards queue_ and wakeUps_
    std::condition_variable woken_;
    std::deque<std::array<uint32_t, 3>> queue_;
    int wakeUps_ = 0;
};

} // namespace quillon::testbed
