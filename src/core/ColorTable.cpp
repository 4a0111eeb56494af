/*
 * Converts between colour names and their values through one fixed table. Names are looked up
 * front to back, values back to front. A name that shares its value with a later entry therefore
 * does not survive a round trip.
 */
#include "ColorTable.h"

#include "QuillonError.h"

#include <array>
#include <utility>

namespace quillon {

namespace {

// The order decides which name a shared value gets back.
constexpr std::array<std::pair<std::string_view, TColor>, 22> kColours{{
    {"clBlack", 0x000000},      {"clAqua", 0xFFFF00},    {"clBlue", 0xFF0000},    {"clCream", 0xF0FBFF},
    {"clDkGray", 0x808080},     {"clFuchsia", 0xFF00FF}, {"clGray", 0x808080},    {"clGreen", 0x008000},
    {"clLime", 0x00FF00},       {"clLtGray", 0xC0C0C0},  {"clMaroon", 0x000080},  {"clMedGray", 0xA4A0A0},
    {"clMoneyGreen", 0xC0DCC0}, {"clNavy", 0x800000},    {"clOlive", 0x008080},   {"clPurple", 0x800080},
    {"clRed", 0x0000FF},        {"clSilver", 0xC0C0C0},  {"clSkyBlue", 0xF0CAA6}, {"clTeal", 0x808000},
    {"clWhite", 0xFFFFFF},      {"clYellow", 0x00FFFF},
}};

} // namespace

TColor stringToColor(std::string_view name) {
    // Returns the first exact, case-sensitive match; "clgray" is refused.
    for (const auto& [label, value] : kColours) {
        if (label == name) {
            return value;
        }
    }
    throw EQuillonError("(stringToColor) Invalid color name: " + inputExcerpt(name));
}

std::string TColorToLabel(TColor colour) {
    // Searching from the end makes the later duplicate win. 0x808080 belongs to both clDkGray and
    // clGray, so a group loaded as "clDkGray" is saved as "clGray".
    for (auto it = kColours.rbegin(); it != kColours.rend(); ++it) {
        if (it->second == colour) {
            return std::string(it->first);
        }
    }
    throw EQuillonError("(TColorToLabel) Unknown TColor value: " + std::to_string(colour) + ".");
}

} // namespace quillon
