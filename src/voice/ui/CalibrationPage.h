#pragma once

#include "AudioArrays.h"

#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace quillon {

class TInstructionsBox;
class TLevelMeter;
class TQuillonSession;
class TVoiceControlHost;
class TVoiceListener;
struct TVolumeThresholds;

// The "Calibrate" page of the voice control window: four tests in order (the robot answers, the
// speakers play, the user's voice and the robot's noise are recorded), the engine's volume analysis
// of the two recordings, its verdict, and the thresholds it yields, stored and handed to the engine.
class TCalibrationPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kVoiceRecordingMs = 5000;
    static constexpr const char* kVoiceRecordingFile = "record-your-voice-test.wav";
    static constexpr const char* kRobotRecordingFile = "robosapien-bulldozer.wav";
    static constexpr const char* kSpeakerTestFile = "robosapien-speaker-test.wav";
    // The same recordings as raw samples, for the debug panel's tests.
    static constexpr const char* kVoiceRawFile = "record-your-voice-test.raw";
    static constexpr const char* kRobotRawFile = "robosapien-bulldozer.raw";

    TCalibrationPage(TQuillonSession& session, TVoiceListener& listener, TVoiceControlHost& host,
                     TVolumeThresholds& thresholds, QWidget* parent);

    // Only the robot test shows, with its first document.
    void startUp();
    // The analysis of the two recordings, once both exist; the verdict's document, and on success or
    // a warning the thresholds are stored and voice control may start.
    void checkVolumeAnalysis();

    QTabWidget* tests() const { return pagTests_; }
    TInstructionsBox* whatToDoNow() const { return memoWhatToDoNow_; }
    TLevelMeter* levelMeter() const { return levelMeter_; }
    QLabel* soundProblemLabel() const { return lblSoundProblem_; }
    const TDynamicSmallIntArray& userVoiceRecording() const { return userVoiceRecording_; }
    const TDynamicSmallIntArray& backgroundNoiseRecording() const { return backgroundNoiseRecording_; }

signals:
    // The thresholds were measured well enough: the Voice Control page may show.
    void calibrated();
    void thresholdsChanged();
    void statusMessage(const QString& text, int panel);
    // A double-click on the panel with Yes and No.
    void debugPanelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void testTabChanged();
    void loadStep(const std::string& step);
    void testRobot();
    void testSpeakers();
    // Plays a sound file and asks whether it was heard.
    void playAndAsk(const std::string& path);
    void soundProblem(const std::string& text);
    void recordMyVoice();
    void playMyVoice();
    // A recording as the engine writes it as a wave file, and as raw samples beside it.
    void keepRecording(const TDynamicSmallIntArray& samples, const char* waveFile, const char* rawFile);
    void recordRobot();
    void answerYes();
    void answerNo();
    void markTestAsCompleted();
    void enableAnswers(bool on);
    std::string activeTestName() const;

    TQuillonSession& session_;
    TVoiceListener& listener_;
    TVoiceControlHost& host_;
    TVolumeThresholds& thresholds_;
    TDynamicSmallIntArray userVoiceRecording_;
    TDynamicSmallIntArray backgroundNoiseRecording_;

    QTabWidget* pagTests_ = nullptr;
    TInstructionsBox* memoWhatToDoNow_ = nullptr;
    TLevelMeter* levelMeter_ = nullptr;
    QWidget* pnlAnswers_ = nullptr;
    QPushButton* cmdTestRobot_ = nullptr;
    QPushButton* cmdTestSpeakers_ = nullptr;
    QPushButton* cmdRecordMyVoice_ = nullptr;
    QPushButton* cmdPlayMyVoice_ = nullptr;
    QPushButton* cmdRecordRobot_ = nullptr;
    QPushButton* cmdYes_ = nullptr;
    // What keeps a sound test from playing or recording, while it does.
    QLabel* lblSoundProblem_ = nullptr;
    QPushButton* cmdNo_ = nullptr;
    QCheckBox* chkTestRobot_ = nullptr;
    QCheckBox* chkTestSpeakers_ = nullptr;
    QCheckBox* chkTestYourVoice_ = nullptr;
    QCheckBox* chkTestBackgroundNoise_ = nullptr;
};

} // namespace quillon
