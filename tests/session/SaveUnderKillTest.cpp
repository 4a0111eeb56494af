// Saves cut short: a child process saves the command database, a script, the voice phrases of scripts,
// the Wii map and quillon.ini in a loop with the program's own save code, and is killed (SIGKILL) at
// random moments. After every kill each file, and each backup a save keeps, must hold one version whole,
// never part of one. The child is a fork of the test: the same save code on the same objects, without a
// program start for each of the many kills (which under the sanitizers cost more than the saves).

#include "AppPaths.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "RobosapienCommands.h"
#include "ScriptFile.h"
#include "TempTree.h"
#include "VoiceCommandToScript.h"
#include "WiiMap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

constexpr int kVersions = 3;
constexpr int kKillsPerKind = 220;

// One kind of file: where it lives in the program folder, its backup (none for quillon.ini), and how
// version v of it is saved. Made once per process: the savers keep their loaded objects.
struct Saver {
    std::string file;
    std::string backup;
    std::function<void(int version)> save;
};

const std::string kRobot = "ROBOSAPIEN_V1";

Saver commandDatabase(const std::string& root) {
    auto commands = std::make_shared<TRobosapienCommands>(kRobot, robotCodesPath() + kRobot + "-codes.txt");
    const std::string file = root + "data/" + kRobot + "-codes.txt";
    return {file, changeFileExt(file, ".~txt"), [commands, file](int version) {
                for (int i = 0; i < commands->getCommandCount(); ++i) {
                    commands->getCommandDetailsByIndex(i).defaultWaitTime = 1000 + version * 10 + i;
                }
                commands->SaveToFile(file);
            }};
}

Saver script(const std::string& root) {
    const std::string file = root + "data/long-dance.rsm";
    return {file, TScriptFile::backupFileName(file), [file](int version) {
                TScriptDocument document;
                document.newCommandBlock(TScriptDocument::kStartBlockID).isSpecial = true;
                std::string above = TScriptDocument::kStartBlockID;
                for (int i = 0; i < 400; ++i) {
                    const std::string id = "Walk_Forward_" + std::to_string(i);
                    TCommandBlock& block = document.newCommandBlock(id);
                    block.commandName = "Walk_Forward";
                    block.modifiedWaitTime = version * 100 + i;
                    document.attachSouthToNorth(id, above);
                    above = id;
                }
                TScriptFile::save(document, version % 2 == 1, file);
            }};
}

Saver voicePhrases(const std::string& root) {
    const std::string file = root + "data/voice-to-script.txt";
    return {file, changeFileExt(file, ".~txt"), [file](int version) {
                TVoiceCommandToScript table;
                for (int i = 0; i < 400; ++i) {
                    // Phrases are letters only: the number spelt in letters.
                    const std::string number{static_cast<char>('a' + i / 676),
                                             static_cast<char>('a' + i / 26 % 26),
                                             static_cast<char>('a' + i % 26)};
                    table.newMapping("dance " + number + " take " + std::string(version + 1, 'a'),
                                     "dance-" + std::to_string(i) + ".rsm");
                }
                table.saveToDisk(file);
            }};
}

Saver wiiMap(const std::string& root) {
    auto map = std::make_shared<TWiiMap>(kRobot, robotCodesPath() + kRobot + "-wiigestures.txt",
                                         robotCodesPath() + kRobot + "-wiimap.txt", robotCodesPath());
    const std::string file = root + "data/" + kRobot + "-wiimap.txt";
    return {file, changeFileExt(file, ".~txt"), [map, file](int version) {
                for (int i = 0; i < map->getElementCount(); ++i) {
                    map->getWiiMapElementByIndex(i).boundCommand =
                        "Command_" + std::to_string(version * 1000 + i);
                }
                map->SaveToFile(file);
            }};
}

Saver configuration(const std::string&) {
    const std::string file = IniFileName("quillon");
    if (!fileExists(file)) {
        // A well-filled file, so that a write takes a while.
        std::string text;
        for (int section = 0; section < 40; ++section) {
            text += "[SECTION_" + std::to_string(section) + "]\r\n";
            for (int key = 0; key < 20; ++key) {
                text += "KEY_" + std::to_string(key) + "=" + std::string(40, 'x') + "\r\n";
            }
        }
        StringToFile(text, file);
    }
    return {file, "", [file](int version) {
                TIniFile(file).writeInteger("MAIN_CONFIGURATION", "VERSION", version);
            }};
}

const std::map<std::string, Saver (*)(const std::string&)> kKinds{
    {"command-database", commandDatabase}, {"script", script},
    {"voice-phrases", voicePhrases},       {"wii-map", wiiMap},
    {"configuration", configuration},
};

std::string contentOf(const std::string& file) {
    return fileExists(file) ? loadStringFromFile(file) : std::string("(missing)");
}

// A child process saving in a loop until it is killed.
class SaveLoop {
public:
    explicit SaveLoop(const Saver& saver) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            try {
                if (write(ready[1], "s", 1) == 1) {
                    for (int i = 1;; ++i) {
                        saver.save(i % kVersions);
                    }
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "the save loop failed: %s\n", error.what());
            }
            _exit(1);
        }
        close(ready[1]);
        char byte = 0;
        started_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    SaveLoop(const SaveLoop&) = delete;
    SaveLoop& operator=(const SaveLoop&) = delete;
    ~SaveLoop() { kill(); }

    // Whether the child got as far as its loop.
    bool started() const { return started_; }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

class SaveUnderKillTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SaveUnderKillTest, EveryKillLeavesOneWholeVersionOfFileAndBackup) {
    const std::string kind = GetParam();
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
    forceDirectories(tree.userPath("data"));
    const Saver saver = kKinds.at(kind)(tree.userPath(""));

    // The versions whole, as the same save code writes them when nothing cuts it short.
    std::set<std::string> versions;
    const auto started = std::chrono::steady_clock::now();
    for (int version = 0; version < kVersions; ++version) {
        saver.save(version);
        versions.insert(contentOf(saver.file));
    }
    const auto saveTime = (std::chrono::steady_clock::now() - started) / kVersions;
    ASSERT_EQ(versions.size(), static_cast<size_t>(kVersions));
    saver.save(0);

    // Kills from the start of the loop to a few saves into it.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int64_t> delayUs(
        0, std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 4).count() + 5000);
    std::map<std::string, int> seen;
    int kills = 0;
    for (; kills < kKillsPerKind; ++kills) {
        SaveLoop child(saver);
        ASSERT_TRUE(child.started()) << "the saver did not start";
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        child.kill();
        const std::string content = contentOf(saver.file);
        ASSERT_TRUE(versions.count(content) == 1)
            << "torn " << saver.file << " after kill " << kills + 1 << ":\n"
            << content.substr(0, 300);
        ++seen[content];
        if (!saver.backup.empty()) {
            ASSERT_TRUE(versions.count(contentOf(saver.backup)) == 1)
                << "torn backup " << saver.backup << " after kill " << kills + 1;
        }
    }
    // The kills landed among the saves: more than one version was found in place.
    EXPECT_GT(seen.size(), 1u);
    std::printf("%s: %d kills, file found in %zu different versions, never torn\n", kind.c_str(), kills,
                seen.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveUnderKillTest,
                         ::testing::Values("command-database", "script", "voice-phrases", "wii-map",
                                           "configuration"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
