#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text helpers shared by every file parser of the program. Their exact treatment of delimiters,
// blanks, letter case and quotes is part of the data file formats. Positions are 1-based where a
// function takes or returns one. Upper-casing touches ASCII letters only, so UTF-8 text survives it.
namespace quillon {

using TDynamicStringArray = std::vector<std::string>;

inline constexpr const char* CRLF = "\r\n";

// Removes leading and trailing characters whose code is 32 or lower.
std::string trim(std::string_view s);
std::string upperCase(std::string_view s);
std::string lowerCase(std::string_view s);
bool sameText(std::string_view a, std::string_view b);
// Negative, zero or positive like strcmp, ignoring letter case.
int compareText(std::string_view a, std::string_view b);

TDynamicStringArray Split(std::string_view s, char delimiter, bool keepEmpty);
std::pair<std::string, std::string> SplitOnce(std::string_view s, std::string_view separator, bool trimParts);
TDynamicStringArray SplitObeyQuotedStrings(std::string_view s, char delimiter, bool keepQuotes,
                                           char quoteChar);
std::string implode(const TDynamicStringArray& array, std::string_view glue);
TDynamicStringArray appendStringArrays(const TDynamicStringArray& a, const TDynamicStringArray& b);
TDynamicStringArray stringToStringArray(const std::string& s);
TDynamicStringArray sortStringArray(const TDynamicStringArray& a);

bool StartsWith(std::string_view s, std::string_view prefix, bool caseSensitive);
// Position of needle at or after |startPos|, 0 when absent; a negative startPos ignores letter case.
int ScanF(std::string_view needle, std::string_view haystack, int startPos);
bool isStringInString(std::string_view needle, std::string_view haystack, bool caseSensitive);
std::string ExtractField(std::string_view source, std::string_view startTag, std::string_view endTag,
                         bool includeTags, int startPos);
int findStringInStringArray(std::string_view s, const TDynamicStringArray& array, bool caseSensitive);
int inArrayNdx(std::string_view s, const TDynamicStringArray& array);
bool inArray(std::string_view s, const TDynamicStringArray& array);

std::string ReplaceString(std::string_view s, std::string_view oldText, std::string_view newText);
std::string ReplaceCharWithString(std::string_view s, char c, std::string_view replacement);
std::string removeContiguousSpaces(std::string_view s);
std::string alphaOnly(std::string_view s);
// True when a character below 32 or DEL occurs.
bool hasControlCharacters(std::string_view s);
// Outside text (a line of a data file, a peer's message) as an error message may show it: at most
// |limit| bytes, cut where a character begins and followed by how much was left out; control bytes,
// DEL and the C1 controls escaped (\n, \t, \x1b…), so nothing read can flood or steer a terminal or
// a dialog.
std::string inputExcerpt(std::string_view text, size_t limit = 200);
// Appends the code point's UTF-8 bytes.
void appendUtf8(std::string& out, char32_t c);

} // namespace quillon
