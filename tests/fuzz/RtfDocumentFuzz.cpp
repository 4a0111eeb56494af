// A rich-text help document.

#include "RtfDocument.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is parsed as RTF and flattened; only a crash counts.
    plainText(parseRtf(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
