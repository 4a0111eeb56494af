#pragma once

#include <string>
#include <vector>

namespace quillon::testbed {

// A few utterances made by tools/speech/make-utterances (espeak-ng, flite, festival and sox) into a folder
// kept between runs: 8000 samples per second, 16-bit mono raw files with their end of speech.
// Runs tools/speech/make-utterances (generator) on a list into a folder; throws std::runtime_error when it
// fails.
void runSpeechGenerator(const std::string& generator, const std::string& list, const std::string& folder);

class GeneratedSpeech {
public:
    explicit GeneratedSpeech(std::string folder);

    // The raw file the utterance will be; voice as make-utterances takes it ("en-us", "flite:awb"), the rate
    // and pitch for espeak-ng's voices only; noise as make-utterances takes it ("pink:0.01"), text
    // "synth:SECONDS:EFFECT" for a sox clip.
    std::string add(const std::string& name, const std::string& text, const std::string& voice = "en-us",
                    int wordsPerMinute = 150, int pitch = 50, const std::string& noise = {});
    // Runs the generator; throws std::runtime_error when it fails.
    void generate(const std::string& generator) const;
    // The sample index at which the utterance's speech ends.
    int speechEnd(const std::string& name) const;
    std::string rawFile(const std::string& name) const { return folder_ + "/" + name + ".raw"; }

private:
    std::string folder_;
    std::vector<std::string> lines_;
};

} // namespace quillon::testbed
