#pragma once

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace quillon {

// The process at the other end of a loopback TCP connection to one of our ports: the process of this
// user whose socket goes from peerPort to ourPort. Nothing when no such socket of this user is found.
// Read from /proc, so it works only for processes this user may look into.
std::optional<pid_t> loopbackPeerProcess(uint16_t peerPort, uint16_t ourPort);

} // namespace quillon
