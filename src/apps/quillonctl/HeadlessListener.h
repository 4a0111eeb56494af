#pragma once

#include "HeadlessRun.h"
#include "VoiceInput.h"

#include <string>

namespace quillon {

class TVoiceListener;

// Voice control without a window, for a robot beside a computer without a screen: listens on a
// microphone, acts on each phrase as the voice control window does and prints what it heard and did.
// "TERMINATE" stops the robot and ends the run.
class THeadlessListener : public THeadlessRun, private TVoiceInputObserver {
    Q_OBJECT

public:
    // deviceName: "WAVEMAPPER" for the default input, or an input device's description.
    THeadlessListener(TQuillonSession& session, std::ostream& out, std::ostream& err,
                      const std::string& deviceName);
    ~THeadlessListener() override;

    int run();

    // How a line of the run's log tells what a phrase did.
    static std::string describe(const TVoiceAction& action);

private:
    void start();
    void print(const std::string& text, const TVoiceAction& action);
    // TVoiceInputObserver
    void phraseActedOn(const std::string& text, const std::string& statistics,
                       const TVoiceAction& action) override;
    void phraseFailed(const std::string& text, const std::string& statistics,
                      std::exception_ptr error) override;

    TVoiceInput& input_;
    TVoiceListener& listener_;
};

} // namespace quillon
