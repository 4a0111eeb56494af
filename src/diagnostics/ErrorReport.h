#pragma once

#include <string>

namespace quillon {

// What the error report shows and copies: the message, and our technical details (error class,
// where it was raised, a stack trace where the platform gives one, system lines).
struct TErrorReport {
    std::string message;
    std::string details;
};

// The message with line breaks made CR LF and a full stop ensured at its end.
std::string reportMessage(const std::string& message);

// threadInfo names the worker thread for errors handed over from one; empty for the main thread.
TErrorReport buildErrorReport(const std::string& message, const std::string& errorClass,
                              const std::string& threadInfo);

// Message, details, then the version and current robot lines.
std::string reportAsText(const TErrorReport& report, const std::string& currentRobot);

// The bug-report mail as a mailto: address for the desktop's mail client.
std::string bugReportMailto(const std::string& address);

// System lines from uname and /proc, "name: value" each.
std::string systemInformation();

} // namespace quillon
