// A robot's voice phrases for scripts (voice-to-script.txt), and its save read back.

#include "FuzzInput.h"
#include "QuillonError.h"
#include "VoiceCommandToScript.h"

using namespace quillon;

// The whole input becomes voice-to-script.txt. A load refused with an EQuillonError must name that
// file. A table that loads must then answer every lookup, save, and read back equal to itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    tree.write(tree.userPath("voice-to-script.txt"), std::string(reinterpret_cast<const char*>(data), size));
    TVoiceCommandToScript table;
    try {
        table.LoadFromFile(tree.userPath("voice-to-script.txt"));
    } catch (const EQuillonError& error) {
        fuzz::expectNamesFile(error, tree.userPath("voice-to-script.txt"));
        return 0;
    }
    try {
        for (const std::string& phrase : table.getListOfVoiceRecognitionPhrases()) {
            // Each phrase's script is looked up again by its file name, so both lookups run over
            // every entry the load produced.
            table.findByScriptFilename(table.findByVoiceCommand(phrase));
        }
        table.SaveToFile(tree.userPath("saved.txt"));
        TVoiceCommandToScript saved;
        saved.LoadFromFile(tree.userPath("saved.txt"));
        if (!saved.Equals(&table)) {
            fuzz::fault("a saved voice table reads back differently");
        }
    } catch (const std::exception& error) {
        fuzz::fault(std::string("a loaded voice table fails: ") + error.what());
    }
    return 0;
}
