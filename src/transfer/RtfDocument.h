#pragma once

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

// Reads the rich-text subset our help documents use: paragraphs, bold, italic, underline, the
// colour table, font sizes, \'hh (Windows-1252) and \uN characters. Anything else is skipped, and
// broken input (stray or missing braces, truncated control words) never fails.
std::vector<TRtfParagraph> parseRtf(const std::string& rtf);

// The paragraphs' text, one line each (for tests and logs).
std::string plainText(const std::vector<TRtfParagraph>& paragraphs);

} // namespace quillon
