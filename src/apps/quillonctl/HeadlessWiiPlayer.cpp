/*
 * Drives the robot from a Wii remote in a headless run. start() loads the settings, opens the link
 * and switches the input to play mode. The one-second ticker polls devices, the answer timer ends
 * the run if no remote attaches within ten seconds, and the LED timer starts and stops as the link
 * asks. The observer callbacks print each button, gesture, layer change and sent command. The
 * destructor turns motion off and detaches every callback from the input, which the session keeps.
 */
#include "HeadlessWiiPlayer.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "QuillonSession.h"

#include <QTimer>

#include <ostream>

namespace quillon {

namespace {

constexpr int kTickMs = 1000;

} // namespace

THeadlessWiiPlayer::THeadlessWiiPlayer(TQuillonSession& session, std::ostream& out, std::ostream& err)
    : THeadlessRun(session, out, err), input_(session.wiiInput()) {
    // The read threads' wake-up call: a queued call, dropped once the player is gone.
    input_.setWakeUp([this] {
        // processEvents therefore runs on the main thread rather than on a read thread.
        QMetaObject::invokeMethod(
            this, [this] { input_.processEvents(); }, Qt::QueuedConnection);
    });
    input_.addLinkObserver(*this);
    input_.setObserver(this);
    ticker_ = new QTimer(this);
    ticker_->setInterval(kTickMs);
    connect(ticker_, &QTimer::timeout, this, &THeadlessWiiPlayer::tick);
    ledTimer_ = new QTimer(this);
    ledTimer_->setInterval(TWiiInput::kLedBlinkMs);
    connect(ledTimer_, &QTimer::timeout, this, [this] { input_.link().ledTimerTick(); });
    answerTimer_ = new QTimer(this);
    answerTimer_->setSingleShot(true);
    answerTimer_->setInterval(kAnswerMs);
    connect(answerTimer_, &QTimer::timeout, this, [this] {
        // Fires once, kAnswerMs after start(); a remote that attached in time has set ready_, and
        // the timeout does nothing. Losing the remote later does not restart this timer.
        if (!ready_) {
            report("the Wii remote at " + input_.link().wiiMoteDevice() + " does not answer");
            finish(1);
        }
    });
}

THeadlessWiiPlayer::~THeadlessWiiPlayer() {
    // Motion is switched off only on an attached remote; the mode, observers and wake-up are then
    // cleared so the input stops calling into this object.
    if (input_.link().wiiMoteAttached) {
        input_.link().setMotion(false);
    }
    input_.setMode(TWiiMode::none);
    input_.setObserver(nullptr);
    input_.removeLinkObserver(*this);
    input_.setWakeUp(nullptr);
}

int THeadlessWiiPlayer::run() {
    return exec([this] { start(); });
}

void THeadlessWiiPlayer::start() {
    input_.prepare(TIniFile(IniFileName("quillon")));
    TWiiMoteLink& link = input_.link();
    link.start();
    // An empty device path means link.start() found no usable remote, and the run ends with 1
    // before any timer starts.
    if (link.wiiMoteDevice().empty()) {
        report(kNoRemote);
        finish(1);
        return;
    }
    input_.setMode(TWiiMode::play);
    out_ << "Waiting for the Wii remote at " << link.wiiMoteDevice() << "...\n" << std::flush;
    ticker_->start();
    answerTimer_->start();
}

void THeadlessWiiPlayer::tick() {
    TWiiMoteLink& link = input_.link();
    link.checkDevices();
    // The live-sensing step runs only while the link has live sensing on; devices are checked on
    // every tick.
    if (link.liveSensing) {
        link.liveSensingTick();
    }
}

bool THeadlessWiiPlayer::takeEvent(uint32_t message, uint32_t wParam) {
    switch (message) {
    case WM_WIIMOTE_BUTTON_DOWN:
        out_ << "press " << buttonCodeToName(wParam) << "\n";
        break;
    case WM_WIIMOTE_BUTTON_UP:
        out_ << "release " << buttonCodeToName(wParam) << "\n";
        break;
    case WM_WIIMOTE_GESTURE_START:
        out_ << "gesture begins\n";
        break;
    case WM_WIIMOTE_GESTURE_END:
        out_ << "gesture ends\n";
        break;
    default:
        break;
    }
    out_ << std::flush;
    // Returns false for every message, including the printed ones; the switch only adds a line of
    // output.
    return false;
}

void THeadlessWiiPlayer::remoteAttachmentChanged() {
    const TWiiMoteLink& link = input_.link();
    // ready_ makes each attachment print its banner once: an attach while ready, or a detach while
    // not ready, prints nothing.
    if (link.wiiMoteAttached && !ready_) {
        ready_ = true;
        const TWiiMap& map = input_.wiiMap();
        input_.showLayerOnRemote();
        out_ << "Playing " << session_.robotName() << " with the Wii remote (" << map.getElementCount()
             << " bindings, " << map.getGestureCount() << " gestures";
        // The calibration note appears only when the map has gestures and asks for calibration.
        if (map.getGestureCount() > 0 && map.getCalibrationRequired()) {
            out_ << "; gestures wait for the WiiMote window's calibration";
        }
        out_ << "). Ctrl+C stops the robot.\n" << std::flush;
    } else if (!link.wiiMoteAttached && ready_) {
        ready_ = false;
        out_ << "The Wii remote is gone; waiting for it to come back.\n" << std::flush;
    }
}

void THeadlessWiiPlayer::nunchukAttachmentChanged(bool attached) {
    out_ << (attached ? "Nunchuk attached\n" : "Nunchuk unplugged\n") << std::flush;
}

void THeadlessWiiPlayer::eventFailed(const std::exception& error) {
    report(error);
}

void THeadlessWiiPlayer::syncToWiiMapStatus() {
    const int layer = input_.wiiMap().shiftMode;
    // Prints only on a change, and any shiftMode other than 1 reads as normal, so 0 and 2 both
    // print "layer normal".
    if (layer != layer_) {
        layer_ = layer;
        out_ << (layer == 1 ? "layer shifted\n" : "layer normal\n") << std::flush;
        input_.showLayerOnRemote();
    }
}

void THeadlessWiiPlayer::addToPlayHistory(const std::string& text) {
    out_ << "  " << text << "\n" << std::flush;
}

// The result tab and the correctness flag are not used; only the gesture, its score and the
// command are printed.
void THeadlessWiiPlayer::showGestureResult(TWiiResultTab, const std::string& gesture,
                                           const std::string& command, bool, int score) {
    out_ << "  gesture " << gesture << " (" << score << " %) -> " << command << "\n" << std::flush;
}

void THeadlessWiiPlayer::showMessage(const std::string& text) {
    out_ << text << "\n" << std::flush;
}

// The link's history lines are dropped; the headless run prints nothing for them.
void THeadlessWiiPlayer::historyLine(const std::string&) {}

// Follows the link's own requests, so the LEDs blink at TWiiInput::kLedBlinkMs only while the link
// wants them to.
void THeadlessWiiPlayer::ledTimerChanged(bool running) {
    if (running) {
        ledTimer_->start();
    } else {
        ledTimer_->stop();
    }
}

void THeadlessWiiPlayer::reportError(const std::string& message) {
    report(message);
}

} // namespace quillon
