/*
 * Collects utterance descriptions as pipe-separated lines, writes them to a list file in the
 * output folder and runs the external generator on it, which leaves raw audio and an end-of-speech
 * file for each name. add only records a line and returns the path to expect, so the files exist
 * once generate succeeds; speechEnd then reads the end back.
 */
#include "GeneratedSpeech.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace quillon::testbed {

void runSpeechGenerator(const std::string& generator, const std::string& list, const std::string& folder) {
    // Without the test's preloads: under AddressSanitizer they would make the shell's own leaks fatal.
    const std::string command = "env -u LD_PRELOAD '" + generator + "' '" + list + "' '" + folder + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("making the test speech failed: " + command);
    }
}

GeneratedSpeech::GeneratedSpeech(std::string folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
}

std::string GeneratedSpeech::add(const std::string& name, const std::string& text, const std::string& voice,
                                 int wordsPerMinute, int pitch, const std::string& noise) {
    // Voices built from recordings take a duration stretch instead of a rate, and no pitch.
    const bool recorded = voice.rfind("flite:", 0) == 0 || voice.rfind("festival:", 0) == 0;
    const std::string speed = recorded ? "1.0" : std::to_string(wordsPerMinute);
    lines_.push_back(name + "|" + voice + "|" + speed + "|" + (recorded ? "" : std::to_string(pitch)) + "|" +
                     noise + "|" + text);
    return rawFile(name);
}

void GeneratedSpeech::generate(const std::string& generator) const {
    // The process id keeps apart the list files of test processes that share the folder.
    const std::string list = folder_ + "/list-" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream out(list);
        for (const std::string& line : lines_) {
            out << line << "\n";
        }
    }
    // The list is removed on failure as well, and then the error passes on.
    try {
        runSpeechGenerator(generator, list, folder_);
    } catch (const std::runtime_error&) {
        std::filesystem::remove(list);
        throw;
    }
    std::filesystem::remove(list);
}

int GeneratedSpeech::speechEnd(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name + ".end");
    int end = 0;
    // A missing file or an unreadable number throws rather than returning 0.
    if (!(in >> end)) {
        throw std::runtime_error("no end of speech for " + name);
    }
    return end;
}

} // namespace quillon::testbed
