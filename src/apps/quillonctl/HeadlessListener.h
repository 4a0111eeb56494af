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
    // deviceName: "WAVEMAPPER" for the default input, an input device's description, or empty for the
    // microphone the Preferences chose.
    THeadlessListener(TQuillonSession& session, std::ostream& out, std::ostream& err,
                      const std::string& deviceName);
    ~THeadlessListener() override;

    int run();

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
