/*
 * ASCII-only case folding underlies every case-insensitive routine here: upperChar and the private
 * findFrom feed compareText, sameText, ScanF, ExtractField, SplitOnce and ReplaceString, so bytes
 * above 127 always compare exactly. The splitting, searching, replacing and array helpers return
 * new strings or arrays and leave their inputs as they are. Positions cross the public boundary
 * 1-based, with 0 for not found, while findFrom works 0-based with npos. inputExcerpt and
 * appendUtf8 work on UTF-8 at byte level for messages and encoders.
 */
#include "TextHelpers.h"

#include "QuillonError.h"

#include <algorithm>
#include <cstdlib>

namespace quillon {

namespace {

// Only a to z change, so UTF-8 bytes and other scripts pass through untouched.
char upperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isBlank(char c) {
    // The unsigned cast keeps bytes 128 to 255 from counting as blank; space, tab, CR, LF and
    // every other control below 32 are blank.
    return static_cast<unsigned char>(c) <= 32;
}

// 0-based index of needle in haystack at or after from, or npos.
size_t findFrom(std::string_view needle, std::string_view haystack, size_t from, bool caseSensitive) {
    // An empty needle counts as absent, so ScanF returns 0 for it; a start past the end is absent
    // too.
    if (needle.empty() || from > haystack.size()) {
        return std::string_view::npos;
    }
    if (caseSensitive) {
        return haystack.find(needle, from);
    }
    // The case-insensitive path compares byte by byte through upperChar; the iterator is turned
    // back into an index from the start of haystack, not from from.
    auto it =
        std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(), needle.begin(),
                    needle.end(), [](char a, char b) { return upperChar(a) == upperChar(b); });
    return it == haystack.end() ? std::string_view::npos : static_cast<size_t>(it - haystack.begin());
}

} // namespace

std::string trim(std::string_view s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && isBlank(s[first])) {
        ++first;
    }
    while (last > first && isBlank(s[last - 1])) {
        --last;
    }
    return std::string(s.substr(first, last - first));
}

std::string upperCase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), upperChar);
    return out;
}

std::string lowerCase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

bool sameText(std::string_view a, std::string_view b) {
    // The size check is a shortcut; compareText alone would also report different lengths as
    // unequal.
    return a.size() == b.size() && compareText(a, b) == 0;
}

int compareText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared unsigned after upper-casing, so 'a' and 'A' tie, and any byte above
        // 127 sorts after all ASCII.
        const auto ca = static_cast<unsigned char>(upperChar(a[i]));
        const auto cb = static_cast<unsigned char>(upperChar(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // When one string is a prefix of the other, the shorter sorts first, so "ab" comes before
    // "abc".
    return a.size() < b.size() ? -1 : 1;
}

TDynamicStringArray Split(std::string_view s, char delimiter, bool keepEmpty) {
    TDynamicStringArray result;
    // Each token is trimmed before the empty check, so "a, ,b" with keepEmpty false gives a and b;
    // the loop ends once the rest is empty, so "a," yields only a even with keepEmpty.
    while (!s.empty()) {
        const size_t pos = s.find(delimiter);
        std::string token = trim(s.substr(0, pos));
        s = (pos == std::string_view::npos) ? std::string_view() : s.substr(pos + 1);
        if (keepEmpty || !token.empty()) {
            result.push_back(std::move(token));
        }
    }
    return result;
}

std::pair<std::string, std::string> SplitOnce(std::string_view s, std::string_view separator,
                                              bool trimParts) {
    // The separator is matched ignoring case at its first occurrence. Example: "Key = Val" with
    // "=" and trimParts gives "Key" and "Val"; without a separator the whole input comes first and
    // the second part is empty.
    const std::string input = trimParts ? trim(s) : std::string(s);
    const size_t pos = findFrom(separator, input, 0, false);
    if (pos == std::string::npos) {
        return {input, std::string()};
    }
    std::string before = input.substr(0, pos);
    std::string after = input.substr(pos + separator.size());
    if (trimParts) {
        return {trim(before), trim(after)};
    }
    return {before, after};
}

TDynamicStringArray SplitObeyQuotedStrings(std::string_view s, char delimiter, bool keepQuotes,
                                           char quoteChar) {
    TDynamicStringArray result;
    std::string token;
    bool insideQuotes = false;
    for (char c : s) {
        // Each quoteChar toggles quoting and there is no escape for a literal quote; delimiters
        // inside quotes stay in the token. Example: a,"b,c",,d with keepQuotes false gives a, b,c
        // and d, as empty tokens are dropped and none is trimmed.
        if (c == quoteChar) {
            insideQuotes = !insideQuotes;
            if (keepQuotes) {
                token += c;
            }
        } else if (insideQuotes || c != delimiter) {
            token += c;
        } else if (!token.empty()) {
            result.push_back(token);
            token.clear();
        }
    }
    if (!token.empty()) {
        result.push_back(token);
    }
    return result;
}

std::string implode(const TDynamicStringArray& array, std::string_view glue) {
    std::string out;
    for (size_t i = 0; i < array.size(); ++i) {
        if (i > 0) {
            out += glue;
        }
        out += array[i];
    }
    return out;
}

TDynamicStringArray appendStringArrays(const TDynamicStringArray& a, const TDynamicStringArray& b) {
    TDynamicStringArray out(a);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

TDynamicStringArray stringToStringArray(const std::string& s) {
    return TDynamicStringArray{s};
}

TDynamicStringArray sortStringArray(const TDynamicStringArray& a) {
    TDynamicStringArray out(a);
    // Stable and case-insensitive, so strings equal but for case keep their input order: b, A, a
    // sorts to A, a, b.
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& x, const std::string& y) { return compareText(x, y) < 0; });
    return out;
}

