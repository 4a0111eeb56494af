#include "DriverTrace.h"

#include "ModuleTrace.h"

namespace quillon::uuirt {

bool traceEnabled() {
    return drivers::moduleTraceEnabled("uuirtdrv");
}

void trace(std::string_view text) {
    drivers::moduleTrace("uuirtdrv", text);
}

} // namespace quillon::uuirt
