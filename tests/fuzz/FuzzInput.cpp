/*
 * Shared helpers for the fuzz targets: they split the input into file texts, keep one temporary
 * program tree for the whole run, and copy factory data into that tree, loading it once on first
 * use. factoryRobots and factoryCommands write their sources into the tree before building from
 * it. fault prints its reason and aborts, and expectNamesFile calls it when an error message lacks
 * the file name.
 */
#include "FuzzInput.h"

#include "FileHelpers.h"
#include "RobosapienCommands.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quillon::fuzz {

// With maxParts 2, the input a, NUL, b, NUL, c gives "a" and then b, NUL, c; an input with no NUL,
// such as "a", gives "a" and an empty part, because resize pads the rest.
std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t maxParts) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t nul = text.find('\0', start);
        if (nul == std::string::npos) {
            break;
        }
        parts.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    parts.push_back(text.substr(start));
    parts.resize(maxParts);
    return parts;
}

testbed::TempTree& fuzzTree() {
    // A portable tree whatever layout the test run uses: the targets put their fixtures (patterns,
    // prompts) where the build tree keeps them, through the program's own writers.
    static testbed::TempTree tree(testbed::TreeLayout::portable);
    return tree;
}

std::string factoryFile(const std::string& relative) {
    return std::string(QUILLON_SOURCE_DIR) + "/data/" + relative;
}

TFactoryRobots& factoryRobots() {
    static const std::unique_ptr<TFactoryRobots> made = [] {
        fuzzTree().write("codes/ROBOT-LIST.TXT", loadStringFromFile(factoryFile("codes/ROBOT-LIST.TXT")));
        return std::make_unique<TFactoryRobots>();
    }();
    return *made;
}

// Only GROUP: lines whose seventh field is a plain file name are served; a picture already in
// graphics/ is left alone, so repeated calls write each name once.
void provideGroupBitmaps(const std::string& database) {
    for (const std::string& line : splitLines(database)) {
        const std::string text = trim(line);
        if (!StartsWith(text, "GROUP:", false)) {
            continue;
        }
        const TDynamicStringArray fields = Split(text, ',', true);
        if (fields.size() > 6 && isPlainFileName(trim(fields[6])) &&
            !fileExists(fuzzTree().path("graphics/" + trim(fields[6])))) {
            fuzzTree().write("graphics/" + trim(fields[6]), "BM");
        }
    }
}

const TRobosapienCommands& factoryCommands() {
    static const std::unique_ptr<TRobosapienCommands> commands = [] {
        const auto& tree = fuzzTree();
        for (const std::string file : {"ROBOSAPIEN_V1-codes.txt", "common-pseudo-commands.txt"}) {
            const std::string text = loadStringFromFile(factoryFile("codes/" + file));
            provideGroupBitmaps(text);
            tree.write("codes/" + file, text);
        }
        return std::make_unique<TRobosapienCommands>("ROBOSAPIEN_V1",
                                                     tree.path("codes/ROBOSAPIEN_V1-codes.txt"));
    }();
    return *commands;
}

void expectNamesFile(const std::exception& error, const std::string& fileName) {
    if (std::string(error.what()).find(fileName) == std::string::npos) {
        fault("error without the file name " + fileName + ": " + error.what());
    }
}

// Aborting makes the fuzzer record the input as a crash.
void fault(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
}

} // namespace quillon::fuzz
