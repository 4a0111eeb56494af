/*
 * Builds the text of error reports and bug-report mails. A report holds the normalised message
 * plus details: error class, thread, a backtrace taken while building, and system lines read from
 * uname and /proc files. The mail is a mailto address with a percent-encoded subject and body.
 * Line breaks are CRLF throughout.
 */
#include "ErrorReport.h"

#include "SharedConstants.h"
#include "TextHelpers.h"

#include <cstdio>
#include <execinfo.h>
#include <fstream>
#include <sys/utsname.h>

namespace quillon {

namespace {

// Returns what follows the first colon on the first line that starts with key, trimmed; e.g.
// "MemTotal:  16318236 kB" gives "16318236 kB". A missing file or key gives "unknown".
std::string procValue(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (StartsWith(line, key, true)) {
            return trim(SplitOnce(line, ":", true).second);
        }
    }
    return "unknown";
}

std::string stackTrace() {
    // At most 64 frames are recorded; deeper stacks lose their outermost callers.
    void* frames[64];
    const int count = backtrace(frames, 64);
    // backtrace_symbols returns one allocated block, freed with a single free; when it gives null
    // the loop adds nothing.
    char** symbols = backtrace_symbols(frames, count);
    std::string text;
    for (int i = 0; i < count && symbols != nullptr; ++i) {
        text += std::string("  ") + symbols[i] + CRLF;
    }
    std::free(symbols);
    return text;
}

// Percent-encoding for a mailto: address.
std::string urlEncode(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        // Unreserved characters stay as they are; every other byte, including each byte of a
        // multi-byte UTF-8 character, becomes %XX, e.g. a space becomes %20.
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

std::string reportMessage(const std::string& message) {
    // CRLF is first turned into LF, so the second pass (LF to CRLF) does not double existing
    // pairs; e.g. "a\r\nb\n" becomes "a\r\nb\r\n".
    std::string text = ReplaceString(ReplaceString(message, "\r\n", "\n"), "\n", CRLF);
    const std::string trimmed = trim(text);
    // The text is trimmed only when a full stop is added. A message already ending in '.' keeps
    // its surrounding whitespace, and a blank message stays as it is.
    if (!trimmed.empty() && trimmed.back() != '.') {
        text = trimmed + ".";
    }
    return text;
}

std::string systemInformation() {
    utsname names{};
    // names is zero-initialised, so a failing uname leaves empty fields.
    uname(&names);
    std::string text;
    text +=
        std::string("Operating system: ") + names.sysname + " " + names.release + " " + names.version + CRLF;
    text += std::string("Machine: ") + names.machine + CRLF;
    text += "Distribution: " + procValue("/etc/os-release", "PRETTY_NAME") + CRLF;
    text += "Processor: " + procValue("/proc/cpuinfo", "model name") + CRLF;
    text += "Total memory: " + procValue("/proc/meminfo", "MemTotal") + CRLF;
    text += "Available memory: " + procValue("/proc/meminfo", "MemAvailable") + CRLF;
    return text;
}

TErrorReport buildErrorReport(const std::string& message, const std::string& errorClass,
                              const std::string& threadInfo) {
    TErrorReport report;
    report.message = reportMessage(message);
    report.details = "Exception class: " + errorClass + CRLF;
    // An empty threadInfo means the error came from the main thread.
    report.details +=
        threadInfo.empty() ? std::string("Thread: main") + CRLF : "Thread: " + threadInfo + CRLF;
    // The stack is captured here, where the report is built, not where the error was thrown.
    report.details += std::string(CRLF) + "Stack where the error was reported:" + CRLF + stackTrace();
    report.details += std::string(CRLF) + systemInformation();
    return report;
}

std::string reportAsText(const TErrorReport& report, const std::string& currentRobot) {
    return report.message + CRLF + CRLF + report.details + CRLF + "Version: " + PROGRAM_VERSION + CRLF +
           "Current robot: " + currentRobot;
}

std::string bugReportMailto(const std::string& address) {
    const std::string body =
        std::string(
            "This e-mail will send your computer hardware information as part of this e-mail message (see "
            "below).  It also will attach your audio files (*.RAW), voice command files, andscript files to "
            "this e-mail and send them to us for debugging purposes.") +
        CRLF + CRLF +
        "Thanks for using Quillon!  Please put any additional message you want us to see between the dashed "
        "lines "
        "below." +
        CRLF + CRLF + "-------------------- PUT YOUR MESSAGE HERE (IF ANY) ------" + CRLF +
        "-------------------- END USER TEXT ------------------------------" + CRLF + CRLF +
        "Quillon version: " + PROGRAM_VERSION + CRLF + CRLF + systemInformation();
    // Only the subject and body are encoded; the address goes in as stored in the setting.
    return "mailto:" + address + "?subject=" + urlEncode("Quillon Bug Report") + "&body=" + urlEncode(body);
}

} // namespace quillon
