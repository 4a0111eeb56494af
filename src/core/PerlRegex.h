#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillon {

// A Perl-style regular expression on PCRE2 (groups, lazy quantifiers, inline modifiers such as
// "(?si)"), searched anywhere in a text. Texts are taken as bytes: a UTF-8 text that is not valid
// still searches without error. Each search is bounded, so a hostile text cannot make it run for
// ever: a search that reaches the bound finds nothing. Not shared between threads.
class TPerlRegex {
public:
    enum TOption : unsigned {
        roNone = 0,
        // "." also matches line breaks.
        roDotAll = 1,
        roCaseless = 2,
    };

    // Raises "(TPerlRegex.Create) " + PCRE2's reason + the pattern when the pattern is not valid.
    explicit TPerlRegex(const std::string& pattern, unsigned options = roNone);
    ~TPerlRegex();
    TPerlRegex(const TPerlRegex&) = delete;
    TPerlRegex& operator=(const TPerlRegex&) = delete;

    // True when the pattern occurs in text; the groups of that match are then readable.
    bool search(std::string_view text);
    // The capturing groups the pattern has.
    int groupCount() const;
    // Group i of the last successful search (0: the whole match); empty for a group that took no part.
    std::string group(int i) const;
    const std::string& pattern() const { return pattern_; }

private:
    struct TCompiled;

    std::string pattern_;
    std::unique_ptr<TCompiled> compiled_;
    // The text of the last successful search, which the groups point into.
    std::string subject_;
    bool matched_ = false;
};

} // namespace quillon
