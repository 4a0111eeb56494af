// A robot's command database with the file it includes (the input's two parts, split at a NUL byte).

#include "FuzzInput.h"
#include "RobosapienCommands.h"

#include <memory>

using namespace quillon;

// The first part is the robot's database and the second is the file it includes; both are scanned
// for group pictures before being written, so their group lines get past the picture check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 2);
    fuzz::provideGroupBitmaps(parts[0]);
    fuzz::provideGroupBitmaps(parts[1]);
    tree.write("codes/TOY-codes.txt", parts[0]);
    tree.write("codes/common-pseudo-commands.txt", parts[1]);
    // Null when the database was refused; the refusal must then name its file or the program
    // folder.
    const auto commands = fuzz::loadOrExpectNamedRefusal<ECommandFileError>(
        [&tree] { return std::make_unique<TRobosapienCommands>("TOY", tree.path("codes/TOY-codes.txt")); },
        tree.root());
    if (!commands) {
        return 0;
    }
    try {
        // Every phrase of both the full and the reduced list is looked up as a command and as a
        // group.
        for (const bool reduced : {false, true}) {
            for (const std::string& phrase : commands->getListOfVoiceRecognitionPhrases(reduced)) {
                commands->getCommandByRecoPhrase(phrase);
                commands->getCommandGroupByRecoPhrase(phrase);
            }
        }
        for (int i = 0; i < commands->getCommandGroupCount(); ++i) {
            commands->getCommandsInGroup(commands->getCommandGroupDetailsByIndex(i).groupName);
        }
        for (int i = 0; i < commands->getCommandCount(); ++i) {
            const TCommandDetails& command = commands->getCommandDetailsByIndex(i);
            commands->getCommandByName(command.commandName);
            commands->getCommandBySpecialUsageLabel(command.specialUsageLabel);
        }
        // What a save writes loads again to the same commands.
        commands->SaveToFile(tree.userPath("TOY-saved.txt"));
        const TRobosapienCommands saved("TOY", tree.userPath("TOY-saved.txt"));
        // Only the command and group counts are compared between the two loads.
        if (saved.getCommandCount() != commands->getCommandCount() ||
            saved.getCommandGroupCount() != commands->getCommandGroupCount()) {
            fuzz::fault("the saved database differs");
        }
    } catch (const std::exception& error) {
        fuzz::fault(std::string("a loaded database fails: ") + error.what());
    }
    return 0;
}
