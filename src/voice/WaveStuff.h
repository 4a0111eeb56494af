#pragma once

#include "AudioArrays.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// The PCM format of a wave file as the "fmt " chunk gives it, with the extra size of the extended
// form, which is always 0 here.
struct TWaveFormatEx {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// A RIFF wave file of 8- or 16-bit PCM, one or two channels, read whole: the raw data bytes and, one
// per frame, the frame's last channel as a double and as a 16-bit value. Our own reader rather than a
// library: a truncated data chunk must fail the load, not come back shorter.
class TWaveFile {
public:
    static constexpr uint16_t kPcmFormat = 1;

    // False with the reason in errorText when the file cannot be read or is not a wave file of the
    // formats above. What an earlier load held is gone either way.
    bool LoadWaveFile(const std::string& fileName, std::string& errorText);

    TWaveFormatEx GetWaveFormatEx() const;
    const TDynamicCharArray& getBytesAsChars() const { return bytes_; }

    uint16_t formatTag() const { return format_.formatTag; }
    uint16_t channels() const { return format_.channels; }
    uint32_t samplesPerSecond() const { return format_.samplesPerSecond; }
    uint16_t bitsPerSample() const { return format_.bitsPerSample; }
    int64_t frameCount() const { return frameCount_; }
    int64_t dataByteCount() const { return dataByteCount_; }
    int64_t durationMs() const { return durationMs_; }
    const std::string& fileName() const { return fileName_; }
    const std::vector<double>& samplesAsDoubles() const { return doubles_; }
    const TDynamicSmallIntArray& samplesAsSmallInts() const { return smallInts_; }

private:
    void clear();
    // Reads the file's format and samples; raises with the reader's message.
    void load(const std::string& fileName);

    TWaveFormatEx format_;
    int64_t frameCount_ = 0;
    int64_t dataByteCount_ = 0;
    int64_t durationMs_ = 0;
    std::string fileName_;
    std::vector<double> doubles_;
    TDynamicSmallIntArray smallInts_;
    TDynamicCharArray bytes_;
};

// Writes 16-bit mono samples as a RIFF wave file of PCM at sampleRate; raises EFileError when it cannot.
void writeWaveFile(const std::string& fileName, const TDynamicSmallIntArray& samples, int sampleRate);

} // namespace quillon
