// What a USB-UIRT (or whatever sits on its port) answers: the GETVERSION reply (the first eight bytes
// or fewer), then status bytes while a frame waits to be taken.

#include "UirtSession.h"

#include <algorithm>

using namespace quillon::uuirt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t versionBytes = std::min<size_t>(size, 8);
    int error = 0;
    UirtSession::firmwareFromReply(std::vector<std::uint8_t>(data, data + versionBytes), error);
    for (size_t i = versionBytes; i < size; ++i) {
        if (UirtSession::dotxRawReply(data[i]) != UirtSession::DotxRawReply::notOurs) {
            break;
        }
    }
    return 0;
}
