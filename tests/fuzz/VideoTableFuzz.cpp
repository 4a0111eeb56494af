// A video help table with the file it includes (the input's two parts, split at a NUL byte).

#include "FuzzInput.h"
#include "QuillonError.h"
#include "VideoHelpManager.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 2);
    tree.write("codes/TOY-command-to-youtube-url.txt", parts[0]);
    tree.write("codes/video-help-youtube-url.txt", parts[1]);
    try {
        const TVideoHelpManager table("TOY", tree.path("codes/TOY-command-to-youtube-url.txt"));
        for (int i = 0; i < table.count(); ++i) {
            table.getVideoHelpObjectByName(table.entry(i).topic);
        }
    } catch (const EQuillonError& error) {
        fuzz::expectNamesFile(error, tree.root());
    }
    return 0;
}
