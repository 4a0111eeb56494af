#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::phonalyx {

// Decoder arguments in the order given, each a name with its leading "-" and a value.
using TDecoderArguments = std::vector<std::pair<std::string, std::string>>;

// The server's configuration file. Lines "-name value" are the decoder's own arguments and go to it
// as they stand; lines "name = value" are the server's settings; "#" starts a comment line.
// Relative paths are taken from the folder of the configuration file.
struct TServerSettings {
    TDecoderArguments decoder;
    // Laid over the decoder arguments for the phone loop of the rejection test.
    TDecoderArguments phoneLoop;
    // Laid over the decoder arguments while the speed boost is on.
    TDecoderArguments speedBoost;
    // The full pronouncing dictionary, only read for the words of a context.
    std::string lexicon;
    // espeak-ng supplies pronunciations of words the dictionaries lack; empty switches it off.
    std::string espeakProgram = "espeak-ng";
    std::vector<std::string> espeakVoices = {"en-us"};
    // Every word also gets the espeak-ng voices' pronunciations as variants.
    bool espeakVariants = false;
    // Audio kept from before the start of speech, so that a soft first sound is not cut.
    int preRollMs = 300;
    // Less speech than this is taken for a click or a knock and rejected.
    int minSpeechMs = 150;
    // Speech going on longer than this without a pause makes the utterance too long.
    int maxUtteranceMs = 8000;
    // Quiet after which the utterance ends before the full silence interval, when the grammar has heard a
    // whole phrase that no longer phrase goes on from; 0 always waits for the silence interval.
    int earlyEndMs = 0;
    // Steady noise taken out of the audio the decoders hear, by at most this many dB (negative); 0 leaves
    // the audio as it is. The endpointer always hears the room as it is.
    int noiseSuppressionDb = 0;
    // ... where the background is at least this loud (the endpointer's dB): a quiet room's audio is
    // left as it is.
    double noiseSuppressionAboveDb = 0;
    // A frame is speech this many dB above the background (no calibration) ...
    double speechMarginDb = 15;
    // ... and silence when less than this many dB above it.
    double silenceMarginDb = 8;
    // Rejection: the phrase's acoustic score per frame may fall at most this far (log base 1.0001)
    // below the free phone loop's; 0 switches the phone loop off.
    double rejectionThreshold = 0;
    // Samples between the stuffed zeros: this share of their two neighbours (0 pure zero-stuffing,
    // 0.5 linear interpolation).
    double upsamplingBlend = 0;
    // Probability of silence between words.
    double silenceProbability = 0.005;
    // Rejection: speech frames for each phone of the phrase heard, at most; 0 for no limit.
    double maxFramesPerPhone = 0;
    // Garbage branch of the grammar, a loop of free phones beside the phrases: the probability of
    // entering it and of each further phone; an entry of 0 leaves it out.
    double garbageEntry = 0;
    // Filler branch: noise or unintelligible speech alone, entered with this probability; 0 for none.
    double fillerEntry = 0;
    double garbagePhone = 1e-2;
    // Where the cepstral mean starts in a new engine that has no learnt one: the mean of the speech it
    // hears once zero-stuffed, weighed as five seconds of speech. Empty leaves the model's own, which is
    // replaced by the first utterance's mean.
    std::vector<float> initialCepstralMean;
    // Second opinion: a general language model over the same speech (empty for none), the number of its
    // most probable words it keeps, and decoder arguments laid over the others for it.
    std::string languageModel;
    int languageWords = 20000;
    TDecoderArguments languageDecoder;
    // Rejection: the phrase's acoustic score per frame may fall at most this far below the second
    // opinion's; unset for no limit.
    std::optional<double> languageThreshold;
    // Rejection: at least this share of the speech frames must be voiced (noise has hardly any).
    double minVoicedShare = 0;
    // Rejection: the best hypothesis must beat the best one naming another phrase by this much per
    // frame; unset for no limit.
    std::optional<double> minMargin;
    // The same limits for single-word phrases, which chatter is most easily taken for; unset ones
    // are the general ones.
    std::optional<double> singleWordRejectionThreshold;
    std::optional<double> singleWordLanguageThreshold;
    std::optional<double> singleWordMinMargin;
    std::optional<double> singleWordMaxFramesPerPhone;
};

// Throws std::runtime_error naming the file and line when something is wrong.
TServerSettings readServerSettings(const std::string& fileName);

} // namespace quillon::phonalyx
