#pragma once

#include "Microphone.h"
#include "TextHelpers.h"
#include "VoiceCommandRouter.h"
#include "VolumeThresholds.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

class TQuillonSession;
class TRemoteCaller;
class TVoiceListener;

// What the voice input tells whoever shows it. Main thread.
class TVoiceInputObserver {
public:
    virtual ~TVoiceInputObserver() = default;
    // A phrase was recognised and acted on; the next utterance begins after the observers were told.
    virtual void phraseActedOn(const std::string& text, const std::string& statistics,
                               const TVoiceAction& action) = 0;
    // Acting on the phrase failed; listening goes on.
    virtual void phraseFailed(const std::string& text, const std::string& statistics,
                              std::exception_ptr error) = 0;
    // The engine was given these thresholds.
    virtual void thresholdsChanged(const TVolumeThresholds& thresholds) { (void)thresholds; }
};

// Voice as a live input of the session: the listening loop on the microphone the program's assembly
// brings (or a caller's audio while a call is on), and the router that acts on every recognised phrase.
// The voice control window and the headless listener observe it; the listener's signals say how the
// listening goes. Main thread.
class TVoiceInput {
public:
    TVoiceInput(TQuillonSession& session, std::unique_ptr<TMicrophone> microphone,
                TMicrophone::TShutdownStatus shuttingDown);
    ~TVoiceInput();
    TVoiceInput(const TVoiceInput&) = delete;
    TVoiceInput& operator=(const TVoiceInput&) = delete;

    TVoiceListener& listener() { return *listener_; }

    // A recognition run on the microphone, or on the caller's audio while a call is on; the listener's
    // signals tell how it goes.
    void startRecognition();
    void stopListening();

    // The user's calibrated thresholds (what quillon.ini keeps), which the engine is given.
    TVolumeThresholds& thresholds() { return thresholds_; }
    void sendThresholdsToEngine(int third);
    // Listening stops and the engine gets the thresholds back (after a caller's, or softened ones).
    void restoreThresholds();

    // Where "PLAY SCRIPT" starts the script (empty: from the top).
    void setScriptStartBlock(std::function<std::string()> startBlock) {
        router_.setStartBlock(std::move(startBlock));
    }
    // The caller told what was recognised and heard through the call (null: none).
    void setRemoteCaller(TRemoteCaller* caller);
    // The phrases the engine listens for, sorted: what "DISPLAY_COMMAND_LIST" sends the caller.
    void setActivePhrases(TDynamicStringArray sortedPhrases) { activePhrases_ = std::move(sortedPhrases); }
    const TDynamicStringArray& activePhrases() const { return activePhrases_; }

    void addObserver(TVoiceInputObserver* observer);
    void removeObserver(TVoiceInputObserver* observer);

private:
    void recognised(const std::string& text, const std::string& statistics);
    // The listening goes on with the next utterance unless the phrase ended it.
    void continueListening(const TVoiceAction& action);
    template <class Call> void tellObservers(Call call);

    TQuillonSession& session_;
    TVoiceCommandRouter router_;
    TVolumeThresholds thresholds_;
    std::unique_ptr<TVoiceListener> listener_;
    TRemoteCaller* remoteCaller_ = nullptr;
    TDynamicStringArray activePhrases_;
    std::vector<TVoiceInputObserver*> observers_;
};

} // namespace quillon
