/*
 * Handles the session's Wii remote. It owns the controller, the link and the map, and
 * dataReportHandler passes each link report into the map, which turns reports into events. post
 * queues events in events_, and processEvents drains them on the calling thread. Button and
 * gesture events go first to the observer and then to the handler for the current mode. prepare
 * must run before any handler exists: it sets the mode to none and builds the handlers, with
 * calibrate and practice only when the map has gestures. Link notifications are passed on to every
 * link observer.
 */
#include "WiiInput.h"

#include "AppPaths.h"
#include "QuillonSession.h"
#include "WiiClassify.h"
#include "WiiMoteEventHandler_calibrate.h"
#include "WiiMoteEventHandler_play.h"
#include "WiiMoteEventHandler_practice.h"

#include <algorithm>

namespace quillon {

TWiiInput::TWiiInput(TQuillonSession& session)
    : session_(session), controller_([this] { wake(); }), link_(controller_, *this),
      map_(session.robotName(), session.workingFiles().gestureListFile, session.workingFiles().wiiMapFile,
           robotCodesPath(),
           // The map binds only commands the robot has.
           [&session](const std::string& name) {
               // A name the command database does not know is not bound.
               return session.commandDatabase().findCommandByName(name) != nullptr;
           }) {
    map_.wiiMapEditor = this;
    link_.wiiMapEditor = this;
    // Each report goes to the map together with the link's samples, its recording flag and the
    // nunchuk state.
    link_.dataReportHandler = [this](uint8_t id, const TWiiReportData& data, TWiiDataSample& sample) {
        map_.dataReportToEvent(id, data, sample, link_.samples, link_.recording, link_.nunchakuAttached);
    };
}

TWiiInput::~TWiiInput() {
    // The report handler is cleared and the wake-up removed first, so neither calls back into this
    // object during destruction.
    link_.dataReportHandler = nullptr;
    setWakeUp(nullptr);
}

void TWiiInput::prepare(const TIniFile& configuration) {
    // With mode none, activeHandler returns null and button and gesture events are dropped until a
    // mode is set.
    mode_ = TWiiMode::none;
    calibrate_.reset();
    practice_.reset();
    classifier_.reset();
    // Without gestures, calibrate_ and practice_ stay null, and events in those modes are dropped.
    if (map_.getGestureCount() > 0) {
        map_.configureGestureDetection(configuration);
        patternsFileName_ = session_.layout().robotDataPath(session_.robotName()) +
                            session_.layout().robotNameToWiiMotePatternsFilename(session_.robotName());
        loadClassifier();
        calibrate_ = std::make_unique<TWiiMoteEventHandler_calibrate>(*this);
        practice_ = std::make_unique<TWiiMoteEventHandler_practice>(*this);
        calibrate_->Initialize();
        practice_->Initialize();
    }
    // The play handler is built in every case.
    play_ = std::make_unique<TWiiMoteEventHandler_play>(*this);
    play_->Initialize();
}

void TWiiInput::loadClassifier() {
    // The old classifier is released before the new one loads the patterns file.
    classifier_.reset();
    classifier_ = std::make_unique<TWiiClassify>(
        patternsFileName_, [this](const std::string& text) { observer().showMessage(text); });
}

void TWiiInput::setWakeUp(std::function<void()> wakeUp) {
    // wake also holds wakeMutex_, so a wake-up function is never called while it is being
    // replaced.
    const std::lock_guard lock(wakeMutex_);
    wakeUp_ = std::move(wakeUp);
}

void TWiiInput::wake() {
    const std::lock_guard lock(wakeMutex_);
    if (wakeUp_) {
        wakeUp_();
    }
}

void TWiiInput::processEvents() {
    link_.processReports();
    // A handler may cause more events (through the link); they wait their turn.
    while (!events_.empty()) {
        const auto [message, wParam] = events_.front();
        events_.pop_front();
        // A handler's exception goes to the observer and the loop continues with the next event.
        try {
            handleEvent(message, wParam);
        } catch (const std::exception& error) {
            observer_->eventFailed(error);
        }
    }
}

// lParam is not kept; only the message and wParam are queued.
void TWiiInput::post(uint32_t message, uint32_t wParam, uint32_t /*lParam*/) {
    events_.push_back({message, wParam});
}

void TWiiInput::handleEvent(uint32_t message, uint32_t wParam) {
    switch (message) {
    case WM_WIIMOTE_BUTTON_UP:
    case WM_WIIMOTE_BUTTON_DOWN:
    case WM_WIIMOTE_GESTURE_START:
    case WM_WIIMOTE_GESTURE_END: {
        // When the observer takes the event (returns true), no handler sees it.
        if (observer_->takeEvent(message, wParam)) {
            return;
        }
        TWiiMoteEventHandler* handler = activeHandler();
        if (handler == nullptr) {
            return;
        }
        if (message == WM_WIIMOTE_BUTTON_UP) {
            handler->buttonUp(wParam);
        } else if (message == WM_WIIMOTE_BUTTON_DOWN) {
            handler->buttonDown(wParam);
        } else if (message == WM_WIIMOTE_GESTURE_START) {
            handler->gestureBegin();
        } else {
            // A nonzero wParam is passed as true.
            handler->gestureEnd(wParam != 0);
        }
        return;
    }
    case WM_NUNCHAKU_ATTACHMENT_STATUS:
        observer_->nunchukAttachmentChanged(wParam != 0);
        return;
    case WM_WIIMOTE_ATTACHMENT_STATUS:
        // Only when a remote is attached: the nunchuk is initialised and all reports are switched
        // on.
        if (wParam != 0 && link_.wiiMoteAttached) {
            link_.initializeNunchaku();
            link_.setAllReportsOn(true);
        }
        observer_->remoteAttachmentChanged();
        return;
    default:
        return;
    }
}

void TWiiInput::showLayerOnRemote() {
    if (!link_.wiiMoteAttached) {
        return;
    }
    // Shift mode 1 blinks the paired LEDs; any other mode blinks all of them.
    if (map_.shiftMode == 1) {
        link_.blinkPairedLEDs(kLedBlinkMs);
    } else {
        link_.blinkAllLEDs(kLedBlinkMs);
    }
}

void TWiiInput::setMode(TWiiMode mode) {
    mode_ = mode;
}

TWiiMoteEventHandler* TWiiInput::activeHandler() const {
    switch (mode_) {
    case TWiiMode::calibrate:
        return calibrate_.get();
    case TWiiMode::practice:
        return practice_.get();
    case TWiiMode::play:
        return play_.get();
    case TWiiMode::none:
        break;
    }
    return nullptr;
}

void TWiiInput::addLinkObserver(TWiiMoteLinkObserver& observer) {
    // An observer added twice is held once.
    if (std::find(linkObservers_.begin(), linkObservers_.end(), &observer) == linkObservers_.end()) {
        linkObservers_.push_back(&observer);
    }
}

void TWiiInput::removeLinkObserver(TWiiMoteLinkObserver& observer) {
    linkObservers_.erase(std::remove(linkObservers_.begin(), linkObservers_.end(), &observer),
                         linkObservers_.end());
}

void TWiiInput::tellLinkObservers(const std::function<void(TWiiMoteLinkObserver&)>& tell) {
    for (TWiiMoteLinkObserver* o : linkObservers_) {
        tell(*o);
    }
}

void TWiiInput::historyLine(const std::string& line) {
    tellLinkObservers([&](TWiiMoteLinkObserver& o) { o.historyLine(line); });
}

void TWiiInput::attachmentChanged() {
    tellLinkObservers([](TWiiMoteLinkObserver& o) { o.attachmentChanged(); });
}

void TWiiInput::devicesChanged() {
    tellLinkObservers([](TWiiMoteLinkObserver& o) { o.devicesChanged(); });
}

void TWiiInput::ledTimerChanged(bool running) {
    tellLinkObservers([&](TWiiMoteLinkObserver& o) { o.ledTimerChanged(running); });
}

void TWiiInput::reportError(const std::string& message) {
    tellLinkObservers([&](TWiiMoteLinkObserver& o) { o.reportError(message); });
}

} // namespace quillon
