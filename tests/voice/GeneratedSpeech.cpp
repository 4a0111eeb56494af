#include "GeneratedSpeech.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillon::testing {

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
    const std::string list = folder_ + "/list-" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream out(list);
        for (const std::string& line : lines_) {
            out << line << "\n";
        }
    }
    // The synthesisers are no programs of ours: a sanitizer or device emulation preloaded into the test
    // stays out of them (a sanitizer runtime in a plain shell crashes it or fails it on its own leaks).
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0) {
            environment.emplace_back(*variable);
        }
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string program = generator;
    std::string listArgument = list;
    std::string folderArgument = folder_;
    char* argv[] = {program.data(), listArgument.data(), folderArgument.data(), nullptr};
    pid_t child = -1;
    int status = -1;
    if (::posix_spawn(&child, generator.c_str(), nullptr, nullptr, argv, envp.data()) == 0) {
        ::waitpid(child, &status, 0);
    }
    const std::string command = generator + " " + list + " " + folder_;
    std::filesystem::remove(list);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("making the test speech failed: " + command);
    }
}

int GeneratedSpeech::speechEnd(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name + ".end");
    int end = 0;
    if (!(in >> end)) {
        throw std::runtime_error("no end of speech for " + name);
    }
    return end;
}

} // namespace quillon::testing
