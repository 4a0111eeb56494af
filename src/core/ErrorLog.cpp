#include "ErrorLog.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "SharedConstants.h"

#include <ctime>
#include <mutex>

namespace quillon {

namespace {

// Keeps two threads from appending at the same time and dropping one entry.
std::mutex logMutex;

std::string shortDate() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // The user's locale decides the format, as for other dates the desktop shows.
    std::strftime(text, sizeof text, "%x", &local);
    return text;
}

} // namespace

void writeErrorLog(const std::string& message) {
    const std::lock_guard lock(logMutex);
    const std::string fileName = GetAppDirectory() + ERROR_LOG_FILENAME;
    std::string text = fileExists(fileName) ? loadStringFromFile(fileName) : std::string();
    text += "-------------------------------------\r\n";
    text += shortDate() + "\r\n";
    text += ">>>> " + message + "\r\n";
    text += "\r\n";
    StringToFile(text, fileName);
}

} // namespace quillon
