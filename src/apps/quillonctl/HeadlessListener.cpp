/*
 * Listens for voice commands without a window and prints each heard phrase with the action it led
 * to. The constructor builds the session's voice input and wires listener failures to an error
 * line and exit code 1. run() starts the speech engine inside exec. The observer callbacks do the
 * printing, and a phrase whose action is terminate ends the run with 0.
 */
#include "HeadlessListener.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "QuillonSession.h"
#include "RecoThread.h"
#include "VoiceListener.h"
#include "VoiceVocabulary.h"
#include "VolumeThresholds.h"
#include "WaveRecord.h"

#include <ostream>

namespace quillon {

namespace {

// How long start() waits for the speech engine before throwing.
constexpr auto kEngineStartLimit = std::chrono::seconds(60);

} // namespace

THeadlessListener::THeadlessListener(TQuillonSession& session, std::ostream& out, std::ostream& err,
                                     const std::string& deviceName)
    : THeadlessRun(session, out, err),
      input_(session.assembleVoiceInput(std::make_unique<TfrmWaveRecord>(), {})),
      listener_(input_.listener()) {
    // Removed again in the destructor, before this object is gone.
    input_.addObserver(this);
    listener_.setDeviceName(deviceName);
    connect(&listener_, &TVoiceListener::utteranceTooLong, this, [this] {
        out_ << "(too long: not understood)\n" << std::flush;
        // A too-long utterance is reported, and listening resumes instead of stopping.
        listener_.beginNextUtterance();
    });
    const auto fail = [this](const QString& message) {
        err_ << "quillonctl: " << message.toStdString() << "\n" << std::flush;
        finish(1);
    };
    connect(&listener_, &TVoiceListener::failed, this, fail);
    connect(&listener_, &TVoiceListener::threadFailed, this,
            [fail](const QString& text, uint32_t) { fail(text); });
}

THeadlessListener::~THeadlessListener() {
    listener_.disconnect(this);
    input_.removeObserver(this);
}

int THeadlessListener::run() {
    return exec([this] { start(); });
}

void THeadlessListener::start() {
    TRecoThread& thread = session_.recoThread();
    out_ << "Starting the speech engine...\n" << std::flush;
    session_.startRecoThread();
    // If the engine is not ready within 60 seconds, this throws with the engine's own failure text
    // appended.
    if (!thread.waitForReady(kEngineStartLimit)) {
        throw EQuillonError("(quillonctl listen) The speech engine could not be started: " +
                            thread.failure());
    }
    TVolumeThresholds thresholds;
    thresholds.load(TIniFile(IniFileName("quillon")));
    // Thresholds from quillon's ini file are applied only when they were saved; otherwise the
    // engine keeps its own.
    if (thresholds.saved) {
        thread.getSetVolumeThresholds_SyncCall().doSetVolumeThresholds_ext(thresholds.userVoice,
                                                                           thresholds.backgroundNoise, 1);
    }
    const TVoiceVocabulary vocabulary(session_.commandDatabase(), session_.voiceToScript());
    // The same phrase list is sent as the context and counted in the listening message.
    const TDynamicStringArray phrases = vocabulary.contextPhrases(false, {});
    thread.getSetContext_SyncCall().doSetContext_ext(speechFolder() + "phonalyx-ctx", phrases);
    listener_.startRecognition();
    out_ << "Listening on " << listener_.deviceName() << " for " << session_.robotName() << " ("
         << phrases.size() << " phrases). Say TERMINATE to stop.\n"
         << std::flush;
}

void THeadlessListener::phraseActedOn(const std::string& text, const std::string&,
                                      const TVoiceAction& action) {
    print(text, action);
    if (action.kind == TVoiceAction::vaTerminate) {
        finish(0);
    }
}

void THeadlessListener::phraseFailed(const std::string& text, const std::string&, std::exception_ptr error) {
    try {
        // Rethrown only to reach a standard exception's message. The phrase is then printed with
        // an empty action, so the output shows it was heard but did nothing.
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        report(failure);
    }
    TVoiceAction nothing;
    nothing.phrase = text;
    print(text, nothing);
}

void THeadlessListener::print(const std::string& text, const TVoiceAction& action) {
    out_ << "\"" << text << "\" -> " << describeVoiceAction(action) << "\n" << std::flush;
}

} // namespace quillon
