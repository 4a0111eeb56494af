/*
 * Forwards trace checks and lines to the shared module tracer, tagged as uuirtdrv.
 */
#include "DriverTrace.h"

#include "ModuleTrace.h"

namespace quillon::uuirt {

bool traceEnabled() noexcept {
    return drivers::moduleTraceEnabled("uuirtdrv");
}

void trace(std::string_view text) noexcept {
    drivers::moduleTrace("uuirtdrv", text);
}

} // namespace quillon::uuirt
