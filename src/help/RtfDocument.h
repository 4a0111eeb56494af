#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// A stretch of text in one character format.
struct TRtfRun {
    std::string text; // UTF-8
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // RGB from the document's colour table; nothing for the automatic colour.
    std::optional<uint32_t> color;
    int fontSizeHalfPoints = 24;
};

struct TRtfParagraph {
    std::vector<TRtfRun> runs;
};

// Our help documents nest groups three deep; documents from word processors stay far below this.
inline constexpr size_t kMaxRtfGroupDepth = 128;

// Reads the rich-text subset our help documents use: paragraphs, bold, italic, underline, the
// colour table, font sizes, \'hh (Windows-1252) and \uN characters (surrogate pairs combined; a lone
// surrogate or a number that is no character gives U+FFFD). Anything else is skipped, and broken input
// (stray or missing braces, truncated control words) never fails. Groups nested deeper than
// kMaxRtfGroupDepth keep their text but take the format of the group they sit in, so any nesting
// costs bounded memory.
std::vector<TRtfParagraph> parseRtf(const std::string& rtf);

// The paragraphs' text, one line each (for tests and logs).
std::string plainText(const std::vector<TRtfParagraph>& paragraphs);

} // namespace quillon
