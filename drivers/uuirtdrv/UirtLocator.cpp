#include "UirtLocator.h"

#include "DriverTrace.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillon::uuirt {

namespace {

constexpr const char* kTtyClass = "/sys/class/tty";
constexpr std::string_view kUsbSerialPrefix = "ttyUSB";
constexpr std::string_view kVendorId = "0403";
constexpr std::string_view kProductId = "f850";

// Content of a sysfs attribute without its trailing newline, lower case; nothing when absent.
std::optional<std::string> readAttribute(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Attributes are short; read whole before anything that may throw, so the file is always closed.
    char buffer[256];
    std::size_t length = 0;
    ssize_t got = 0;
    while (length < sizeof buffer && (got = ::read(fd, buffer + length, sizeof buffer - length)) > 0) {
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    std::string text(buffer, length);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Walks from the tty's device up to the first USB device (the first ancestor with an idVendor).
bool belongsToUsbUirt(const std::string& ttyName) {
    const std::string link = std::string(kTtyClass) + "/" + ttyName + "/device";
    char resolved[PATH_MAX];
    if (::realpath(link.c_str(), resolved) == nullptr) {
        return false;
    }
    for (std::string dir = resolved; dir != "/" && dir != "/sys" && dir != "/sys/devices";
         dir = parentOf(dir)) {
        const std::optional<std::string> vendor = readAttribute(dir + "/idVendor");
        if (!vendor) {
            continue;
        }
        const std::optional<std::string> product = readAttribute(dir + "/idProduct");
        trace(ttyName + ": USB device " + *vendor + ":" + product.value_or("?") + " at " + dir);
        return *vendor == kVendorId && product == kProductId;
    }
    return false;
}

// ttyUSB names with their port numbers, so that ttyUSB2 comes before ttyUSB10.
std::vector<std::pair<long, std::string>> usbSerialPorts() {
    std::vector<std::pair<long, std::string>> ports;
    // Closed however the listing ends, running out of memory included.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(kTtyClass), &::closedir);
    if (!dir) {
        return ports;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, kUsbSerialPrefix.size()) != kUsbSerialPrefix) {
            continue;
        }
        const std::string digits(name.substr(kUsbSerialPrefix.size()));
        if (digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
            continue;
        }
        ports.emplace_back(std::strtol(digits.c_str(), nullptr, 10), std::string(name));
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace

std::optional<std::string> findUsbUirtNode() {
    for (const auto& [number, name] : usbSerialPorts()) {
        if (belongsToUsbUirt(name)) {
            return "/dev/" + name;
        }
    }
    return std::nullopt;
}

} // namespace quillon::uuirt
