#pragma once

#include "HeadlessRun.h"
#include "WiiInput.h"

#include <string>

class QTimer;

namespace quillon {

// The Wii remote drives the robot without a window, as the WiiMote window's Play tab does: buttons,
// the shifted layer and gestures, each event and what it sent printed. Ctrl+C stops the robot.
class THeadlessWiiPlayer : public THeadlessRun, private TWiiInputObserver, private TWiiMoteLinkObserver {
    Q_OBJECT

public:
    // How long the remote has to answer once it was found.
    static constexpr int kAnswerMs = 10'000;
    static constexpr const char* kNoRemote =
        "no Wii remote can be used: pair one and give your user access to its hidraw node (see the README)";

    THeadlessWiiPlayer(TQuillonSession& session, std::ostream& out, std::ostream& err);
    ~THeadlessWiiPlayer() override;

    int run();

private:
    void start();
    void tick();

    // TWiiInputObserver
    bool takeEvent(uint32_t message, uint32_t wParam) override;
    void remoteAttachmentChanged() override;
    void nunchukAttachmentChanged(bool attached) override;
    void eventFailed(const std::exception& error) override;
    void syncToWiiMapStatus() override;
    void addToPlayHistory(const std::string& text) override;
    void showGestureResult(TWiiResultTab tab, const std::string& gesture, const std::string& command,
                           bool correct, int score) override;
    void showMessage(const std::string& text) override;

    // TWiiMoteLinkObserver
    void historyLine(const std::string& line) override;
    void ledTimerChanged(bool running) override;
    void reportError(const std::string& message) override;

    TWiiInput& input_;
    QTimer* ticker_ = nullptr;
    QTimer* ledTimer_ = nullptr;
    QTimer* answerTimer_ = nullptr;
    bool ready_ = false;
    int layer_ = 0;
};

} // namespace quillon
