/*
 * Streams a simulated caller's audio over a local TCP connection in whole blocks of kBlockSamples
 * (320) samples. A 5 ms timer runs sendDue, which writes as many blocks as the time since
 * connecting calls for. Each sample is pseudo-random hiss plus the next sample of the front queued
 * utterance, clamped to 16 bits. Utterance starts and ends are signalled only after that pass's
 * blocks are written.
 */
#include "CallerVoice.h"

#include <QHostAddress>

#include <algorithm>
#include <vector>

namespace quillon {

TCallerVoice::TCallerVoice(int noiseLevel, QObject* parent) : QObject(parent), noiseLevel_(noiseLevel) {
    pacer_.setInterval(5);
    pacer_.setTimerType(Qt::PreciseTimer);
    connect(&pacer_, &QTimer::timeout, this, &TCallerVoice::sendDue);
    // Counting restarts on each connection, so the samples due are measured from the connect.
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        start_ = Clock::now();
        samplesSent_ = 0;
        pacer_.start();
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { pacer_.stop(); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        pacer_.stop();
        emit failed(socket_.errorString());
    });
}

void TCallerVoice::connectTo(int port) {
    // abort drops any earlier connection at once, so the new port replaces it.
    socket_.abort();
    socket_.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
}

void TCallerVoice::hangUp() {
    pacer_.stop();
    // Utterances not yet played are dropped, and no signal fires for them.
    queue_.clear();
    socket_.disconnectFromHost();
}

void TCallerVoice::say(const std::string& name, TDynamicSmallIntArray samples) {
    if (!samples.empty()) {
        queue_.push_back({name, std::move(samples), 0});
    }
}

void TCallerVoice::sendDue() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
    // Example: 50,000 µs gives 800 samples due. With 320 already sent, one block goes (640 ≤ 800)
    // and the next (960) waits.
    const int64_t due = elapsed * kRate / 1'000'000;
    // Told once the block is out, so that a listener may queue or hang up without pulling the queue from
    // under this loop.
    std::vector<std::pair<QString, qint64>> started;
    std::vector<QString> ended;
    // Whole blocks, as a client sends them.
    while (samplesSent_ + kBlockSamples <= due) {
        TDynamicSmallIntArray block(kBlockSamples);
        for (int i = 0; i < kBlockSamples; ++i) {
            // A linear congruential step seeded with 12345, so the hiss is the same on every run.
            // The remainder minus noiseLevel_ spans -L..L; L = 3 gives -3..3.
            noiseState_ = noiseState_ * 1664525u + 1013904223u;
            int value =
                noiseLevel_ == 0
                    ? 0
                    : static_cast<int>((noiseState_ >> 16) % static_cast<uint32_t>(2 * noiseLevel_ + 1)) -
                          noiseLevel_;
            if (!queue_.empty()) {
                TUtterance& utterance = queue_.front();
                if (utterance.at == 0) {
                    const int64_t index = samplesSent_ + i;
                    // The start is reported from the sample's index, not from when the write
                    // happened.
                    const auto due = start_ + std::chrono::microseconds(index * 1'000'000 / kRate);
                    started.emplace_back(
                        QString::fromStdString(utterance.name),
                        std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count());
                }
                // When an utterance ends mid-block, the next one in the queue starts at the
                // following sample of the same block.
                value += utterance.samples[utterance.at++];
                if (utterance.at >= utterance.samples.size()) {
                    ended.push_back(QString::fromStdString(utterance.name));
                    queue_.pop_front();
                }
            }
            // Hiss plus speech can exceed 16 bits; clamping keeps it from wrapping.
            block[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
        }
        const TDynamicCharArray bytes = samplesToBytes(block);
        socket_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        samplesSent_ += kBlockSamples;
    }
    for (const auto& [name, at] : started) {
        emit utteranceStarted(name, at);
    }
    for (const QString& name : ended) {
        emit utteranceEnded(name);
    }
}

} // namespace quillon
