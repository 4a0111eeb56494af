/*
 * Decides from the QUILLON_TRACE environment variable whether a module traces, and writes its
 * trace lines to standard error. The variable is read afresh on every call and split at commas;
 * each entry is trimmed of spaces and tabs and compared, ignoring ASCII case, with the module's
 * name or "all". Lines are printed one at a time under a single mutex.
 */
#include "ModuleTrace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace quillon::drivers {

namespace {

std::mutex traceMutex;

// Only the ASCII letters A to Z are folded, so texts of different lengths never match and other
// bytes must be equal.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// For example, "Phonalyx, ALL" yields the entries "Phonalyx" and "ALL", and the second matches
// every module; an empty entry from ",," trims to empty.
bool moduleTraceEnabled(std::string_view module) noexcept {
    const char* setting = std::getenv("QUILLON_TRACE");
    if (setting == nullptr) {
        return false;
    }
    std::string_view rest(setting);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = trimmed(rest.substr(0, comma));
        if (sameText(name, "all") || sameText(name, module)) {
            return true;
        }
        // The last entry has no comma after it, so the loop ends once that entry has been checked.
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return false;
}

void moduleTrace(std::string_view module, std::string_view text) noexcept {
    if (!moduleTraceEnabled(module)) {
        return;
    }
    // A trace line is not worth failing a call for.
    try {
        // Locking a std::mutex can throw std::system_error, and catching it keeps the function
        // noexcept.
        const std::lock_guard lock(traceMutex);
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(module.size()), module.data(),
                     static_cast<int>(text.size()), text.data());
    } catch (const std::system_error&) {
    }
}

} // namespace quillon::drivers
