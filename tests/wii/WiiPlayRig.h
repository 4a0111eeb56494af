#pragma once

// The Wii remote's whole road to the robot without a window: an emulated remote (with its Nunchuk)
// read through hidapi by the program's link, the robot's Wii map and gesture classifier, the play
// handler, and a real session whose LEGO tower is emulated and decodes what would reach the robot.
// The messages the map and the link post are handed to the handler when pump() runs, as the WiiMote
// window's event loop would. Shared by the end-to-end tests and the gesture latency benchmark.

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
#include "WiiClassify.h"
#include "WiiMap.h"
#include "WiiMoteEventHandler_play.h"
#include "WiiMoteLink.h"
#include "WindowMessages.h"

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

class WiiPlayRig : public TWiiMoteEventHandlerHost, private TWiiMoteLinkObserver, private TMessageTarget {
public:
    using Clock = std::chrono::steady_clock;

    // The spread of the remote at rest the gesture detector is calibrated with (counts).
    static constexpr double kAtRestStdDev = 3.0;

    // renameStop: the robot's stop command is called "Halt", so that what must be found by its label
    // is not found by its name. wiiMap: the factory map's text, when another one is wanted.
    explicit WiiPlayRig(bool renameStop = false, const std::string& robotName = "ROBOSAPIEN_V1",
                        const std::string& wiiMap = {})
        : robotName_(robotName) {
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
        const TRobosapienCommands& database = quillonSession->commandDatabase();
        map = std::make_unique<TWiiMap>(
            robotName, quillonSession->workingFiles().gestureListFile,
            quillonSession->workingFiles().wiiMapFile, robotCodesPath(),
            [&database](const std::string& name) { return database.findCommandByName(name) != nullptr; });
        map->configureGestureDetection(ini);
        map->wiiMapEditor = this;
        classifier_ = std::make_unique<TWiiClassify>(
            quillonSession->layout().robotDataPath(robotName) +
            quillonSession->layout().robotNameToWiiMotePatternsFilename(robotName));
        link_.wiiMapEditor = this;
        link_.dataReportHandler = [this](uint8_t id, const TWiiReportData& data, TWiiDataSample& sample) {
            map->dataReportToEvent(id, data, sample, link_.samples, link_.recording, link_.nunchakuAttached);
        };
    }

    ~WiiPlayRig() override {
        link_.dataReportHandler = nullptr;
        quillonSession.reset();
    }

    // The remote found and attached, in full-report mode, its Nunchuk initialised.
    bool attach() {
        using namespace std::chrono_literals;
        remote.plugNunchuk(true);
        link_.start();
        if (!pump([&] { return remote.reportsSent() >= 1; })) {
            return false;
        }
        link_.liveSensingTick();
        if (!pump([&] { return remote.mode() == 0x37; })) {
            return false;
        }
        link_.liveSensingTick();
        if (!pump([&] { return link_.nunchakuAttached; })) {
            return false;
        }
        remote.setStreaming(true);
        // A first report sets the map's idea of what is held.
        return pump([&] { return remote.reportsSent() >= 10; });
    }

    // Handles reports and posted messages until done() holds.
    bool pump(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            link_.processReports();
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

    // Presses (or lets go of) remote buttons and waits until the map has seen the change.
    bool setButtons(uint16_t buttons) {
        remote.setButtons(buttons);
        const int before = remote.reportsSent();
        return pump([&] { return remote.reportsSent() >= before + 3; });
    }
    // The Nunchuk's button byte: 0x03 nothing pressed, 0x02 Z down, 0x01 C down.
    bool setNunchukButtons(int buttons) {
        remote.setNunchuk(0x80, 0x80, 0x80, 0x80, 0xb3, buttons);
        const int before = remote.reportsSent();
        return pump([&] { return remote.reportsSent() >= before + 3; });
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

    // TWiiMoteEventHandlerHost
    TQuillonSession& session() override { return *quillonSession; }
    TWiiMoteLink& link() override { return link_; }
    TWiiMap& wiiMap() override { return *map; }
    TWiiClassify* classifier() override { return map->getGestureCount() > 0 ? classifier_.get() : nullptr; }
    TWiiDataConformed& lastConformed() override { return conformed_; }
    void showGestureResult(TWiiResultTab, const std::string& gesture, const std::string& command, bool,
                           int) override {
        gestures.push_back(gesture);
        gestureCommands.push_back(command);
        gestureEndHandled = Clock::now();
    }
    void addToPlayHistory(const std::string& text) override { history.push_back(text); }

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
    std::unique_ptr<TWiiMap> map;
    TWiiMoteEventHandler_play handler{*this};
    std::vector<std::string> history;
    std::vector<std::string> gestures;
    std::vector<std::string> gestureCommands;
    std::vector<std::string> errors;
    // Messages the map posted, in order (message, wParam).
    std::vector<std::pair<uint32_t, uint32_t>> posted;
    Clock::time_point gestureEndHandled;

private:
    // TMessageTarget: from the map (main thread) and the playback engine (its own thread).
    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back({message, wParam, lParam});
        }
        woken_.notify_all();
    }
    void historyLine(const std::string&) override {}
    void reportError(const std::string& message) override { errors.push_back(message); }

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
            try {
                handle(m);
            } catch (const EQuillonError& error) {
                // As the window's error reporting would show it.
                errors.push_back(error.what());
            }
        }
    }

    void handle(const std::array<uint32_t, 3>& m) {
        {
            switch (m[0]) {
            case WM_WIIMOTE_BUTTON_UP:
                posted.push_back({m[0], m[1]});
                handler.buttonUp(m[1]);
                break;
            case WM_WIIMOTE_BUTTON_DOWN:
                posted.push_back({m[0], m[1]});
                handler.buttonDown(m[1]);
                break;
            case WM_WIIMOTE_GESTURE_START:
                posted.push_back({m[0], m[1]});
                handler.gestureBegin();
                break;
            case WM_WIIMOTE_GESTURE_END:
                posted.push_back({m[0], m[1]});
                handler.gestureEnd(m[1] != 0);
                break;
            case WM_WIIMOTE_ATTACHMENT_STATUS:
                if (m[1] != 0) {
                    link_.initializeNunchaku();
                    link_.setAllReportsOn(true);
                }
                break;
            case WM_NUNCHAKU_ATTACHMENT_STATUS:
                break;
            default:
                quillonSession->playControl().handleMessage(m[0], m[1], m[2]);
                break;
            }
        }
    }

    std::string robotName_;
    std::mutex mutex_; // guards queue_ and wakeUps_
    std::condition_variable woken_;
    std::deque<std::array<uint32_t, 3>> queue_;
    int wakeUps_ = 0;
    THidController controller_{[this] {
        {
            const std::lock_guard lock(mutex_);
            ++wakeUps_;
        }
        woken_.notify_all();
    }};
    TWiiMoteLink link_{controller_, *this};
    std::unique_ptr<TWiiClassify> classifier_;
    TWiiDataConformed conformed_;
};

} // namespace quillon::testbed
