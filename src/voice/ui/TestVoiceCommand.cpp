/*
 * Tests a new spoken phrase for a command before it replaces the old one. TestVoiceCommand resets
 * the state and runs the dialog modally. test() rejects unusable phrases and, for an edited
 * phrase, checks it against sound-alikes. It then rebuilds the engine's phrase list through
 * postProcessContext and starts the listener for one utterance. recognised enables OK only when
 * the engine heard the candidate exactly. The key form, upper case with "_" for blanks, is what
 * gets compared throughout, and is turned back into blanks for the caller.
 */
#include "TestVoiceCommand.h"

#include "AppPaths.h"
#include "AudioErrorText.h"
#include "CommandDetails.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "LedIndicator.h"
#include "PhraseSounds.h"
#include "QuillonError.h"
#include "RecoThread.h"
#include "Trace.h"
#include "VoiceCommandToScript.h"
#include "VoiceControl.h"
#include "VoiceListener.h"
#include "WaveRecord.h"
#include "WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Common closing line of the refusal messages.
constexpr const char* kTryAnother = "Please try a different voice command.";

// A phrase as the engine lists it: normalised, blanks as "_".
std::string phraseKey(const std::string& phrase) {
    // For example, a filtered "TURN LEFT" becomes the key "TURN_LEFT".
    return ReplaceCharWithString(TVoiceCommandToScript::filterTheText(phrase), ' ', "_");
}

} // namespace

