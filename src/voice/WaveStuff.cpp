#include "WaveStuff.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "QuillonError.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/types.h>

namespace quillon {

namespace {

const char* const kReadError = "Error reading input WAVE file.";
const char* const kNotWave = "Input file is not the proper WAVE format.";

// How much of the file one refill brings in while the samples are read.
constexpr size_t kReadBufferSize = 8192;

struct TChunk {
    std::array<char, 4> id{};
    uint32_t size = 0;
    // Where the chunk's contents start in the file.
    uint64_t dataOffset = 0;

    bool is(const char* name) const { return std::memcmp(id.data(), name, 4) == 0; }
};

uint16_t le16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The file below the chunk structure: positioned reads that either deliver all that was asked or fail.
class TRiffReader {
public:
    explicit TRiffReader(const std::string& fileName)
        : file_(std::fopen(fileName.c_str(), "rb"), &std::fclose) {}

    bool isOpen() const { return file_ != nullptr; }

    bool seek(uint64_t offset) {
        return offset <= static_cast<uint64_t>(INT64_MAX) &&
               ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
    }

    bool read(void* destination, size_t count) {
        return std::fread(destination, 1, count, file_.get()) == count;
    }

    size_t readSome(void* destination, size_t count) {
        return std::fread(destination, 1, count, file_.get());
    }

    uint64_t size() {
        if (::fseeko(file_.get(), 0, SEEK_END) != 0) {
            return 0;
        }
        const off_t end = ::ftello(file_.get());
        return end < 0 ? 0 : static_cast<uint64_t>(end);
    }

    // The chunk header at offset.
    bool chunkAt(uint64_t offset, TChunk& chunk) {
        std::array<uint8_t, 8> header{};
        if (!seek(offset) || !read(header.data(), header.size())) {
            return false;
        }
        std::memcpy(chunk.id.data(), header.data(), 4);
        chunk.size = le32(header.data() + 4);
        chunk.dataOffset = offset + header.size();
        return true;
    }

