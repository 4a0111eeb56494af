/*
 * Holds helpers for system values: the area of a rectangle and readable texts for a ShellExecute
 * result code and for a socket error kind.
 */
#include "SystemMessages.h"

namespace quillon {

int64_t areaOfRect(const TRect& r) {
    // Each side length is widened to 64 bits before multiplying, so a large rectangle's area does
    // not overflow 32-bit arithmetic. A rectangle whose right lies left of its left edge gives a
    // negative area.
    return static_cast<int64_t>(r.right - r.left) * static_cast<int64_t>(r.bottom - r.top);
}

std::string ShellExecuteError(int code) {
    // Only the listed codes have messages. Any other value, such as a success result above 32,
    // reads as "No error."
    switch (code) {
    case 0:
        return "The operating system is out of memory or resources.";
    case 2:
        return "The specified file was not found.";
    case 3:
        return "The specified path was not found.";
    case 5:
        return "The operating system denied access to the specified file.";
    case 8:
        return "There was not enough memory to complete the operation.";
    case 11:
        return "The .exe file is invalid (non-Win32\xC2\xAE .exe or error in .exe image).";
    case 26:
        return "A sharing violation occurred.";
    case 27:
        return "The file name association is incomplete or invalid.";
    case 28:
        return "The DDE transaction could not be completed because the request timed out.";
    case 29:
        return "The DDE transaction failed.";
    case 30:
        return "The DDE transaction could not be completed because other DDE transactions were being "
               "processed.";
    case 31:
        return "There is no application associated with the given file name extension. This error will also "
               "be "
               "returned if you attempt to print a file that is not printable.";
    case 32:
        return "The specified dynamic-link library was not found.";
    default:
        return "No error.";
    }
}

std::string socketErrorToString(int kind) {
    // Kinds 0 to 6 have a message each; any other value is reported as unknown.
    switch (kind) {
    case 0:
        return "GENERAL socket error.";
    case 1:
        return "Socket SEND error.";
    case 2:
        return "Socket RECEIVE error.";
    case 3:
        return "Socket CONNECT error.";
    case 4:
        return "Socket DISCONNECT error.";
    case 5:
        return "Socket ACCEPT error.";
    case 6:
        return "Socket LOOKUP error.";
    default:
        return "Unknown socket error.";
    }
}

} // namespace quillon
