#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::testbed {

// The bytes of a RIFF wave file as a test wants it, right or broken in one respect.
struct TWaveSpec {
    std::string riff = "RIFF";
    std::string form = "WAVE";
    bool withFmt = true;
    uint32_t fmtSize = 16;
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    // The data chunk's contents as they are in the file, and the size its header states (their length
    // unless given).
    bool withData = true;
    std::string data;
    std::optional<uint32_t> statedDataSize;
    // Whole chunks put before the format and between the format and the data.
    std::string chunksBeforeFmt;
    std::string chunksBetween;
    // The size the RIFF header states (the form's length unless given).
    std::optional<uint32_t> statedRiffSize;
};

inline std::string littleEndian(uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return text;
}

// A chunk with its pad byte when the size is odd.
inline std::string riffChunk(const std::string& id, const std::string& body) {
    return id + littleEndian(static_cast<uint32_t>(body.size()), 4) + body +
           std::string(body.size() % 2, '\0');
}

inline std::string sampleBytes(const std::vector<int16_t>& samples) {
    std::string bytes;
    for (const int16_t sample : samples) {
        bytes += littleEndian(static_cast<uint16_t>(sample), 2);
    }
    return bytes;
}

inline std::string waveBytes(const TWaveSpec& spec) {
    const uint16_t blockAlign = static_cast<uint16_t>(spec.channels * spec.bits / 8);
    std::string fmt = littleEndian(spec.formatTag, 2) + littleEndian(spec.channels, 2) +
                      littleEndian(spec.rate, 4) + littleEndian(spec.rate * blockAlign, 4) +
                      littleEndian(blockAlign, 2) + littleEndian(spec.bits, 2);
    fmt.resize(spec.fmtSize, '\0');
    std::string body = spec.form + spec.chunksBeforeFmt;
    if (spec.withFmt) {
        body += riffChunk("fmt ", fmt);
    }
    body += spec.chunksBetween;
    if (spec.withData) {
        body += "data" +
                littleEndian(spec.statedDataSize.value_or(static_cast<uint32_t>(spec.data.size())), 4) +
                spec.data;
    }
    return spec.riff + littleEndian(spec.statedRiffSize.value_or(static_cast<uint32_t>(body.size())), 4) +
           body;
}

} // namespace quillon::testbed
