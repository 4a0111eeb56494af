// A wave file: read as a prompt of the audio folder, as a sound quillonctl recognise hands the speech
// server (every rate made the engine's), and a 16-bit mono one written back and read again.

#include "AudioArrays.h"
#include "AudioPromptsContainer.h"
#include "Conversions.h"
#include "FuzzInput.h"
#include "QuillonError.h"
#include "WaveStuff.h"

#include <limits>

using namespace quillon;

namespace {

// The rate every sample list is resampled to before it is turned into bytes for the speech server.
constexpr int kEngineRate = 8000;

// Data bytes must equal frames times channels times bytes per sample: 100 frames of 2-channel
// 16-bit audio give 400. Both sample views must hold exactly one value per frame. The duration
// must be frames × 1000 / rate, rounded half to even: 8000 frames at 8000 Hz give 1000 ms.
void expectLoaded(const TWaveFile& wave) {
    const int64_t frameBytes = int64_t{wave.channels()} * (wave.bitsPerSample() / 8);
    const auto frames = static_cast<size_t>(wave.frameCount());
    if (wave.dataByteCount() != wave.frameCount() * frameBytes ||
        wave.getBytesAsChars().size() != static_cast<size_t>(wave.dataByteCount()) ||
        wave.samplesAsDoubles().size() != frames || wave.samplesAsSmallInts().size() != frames) {
        fuzz::fault("a loaded wave file's sizes disagree");
    }
    if (wave.durationMs() !=
        roundHalfEven(static_cast<double>(wave.frameCount()) * 1000.0 / wave.samplesPerSecond())) {
        fuzz::fault("a loaded wave file's length is not its frames at its rate");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    const std::string fileName = tree.path("audio/fuzz.wav");
    tree.write(fileName, std::string(reinterpret_cast<const char*>(data), size));
    TWaveFile wave;
    std::string errorText;
    // A refused file must come with a reason and leave no frames, bytes or samples behind.
    if (!wave.LoadWaveFile(fileName, errorText)) {
        if (errorText.empty() || wave.frameCount() != 0 || !wave.getBytesAsChars().empty() ||
            !wave.samplesAsDoubles().empty()) {
            fuzz::fault("a refused wave file leaves samples or no reason");
        }
        return 0;
    }
    expectLoaded(wave);

    TAudioPromptsContainer prompts;
    // The prompt is added as fuzz.wav and looked up as FUZZ.WAV. Its length must be the wave
    // file's own duration.
    prompts.addAudioPrompt("fuzz.wav");
    if (prompts.getDuration("FUZZ.WAV") != wave.durationMs()) {
        fuzz::fault("a prompt's length is not its wave file's");
    }

    // quillonctl recognise: 8-bit samples scaled to 16 bits, at the engine's rate.
    TDynamicSmallIntArray samples;
    for (const double value : wave.samplesAsDoubles()) {
        // 8-bit values are multiplied by 256 to reach the 16-bit range before the cast; other
        // widths are cast as they are.
        samples.push_back(static_cast<int16_t>(wave.bitsPerSample() == 8 ? value * 256 : value));
    }
    try {
        samplesToBytes(resample(samples, static_cast<int>(wave.samplesPerSecond()), kEngineRate));
    } catch (const EQuillonError&) {
        // A rate beyond an int: refused by name.
    }

    // Only 16-bit mono files are written back, and only at rates up to half of int's maximum. The
    // copy must read back with the same samples and rate.
    if (wave.channels() == 1 && wave.bitsPerSample() == 16 &&
        wave.samplesPerSecond() <= static_cast<uint32_t>(std::numeric_limits<int>::max() / 2)) {
        const std::string copy = tree.userPath("copy.wav");
        writeWaveFile(copy, wave.samplesAsSmallInts(), static_cast<int>(wave.samplesPerSecond()));
        TWaveFile again;
        if (!again.LoadWaveFile(copy, errorText) || again.samplesAsSmallInts() != wave.samplesAsSmallInts() ||
            again.samplesPerSecond() != wave.samplesPerSecond()) {
            fuzz::fault("a written wave file does not read back: " + errorText);
        }
    }
    return 0;
}
