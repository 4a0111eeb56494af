#include "RtfDocument.h"

#include "TextHelpers.h"

#include <cctype>
#include <set>

namespace quillon {

namespace {

// Windows-1252 characters 0x80-0x9F; the rest of the upper half is Latin-1.
constexpr char32_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

char32_t fromCp1252(unsigned char c) {
    // Only 0x80 to 0x9F go through the table, at index c - 0x80, so 0x80 is index 0; every other
    // byte keeps its value as the code point.
    return (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : static_cast<char32_t>(c);
}

enum class Destination { text, skip, colorTable };

struct State {
    TRtfRun format;
    int colorIndex = 0;
    Destination destination = Destination::text;
    int unicodeSkip = 1;
};

// Groups whose content is no text of the document.
const std::set<std::string> kSkippedDestinations{
    "fonttbl",           "stylesheet", "info",     "pict",   "header",  "footer",    "headerl",
    "headerr",           "footerl",    "footerr",  "object", "fldinst", "themedata", "listtable",
    "listoverridetable", "generator",  "xmlnstbl", "rsidtbl"};

class Parser {
public:
    // The bottom state belongs to the document and is never popped, so state() always has a state
    // to return.
    explicit Parser(const std::string& rtf) : rtf_(rtf) { stack_.push_back(State{}); }

    std::vector<TRtfParagraph> run() {
        while (pos_ < rtf_.size()) {
            const char c = rtf_[pos_];
            if (c == '{') {
                ++pos_;
                openGroup();
                continue;
            }
            if (c == '}') {
                ++pos_;
                closeGroup();
                continue;
            }
            if (c == '\\') {
                controlSymbol();
                continue;
            }
            ++pos_;
            // Raw line breaks in RTF are not text; paragraphs come only from \par or an escaped
            // line break.
            if (c == '\r' || c == '\n') {
                continue;
            }
            character(static_cast<unsigned char>(c));
        }
        flushHighSurrogate();
        // The last paragraph is kept when it has runs or when earlier paragraphs exist. So text
        // ending in \par gives a trailing empty paragraph, and input with no text gives an empty
        // list.
        if (!paragraphs_.empty() || !current_.runs.empty()) {
            paragraphs_.push_back(current_);
        }
        return paragraphs_;
    }

private:
    State& state() { return stack_.back(); }

    void openGroup() {
        flushHighSurrogate();
        // Example: with a limit of 3, pushes take the stack from 1 to 4 states, the document's
        // plus 3 groups; a fourth nested '{' only raises excessDepth_.
        if (stack_.size() <= kMaxRtfGroupDepth) { // the first state belongs to no group
            stack_.push_back(stack_.back());
        } else {
            ++excessDepth_;
        }
    }

    void closeGroup() {
        flushHighSurrogate();
        if (excessDepth_ > 0) {
            // Closing the excess group that started a skipped destination ends the skip; closing
            // groups nested inside it does not.
            if (excessDepth_ == excessSkipDepth_) {
                excessSkipDepth_ = 0;
            }
            --excessDepth_;
        } else if (stack_.size() > 1) {
            stack_.pop_back();
        }
    }

    // A destination whose content is no text of the document.
    void skipDestination() {
        // Inside the stack, the skip is stored in the group's state and ends when that state is
        // popped. Beyond the stack, only the outermost skipped excess level is remembered, since
        // the inner ones end inside it.
        if (excessDepth_ == 0) {
            state().destination = Destination::skip;
        } else if (excessSkipDepth_ == 0) {
            excessSkipDepth_ = excessDepth_;
        }
    }

    // Colour-table content counts as skipping too, because its destination is not text.
    bool skipping() const { return excessSkipDepth_ != 0 || stack_.back().destination != Destination::text; }

    void controlSymbol() {
        ++pos_; // the backslash
        // A backslash at the very end of the input is dropped.
        if (pos_ >= rtf_.size()) {
            return;
        }
        const char c = rtf_[pos_];
        // Letters start a control word; any other character is a one-character control symbol,
        // consumed by the ++pos_ below.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            controlWord();
            return;
        }
        ++pos_;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            character(static_cast<unsigned char>(c));
            break;
        case '\'':
            hexCharacter();
            break;
        case '~':
            text(U'\u00A0');
            break;
        case '*':
            skipDestination(); // an optional destination we do not know
            break;
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            break; // \- and other symbols carry nothing we show
        }
    }

