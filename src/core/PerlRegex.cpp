/*
 * Wraps PCRE2 for one pattern. The constructor compiles the pattern once and creates match data
 * and a match context with a step limit, all held in TCompiled. Each search copies its text into
 * subject_ and records whether it matched. group() then slices subject_ with the offsets PCRE2
 * left in the match data, so the groups stay valid only until the next search.
 */
#include "PerlRegex.h"

#include "QuillonError.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace quillon {

namespace {

// Enough for every line a peer sends us in earnest; a pathological pattern-and-text pair stops here.
constexpr uint32_t kMatchLimit = 200'000;

} // namespace

// Owns the three PCRE2 objects and frees them in the reverse order of creation. If the constructor
// throws part-way, compiled_ is already built, so this destructor still runs with the pointers not
// yet set left null. PCRE2's free functions do nothing with null.
struct TPerlRegex::TCompiled {
    pcre2_code* code = nullptr;
    pcre2_match_data* matchData = nullptr;
    pcre2_match_context* context = nullptr;

    ~TCompiled() {
        pcre2_match_context_free(context);
        pcre2_match_data_free(matchData);
        pcre2_code_free(code);
    }
};

TPerlRegex::TPerlRegex(const std::string& pattern, unsigned options)
    : pattern_(pattern), compiled_(std::make_unique<TCompiled>()) {
    // Only the roDotAll and roCaseless bits map to compile flags; any other bits of options are
    // ignored.
    uint32_t flags = 0;
    if ((options & roDotAll) != 0) {
        flags |= PCRE2_DOTALL;
    }
    if ((options & roCaseless) != 0) {
        flags |= PCRE2_CASELESS;
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // The length is passed explicitly, so the pattern need not be NUL-terminated and may hold NUL
    // bytes.
    compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                    &errorCode, &errorOffset, nullptr);
    if (compiled_->code == nullptr) {
        PCRE2_UCHAR message[256];
        // The buffer holds 256 code units, and PCRE2 cuts a longer message to fit.
        pcre2_get_error_message(errorCode, message, sizeof(message));
        throw EQuillonError("(TPerlRegex.Create) " + std::string(reinterpret_cast<const char*>(message)) +
                            " at offset " + std::to_string(errorOffset) + " of the pattern: " + pattern);
    }
    // Match data sized from the pattern gets one offset pair for the whole match plus one pair for
    // each capturing group.
    compiled_->matchData = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
    compiled_->context = pcre2_match_context_create(nullptr);
    if (compiled_->matchData == nullptr || compiled_->context == nullptr) {
        throw EQuillonError("(TPerlRegex.Create) Out of memory for the pattern: " + pattern);
    }
    // The limit goes on the context that every search passes, so it bounds each pcre2_match call.
    pcre2_set_match_limit(compiled_->context, kMatchLimit);
}

TPerlRegex::~TPerlRegex() = default;

bool TPerlRegex::search(std::string_view text) {
    // The text is copied because group() reads offsets into it after search returns, when the
    // caller's view may be gone.
    subject_.assign(text);
    // The search starts at offset 0 with no match-time options.
    const int result = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(subject_.data()),
                                   subject_.size(), 0, 0, compiled_->matchData, compiled_->context);
    // No match, the search bound reached and every other failure read alike: nothing found.
    matched_ = result > 0;
    return matched_;
}

// PCRE2 reports the count from the compiled pattern, with group 0 not counted.
int TPerlRegex::groupCount() const {
    uint32_t count = 0;
    pcre2_pattern_info(compiled_->code, PCRE2_INFO_CAPTURECOUNT, &count);
    return static_cast<int>(count);
}

std::string TPerlRegex::group(int i) const {
    // Valid indices run from 0 to groupCount inclusive, because group 0 is the whole match. With
    // "(a)(b)" the count is 2, so i may be 0, 1 or 2.
    if (!matched_ || i < 0 || i > groupCount()) {
        return {};
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(compiled_->matchData);
    // Group i's start and end offsets sit at ovector[2i] and ovector[2i+1].
    const PCRE2_SIZE start = ovector[2 * i];
    const PCRE2_SIZE end = ovector[2 * i + 1];
    // A group that took no part in the match has unset offsets, so it reads as empty.
    if (start == PCRE2_UNSET || end == PCRE2_UNSET || end < start) {
        return {};
    }
    return subject_.substr(start, end - start);
}

} // namespace quillon
