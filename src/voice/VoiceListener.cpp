/*
 * Runs the listening loop for recognition runs, timed recordings and microphone calibration.
 * Messages posted from the recorder and the recognition thread are queued back onto this object's
 * thread by post and dispatched by handle, which turns them into signals. In recognition mode the
 * recognition thread reads the recorder's queue itself through recorderAudio_, so processNewAudio
 * only notes that audio arrives. In the other two modes it moves each buffer into queue_ until
 * recordingDone_, then hands the samples to the completion callback and calls stopListening. A
 * timer compares sinceLastBuffer_ against kSilentDeviceLimit and stops everything when the device
 * goes quiet.
 */
#include "VoiceListener.h"

#include "QuillonError.h"
#include "RecoThread.h"
#include "SharedConstants.h"
#include "SoundDevices.h"
#include "TextHelpers.h"
#include "Trace.h"
#include "VolumeThresholds.h"

#include <QTimer>

namespace quillon {

namespace {

// How often checkDevice runs while the recorder is open: with the 3000 ms limit, a dead device is
// noticed 3000 to 3500 ms after its last buffer.
constexpr int kDeviceWatchMs = 500;

} // namespace

TVoiceListener::TVoiceListener(TRecoThread& thread, std::unique_ptr<TMicrophone> microphone,
                               TMicrophone::TShutdownStatus shuttingDown, QObject* parent)
    : QObject(parent), thread_(thread), microphone_(std::move(microphone)),
      shuttingDown_(std::move(shuttingDown)) {
    // Parented to this object so Qt deletes it with the listener; startRecorder starts it, and
    // stopListening or checkDevice stops it.
    deviceWatch_ = new QTimer(this);
    deviceWatch_->setInterval(kDeviceWatchMs);
    connect(deviceWatch_, &QTimer::timeout, this, &TVoiceListener::checkDevice);
}

TVoiceListener::~TVoiceListener() {
    // The microphone stops first so no more buffers are posted; then the thread lets go of this
    // listener's audio sources and of the listener itself, which all die with it.
    microphone_->stopListening();
    thread_.releaseAudioSource(&recorderAudio_);
    setCallAudio(nullptr);
    thread_.releaseClient(this);
}

void TVoiceListener::setCallAudio(TCallAudioSource* call) {
    // The old call source is released only when a different one replaces it; setting the same
    // pointer again keeps it registered.
    if (callAudio_ != nullptr && callAudio_ != call) {
        thread_.releaseCallAudio(callAudio_);
    }
    callAudio_ = call;
}

std::string TVoiceListener::deviceName() const {
    // Read on every call, so a change in the Preferences takes effect at the next startRecorder.
    return deviceName_.empty() ? chosenSoundDevice(KEY_AUDIO_INPUT_DEVICE) : deviceName_;
}

void TVoiceListener::setSilenceIntervals(int silenceMs, int failsafeMs) {
    silenceMs_ = silenceMs;
    failsafeMs_ = failsafeMs;
}

void TVoiceListener::post(uint32_t message, uint32_t wParam, uint32_t lParam) {
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { handle(message, wParam, lParam); }, Qt::QueuedConnection);
}

void TVoiceListener::startRecognition() {
    if (recognitionRunning_) {
        return;
    }
    // Drops samples left from an earlier timed recording or calibration.
    queue_.Clear();
    mode_ = mdRecognition;
    // Windows take turns on the one recognition thread (voice control, the phrase tester): the run that
    // starts brings its own microphone, and its call.
    thread_.setAudioSources(&recorderAudio_, callAudio_);
    // The utterance opens before the recorder. If startRecorder throws, the utterance is ended
    // again and the error passed on, so recognitionRunning_ stays false and a later call can
    // retry.
    thread_.getBeginUtterance_SyncCall(this).doBeginUtterance_ext(silenceMs_, failsafeMs_);
    try {
        // During a call the caller is heard, not the room: the microphone stays closed.
        if (callAudio_ == nullptr || !callAudio_->callConnected()) {
            startRecorder();
        }
    } catch (...) {
        thread_.getEndUtterance_SyncCall().doEndUtterance_ext();
        throw;
    }
    recognitionRunning_ = true;
    emit recognitionStarted();
}

void TVoiceListener::beginNextUtterance() {
    thread_.getBeginUtterance_SyncCall(this).doBeginUtterance_ext(silenceMs_, failsafeMs_);
}

void TVoiceListener::startRecorder() {
    // Reset at every recorder start so buffers are accepted again, a nesting error can be reported
    // once more and audioArriving fires for this run.
    recordingDone_ = false;
    nestingReported_ = false;
    audioSeen_ = false;
    microphone_->flushQueue();
    microphone_->startListening(this, kSampleRate, deviceName(), TMicrophone::kPcm, 16, 1, shuttingDown_);
    sinceLastBuffer_.start();
    deviceWatch_->start();
}

void TVoiceListener::stopListening() {
    // During shutdown the microphone and the engine are left alone, but the run is still marked
    // closed and listeningStopped is emitted.
    if (!(shuttingDown_ && shuttingDown_())) {
        microphone_->stopListening();
        trace("voice", "[ QUILLON ] Stopping utterance.");
        try {
            thread_.getEndUtterance_SyncCall().doEndUtterance_ext();
        } catch (const std::exception& error) {
            emit endUtteranceFailed(QString::fromStdString(error.what()));
        }
    }
    recognitionRunning_ = false;
    deviceWatch_->stop();
    emit listeningStopped();
}

