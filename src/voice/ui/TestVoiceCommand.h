#pragma once

#include "TextHelpers.h"
#include "WaveRecord.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quillon {

class TInstructionsBox;
class TLedIndicator;
class TRecoThread;
class TfrmVoiceControl;
class TVoiceListener;

// The voice command tester: the user types a new phrase, the engine listens for it in place of the old
// one, and only a phrase the engine heard exactly can be taken.
class TfrmTestVoiceCommand : public QDialog {
    Q_OBJECT

public:
    // Listens through a microphone of its own, while voice control's is off.
    TfrmTestVoiceCommand(TfrmVoiceControl& voiceControl, TRecoThread& thread,
                         TfrmWaveRecord::TShutdownStatus shuttingDown, QWidget* parent = nullptr);
    ~TfrmTestVoiceCommand() override;

    // Shows the tester for a phrase; the phrase as tested (upper case, single blanks, no punctuation) when
    // the user took one, else empty.
    std::string TestVoiceCommand(const std::string& title, const std::string& currentPhrase);
    // The engine's phrases with the candidate in place of the old phrase.
    TDynamicStringArray postProcessContext(const TDynamicStringArray& phrases) const;

    // Test: checks the phrase, puts it into the engine and listens for one utterance.
    void test();

    QLineEdit* phraseBox() const { return txtVoiceCommand_; }
    QPushButton* okButton() const { return cmdOK_; }
    QPushButton* testButton() const { return cmdTest_; }
    QLabel* heardLabel() const { return lblRecognizedSpeech_; }
    QLabel* pronunciationLabel() const { return lblPronunciation_; }
    QLabel* statusLabel() const { return status_; }
    TVoiceListener& listener() const { return *listener_; }
    TInstructionsBox* instructions() const { return memoInstructions_; }
    const std::string& candidatePhrase() const { return candidatePhrase_; }
    bool contextChanged() const { return contextChanged_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void recognised(const std::string& text, const std::string& statistics);
    void stopListening();
    // The microphone could not be opened or stopped sending: said in the window, Test usable again.
    void microphoneFailed(const std::string& error);
    // A refused phrase: its reason, and nothing else happens.
    void refuse(const std::string& reason);
    // Shows what the engine will listen for and, when the candidate sounds much like another phrase, asks
    // whether to test it anyway. False when the user would rather pick another phrase.
    bool soundsDistinct(const TDynamicStringArray& otherPhrases);

    TfrmVoiceControl& voiceControl_;
    TRecoThread& thread_;
    TVoiceListener* listener_ = nullptr;
    QLabel* lblCommandTitle_ = nullptr;
    QLineEdit* txtVoiceCommand_ = nullptr;
    QLabel* lblRecognizedSpeech_ = nullptr;
    QLabel* lblPronunciation_ = nullptr;
    TLedIndicator* ledListening_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QLabel* status_ = nullptr;
    TInstructionsBox* memoInstructions_ = nullptr;
    QTimer* timLed_ = nullptr;
    bool startedUp_ = false;
    bool testing_ = false;
    bool phraseEdited_ = false;
    // The engine listens for a candidate since the last test.
    bool contextChanged_ = false;
    std::string oldPhraseKey_;
    std::string candidatePhrase_;
    std::string recognizedText_;
};

} // namespace quillon
