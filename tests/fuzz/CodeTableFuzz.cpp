// A transmitter's code table with the file it includes (the input's two parts, split at a NUL byte),
// and every code in it read the way each transmitter reads its own.

#include "CodeTable.h"
#include "Conversions.h"
#include "FuzzInput.h"
#include "ProntoCode.h"
#include "PulseCode.h"
#include "QuillonError.h"

using namespace quillon;

namespace {

void readCode(const std::string& text) {
    try {
        strToInt(text); // the LEGO tower's
    } catch (const EQuillonError&) {
    }
    try {
        const TPulseCode pulses = parsePulseCode(text); // the Linux transmitters' and the virtual robot's
        pulses.frameMicroseconds();
        if (parsePulseCode(pulses.toString()) != pulses) {
            fuzz::fault("a pulse code does not read back: " + text);
        }
        decodeRobotFrame(std::vector<double>(pulses.durations.begin(), pulses.durations.end()));
    } catch (const EQuillonError&) {
    }
    try {
        const TProntoCode pronto = parseProntoCode(text); // the USB-UIRT's
        pronto.carrierHz();
        decodeRobotFrame(prontoMicroseconds(pronto, pronto.once));
        decodeRobotFrame(prontoMicroseconds(pronto, pronto.repeat));
    } catch (const EQuillonError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 2);
    tree.write("codes/TOY-lirc.txt", parts[0]);
    tree.write("codes/common-codes.txt", parts[1]);
    try {
        const TCodeTable table(tree.path("codes/"), tree.path("codes/TOY-lirc.txt"));
        for (const TCodeEntry& entry : table.entries()) {
            table.findCode(entry.name);
            readCode(entry.code);
        }
    } catch (const EQuillonError& error) {
        fuzz::expectNamesFile(error, tree.root());
    }
    return 0;
}