void TVoiceListener::startTimedRecording(int durationMs, TRecordingComplete complete) {
    queue_.Clear();
    recordingComplete_ = std::move(complete);
    mode_ = mdTimedRecording;
    awaitingFirstBuffer_ = true;
    recordingDurationMs_ = durationMs;
    startRecorder();
}

void TVoiceListener::startMicrophoneCalibration(TRecordingComplete complete) {
    queue_.Clear();
    recordingComplete_ = std::move(complete);
    mode_ = mdCalibrate;
    startRecorder();
}

void TVoiceListener::handle(uint32_t message, uint32_t wParam, uint32_t lParam) {
    switch (message) {
    case WM_NEW_AUDIO:
        processNewAudio(wParam);
        break;
    case WM_RECO_RESULT: {
        // Both texts are held by the thread under the posted ids and must be taken, or they stay
        // there.
        const std::string statistics = thread_.takePostedText(wParam);
        const std::string text = thread_.takePostedText(lParam);
        emit recognised(text, statistics);
        // What arrived while the result was acted on belongs to no utterance.
        queue_.Clear();
        microphone_->flushQueue();
        break;
    }
    case WM_RECO_RESULT_TOO_LONG:
        emit utteranceTooLong();
        break;
    case WM_RECO_SPEECH_HEARD:
        emit speechHeard();
        break;
    case WM_RECO_THREAD_EXCEPTION: {
        const std::string text = thread_.takePostedText(lParam);
        // The failed utterance has ended: so has the run, or it would listen for ever.
        if (recognitionRunning_) {
            stopListening();
        }
        emit threadFailed(QString::fromStdString(text), wParam);
        break;
    }
    default:
        break;
    }
}

void TVoiceListener::processNewAudio(uint32_t wParam) {
    if (shuttingDown_ && shuttingDown_()) {
        return;
    }
    if (wParam == 1) {
        // The recorder has stopped: whatever was running ends with its reason.
        const std::string error =
            "(TfrmVoiceConrol.processNewAudio) -> " + std::string(CRLF) + microphone_->lastError();
        stopListening();
        emit failed(QString::fromStdString(error));
        return;
    }
    // Buffers arriving after the recorder stopped or after the recording finished are counted and
    // otherwise ignored.
    if (!microphone_->listening() || recordingDone_) {
        ++stragglerBufferCount_;
        emit stragglersChanged(stragglerBufferCount_);
        return;
    }
    // Restarting the clock on every buffer keeps checkDevice from declaring a working device
    // silent.
    sinceLastBuffer_.restart();
    if (!audioSeen_) {
        audioSeen_ = true;
        emit audioArriving();
    }
    if (mode_ == mdRecognition) {
        return; // the recognition thread reads the recorder
    }
    // TLeave undoes the increment on every exit, exceptions included. A re-entry throws only once
    // per recorder start, because nestingReported_ then stays set.
    ++nestingCount_;
    struct TLeave {
        int& count;
        ~TLeave() { --count; }
    } leave{nestingCount_};
    if (nestingCount_ > 1 && !nestingReported_) {
        nestingReported_ = true;
        throw EQuillonError("(TfrmVoiceControl.processNewAudio) Nesting count too high.");
    }
    if (!microphone_->listening()) {
        return;
    }
    try {
        TDynamicCharArray buffer;
        bool overflow = false;
        microphone_->queue().takeBuffer(buffer, kSampleRate, overflow);
        if (!buffer.empty()) {
            queue_.addBuffer(buffer);
            emit levelMeasured(TVolumeThresholds::loudestFrameLevel(
                reinterpret_cast<const int16_t*>(buffer.data()), buffer.size() / 2));
            if (mode_ == mdCalibrate) {
                recordingDone_ = thread_.getCalibrateMicrophone_SyncCall().doCalibrateMicrophone_ext(buffer);
            } else if (mode_ == mdTimedRecording) {
                if (awaitingFirstBuffer_) {
                    // The clock starts with the first buffer that has data, not at
                    // startTimedRecording. With 2000 ms asked, recording ends at the first buffer
                    // taken after more than 2000 ms.
                    recordingClock_.start();
                    awaitingFirstBuffer_ = false;
                }
                recordingDone_ = recordingClock_.elapsed() > recordingDurationMs_;
            } else {
                throw EQuillonError("(TfrmVoiceConrol.processNewAudio) Invalid mode.");
            }
            if (recordingDone_) {
                TDynamicSmallIntArray samples;
                queue_.getQueueContents(samples);
                if (recordingComplete_) {
                    recordingComplete_(samples);
                }
                if (recordingDone_) {
                    stopListening();
                }
            }
        }
        if (overflow) {
            emit overflowed();
        }
    } catch (...) {
        // Any error closes the recorder and the run before it is passed on, so listening never
        // stays open after a failure.
        stopListening();
        throw;
    }
}

void TVoiceListener::checkDevice() {
    if (!microphone_->listening()) {
        deviceWatch_->stop();
        return;
    }
    // For example, 3001 ms without a buffer exceeds the 3000 ms limit, and the message says 3
    // seconds.
    if (sinceLastBuffer_.elapsed() > kSilentDeviceLimit.count()) {
        const std::string error = "(TVoiceListener.checkDevice) The microphone \"" + deviceName() +
                                  "\" has sent no sound for " +
                                  std::to_string(kSilentDeviceLimit.count() / 1000) +
                                  " seconds: it may have been unplugged. Listening has stopped.";
        stopListening();
        emit failed(QString::fromStdString(error));
    }
}

} // namespace quillon
