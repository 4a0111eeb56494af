#pragma once

#include "SkypeServices.h"

namespace quillon {

// The Skype link's services on this platform: the client's D-Bus API on the session bus and a TCP
// server on 127.0.0.1 for the call's audio.
TSkypeServices platformSkypeServices();

} // namespace quillon
