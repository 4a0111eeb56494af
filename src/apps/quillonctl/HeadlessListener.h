#pragma once

#include "HeadlessRun.h"
#include "VoiceCommandRouter.h"

#include <string>

namespace quillon {

class TVoiceListener;

// Voice control without a window, for a robot beside a computer without a screen: listens on a
// microphone, acts on each phrase as the voice control window does and prints what it heard and did.
// "TERMINATE" stops the robot and ends the run.
class THeadlessListener : public THeadlessRun {
    Q_OBJECT

public:
    // deviceName: "WAVEMAPPER" for the default input, or an input device's description.
    THeadlessListener(TQuillonSession& session, std::ostream& out, std::ostream& err,
                      const std::string& deviceName);

    int run();

    // How a line of the run's log tells what a phrase did.
    static std::string describe(const TVoiceAction& action);

private:
    void start();
    void recognised(const std::string& text);

    TVoiceCommandRouter router_;
    TVoiceListener* listener_ = nullptr;
};

} // namespace quillon
