// A script file of the factory Robosapien V1, the walks along its chains, and its save read back.

#include "FuzzInput.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "ScriptFile.h"

#include <memory>

using namespace quillon;

namespace {

// Each block is visited by index, and its chain ends, its gang and its connection points are asked
// for. The results are thrown away, so only a throw or a crash shows.
void walkChains(const TScriptDocument& document) {
    for (int i = 0; i < document.count(); ++i) {
        const std::string& id = document.getCommandBlockByIndex(i).blockID;
        document.endOfNorthernChain(id);
        document.endOfSouthernChain(id);
        document.southernChainGang(id);
        // Directions 0 to 3 are the four connection points of a block.
        for (int direction = 0; direction < 4; ++direction) {
            document.getConnectionPoint(id, direction);
        }
    }
    document.getFirstCommandBlock();
    document.isEmptyScript();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TRobosapienCommands& commands = fuzz::factoryCommands();
    const auto& tree = fuzz::fuzzTree();
    tree.write(tree.userPath("s.rsm"), std::string(reinterpret_cast<const char*>(data), size));
    TScriptFileContent content;
    try {
        // Only an EQuillonError is allowed when a load fails; any other exception reaches the
        // fuzzer.
        content = TScriptFile::load(tree.userPath("s.rsm"), commands);
    } catch (const EQuillonError& error) {
        fuzz::expectNamesFile(error, tree.userPath("s.rsm"));
        // A rejected file ends the run, since there is no document to walk or save.
        return 0;
    }
    // Once a file has loaded, any std::exception from walking, saving or reloading is a fault.
    try {
        walkChains(*content.document);
        // A save reads back to the same lines.
        TScriptFile::save(*content.document, content.loop, tree.userPath("saved.rsm"));
        const TScriptFileContent saved = TScriptFile::load(tree.userPath("saved.rsm"), commands);
        // The round trip is compared as the lines the saver writes, loop setting included.
        if (TScriptFile::toLines(*saved.document, saved.loop) !=
            TScriptFile::toLines(*content.document, content.loop)) {
            fuzz::fault("a saved script reads back differently");
        }
    } catch (const std::exception& error) {
        fuzz::fault(std::string("a loaded script fails: ") + error.what());
    }
    return 0;
}
