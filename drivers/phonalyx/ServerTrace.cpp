#include "ServerTrace.h"

#include "ModuleTrace.h"

namespace quillon::phonalyx {

bool traceEnabled() {
    return drivers::moduleTraceEnabled("phonalyx");
}

void trace(std::string_view text) {
    drivers::moduleTrace("phonalyx", text);
}

} // namespace quillon::phonalyx
