// The USB-UIRT driver's Pronto codes, and the DOTXRAW frames made of them.

#include "DotxRawFrame.h"
#include "ProntoSignal.h"

#include <cstdlib>

using namespace quillon::uuirt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<ProntoSignal> signal =
        ProntoSignal::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!signal) {
        return 0;
    }
    signal->carrierHz();
    signal->cycleMicroseconds();
    for (const std::vector<int>* sequence : {&signal->once, &signal->repeat}) {
        if (const std::optional<DotxRawFrame> frame =
                DotxRawFrame::fromSequence(*sequence, signal->frequencyWord)) {
            // The command's length byte counts what follows it.
            if (frame->bytes().size() < 2 || frame->bytes()[1] + 2u != frame->bytes().size()) {
                std::abort();
            }
        }
    }
    return 0;
}