    void hexCharacter() {
        // A \' without two hex digits after it is dropped, and the characters that follow are read
        // as ordinary text.
        if (pos_ + 2 > rtf_.size() || !std::isxdigit(static_cast<unsigned char>(rtf_[pos_])) ||
            !std::isxdigit(static_cast<unsigned char>(rtf_[pos_ + 1]))) {
            return;
        }
        // e.g. \'e9 gives 0xE9, which is above the table's range and so becomes U+00E9, while \'93
        // goes through the table.
        const auto value = static_cast<unsigned char>(std::stoi(rtf_.substr(pos_, 2), nullptr, 16));
        pos_ += 2;
        text(fromCp1252(value));
    }

    void controlWord() {
        const size_t start = pos_;
        while (pos_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[pos_]))) {
            ++pos_;
        }
        const std::string word = rtf_.substr(start, pos_ - start);
        std::optional<long> parameter;
        const size_t numberStart = pos_;
        // The parameter is an optional '-' or digit followed by digits, at most 10 characters in
        // all; further digits are read as text. A lone '-' fails stol and gives no parameter.
        if (pos_ < rtf_.size() &&
            (rtf_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(rtf_[pos_])))) {
            ++pos_;
            while (pos_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[pos_])) &&
                   pos_ - numberStart < 10) {
                ++pos_;
            }
            try {
                parameter = std::stol(rtf_.substr(numberStart, pos_ - numberStart));
            } catch (const std::exception&) {
                parameter.reset();
            }
        }
        // One space after a control word is its delimiter and is not text; a second space is text.
        if (pos_ < rtf_.size() && rtf_[pos_] == ' ') {
            ++pos_;
        }
        apply(word, parameter);
    }

    void apply(const std::string& word, std::optional<long> parameter) {
        if (word != "u") {
            flushHighSurrogate();
        }
        State& s = state();
        // Skipped destinations are checked first, even inside the colour table or a group that is
        // already skipped.
        if (kSkippedDestinations.count(word) != 0) {
            skipDestination();
            return;
        }
        if (excessDepth_ > 0) {
            // Groups beyond the depth limit keep the format of the deepest group they sit in.
            if (word == "colortbl") {
                skipDestination();
            } else {
                applyText(word, parameter);
            }
            return;
        }
        // Each \colortbl empties the table; character adds an entry at each ';'.
        if (word == "colortbl") {
            s.destination = Destination::colorTable;
            colors_.clear();
            pendingColor_ = 0;
            return;
        }
        if (s.destination == Destination::colorTable) {
            // Each channel is masked to 8 bits and packed as 0xRRGGBB; e.g.
            // \red255\green128\blue0; gives 0xFF8000.
            const auto value = static_cast<uint32_t>(parameter.value_or(0) & 0xFF);
            if (word == "red") {
                pendingColor_ = (pendingColor_ & 0x00FFFF) | (value << 16);
            } else if (word == "green") {
                pendingColor_ = (pendingColor_ & 0xFF00FF) | (value << 8);
            } else if (word == "blue") {
                pendingColor_ = (pendingColor_ & 0xFFFF00) | value;
            }
            return;
        }
        // Inside skipped groups, formatting words and character words such as \par are both
        // ignored.
        if (s.destination == Destination::skip) {
            return;
        }
        // A word with no parameter, or with a non-zero one, turns its format on; \b0 turns it off.
        const bool on = !parameter || *parameter != 0;
        if (applyText(word, parameter)) {
            return;
        }
        if (word == "b") {
            s.format.bold = on;
        } else if (word == "i") {
            s.format.italic = on;
        } else if (word == "ul") {
            s.format.underline = on;
        } else if (word == "ulnone") {
            s.format.underline = false;
        } else if (word == "cf") {
            s.colorIndex = static_cast<int>(parameter.value_or(0));
            const size_t index = static_cast<size_t>(s.colorIndex);
            // Index 0 and indices past the table give no colour; e.g. \cf2 with three entries
            // takes colors_[2].
            s.format.color =
                (s.colorIndex > 0 && index < colors_.size()) ? colors_[index] : std::optional<uint32_t>();
        } else if (word == "fs") {
            // Sizes outside 1 to 399 half-points are ignored, and the previous size is kept.
            if (parameter && *parameter > 0 && *parameter < 400) {
                s.format.fontSizeHalfPoints = static_cast<int>(*parameter);
            }
        } else if (word == "plain") {
            s.format = TRtfRun{};
            s.colorIndex = 0;
        } else if (word == "uc") {
            s.unicodeSkip = static_cast<int>(std::max(0L, parameter.value_or(1)));
        }
    }

    // The control words that stand for characters; false for any other word.
    bool applyText(const std::string& word, std::optional<long> parameter) {
        if (word == "par") {
            paragraph();
        } else if (word == "line") {
            text(U'\u2028');
        } else if (word == "tab") {
            text(U'\t');
        } else if (word == "u") {
            if (parameter) {
                unicode(*parameter);
                // The fallback is skipped even when the character is held back as a pending high
                // surrogate.
                skipFallback(state().unicodeSkip);
            }
        } else {
            return false;
        }
        return true;
    }

    // \uN takes a signed 16-bit N, negative for the upper half; characters beyond it come as a
    // pair of surrogates. Anything that is no character becomes U+FFFD.
    void unicode(long n) {
        const bool inRange = n >= -32768 && n <= 0x10FFFF;
        const char32_t c = !inRange ? kReplacementCharacter : static_cast<char32_t>(n < 0 ? n + 65536 : n);
        if (isLowSurrogate(c) && pendingHighSurrogate_ != 0) {
            const char32_t high = pendingHighSurrogate_;
            pendingHighSurrogate_ = 0;
            emit(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
            return;
        }
        flushHighSurrogate();
        if (isHighSurrogate(c)) {
            pendingHighSurrogate_ = c;
        } else {
            // A low surrogate with no high one before it is replaced.
            emit(isLowSurrogate(c) ? kReplacementCharacter : c);
        }
    }

    // A high surrogate that no low one follows stands alone.
    void flushHighSurrogate() {
        if (pendingHighSurrogate_ != 0) {
            pendingHighSurrogate_ = 0;
            emit(kReplacementCharacter);
        }
    }

    // After \uN the reader skips the N characters meant for readers that know no Unicode.
    void skipFallback(int count) {
        for (int i = 0; i < count && pos_ < rtf_.size(); ++i) {
            if (rtf_[pos_] == '\\' && pos_ + 1 < rtf_.size() && rtf_[pos_ + 1] == '\'') {
                // A \'xx in the fallback counts as one character and is passed over whole, all
                // four bytes.
                pos_ += 4;
            } else if (rtf_[pos_] == '{' || rtf_[pos_] == '}' || rtf_[pos_] == '\\') {
                // The fallback ends early at a brace or another control word, which is then read
                // normally.
                return;
            } else {
                ++pos_;
            }
        }
    }

    void character(unsigned char c) {
        // In the colour table only ';' matters, closing one entry; other characters are dropped.
        if (state().destination == Destination::colorTable) {
            if (c == ';') {
                colors_.push_back(pendingColor_);
                pendingColor_ = 0;
            }
            return;
        }
        // Raw bytes of 0x80 and above are read as Windows-1252.
        text(c < 0x80 ? static_cast<char32_t>(c) : fromCp1252(c));
    }

    void text(char32_t c) {
        flushHighSurrogate();
        emit(c);
    }

    void emit(char32_t c) {
        if (skipping()) {
            return;
        }
        const State& s = state();
        // Runs split only on format changes, so text of equal format on both sides of a group
        // boundary stays one run.
        if (current_.runs.empty() || !sameFormat(current_.runs.back(), s.format)) {
            TRtfRun run = s.format;
            // Only the format is copied; the new run's text starts empty.
            run.text.clear();
            current_.runs.push_back(run);
        }
        appendUtf8(current_.runs.back().text, c);
    }

    static bool sameFormat(const TRtfRun& a, const TRtfRun& b) {
        // text is left out, so only the formatting fields decide whether a new run starts.
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.color == b.color &&
               a.fontSizeHalfPoints == b.fontSizeHalfPoints;
    }

    void paragraph() {
        flushHighSurrogate();
        // A paragraph break inside a skipped group, such as a header, does not split the
        // document's text.
        if (skipping()) {
            return;
        }
        // Empty paragraphs are kept, so blank lines survive.
        paragraphs_.push_back(std::move(current_));
        current_ = TRtfParagraph{};
    }

    const std::string& rtf_;
    size_t pos_ = 0;
    std::vector<State> stack_;   // the document, then one state per open group up to the limit
    size_t excessDepth_ = 0;     // open groups beyond the depth limit
    size_t excessSkipDepth_ = 0; // the excess level whose group is a skipped destination, or 0
    char32_t pendingHighSurrogate_ = 0;
    // Colours of the latest \colortbl as 0xRRGGBB, indexed by \cf.
    std::vector<uint32_t> colors_;
    uint32_t pendingColor_ = 0;
    std::vector<TRtfParagraph> paragraphs_;
    TRtfParagraph current_;
};

} // namespace

std::vector<TRtfParagraph> parseRtf(const std::string& rtf) {
    return Parser(rtf).run();
}

std::string plainText(const std::vector<TRtfParagraph>& paragraphs) {
    // Each paragraph ends in a newline, the last one too, while \line stays as U+2028 inside its
    // paragraph.
    std::string text;
    for (const TRtfParagraph& paragraph : paragraphs) {
        for (const TRtfRun& run : paragraph.runs) {
            text += run.text;
        }
        text += "\n";
    }
    return text;
}

} // namespace quillon
