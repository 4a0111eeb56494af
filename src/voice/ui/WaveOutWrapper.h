#pragma once

#include "WaveStuff.h"

#include <QAudio>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

class QAudioSink;
class QIODevice;

namespace quillon {

// The output device of a name: "WAVEMAPPER" is the system's default output, any other name the output
// device whose description is exactly that name. Raises when there is none of that name.
QAudioDevice waveOutDeviceNameToID(const std::string& deviceName);

// Plays 16-bit mono wave files through Qt Multimedia. The sink pulls the sound through fillBuffer, which
// hands out the file's data and pads the last buffer with silence; once the sink has played what it was
// handed, the device is let go. Main thread only: the sink pulls from its timer there.
class TWaveOutWrapper : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kWaveMapper = "WAVEMAPPER";

    explicit TWaveOutWrapper(QObject* parent = nullptr);
    ~TWaveOutWrapper() override;

    // Loads the file and starts playing it on the device of that name (see waveOutDeviceNameToID); returns
    // at once. A sound still playing is cut off. Raises when the file cannot be loaded, is not 16-bit mono
    // or the device cannot be opened; nothing plays then.
    void playWaveFile(const std::string& deviceName, const std::string& fileName);
    // Ends the sound at once.
    void stop();

    // The sink's fill-buffer handler: zeroes the buffer and copies into it as much of what is left of
    // the file as fits. False, with nothing copied, when nothing is left.
    bool fillBuffer(uint8_t* buffer, size_t size);

    // From playWaveFile until the sound has been played to its end, or stop().
    bool playing() const { return sink_ != nullptr; }
    // Bytes of the file handed to the device so far.
    int64_t playPosition() const { return playPosition_; }
    int64_t byteCount() const { return byteCount_; }
    int64_t frameCount() const { return frameCount_; }
    const TWaveFile& waveFile() const { return waveFile_; }

signals:
    // The sound has been played to its end (not after stop()).
    void playEnded();

private:
    // The device the sink pulls from (defined with the wrapper's code).
    class TStream;

    void sinkStateChanged(QAudio::State state);
    // The sink has taken the last buffer of the sound: from now on the device is watched.
    void soundHandedOut();
    // Ends playing once the device has played every buffer of the sound.
    void checkPlayedOut();

    TWaveFile waveFile_;
    // Declared before the sink, which reads it until the sink is gone.
    std::unique_ptr<TStream> stream_;
    std::unique_ptr<QAudioSink> sink_;
    // Watches the device after the last buffer of the sound went out.
    QTimer playedOutTimer_;
    QElapsedTimer sinceLastBuffer_;
    // Bytes of the buffers that carried the sound, the silence of the last one included.
    int64_t bytesHandedOut_ = 0;
    int64_t playPosition_ = 0;
    int64_t frameCount_ = 0;
    int64_t byteCount_ = 0;
};

} // namespace quillon
