/*
 * Finds which process holds a given loopback TCP connection by reading /proc. socketInode scans
 * the IPv4 socket table for this user's socket whose local port is peerPort and remote port is
 * ourPort, and loopbackPeerProcess then looks through every readable process's descriptor links
 * for that socket's inode.
 */
#include "LoopbackPeer.h"

#include <charconv>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace quillon {

namespace {

// The port of a /proc/net/tcp address ("0100007F:1F90").
std::optional<uint16_t> portOf(const std::string& address) {
    const size_t colon = address.find(':');
    unsigned port = 0;
    // from_chars reads the hex digits after the colon: "0100007F:1F90" gives 0x1F90, that is 8080.
    if (colon == std::string::npos ||
        std::from_chars(address.data() + colon + 1, address.data() + address.size(), port, 16).ec !=
            std::errc() ||
        port > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(port);
}

// The inode of this user's socket from peerPort to ourPort.
std::optional<unsigned long> socketInode(uint16_t peerPort, uint16_t ourPort) {
    // Only the IPv4 table is read.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        unsigned long timeout = 0;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        // Matching local against peerPort takes the peer's end of the connection, not our own
        // accepted socket, whose ports run the other way. nullopt from portOf never equals a port.
        if (portOf(local) == peerPort && portOf(remote) == ourPort && uid == ::getuid() && inode != 0) {
            return inode;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<pid_t> loopbackPeerProcess(uint16_t peerPort, uint16_t ourPort) {
    const auto inode = socketInode(peerPort, ourPort);
    if (!inode) {
        return std::nullopt;
    }
    // Descriptor links to sockets read as "socket:[inode]".
    const std::string wanted = "socket:[" + std::to_string(*inode) + "]";
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return std::nullopt;
    }
    std::optional<pid_t> owner;
    while (dirent* process = ::readdir(processes)) {
        pid_t pid = 0;
        const std::string name = process->d_name;
        // Only numeric entries of /proc are processes; others such as "self" fail to parse.
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) {
            continue;
        }
        const std::string fdFolder = "/proc/" + name + "/fd";
        DIR* descriptors = ::opendir(fdFolder.c_str());
        // Processes whose descriptors this user may not read are skipped silently.
        if (descriptors == nullptr) {
            continue;
        }
        while (dirent* descriptor = ::readdir(descriptors)) {
            char target[64];
            const std::string link = fdFolder + "/" + descriptor->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
            // readlink adds no terminator, so only length bytes are compared; a longer target is
            // cut at 64 and cannot match.
            if (length > 0 && std::string(target, static_cast<size_t>(length)) == wanted) {
                owner = pid;
                break;
            }
        }
        ::closedir(descriptors);
        if (owner) {
            break;
        }
    }
    ::closedir(processes);
    return owner;
}

} // namespace quillon
