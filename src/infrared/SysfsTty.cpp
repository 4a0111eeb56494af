/*
 * Finds the USB vendor and product ids of the device a tty sits under. It resolves the tty's sysfs
 * device link, then walks up the resolved path until one directory holds both id files.
 */
#include "SysfsTty.h"

#include <filesystem>
#include <fstream>

namespace quillon {

namespace fs = std::filesystem;

namespace {

// Reads the file's first whitespace-separated token as hex. A missing file, an empty file or text
// stoul cannot parse gives nothing.
std::optional<uint16_t> readHexFile(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) {
        return std::nullopt;
    }
    try {
        return static_cast<uint16_t>(std::stoul(text, nullptr, 16));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<TUsbId> usbIdOfTty(const std::string& ttyName) {
    std::error_code ec;
    // canonical resolves the link, so the loop walks real parent directories; a tty with no device
    // link sets ec and gives nothing.
    fs::path device = fs::canonical(fs::path("/sys/class/tty") / ttyName / "device", ec);
    if (ec) {
        return std::nullopt;
    }
    // The USB device is the first ancestor that carries both ids.
    for (; !device.empty() && device != device.root_path(); device = device.parent_path()) {
        const auto vendor = readHexFile(device / "idVendor");
        const auto product = readHexFile(device / "idProduct");
        if (vendor && product) {
            return TUsbId{*vendor, *product};
        }
    }
    return std::nullopt;
}

} // namespace quillon
