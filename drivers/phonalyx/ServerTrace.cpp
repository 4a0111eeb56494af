/*
 * Routes the phonalyx trace switch and trace lines to the drivers' module trace under the name
 * "phonalyx".
 */
#include "ServerTrace.h"

#include "ModuleTrace.h"

namespace quillon::phonalyx {

bool traceEnabled() noexcept {
    return drivers::moduleTraceEnabled("phonalyx");
}

void trace(std::string_view text) noexcept {
    drivers::moduleTrace("phonalyx", text);
}

} // namespace quillon::phonalyx