bool StartsWith(std::string_view s, std::string_view prefix, bool caseSensitive) {
    if (s.size() < prefix.size()) {
        return false;
    }
    const std::string_view head = s.substr(0, prefix.size());
    return caseSensitive ? head == prefix : sameText(head, prefix);
}

int ScanF(std::string_view needle, std::string_view haystack, int startPos) {
    // Zero has no sign to choose the case mode, so it is rejected.
    if (startPos == 0) {
        throw EQuillonError("(ScanF) startPos can not be zero.");
    }
    const bool caseSensitive = startPos > 0;
    // Example: ScanF("B", "abcb", -3) searches from index 2 ignoring case, finds index 3 and
    // returns 4.
    const size_t from = static_cast<size_t>(std::abs(static_cast<long long>(startPos))) - 1;
    const size_t pos = findFrom(needle, haystack, from, caseSensitive);
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

bool isStringInString(std::string_view needle, std::string_view haystack, bool caseSensitive) {
    return ScanF(needle, haystack, caseSensitive ? 1 : -1) > 0;
}

std::string ExtractField(std::string_view source, std::string_view startTag, std::string_view endTag,
                         bool includeTags, int startPos) {
    // A startPos of 0 or less starts at the beginning; both tags match ignoring case, and the end
    // tag is sought only after the start tag.
    const size_t from = startPos > 0 ? static_cast<size_t>(startPos) - 1 : 0;
    const size_t start = findFrom(startTag, source, from, false);
    if (start == std::string_view::npos) {
        return {};
    }
    const size_t behindStart = start + startTag.size();
    const size_t end = findFrom(endTag, source, behindStart, false);
    if (end == std::string_view::npos) {
        return {};
    }
    if (includeTags) {
        // Example: source "<a>x</a>" with tags "<a>" and "</a>": start 0, behindStart 3, end 4, so
        // with tags the result is the 8 bytes "<a>x</a>", without them "x". A missing tag gives an
        // empty string either way.
        return std::string(source.substr(start, end + endTag.size() - start));
    }
    return std::string(source.substr(behindStart, end - behindStart));
}

int findStringInStringArray(std::string_view s, const TDynamicStringArray& array, bool caseSensitive) {
    for (size_t i = 0; i < array.size(); ++i) {
        if (caseSensitive ? array[i] == s : sameText(array[i], s)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int inArrayNdx(std::string_view s, const TDynamicStringArray& array) {
    // Always case-sensitive; -1 when absent.
    return findStringInStringArray(s, array, true);
}

bool inArray(std::string_view s, const TDynamicStringArray& array) {
    return inArrayNdx(s, array) >= 0;
}

std::string ReplaceString(std::string_view s, std::string_view oldText, std::string_view newText) {
    // An empty oldText would match everywhere, so the input comes back unchanged.
    if (oldText.empty()) {
        return std::string(s);
    }
    std::string out;
    size_t from = 0;
    // Matches are found ignoring case and do not overlap, as scanning resumes after each match:
    // ("aAa", "a", "b") gives "bbb", and "aaa" with "aa" gives newText followed by "a".
    for (size_t pos = findFrom(oldText, s, 0, false); pos != std::string_view::npos;
         pos = findFrom(oldText, s, from, false)) {
        out.append(s.substr(from, pos - from));
        out.append(newText);
        from = pos + oldText.size();
    }
    out.append(s.substr(from));
    return out;
}

std::string ReplaceCharWithString(std::string_view s, char c, std::string_view replacement) {
    std::string out;
    for (char ch : s) {
        if (ch == c) {
            out.append(replacement);
        } else {
            out += ch;
        }
    }
    return out;
}

std::string removeContiguousSpaces(std::string_view s) {
    std::string out;
    for (char c : s) {
        // Only runs of ' ' collapse to one; tabs and other blanks stay as they are.
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        out += c;
    }
    return out;
}

std::string alphaOnly(std::string_view s) {
    std::string out;
    for (char c : s) {
        const char u = upperChar(c);
        // Keeps ASCII letters and spaces; digits, punctuation and every byte above 127 are
        // dropped, so accented UTF-8 letters vanish.
        if (u == ' ' || (u >= 'A' && u <= 'Z')) {
            out += c;
        }
    }
    return out;
}

bool hasControlCharacters(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Only C0 controls and DEL count; the two-byte C1 controls are not detected here.
        return static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127;
    });
}

std::string inputExcerpt(std::string_view text, size_t limit) {
    size_t cut = std::min(limit, text.size());
    // Back to the start of a character, so the excerpt stays valid UTF-8 where the text was.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(cut + 16);
    for (size_t i = 0; i < cut; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1Control = byte == 0xC2 && i + 1 < cut &&
                               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                               static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1Control) {
            const auto code = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 32 || byte == 127) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (cut < text.size()) {
        out += "... (" + std::to_string(text.size() - cut) + " more bytes)";
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    // Example: U+00E9 is below 0x800, so it gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace quillon
