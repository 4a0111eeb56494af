/*
 * Converts between text and booleans or numbers in fixed formats that do not depend on the locale.
 * myVal checks the whole text against a strict decimal grammar before handing it to
 * std::from_chars, and iMyVal builds on myVal. strToInt parses integers directly with from_chars.
 * Text that does not parse raises EConvertError, and values that do not fit raise ERangeError
 * through raiseRange.
 */
#include "Conversions.h"

#include "QuillonError.h"
#include "TextHelpers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quillon {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts [sign] digits [. digits] [(e|E) [sign] digits] with at least one mantissa digit.
bool isFixedDecimal(std::string_view s) {
    size_t i = 0;
    // digits consumes a run of digits from i and returns its length, so the mantissa can be
    // counted on both sides of the point: ".5" and "5." pass, while "." or "+" alone fail, and so
    // does "1e" because its exponent has no digits.
    auto digits = [&] {
        const size_t start = i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
        }
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    size_t mantissaDigits = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    // Anything left over, such as blanks or "1.5x", rejects the text; this also keeps out "inf"
    // and "nan", which from_chars would otherwise take.
    return i == s.size();
}

[[noreturn]] void raiseRange() {
    throw ERangeError("Range check error");
}

} // namespace

std::string booleanToString(bool b) {
    return b ? "true" : "false";
}

bool stringToBoolean(std::string_view s) {
    return upperCase(s) == "TRUE";
}

double myVal(std::string_view s) {
    if (!isFixedDecimal(s)) {
        throw EConvertError("(myVal) illegal string.");
    }
    // from_chars takes no leading plus sign.
    const std::string_view digits = (s.front() == '+') ? s.substr(1) : s;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflowing text such as "1e999" raises the range error, not the conversion error.
    if (ec == std::errc::result_out_of_range) {
        raiseRange();
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        throw EConvertError("(myVal) illegal string.");
    }
    return value;
}

int32_t iMyVal(std::string_view s) {
    // Truncation comes before the range check, so "2147483647.9" gives 2147483647 and "-2.7" gives
    // -2.
    const double value = std::trunc(myVal(s));
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        raiseRange();
    }
    return static_cast<int32_t>(value);
}

int32_t strToInt(std::string_view s) {
    // Only one plus is stripped: "+" alone leaves an empty text and "++5" leaves a plus that
    // from_chars rejects. Blanks and trailing characters also fail, and a value beyond 32 bits
    // raises the conversion error here, not the range error.
    const std::string_view text = (!s.empty() && s.front() == '+') ? s.substr(1) : s;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw EConvertError("'" + inputExcerpt(s) + "' is not a valid integer value");
    }
    return value;
}

std::string SStr(int32_t n) {
    return std::to_string(n);
}

std::string SStr(int64_t n) {
    return std::to_string(n);
}

int64_t roundHalfEven(double value) {
    // nearbyint follows the default rounding mode, which rounds halves to even.
    const double rounded = std::nearbyint(value);
    // The bounds sit just inside the int64_t range so that the cast below is defined, and NaN
    // fails both comparisons and raises too. Under the default mode, 2.5 gives 2 and 3.5 gives 4.
    if (!(rounded >= -9.2e18 && rounded <= 9.2e18)) {
        raiseRange();
    }
    return static_cast<int64_t>(rounded);
}

int32_t checkedInt32(int64_t value) {
    // For example, 2147483648 raises, while 2147483647 is returned unchanged.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        raiseRange();
    }
    return static_cast<int32_t>(value);
}

} // namespace quillon