    // The first chunk named name between start and end (a form's contents), stepping over the others
    // with their pad bytes.
    bool findChunk(const char* name, uint64_t start, uint64_t end, TChunk& chunk) {
        for (uint64_t at = start; at + 8 <= end;) {
            if (!chunkAt(at, chunk)) {
                return false;
            }
            if (chunk.is(name)) {
                return true;
            }
            at = chunk.dataOffset + chunk.size + (chunk.size & 1U);
        }
        return false;
    }

private:
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
};

} // namespace

void TWaveFile::clear() {
    format_ = {};
    frameCount_ = 0;
    dataByteCount_ = 0;
    durationMs_ = 0;
    fileName_.clear();
    doubles_.clear();
    smallInts_.clear();
    bytes_.clear();
}

bool TWaveFile::LoadWaveFile(const std::string& fileName, std::string& errorText) {
    clear();
    errorText.clear();
    try {
        load(fileName);
    } catch (const EQuillonError& error) {
        clear();
        errorText = error.what();
        return false;
    }
    return true;
}

void TWaveFile::load(const std::string& fileName) {
    TRiffReader reader(fileName);
    if (!reader.isOpen()) {
        throw EQuillonError(kReadError);
    }
    TChunk riff;
    if (!reader.chunkAt(0, riff)) {
        throw EQuillonError(kReadError);
    }
    if (!riff.is("RIFF")) {
        throw EQuillonError(kNotWave);
    }
    std::array<char, 4> formType{};
    if (!reader.read(formType.data(), formType.size())) {
        throw EQuillonError(kReadError);
    }
    if (std::memcmp(formType.data(), "WAVE", 4) != 0) {
        throw EQuillonError(kNotWave);
    }
    const uint64_t formStart = riff.dataOffset + formType.size();
    const uint64_t formEnd = riff.dataOffset + riff.size;
    // A form that claims more than the file holds was cut short or made up (one pad byte is allowed).
    if (formEnd > reader.size() + 1) {
        throw EQuillonError(kReadError);
    }

    TChunk fmt;
    if (!reader.findChunk("fmt ", formStart, formEnd, fmt) || fmt.size < 16) {
        throw EQuillonError(kNotWave);
    }
    std::array<uint8_t, 16> pcm{};
    if (!reader.seek(fmt.dataOffset) || !reader.read(pcm.data(), pcm.size())) {
        throw EQuillonError(kReadError);
    }
    format_.formatTag = le16(&pcm[0]);
    format_.channels = le16(&pcm[2]);
    format_.samplesPerSecond = le32(&pcm[4]);
    format_.averageBytesPerSecond = le32(&pcm[8]);
    format_.blockAlign = le16(&pcm[12]);
    format_.bitsPerSample = le16(&pcm[14]);
    // A rate of 0 would make the length infinite.
    if (format_.formatTag != kPcmFormat || (format_.channels != 1 && format_.channels != 2) ||
        (format_.bitsPerSample != 8 && format_.bitsPerSample != 16) || format_.samplesPerSecond == 0) {
        throw EQuillonError(kNotWave);
    }
    TChunk data;
    if (!reader.findChunk("data", formStart, formEnd, data)) {
        throw EQuillonError(kNotWave);
    }
    if (data.dataOffset + data.size > formEnd + 1) {
        throw EQuillonError(kReadError);
    }

    const int bytesPerSample = format_.bitsPerSample / 8;
    const int frameBytes = format_.channels * bytesPerSample;
    frameCount_ = roundHalfEven(static_cast<double>(data.size) / frameBytes);
    dataByteCount_ = frameCount_ * frameBytes;
    // The samples run on past a short data chunk into whatever follows; only the file's end stops them.
    // Checked before the arrays are sized, so that a broken size cannot ask for gigabytes.
    if (data.dataOffset + static_cast<uint64_t>(dataByteCount_) > reader.size()) {
        throw EQuillonError(kReadError);
    }
    bytes_.resize(static_cast<size_t>(dataByteCount_));
    doubles_.resize(static_cast<size_t>(frameCount_));
    smallInts_.resize(static_cast<size_t>(frameCount_));

    if (!reader.seek(data.dataOffset)) {
        throw EQuillonError(kReadError);
    }
    size_t bytesRead = 0;
    while (bytesRead < bytes_.size()) {
        const size_t got =
            reader.readSome(bytes_.data() + bytesRead, std::min(kReadBufferSize, bytes_.size() - bytesRead));
        if (got == 0) {
            throw EQuillonError(kReadError);
        }
        bytesRead += got;
    }
    // Each frame keeps its last channel; 8-bit samples are unsigned around 128.
    for (int64_t frame = 0; frame < frameCount_; ++frame) {
        const uint8_t* last = bytes_.data() + frame * frameBytes + frameBytes - bytesPerSample;
        const int value = bytesPerSample == 1 ? last[0] - 128 : static_cast<int16_t>(le16(last));
        doubles_[static_cast<size_t>(frame)] = value;
        smallInts_[static_cast<size_t>(frame)] = static_cast<int16_t>(value);
    }

    fileName_ = fileName;
    // Milliseconds first: 12 frames at 8000 per second are exactly 1.5 ms, not a hair either side.
    durationMs_ = roundHalfEven(static_cast<double>(frameCount_) * 1000.0 / format_.samplesPerSecond);
}

TWaveFormatEx TWaveFile::GetWaveFormatEx() const {
    TWaveFormatEx format = format_;
    format.extraSize = 0;
    return format;
}

void writeWaveFile(const std::string& fileName, const TDynamicSmallIntArray& samples, int sampleRate) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string header;
    const auto put16 = [&header](uint16_t value) {
        header += static_cast<char>(value & 0xff);
        header += static_cast<char>(value >> 8);
    };
    const auto put32 = [&put16](uint32_t value) {
        put16(static_cast<uint16_t>(value & 0xffff));
        put16(static_cast<uint16_t>(value >> 16));
    };
    header += "RIFF";
    put32(36 + dataBytes);
    header += "WAVEfmt ";
    put32(16);
    put16(TWaveFile::kPcmFormat);
    put16(1);
    put32(static_cast<uint32_t>(sampleRate));
    put32(static_cast<uint32_t>(sampleRate) * 2);
    put16(2);
    put16(16);
    header += "data";
    put32(dataBytes);
    const TDynamicCharArray data = samplesToBytes(samples);
    header.append(reinterpret_cast<const char*>(data.data()), data.size());
    StringToFile(header, fileName);
}

} // namespace quillon
