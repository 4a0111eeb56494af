#pragma once

#include "AudioQueue.h"
#include "Microphone.h"
#include "QueueAudioSource.h"
#include "WindowMessages.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace quillon {

class TRecoThread;

// The listening loop of voice control, shared by the voice control window, the phrase tester and the
// headless listener: recognition runs (the microphone feeding the recognition thread, one utterance
// after another), timed recordings and the engine's microphone calibration. Receives the microphone's
// and the recognition thread's posted messages on the main thread and reports what matters as signals.
// Main thread.
class TVoiceListener : public QObject, public TMessageTarget {
    Q_OBJECT

public:
    enum TMode { mdCalibrate = 0, mdRecognition = 1, mdTimedRecording = 2 };
    using TRecordingComplete = std::function<void(const TDynamicSmallIntArray& samples)>;
    static constexpr int kSampleRate = 8000;
    // A recorder that has sent nothing for this long has lost its device.
    static constexpr std::chrono::milliseconds kSilentDeviceLimit{3000};

    TVoiceListener(TRecoThread& thread, std::unique_ptr<TMicrophone> microphone,
                   TMicrophone::TShutdownStatus shuttingDown, QObject* parent = nullptr);
    ~TVoiceListener() override;

    // A call's audio that replaces the microphone while a call is on (the Skype link's); null for none.
    void setCallAudio(TCallAudioSource* call);
    TCallAudioSource* callAudio() const { return callAudio_; }

    // "WAVEMAPPER" or an input device's description; empty (the default): the microphone the user chose
    // in the Preferences, read each time recording starts.
    void setDeviceName(const std::string& name) { deviceName_ = name; }
    std::string deviceName() const;
    void setSilenceIntervals(int silenceMs, int failsafeMs);
    int silenceMs() const { return silenceMs_; }
    int failsafeMs() const { return failsafeMs_; }

    // Opens a recognition run: the first utterance, then the recorder, unless a call's audio replaces
    // it. Nothing while one is open.
    void startRecognition();
    void beginNextUtterance();
    // Stops the recorder and ends the open utterance; an engine error there is reported by
    // endUtteranceFailed, and the run is closed whatever happens.
    void stopListening();
    // Records durationMs from the first buffer on, then hands over everything recorded.
    void startTimedRecording(int durationMs, TRecordingComplete complete);
    // Feeds the engine's microphone calibration until it says it is done.
    void startMicrophoneCalibration(TRecordingComplete complete);

    bool recognitionRunning() const { return recognitionRunning_; }
    bool listening() const { return microphone_->listening(); }
    TMode mode() const { return mode_; }
    TAudioQueue& queue() { return queue_; }
    TMicrophone& microphone() { return *microphone_; }
    int stragglerBufferCount() const { return stragglerBufferCount_; }

    // From the recorder and the recognition thread, any thread: handled on the main thread.
    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override;

signals:
    // A recognition run was opened.
    void recognitionStarted();
    void recognised(const std::string& text, const std::string& statistics);
    void utteranceTooLong();
    // The open utterance has speech in it, so a command may follow; again every second while it goes on.
    void speechHeard();
    // The first buffer of a run or recording arrived (the LEDs start blinking).
    void audioArriving();
    void overflowed();
    // The loudest part of each buffer of a recording or calibration, in the thresholds' unit.
    void levelMeasured(double level);
    void stragglersChanged(int count);
    // The run or recording is over (the LEDs stop, LISTEN comes back).
    void listeningStopped();
    void endUtteranceFailed(const QString& message);
    // The recognition thread failed while listening.
    void threadFailed(const QString& message, uint32_t code);
    // The microphone failed or went away; listening has stopped.
    void failed(const QString& message);

private:
    // Errors, the receivers' included, go to the application's error handling.
    void handle(uint32_t message, uint32_t wParam, uint32_t lParam);
    void processNewAudio(uint32_t wParam);
    void startRecorder();
    void checkDevice();

    TRecoThread& thread_;
    std::unique_ptr<TMicrophone> microphone_;
    TQueueAudioSource recorderAudio_{microphone_->queue()};
    TCallAudioSource* callAudio_ = nullptr;
    TMicrophone::TShutdownStatus shuttingDown_;
    // What timed recordings and the calibration collect.
    TAudioQueue queue_{100, kSampleRate};
    std::string deviceName_;
    int silenceMs_ = 300;
    int failsafeMs_ = 600;
    TMode mode_ = mdRecognition;
    bool recognitionRunning_ = false;
    TRecordingComplete recordingComplete_;
    bool recordingDone_ = false;
    bool awaitingFirstBuffer_ = false;
    int recordingDurationMs_ = 0;
    QElapsedTimer recordingClock_;
    bool audioSeen_ = false;
    int nestingCount_ = 0;
    bool nestingReported_ = false;
    int stragglerBufferCount_ = 0;
    QElapsedTimer sinceLastBuffer_;
    QTimer* deviceWatch_ = nullptr;
};

} // namespace quillon
