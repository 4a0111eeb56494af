#pragma once

#include "DataLayout.h"
#include "PassParameters.h"
#include "QuillonError.h"
#include "RobotList.h"
#include "TempTree.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// Helpers the fuzz targets share: the input cut into the files a parser reads, and a program folder
// for the whole run.
namespace quillon {
class TRobosapienCommands;
}

namespace quillon::fuzz {

// The input's parts, split at NUL bytes: a parser that reads several files (a main file and the one it
// includes) gets one part each. At most maxParts; the last part takes the rest, NULs and all.
std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t maxParts);

// A throw-away program folder, made once for the whole run (every program path points into it) and
// removed at exit.
testbed::TempTree& fuzzTree();

// A file of the factory tree in the sources (data/...).
std::string factoryFile(const std::string& relative);

// The pictures the groups of a command database name, as the build installs them in graphics/, so
// a database gets past that check to its other lines.
void provideGroupBitmaps(const std::string& database);

// The factory robot list in the fuzz tree, with its data layout and trigger parameters.
struct TFactoryRobots {
    TFactoryRobots() : layout(robots), passParameters(layout) {}
    TRobotList robots;
    TDataLayout layout;
    TPassParameters passParameters;
};
// Made once, on first use.
TFactoryRobots& factoryRobots();

// The factory command database of the Robosapien V1, loaded once.
const TRobosapienCommands& factoryCommands();

// A loader's error must tell the user which file is wrong: one that does not name it is a fault, and
// stops the run like a crash.
void expectNamesFile(const std::exception& error, const std::string& fileName);
// Stops the run like a crash, saying why.
[[noreturn]] void fault(const std::string& why);

// What make() loads (a pointer), or null when the input was refused; the refusal must name the file
// its FileError carries, or at least the program folder.
template <class FileError, class Make>
auto loadOrExpectNamedRefusal(Make make, const std::string& folder) -> decltype(make()) {
    try {
        return make();
    } catch (const FileError& error) {
        expectNamesFile(error, error.fileName);
    } catch (const EQuillonError& error) {
        expectNamesFile(error, folder);
    }
    return nullptr;
}

} // namespace quillon::fuzz
