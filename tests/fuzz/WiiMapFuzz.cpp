// A Wii map with its gesture list (the input's two parts, split at a NUL byte), bound to the factory
// Robosapien V1's commands, and its save read back.

#include "FuzzInput.h"
#include "RobosapienCommands.h"
#include "WiiMap.h"

#include <memory>

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TRobosapienCommands& commands = fuzz::factoryCommands();
    // A command counts as existing only when the factory command list finds it by that name.
    const auto commandExists = [&commands](const std::string& name) {
        return commands.findCommandByName(name) != nullptr;
    };
    const auto& tree = fuzz::fuzzTree();
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 2);
    tree.write(tree.userPath("data/TOY-wiimap.txt"), parts[0]);
    tree.write(tree.userPath("data/TOY-wiigestures.txt"), parts[1]);
    // When the helper hands back no map, the input ends there.
    const auto map = fuzz::loadOrExpectNamedRefusal<EWiiMapFileError>(
        [&] {
            return std::make_unique<TWiiMap>("TOY", tree.userPath("data/TOY-wiigestures.txt"),
                                             tree.userPath("data/TOY-wiimap.txt"), tree.path("codes/"),
                                             commandExists);
        },
        tree.root());
    if (!map) {
        return 0;
    }
    // A map that loads must survive every element lookup, every gesture translation, a save and a
    // reload. Any exception is reported as a fault.
    try {
        for (int i = 0; i < map->getElementCount(); ++i) {
            const TWiiMapElement& element = map->getWiiMapElementByIndex(i);
            map->findElementByCommandName(element.boundCommand);
        }
        for (const std::string& gesture : map->gestureNames()) {
            // Every gesture name in the list is translated with the same "nunchakuC" first
            // argument.
            map->gestureToRobotCommand("nunchakuC", gesture);
        }
        map->SaveToFile(tree.userPath("data/saved-wiimap.txt"));
        // The saved map is read back with the same gesture list and codes folder. Only a throw is
        // checked here, not equality.
        const TWiiMap saved("TOY", tree.userPath("data/TOY-wiigestures.txt"),
                            tree.userPath("data/saved-wiimap.txt"), tree.path("codes/"), commandExists);
    } catch (const std::exception& error) {
        fuzz::fault(std::string("a loaded Wii map fails: ") + error.what());
    }
    return 0;
}