TfrmTestVoiceCommand::TfrmTestVoiceCommand(TfrmVoiceControl& voiceControl, TRecoThread& thread,
                                           TfrmWaveRecord::TShutdownStatus shuttingDown, QWidget* parent)
    : QDialog(parent), voiceControl_(voiceControl), thread_(thread) {
    setObjectName("frmTestVoiceCommand");
    setWindowTitle("Test Voice Command");
    // The listener records through its own wave recorder and is a child of this dialog.
    listener_ = new TVoiceListener(thread, std::make_unique<TfrmWaveRecord>(), std::move(shuttingDown), this);
    auto* rows = new QVBoxLayout(this);
    memoInstructions_ = new TInstructionsBox(this);
    memoInstructions_->setObjectName("memoInstructions");
    memoInstructions_->setMaximumHeight(120);
    rows->addWidget(memoInstructions_);
    lblCommandTitle_ = new QLabel("Command Title", this);
    lblCommandTitle_->setObjectName("lblCommandTitle");
    rows->addWidget(lblCommandTitle_);
    auto* phrase = new QHBoxLayout();
    phrase->addWidget(new QLabel("Voice Command:", this));
    txtVoiceCommand_ = new QLineEdit(this);
    txtVoiceCommand_->setObjectName("txtVoiceCommand");
    phrase->addWidget(txtVoiceCommand_, 1);
    rows->addLayout(phrase);
    auto* sounds = new QHBoxLayout();
    sounds->addWidget(new QLabel("Listens For:", this));
    lblPronunciation_ = new QLabel(this);
    lblPronunciation_->setObjectName("lblPronunciation");
    lblPronunciation_->setWordWrap(true);
    lblPronunciation_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sounds->addWidget(lblPronunciation_, 1);
    rows->addLayout(sounds);
    auto* heard = new QHBoxLayout();
    heard->addWidget(new QLabel("I Heard You Say:", this));
    lblRecognizedSpeech_ = new QLabel(this);
    lblRecognizedSpeech_->setObjectName("lblRecognizedSpeech");
    heard->addWidget(lblRecognizedSpeech_, 1);
    ledListening_ = new TLedIndicator("Listening", QColor(40, 220, 60), this);
    heard->addWidget(ledListening_);
    rows->addLayout(heard);
    auto* buttons = new QHBoxLayout();
    cmdTest_ = new QPushButton("Test", this);
    cmdTest_->setObjectName("cmdTest");
    cmdOK_ = new QPushButton("OK", this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cmdCancel");
    buttons->addStretch(1);
    for (QPushButton* button : {cmdTest_, cmdOK_, cancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    rows->addLayout(buttons);
    status_ = new QLabel(this);
    status_->setObjectName("statusPanel0");
    rows->addWidget(status_);

    // textEdited fires only for the user's typing, not for setText, so filling the box in
    // TestVoiceCommand does not count as an edit. Any edit disables OK until a fresh test has
    // heard the new text.
    connect(txtVoiceCommand_, &QLineEdit::textEdited, this, [this](const QString& text) {
        txtVoiceCommand_->setText(text.toUpper());
        txtVoiceCommand_->setCursorPosition(static_cast<int>(txtVoiceCommand_->text().size()));
        phraseEdited_ = true;
        cmdOK_->setEnabled(false);
        lblPronunciation_->clear();
    });
    connect(cmdTest_, &QPushButton::clicked, this, &TfrmTestVoiceCommand::test);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(listener_, &TVoiceListener::recognised, this, &TfrmTestVoiceCommand::recognised);
    // Each arrival of audio (re)starts the blink timer; stopListening stops it.
    connect(listener_, &TVoiceListener::audioArriving, this, [this] { timLed_->start(); });
    connect(listener_, &TVoiceListener::threadFailed, this, [this](const QString& text, uint32_t code) {
        // Listening is stopped and Test re-enabled before the error is raised.
        stopListening();
        cmdTest_->setEnabled(true);
        throw EQuillonError("(Thread Exception) " + text.toStdString() + ", code = " + std::to_string(code));
    });
    // A microphone that is missing or fails is no fault of the program: the window says so, and the
    // user may test again or close.
    connect(listener_, &TVoiceListener::failed, this,
            [this](const QString& message) { microphoneFailed(message.toStdString()); });
    timLed_ = new QTimer(this);
    timLed_->setInterval(100);
    // Toggles every 100 ms, so the LED blinks while audio is arriving.
    connect(timLed_, &QTimer::timeout, ledListening_, &TLedIndicator::toggle);
    resize(520, 330);
}

TfrmTestVoiceCommand::~TfrmTestVoiceCommand() {
    // The listener is a child and is deleted only after this destructor body, so its signals are
    // cut off before they could reach a half-destroyed dialog.
    listener_->disconnect(this);
}

std::string TfrmTestVoiceCommand::TestVoiceCommand(const std::string& title,
                                                   const std::string& currentPhrase) {
    lblCommandTitle_->setText(QString::fromStdString(title));
    txtVoiceCommand_->setText(QString::fromStdString(currentPhrase));
    lblRecognizedSpeech_->clear();
    lblPronunciation_->clear();
    phraseEdited_ = false;
    contextChanged_ = false;
    // Key of the phrase being replaced: refused as a candidate, left out of the sound comparison,
    // and swapped out in postProcessContext.
    oldPhraseKey_ = phraseKey(currentPhrase);
    // Emptied so a previous call's candidate can neither match a recognition nor be returned.
    candidatePhrase_.clear();
    cmdOK_->setEnabled(false);
    cmdTest_->setEnabled(true);
    // What the engine was tested with, not the text as typed.
    return exec() == QDialog::Accepted ? ReplaceCharWithString(candidatePhrase_, '_', " ") : std::string();
}

void TfrmTestVoiceCommand::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window position is restored once per dialog lifetime; the instructions reload on every
    // show.
    if (!startedUp_) {
        startedUp_ = true;
        LoadFormPosFromIniFile(*this, TIniFile(IniFileName("quillon")), true);
    }
    memoInstructions_->loadInstructions("test-voice-command-1.rtf", true, {}, helpFolder());
}

TDynamicStringArray TfrmTestVoiceCommand::postProcessContext(const TDynamicStringArray& phrases) const {
    TDynamicStringArray result = phrases;
    // The replacement is made in place, keeping the order and the count. For example,
    // ["GO_FORWARD","TURN_LEFT"] with old key "TURN_LEFT" and candidate "SPIN_AROUND" gives
    // ["GO_FORWARD","SPIN_AROUND"].
    const auto old = std::find(result.begin(), result.end(), oldPhraseKey_);
    if (old == result.end()) {
        throw EQuillonError("(TfrmTestVoiceCommand.postProcessContext) Unable to find the original voice "
                            "command in the phrase list.");
    }
    *old = candidatePhrase_;
    return result;
}

void TfrmTestVoiceCommand::refuse(const std::string& reason) {
    QMessageBox::information(this, windowTitle(), QString::fromStdString(reason));
}

void TfrmTestVoiceCommand::test() {
    memoInstructions_->loadInstructions("test-voice-command-2.rtf", true, {}, helpFolder());
    const std::string typed = txtVoiceCommand_->text().toStdString();
    // The checks run cheapest first; each refusal returns before the engine or the listener is
    // touched.
    if (const std::string separators = TCommandDetails::separatorsIn(typed); !separators.empty()) {
        refuse("The voice command you have entered contains " + separators +
               ", which the command file cannot hold." + CRLF + CRLF + kTryAnother);
        return;
    }
    const std::string candidate = TVoiceCommandToScript::filterTheText(typed);
    if (candidate.empty()) {
        refuse("The voice command you have entered is empty (or contains only punctuation)." +
               std::string(CRLF) + CRLF + kTryAnother);
        return;
    }
    if (ReplaceCharWithString(candidate, ' ', "_") == oldPhraseKey_) {
        refuse("The voice command you have entered is the same as the old one." + std::string(CRLF) + CRLF +
               kTryAnother);
        return;
    }
    std::string reason;
    if (voiceControl_.isDuplicateVoiceCommand(candidate, reason)) {
        refuse(reason + CRLF + CRLF +
               "Please try a different voice command, or change the old voice command first.");
        return;
    }
    // Runs of blanks collapse before the blanks become "_": "TURN  LEFT" gives "TURN_LEFT".
    const std::string candidateKey = ReplaceCharWithString(removeContiguousSpaces(candidate), ' ', "_");
    TDynamicStringArray others;
    // candidatePhrase_ still holds the previous test's candidate here, which the engine lists in
    // the old phrase's place. It is left out so the new candidate is not compared with a stale
    // version of itself.
    for (const std::string& phrase : voiceControl_.sortedPhrases()) {
        if (phrase != oldPhraseKey_ && phrase != candidatePhrase_) {
            others.push_back(phrase);
        }
    }
    // Set before soundsDistinct and updateSpeechEngine, because both read it.
    candidatePhrase_ = candidateKey;
    // Re-testing an unchanged phrase skips both the sound check and the engine rebuild.
    if (phraseEdited_ && !soundsDistinct(others)) {
        return;
    }
    if (phraseEdited_) {
        // The engine is rebuilt with the candidate in place of the old phrase. contextChanged_
        // records that it now differs from the saved commands.
        voiceControl_.updateSpeechEngine("TfrmTestVoiceCommand", [this](const TDynamicStringArray& phrases) {
            return postProcessContext(phrases);
        });
        contextChanged_ = true;
        phraseEdited_ = false;
    }
    cmdTest_->setEnabled(false);
    cmdOK_->setEnabled(false);
    lblRecognizedSpeech_->clear();
    status_->setText("Beginning recognition...");
    // Voice control's own silence settings are used, so the test ends an utterance the way live
    // listening would.
    listener_->setSilenceIntervals(voiceControl_.listener().silenceMs(),
                                   voiceControl_.listener().failsafeMs());
    try {
        // A failure to start is reported like a microphone problem. testing_ stays false, so
        // stopListening will not call the listener.
        listener_->startRecognition();
    } catch (const std::exception& error) {
        microphoneFailed(error.what());
        return;
    }
    testing_ = true;
}

bool TfrmTestVoiceCommand::soundsDistinct(const TDynamicStringArray& otherPhrases) {
    TDynamicStringArray phrases = otherPhrases;
    // The candidate goes first; TPhraseSounds parses the definitions returned in text.
    phrases.insert(phrases.begin(), candidatePhrase_);
    std::string text;
    try {
        // A synchronous call handled by the recognition thread.
        thread_.getFindPhoneticDefinition_SyncCall().doFindPhoneticDefinition_ext(phrases, text);
    } catch (const std::exception& error) {
        // Only advice: the test itself still tells whether the engine hears the phrase.
        lblPronunciation_->setText("(unknown)");
        trace("voice", std::string("(TfrmTestVoiceCommand.soundsDistinct) ") + error.what());
        return true;
    }
    const TPhraseSounds sounds(text);
    const TPhraseSounds::TPhrase* candidate = sounds.find(candidatePhrase_);
    // Without a definition for the candidate there is nothing to compare, so the test goes ahead.
    if (candidate == nullptr) {
        lblPronunciation_->setText("(unknown)");
        return true;
    }
    lblPronunciation_->setText(QString::fromStdString(TPhraseSounds::describe(*candidate)));
    const TPhraseSounds::TSoundAlike closest = sounds.closestTo(candidatePhrase_);
    // Only a distance of kTooClose or less counts as a sound-alike. The question that follows
    // defaults to No.
    if (closest.distance > TPhraseSounds::kTooClose) {
        return true;
    }
    const std::string question =
        "The voice command \"" + ReplaceCharWithString(candidatePhrase_, '_', " ") +
        "\" sounds much like \"" + ReplaceCharWithString(closest.phrase, '_', " ") +
        "\", which the speech engine also listens for: it may take one for the other." + CRLF + CRLF +
        "Test it anyway?";
    return QMessageBox::question(this, windowTitle(), QString::fromStdString(question),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TfrmTestVoiceCommand::recognised(const std::string& text, const std::string& statistics) {
    recognizedText_ = text;
    status_->setText(QString::fromStdString("Recognized text: " + text + "   " + statistics));
    lblRecognizedSpeech_->setText(QString::fromStdString(text));
    stopListening();
    cmdTest_->setEnabled(true);
    // Success needs an exact match with the key form, underscores included. Any other result
    // leaves OK disabled.
    if (recognizedText_ == candidatePhrase_) {
        memoInstructions_->loadInstructions("test-voice-command-3-success.rtf", true, {}, helpFolder());
        cmdOK_->setEnabled(true);
    } else {
        memoInstructions_->loadInstructions("test-voice-command-3-fail.rtf", true, {}, helpFolder());
    }
}

void TfrmTestVoiceCommand::microphoneFailed(const std::string& error) {
    stopListening();
    status_->setText(QString::fromStdString(audioProblemText(error, true)));
    cmdTest_->setEnabled(true);
}

void TfrmTestVoiceCommand::stopListening() {
    // The utterance begun for the test ends here too: voice control rebuilds its phrases next, which
    // the engine refuses while an utterance is open.
    if (testing_) {
        testing_ = false;
        listener_->stopListening();
    }
    timLed_->stop();
    ledListening_->setLit(false);
}

void TfrmTestVoiceCommand::done(int result) {
    // done is reached through OK, Cancel and the close box alike, so listening always stops before
    // the window closes.
    stopListening();
    // The position is saved on every close, whatever the result.
    TIniFile ini(IniFileName("quillon"));
    SaveFormPosToIniFile(*this, ini);
    QDialog::done(result);
}

} // namespace quillon
