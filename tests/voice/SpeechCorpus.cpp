#include "SpeechCorpus.h"

#include "FileHelpers.h"
#include "RobosapienCommands.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

namespace quillon::testing {

namespace {

struct TVoice {
    const char* name;
    int speed;
    int pitch;
};

// espeak-ng's English voices and variants, male and female, at different speeds and pitches.
constexpr TVoice kVoices[] = {
    {"en-us", 160, 50},          {"en-us+f3", 150, 60}, {"en-gb", 170, 45},    {"en-us+m3", 140, 40},
    {"en-gb-scotland", 155, 50}, {"en-029", 165, 55},   {"en-us+f2", 180, 65}, {"en-gb-x-rp+m5", 145, 50},
};

// Low background noise under some of the speech, as a room has.
constexpr const char* kBackgrounds[] = {"", "", "white:0.003", "", "pink:0.006", ""};

// Things people say near a robot that are not commands; a few share words with commands.
constexpr const char* kSentences[] = {
    "what time is it",
    "could you pass me the salt please",
    "I think it is going to rain later",
    "my sister is coming over for dinner",
    "where did I leave my keys",
    "the weather is lovely today",
    "let us order a pizza tonight",
    "have you seen the new film",
    "turn the television down a bit",
    "I need to buy some milk",
    "the cat is sleeping on the sofa",
    "can you help me with my homework",
    "that was a really good game",
    "how much does this cost",
    "I will call you back tomorrow",
    "open the window it is hot in here",
    "the bus is late again",
    "we should go to the beach this summer",
    "who wants a cup of tea",
    "my computer is very slow today",
    "please close the door behind you",
    "do you know where the library is",
    "the garden needs watering",
    "I forgot to charge my phone",
    "this soup is too salty",
    "what are we having for lunch",
    "the meeting starts at nine",
    "she plays the piano beautifully",
    "our flight leaves early in the morning",
    "can I borrow your pencil",
    "the children are playing outside",
    "I love the smell of fresh bread",
    "he runs every morning before work",
    "the shop closes at six",
    "let me check my calendar",
    "it is my birthday next week",
    "the printer is out of paper",
    "we are running out of coffee",
    "look at those beautiful flowers",
    "did you finish the report",
    "walk the dog after dinner",
    "the left window is broken",
    "put the books on the right shelf",
    "I was very happy to see you",
    "turn off the lights when you leave",
    "the baby is finally asleep",
    "my favourite colour is blue",
    "there is a spider in the bath",
    "the train was full this morning",
    "remember to lock the back door",
    "this puzzle is really hard",
    "the neighbours are having a party",
    "I like my eggs scrambled",
    "the car needs new tyres",
    "grandma sent us a postcard",
    "hold on a second",
    "good morning everybody",
    "thank you very much",
    "nice to meet you",
    "see you later",
    "oh no",
    "hello there",
    "yes please",
    "maybe",
};

// sox synthesis: steady and changing noise, hum, clicks and knocks, at several levels.
constexpr const char* kNoises[] = {
    "synth:1.5:whitenoise vol 0.3",
    "synth:1.0:pinknoise vol 0.5",
    "synth:2.0:brownnoise vol 0.6",
    "synth:0.6:whitenoise vol 0.8",
    "synth:1.2:sine 120 vol 0.4",
    "synth:1.0:sine 50 sine 150 vol 0.5",
    "synth:0.08:whitenoise vol 0.9",
    "synth:0.3:square 90 vol 0.5",
    "synth:1.5:pinknoise vol 0.2 tremolo 4 80",
    "synth:0.8:brownnoise vol 0.9 fade 0 0.8 0.6",
    "synth:0.4:sine 800 vol 0.4",
    "synth:1.0:whitenoise vol 0.4 tremolo 9 90",
    "synth:0.2:pinknoise vol 0.9",
    "synth:2.5:pinknoise vol 0.35",
    "synth:0.5:sawtooth 200 vol 0.3",
    "synth:1.0:whitenoise vol 0.1 lowpass 500",
    "synth:1.5:brownnoise vol 0.5 highpass 300",
    "synth:0.12:square 60 vol 0.9",
    "synth:1.2:pinknoise vol 0.6 bandpass 1000 300",
    "synth:0.7:sine 300-900 vol 0.5",
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string fileSafe(const std::string& text) {
    std::string safe;
    for (const char c : lower(text)) {
        safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return safe;
}

} // namespace

TSpeechCorpus::TSpeechCorpus(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/') {
        folder_ += '/';
    }
}

TDynamicStringArray TSpeechCorpus::phraseNames(const TDynamicStringArray& phrases) {
    TDynamicStringArray names;
    std::set<std::string> seen;
    for (const std::string& phrase : phrases) {
        std::string name = trim(phrase);
        std::replace(name.begin(), name.end(), ' ', '_');
        if (!name.empty() && seen.insert(upperCase(name)).second) {
            names.push_back(name);
        }
    }
    return names;
}

TDynamicStringArray TSpeechCorpus::robotPhrases(const std::string& codesFolder,
                                                const std::string& robotName) {
    const TRobosapienCommands commands(robotName, codesFolder + robotName + "-codes.txt");
    return phraseNames(commands.getListOfVoiceRecognitionPhrases(false));
}

const char* TSpeechCorpus::kindName(TKind kind) {
    switch (kind) {
    case TKind::MultiWord:
        return "multi-word";
    case TKind::SingleWord:
        return "single-word";
    case TKind::OutOfList:
        return "out-of-list";
    case TKind::Noise:
        return "noise";
    }
    return "?";
}

void TSpeechCorpus::add(TUtterance utterance, const std::string& listLine) {
    utterance.rawFile = folder_ + utterance.name + ".raw";
    utterances_.push_back(std::move(utterance));
    listLines_.push_back(listLine);
}

void TSpeechCorpus::addPhrases(const std::string& prefix, const TDynamicStringArray& phrases, int renditions,
                               int every) {
    for (size_t i = 0; i < phrases.size(); i += static_cast<size_t>(std::max(every, 1))) {
        for (int r = 0; r < renditions; ++r) {
            const TVoice& voice = kVoices[static_cast<size_t>(voiceTurn_) % std::size(kVoices)];
            const char* background = kBackgrounds[static_cast<size_t>(voiceTurn_) % std::size(kBackgrounds)];
            ++voiceTurn_;
            TUtterance utterance;
            utterance.expected = phrases[i];
            utterance.spoken = lower(phrases[i]);
            std::replace(utterance.spoken.begin(), utterance.spoken.end(), '_', ' ');
            utterance.kind =
                utterance.spoken.find(' ') == std::string::npos ? TKind::SingleWord : TKind::MultiWord;
            utterance.voice = voice.name;
            utterance.background = background;
            utterance.name = prefix + "-" + fileSafe(phrases[i]) + "-" + fileSafe(voice.name) + "-" +
                             std::to_string(voice.speed) + "-" + std::to_string(voice.pitch) +
                             (*background != '\0' ? "-" + fileSafe(background) : std::string());
            add(utterance, utterance.name + "|" + voice.name + "|" + std::to_string(voice.speed) + "|" +
                               std::to_string(voice.pitch) + "|" + background + "|" + utterance.spoken);
        }
    }
}

void TSpeechCorpus::addSpoken(const std::string& name, const std::string& text, const std::string& expected,
                              int voiceIndex) {
    const TVoice& voice = kVoices[static_cast<size_t>(voiceIndex) % std::size(kVoices)];
    TUtterance utterance;
    utterance.name = name;
    utterance.spoken = text;
    utterance.expected = expected;
    utterance.voice = voice.name;
    utterance.kind = expected.empty()
                         ? TKind::OutOfList
                         : (text.find(' ') == std::string::npos ? TKind::SingleWord : TKind::MultiWord);
    add(utterance, name + "|" + voice.name + "|" + std::to_string(voice.speed) + "|" +
                       std::to_string(voice.pitch) + "||" + text);
}

const TSpeechCorpus::TUtterance& TSpeechCorpus::utterance(const std::string& name) const {
    for (const TUtterance& u : utterances_) {
        if (u.name == name) {
            return u;
        }
    }
    throw std::runtime_error("no utterance " + name);
}

void TSpeechCorpus::addOutOfList(int count) {
    for (int i = 0; i < count; ++i) {
        const TVoice& voice = kVoices[static_cast<size_t>(i) % std::size(kVoices)];
        TUtterance utterance;
        utterance.kind = TKind::OutOfList;
        utterance.voice = voice.name;
        utterance.spoken = kSentences[static_cast<size_t>(i) % std::size(kSentences)];
        utterance.name = "sentence-" + std::to_string(i) + "-" + fileSafe(voice.name);
        add(utterance, utterance.name + "|" + voice.name + "|" + std::to_string(voice.speed) + "|" +
                           std::to_string(voice.pitch) + "||" + utterance.spoken);
    }
}

void TSpeechCorpus::addNoise(int count) {
    for (int i = 0; i < count; ++i) {
        TUtterance utterance;
        utterance.kind = TKind::Noise;
        utterance.spoken = kNoises[static_cast<size_t>(i) % std::size(kNoises)];
        utterance.name = "noise-" + std::to_string(i);
        add(utterance, utterance.name + "|en-us|160|50||" + utterance.spoken);
    }
}

void TSpeechCorpus::generate(const std::string& generator) {
    const std::string list = implode(listLines_, "\n") + "\n";
    const std::string listFile = folder_ + "list-" + std::to_string(utterances_.size()) + "-" +
                                 std::to_string(std::hash<std::string>{}(list)) + ".txt";
    forceDirectories(folder_);
    StringToFile(list, listFile);
    const std::string command = "'" + generator + "' '" + listFile + "' '" + folder_ + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("speech generator failed: " + command);
    }
    for (TUtterance& utterance : utterances_) {
        std::ifstream end(folder_ + utterance.name + ".end");
        if (!(end >> utterance.speechEnd)) {
            throw std::runtime_error("speech generator made no " + utterance.name + ".end");
        }
    }
}

} // namespace quillon::testing
