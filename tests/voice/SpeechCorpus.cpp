/*
 * Builds a list of spoken test utterances (robot phrases, out-of-list sentences, near misses and
 * noise clips) from the list files, gives each a voice, a background or a room condition and a
 * file name, then hands the whole list to an external generator and reads back where each one's
 * speech ends. voices() and conditions() read the lists; the add methods append utterances through
 * add(), which fixes each raw file path from the finished name. turn_ and conditionTurn_ carry the
 * background and condition rotation across every add call on one corpus. generate() has to come
 * after all adds, because it writes the list once and then reads a .end file for each utterance.
 */
#include "SpeechCorpus.h"

#include "FileHelpers.h"
#include "GeneratedSpeech.h"
#include "RobosapienCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

namespace quillon::testbed {

namespace {

// espeak-ng voices of the single utterances tests ask for by number.
struct TFixedVoice {
    const char* name;
    int speed;
    int pitch;
};
// Indexed modulo its size by addSpoken, so voice 9 gives the second entry (9 % 8 = 1).
constexpr TFixedVoice kFixedVoices[] = {
    {"en-us", 160, 50},          {"en-us+f3", 150, 60}, {"en-gb", 170, 45},    {"en-us+m3", 140, 40},
    {"en-gb-scotland", 155, 50}, {"en-029", 165, 55},   {"en-us+f2", 180, 65}, {"en-gb-x-rp+m5", 145, 50},
};

// Low background noise under some of the phrases, as a room has.
constexpr const char* kBackgrounds[] = {"", "", "white:0.003", "", "pink:0.006", ""};

// The "|"-separated fields of a list's lines, comments and empty lines left out.
std::vector<TDynamicStringArray> readList(const std::string& fileName, size_t fields) {
    std::vector<TDynamicStringArray> rows;
    for (const std::string& line : readTextLines(fileName)) {
        const std::string text = trim(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        TDynamicStringArray row = Split(text, '|', true);
        // Trailing empty fields may be left out.
        if (row.size() < fields && text.back() == '|') {
            row.resize(fields);
        }
        if (row.size() != fields) {
            throw std::runtime_error(fileName + ": " + std::to_string(fields) + " fields expected in \"" +
                                     text + "\"");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Every character that is not a letter or digit becomes "_", so "white:0.003" gives "white_0_003".
// Different texts can therefore map to the same name.
std::string fileSafe(const std::string& text) {
    std::string safe;
    for (const char c : lower(text)) {
        safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return safe;
}

// A phrase as the program passes it ("WALK_FORWARD"), as it is said ("walk forward").
std::string spokenForm(const std::string& phrase) {
    std::string spoken = lower(phrase);
    std::replace(spoken.begin(), spoken.end(), '_', ' ');
    return spoken;
}

// Part of a file name naming the voice with all it was made with: a voice changed in the list makes
// new files.
std::string voiceTag(const TSpeechCorpus::TVoice& voice) {
    // For example, "flite", "rms", "1.0" and an empty pitch give "flite_rms_1_0_".
    return fileSafe(voice.synthesiser + "-" + voice.name + "-" + voice.speed + "-" + voice.pitch);
}

} // namespace

// Both folders get a trailing delimiter, because later code joins them directly with file names.
TSpeechCorpus::TSpeechCorpus(std::string folder, std::string listFolder)
    : folder_(includeTrailingPathDelimiter(folder)),
      listFolder_(includeTrailingPathDelimiter(listFolder.empty() ? SPEECH_CORPUS_LISTS : listFolder)) {}

std::string TSpeechCorpus::TVoice::label() const {
    const bool usualSpeed = synthesiser == "espeak-ng" || speed.empty() || speed == "1.0";
    return synthesiser + ":" + name + (usualSpeed ? std::string() : "@" + speed);
}

// Trims each phrase, turns blanks into "_", and drops empties and case-insensitive repeats,
// keeping the first spelling. So "Walk Forward" and "WALK FORWARD" yield only "Walk_Forward".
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
    // The database file is codesFolder + robot name + "-codes.txt".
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

void TSpeechCorpus::add(TUtterance utterance) {
    // The raw path comes from the name, so renderUnder must have finished extending the name
    // before this call.
    utterance.rawFile = folder_ + utterance.name + ".raw";
    utterances_.push_back(std::move(utterance));
}

std::vector<TSpeechCorpus::TVoice> TSpeechCorpus::voices(const std::string& half,
                                                         const std::string& synthesiser) const {
    std::vector<TVoice> result;
    // Each voices.txt row needs exactly five fields: half, synthesiser, name, speed and pitch. An
    // empty synthesiser argument matches every row of the half.
    for (const TDynamicStringArray& row : readList(listFolder_ + "voices.txt", 5)) {
        TVoice voice{row[0], row[1], row[2], row[3], row[4]};
        if (voice.half == half && (synthesiser.empty() || voice.synthesiser == synthesiser)) {
            result.push_back(std::move(voice));
        }
    }
    return result;
}

std::vector<TSpeechCorpus::TCondition> TSpeechCorpus::conditions(const std::string& half) const {
    std::vector<TCondition> result;
    for (const TDynamicStringArray& row : readList(listFolder_ + "conditions.txt", 6)) {
        if (row[0] == half) {
            // The last four fields are joined only to form the definition, which is hashed into
            // file names.
            result.push_back({row[0], row[1], row[2] + "|" + row[3] + "|" + row[4] + "|" + row[5]});
        }
    }
    return result;
}

void TSpeechCorpus::renderUnder(TUtterance& utterance, const TCondition& condition) {
    utterance.condition = condition.name;
    // The background holds the condition name behind "@" instead of a noise specification.
    utterance.background = "@" + condition.name;
    char tag[16];
    // The tag is the low 24 bits of the definition's hash, written as six hex digits, which fits
    // the 16-byte buffer. std::hash values are not portable between standard libraries, so the
    // file names can differ between builds.
    std::snprintf(tag, sizeof tag, "%06zx", std::hash<std::string>{}(condition.definition) & 0xffffff);
    utterance.name += "-at-" + fileSafe(condition.name) + "-" + tag;
}

void TSpeechCorpus::renderUnderNext(TUtterance& utterance, const std::vector<TCondition>& conditions) {
    if (!conditions.empty()) {
        // conditionTurn_ persists across addPhrases and addOutOfList calls, so a later call
        // continues the rotation rather than restarting it.
        renderUnder(utterance, conditions[static_cast<size_t>(conditionTurn_++) % conditions.size()]);
    }
}

void TSpeechCorpus::addPhrases(const std::string& prefix, const TDynamicStringArray& phrases,
                               const std::vector<TVoice>& voices, int every,
                               const std::vector<TCondition>& conditions) {
    for (const TVoice& voice : voices) {
        // An every below 1 counts as 1. With every = 4 and ten phrases, indices 0, 4 and 8 are
        // taken.
        for (size_t i = 0; i < phrases.size(); i += static_cast<size_t>(std::max(every, 1))) {
            const char* background =
                conditions.empty() ? kBackgrounds[static_cast<size_t>(turn_++) % std::size(kBackgrounds)]
                                   : "";
            TUtterance utterance;
            utterance.expected = phrases[i];
            utterance.spoken = spokenForm(phrases[i]);
            // "WALK_FORWARD" is said as "walk forward", which contains a blank, so it counts as
            // MultiWord. A phrase with no "_" counts as SingleWord.
            utterance.kind =
                utterance.spoken.find(' ') == std::string::npos ? TKind::SingleWord : TKind::MultiWord;
            utterance.half = voice.half;
            utterance.voice = voice;
            utterance.robot = prefix;
            utterance.background = background;
            // The background goes into the name, so the same phrase and voice under different
            // noise make separate files.
            utterance.name = prefix + "-" + fileSafe(phrases[i]) + "-" + voiceTag(voice) +
                             (*background != '\0' ? "-" + fileSafe(background) : std::string());
            renderUnderNext(utterance, conditions);
            add(utterance);
        }
    }
}

void TSpeechCorpus::addNearMisses(const std::string& prefix, const TDynamicStringArray& phrases,
                                  const std::string& half, const std::vector<TVoice>& voices,
                                  const std::vector<TCondition>& conditions, int every) {
    if (voices.empty()) {
        // Returning here keeps the modulo by voices.size() below from dividing by zero.
        return;
    }
    TDynamicStringArray words, frames;
    for (const TDynamicStringArray& row : readList(listFolder_ + "near-misses.txt", 3)) {
        if (row[0] == half) {
            (row[1] == "frame" ? frames : words).push_back(row[2]);
        }
    }
    std::set<std::string> spokenPhrases;
    for (const std::string& phrase : phrases) {
        spokenPhrases.insert(spokenForm(phrase));
    }
    // Clean speech as often as each condition.
    std::vector<TCondition> rooms = {{half, "", ""}};
    rooms.insert(rooms.end(), conditions.begin(), conditions.end());
    int turn = 0;
    const auto addOne = [&](const std::string& text, const std::string& kind) {
        TUtterance utterance;
        utterance.kind = TKind::OutOfList;
        utterance.half = half;
        // Voice and room share one turn, which advances once per near miss. With two voices and
        // four rooms, the pairings repeat every four near misses.
        utterance.voice = voices[static_cast<size_t>(turn) % voices.size()];
        utterance.robot = prefix;
        utterance.sentenceKind = kind;
        utterance.spoken = text;
        utterance.name = prefix + "-near-" + fileSafe(text) + "-" + voiceTag(utterance.voice);
        const TCondition& room = rooms[static_cast<size_t>(turn++) % rooms.size()];
        if (!room.name.empty()) {
            renderUnder(utterance, room);
        }
        add(utterance);
    };
    size_t index = 0;
    // index counts only the phrases taken, not i, so the word position and the frame rotate once
    // per chosen phrase.
    for (size_t i = 0; i < phrases.size(); i += static_cast<size_t>(std::max(every, 1)), ++index) {
        const std::string spoken = spokenForm(phrases[i]);
        TDynamicStringArray phraseWords = Split(spoken, ' ', true);
        if (phraseWords.size() > 1 && !words.empty()) {
            // For the sixth chosen phrase (index 5) with three words, the third word (5 % 3 = 2)
            // is replaced.
            const size_t position = index % phraseWords.size();
            // Candidates start at a rotating offset and skip a word equal to the original or a
            // result that is itself a phrase. At most one changed-word near miss is made per
            // phrase, and none if every candidate fails.
            for (size_t w = 0; w < words.size(); ++w) {
                TDynamicStringArray changed = phraseWords;
                changed[position] = words[(index + w) % words.size()];
                const std::string text = implode(changed, " ");
                if (changed[position] != phraseWords[position] && spokenPhrases.count(text) == 0) {
                    addOne(text, "changed word");
                    break;
                }
            }
        }
        if (!frames.empty()) {
            std::string text = frames[index % frames.size()];
            // Only the first "{}" is replaced, and a frame without one throws.
            const size_t at = text.find("{}");
            if (at == std::string::npos) {
                throw std::runtime_error(listFolder_ + "near-misses.txt: no \"{}\" in \"" + text + "\"");
            }
            text.replace(at, 2, spoken);
            addOne(text, "in a sentence");
        }
    }
}

void TSpeechCorpus::addSpoken(const std::string& name, const std::string& text, const std::string& expected,
                              int voiceIndex) {
    const TFixedVoice& fixed = kFixedVoices[static_cast<size_t>(voiceIndex) % std::size(kFixedVoices)];
    addSpoken(name, text, expected,
              TVoice{"", "espeak-ng", fixed.name, std::to_string(fixed.speed), std::to_string(fixed.pitch)});
}

void TSpeechCorpus::addSpoken(const std::string& name, const std::string& text, const std::string& expected,
                              const TVoice& voice) {
    TUtterance utterance;
    utterance.name = name;
    utterance.spoken = text;
    utterance.expected = expected;
    utterance.half = voice.half;
    utterance.voice = voice;
    // An empty expected makes the utterance OutOfList whatever its text. Otherwise a blank in the
    // text makes it MultiWord.
    utterance.kind = expected.empty()
                         ? TKind::OutOfList
                         : (text.find(' ') == std::string::npos ? TKind::SingleWord : TKind::MultiWord);
    add(utterance);
}

const TSpeechCorpus::TUtterance& TSpeechCorpus::utterance(const std::string& name) const {
    // A linear search that returns the first utterance of that name and throws when there is none.
    for (const TUtterance& u : utterances_) {
        if (u.name == name) {
            return u;
        }
    }
    throw std::runtime_error("no utterance " + name);
}

void TSpeechCorpus::addOutOfList(const std::string& half, const std::vector<TVoice>& voices, int voicesEach,
                                 int every, const std::vector<TCondition>& conditions) {
    if (voices.empty()) {
        return;
    }
    // Recorded and formant voices alternate, so that each sentence is heard in both kinds when it
    // is said twice.
    std::vector<TVoice> recorded, formant, order;
    for (const TVoice& voice : voices) {
        (voice.recorded() ? recorded : formant).push_back(voice);
    }
    // With recorded voices R1, R2, R3 and formant voice F1, the order is R1 F1 R2 F1 R3 F1, so
    // consecutive pairs mix both kinds.
    for (size_t i = 0; i < std::max(recorded.size(), formant.size()); ++i) {
        for (const std::vector<TVoice>* list : {&recorded, &formant}) {
            if (!list->empty()) {
                order.push_back((*list)[i % list->size()]);
            }
        }
    }
    const auto rows = readList(listFolder_ + "sentences.txt", 3);
    int index = 0;
    int turn = 0;
    for (const TDynamicStringArray& row : rows) {
        // Short-circuit evaluation counts index only for rows of the half. With every = 2, the
        // first, third and later odd-numbered sentences of the half are kept.
        if (row[0] != half || index++ % std::max(every, 1) != 0) {
            continue;
        }
        for (int v = 0; v < voicesEach; ++v) {
            // turn carries over between sentences, so with voicesEach = 2 sentence k gets
            // order[2k] and order[2k+1], modulo the order's size.
            const TVoice& voice = order[static_cast<size_t>(turn++) % order.size()];
            TUtterance utterance;
            utterance.kind = TKind::OutOfList;
            utterance.half = half;
            utterance.voice = voice;
            utterance.sentenceKind = row[1];
            utterance.spoken = row[2];
            utterance.name = "sentence-" + fileSafe(row[2]) + "-" + voiceTag(voice);
            renderUnderNext(utterance, conditions);
            add(utterance);
        }
    }
}

void TSpeechCorpus::addNoise(const std::string& half, int every) {
    int index = 0;
    for (const TDynamicStringArray& row : readList(listFolder_ + "noises.txt", 2)) {
        if (row[0] != half || index++ % std::max(every, 1) != 0) {
            continue;
        }
        TUtterance utterance;
        utterance.kind = TKind::Noise;
        utterance.half = half;
        // A noise clip has no voice tag in its name, so two rows with the same specification give
        // the same name.
        utterance.voice = {half, "sox", "noise", "", ""};
        utterance.spoken = "synth:" + row[1];
        utterance.name = "noise-" + fileSafe(row[1]);
        add(utterance);
    }
}

void TSpeechCorpus::generate(const std::string& generator) {
    TDynamicStringArray lines;
    for (const TUtterance& u : utterances_) {
        // One line per utterance: name, synthesiser:voice, speed, pitch, background and spoken
        // text, separated by "|".
        lines.push_back(u.name + "|" + u.voice.synthesiser + ":" + u.voice.name + "|" + u.voice.speed + "|" +
                        u.voice.pitch + "|" + u.background + "|" + u.spoken);
    }
    const std::string list = implode(lines, "\n") + "\n";
    // The list file is named from the utterance count and a hash of the content, so a changed list
    // is written to a new file.
    const std::string listFile = folder_ + "list-" + std::to_string(utterances_.size()) + "-" +
                                 std::to_string(std::hash<std::string>{}(list)) + ".txt";
    forceDirectories(folder_);
    StringToFile(list, listFile);
    runSpeechGenerator(generator, listFile, folder_);
    // Every utterance needs a .end file holding a readable integer sample index. A missing or
    // unreadable file throws.
    for (TUtterance& utterance : utterances_) {
        std::ifstream end(folder_ + utterance.name + ".end");
        if (!(end >> utterance.speechEnd)) {
            throw std::runtime_error("speech generator made no " + utterance.name + ".end");
        }
    }
}

} // namespace quillon::testbed
