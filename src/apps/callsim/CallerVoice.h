#pragma once

#include "AudioArrays.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace quillon {

// The caller's end of a call's audio: connects to the program's audio port and streams the caller's
// microphone as the client does, in real time (16000 samples per second, 16-bit little-endian, in
// blocks of about 20 ms): a faint hiss, and the utterances queued, one after the other.
class TCallerVoice : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 16000;
    static constexpr int kBlockSamples = kRate / 50;

    // noiseLevel: the hiss's peak amplitude.
    TCallerVoice(int noiseLevel, QObject* parent = nullptr);

    void connectTo(int port);
    void hangUp();
    bool streaming() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // Queues samples at kRate; they go out after what is queued already.
    void say(const std::string& name, TDynamicSmallIntArray samples);
    bool speaking() const { return !queue_.empty(); }

signals:
    // The first sample of an utterance is due at `start` (steady clock).
    void utteranceStarted(const QString& name, qint64 startNanoseconds);
    void utteranceEnded(const QString& name);
    void failed(const QString& reason);

private:
    struct TUtterance {
        std::string name;
        TDynamicSmallIntArray samples;
        size_t at = 0;
    };

    void sendDue();

    QTcpSocket socket_;
    QTimer pacer_;
    int noiseLevel_;
    uint32_t noiseState_ = 12345;
    Clock::time_point start_;
    int64_t samplesSent_ = 0;
    std::deque<TUtterance> queue_;
};

} // namespace quillon
