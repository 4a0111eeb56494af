#pragma once

#include "HidController.h"
#include "WiiData.h"
#include "WiiMap.h"
#include "WiiMoteEventHandler.h"
#include "WiiMoteLink.h"
#include "WindowMessages.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillon {

class TIniFile;
class TQuillonSession;
class TWiiClassify;
class TWiiMoteEventHandler_calibrate;
class TWiiMoteEventHandler_practice;
class TWiiMoteEventHandler_play;

// What the remote's buttons and gestures mean at the moment.
enum class TWiiMode { none, calibrate, practice, play };

// The Wii remote as a live input of the session: the HID controller and the link to the remote, the
// robot's Wii map that turns the remote's reports into button and gesture events, the gesture
// classifier and the mode handlers that give those events their meaning. Whoever shows it (the
// WiiMote and HID Reader windows, the command-line tool) observes it and chooses the mode.
//
// Owner's thread only, except that the HID read threads call the wake-up function: it must lead
// to processEvents() on the owner's thread soon.
class TWiiInput : private TWiiMoteLinkObserver, private TMessageTarget {
public:
    static constexpr int kLedBlinkMs = 333;

    explicit TWiiInput(TQuillonSession& session);
    ~TWiiInput() override;
    TWiiInput(const TWiiInput&) = delete;
    TWiiInput& operator=(const TWiiInput&) = delete;

    // Loads the gesture detector's settings and the classifier, and makes the mode handlers (those
    // of calibration and practice only when the map has gestures). Done again when the robot's
    // neural networks are reloaded.
    void prepare(const TIniFile& configuration);
    // Without a classifier, when the patterns file is missing or broken; messages go to the observer.
    void loadClassifier();

    // The function the read threads call when reports wait; set it before the link starts.
    void setWakeUp(std::function<void()> wakeUp);
    // Handles the reports that wait and the events they caused, in order.
    void processEvents();
    // Initialises the remote when it is there (all reports on, the Nunchuk) and tells the observer.
    void checkAttachment() { handleEvent(WM_WIIMOTE_ATTACHMENT_STATUS, 1); }

    // The observers of the link (its history, attachment and device news): several may watch.
    void addLinkObserver(TWiiMoteLinkObserver& observer);
    void removeLinkObserver(TWiiMoteLinkObserver& observer);
    // Who hears of the handlers' feedback and of each event; one at a time, none by default.
    void setObserver(TWiiInputObserver* observer) { observer_ = observer != nullptr ? observer : &silent_; }
    TWiiInputObserver& observer() { return *observer_; }

    // The remote's lights show the map's layer: all four blink in the normal one, pairs in turn in
    // the shifted one.
    void showLayerOnRemote();

    void setMode(TWiiMode mode);
    TWiiMode mode() const { return mode_; }
    TWiiMoteEventHandler* activeHandler() const;

    TQuillonSession& session() { return session_; }
    THidController& controller() { return controller_; }
    TWiiMoteLink& link() { return link_; }
    TWiiMap& wiiMap() { return map_; }
    // Null while the map has no gestures or no patterns could be loaded.
    TWiiClassify* classifier() { return classifier_.get(); }
    // The last transformed gesture, kept for the debug dumps.
    TWiiDataConformed& lastConformed() { return lastConformed_; }
    const std::string& patternsFileName() const { return patternsFileName_; }

    // The mode handlers, made by prepare().
    TWiiMoteEventHandler_calibrate* calibrateHandler() const { return calibrate_.get(); }
    TWiiMoteEventHandler_practice* practiceHandler() const { return practice_.get(); }
    TWiiMoteEventHandler_play* playHandler() const { return play_.get(); }

private:
    // TWiiMoteLinkObserver: handed on to every link observer.
    void historyLine(const std::string& line) override;
    void attachmentChanged() override;
    void devicesChanged() override;
    void ledTimerChanged(bool running) override;
    void reportError(const std::string& message) override;
    // TMessageTarget: the map's and the link's events.
    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override;

    void wake();
    void tellLinkObservers(const std::function<void(TWiiMoteLinkObserver&)>& tell);
    void handleEvent(uint32_t message, uint32_t wParam);

    TQuillonSession& session_;
    std::mutex wakeMutex_; // guards wakeUp_, called from the read threads
    std::function<void()> wakeUp_;
    THidController controller_;
    TWiiMoteLink link_;
    TWiiMap map_;
    std::string patternsFileName_;
    std::unique_ptr<TWiiClassify> classifier_;
    TWiiDataConformed lastConformed_;
    std::unique_ptr<TWiiMoteEventHandler_calibrate> calibrate_;
    std::unique_ptr<TWiiMoteEventHandler_practice> practice_;
    std::unique_ptr<TWiiMoteEventHandler_play> play_;
    TWiiMode mode_ = TWiiMode::none;
    std::vector<TWiiMoteLinkObserver*> linkObservers_;
    TWiiInputObserver silent_;
    TWiiInputObserver* observer_ = &silent_;
    std::deque<std::array<uint32_t, 2>> events_;
};

} // namespace quillon
