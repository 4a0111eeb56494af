/*
 * Parses the speech server's pronunciation listing into phrases with phones for each word, formats
 * them for display, and finds the phrase that sounds most like a given one. The constructor builds
 * phrases_ once; find, describe and closestTo only read it. closestTo scores each other phrase by
 * phoneEdits over the phones of all its words joined together.
 */
#include "PhraseSounds.h"

#include "TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace quillon {

namespace {

// Word boundaries are dropped here, so phrases are compared as whole phone sequences.
std::vector<std::string> allPhones(const TPhraseSounds::TPhrase& phrase) {
    std::vector<std::string> phones;
    for (const std::vector<std::string>& word : phrase.words) {
        phones.insert(phones.end(), word.begin(), word.end());
    }
    return phones;
}

// The phrase's words as the server splits them: blanks and "_" between words, in lower case.
std::vector<std::string> wordsOf(const std::string& phrase) {
    // The list starts with one empty word, and a new word opens only after a non-empty one, so
    // runs of separators collapse: "go__ left " gives {"go", "left"}, and an empty phrase gives no
    // words.
    std::vector<std::string> words(1);
    for (const char c : phrase) {
        if (c == '_' || std::isspace(static_cast<unsigned char>(c))) {
            if (!words.back().empty()) {
                words.emplace_back();
            }
        } else {
            words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (words.back().empty()) {
        words.pop_back();
    }
    return words;
}

} // namespace

TPhraseSounds::TPhraseSounds(const std::string& serverText) {
    std::istringstream lines(serverText);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        // Lines without a tab, and lines with nothing before the tab, are skipped.
        if (tab == std::string::npos || tab == 0) {
            continue;
        }
        TPhrase phrase{line.substr(0, tab), {}};
        std::istringstream phones(line.substr(tab + 1));
        std::string phone;
        // Each phrase gets at least one word, even with nothing after the tab. "." opens the next
        // word and "?" is dropped, so "G OW . ?" gives {{G, OW}, {}}.
        phrase.words.emplace_back();
        while (phones >> phone) {
            if (phone == ".") {
                phrase.words.emplace_back();
            } else if (phone != "?") {
                phrase.words.back().push_back(phone);
            }
        }
        phrases_.push_back(std::move(phrase));
    }
}

const TPhraseSounds::TPhrase* TPhraseSounds::find(const std::string& phrase) const {
    const auto found = std::find_if(phrases_.begin(), phrases_.end(),
                                    [&](const TPhrase& entry) { return entry.phrase == phrase; });
    return found == phrases_.end() ? nullptr : &*found;
}

std::string TPhraseSounds::describe(const TPhrase& phrase) {
    const std::vector<std::string> words = wordsOf(phrase.phrase);
    std::string text;
    for (size_t i = 0; i < phrase.words.size(); ++i) {
        if (i > 0) {
            text += "   ";
        }
        // Phone groups beyond the words split from the phrase text are shown without a label.
        if (i < words.size()) {
            text += words[i] + ": ";
        }
        text += phrase.words[i].empty() ? std::string("?") : implode(phrase.words[i], " ");
    }
    return text;
}

TPhraseSounds::TSoundAlike TPhraseSounds::closestTo(const std::string& phrase) const {
    TSoundAlike closest;
    const TPhrase* own = find(phrase);
    if (own == nullptr) {
        return closest;
    }
    const std::vector<std::string> phones = allPhones(*own);
    for (const TPhrase& other : phrases_) {
        // Entries equal to the phrase itself are skipped, including duplicates of it.
        if (other.phrase == phrase) {
            continue;
        }
        const std::vector<std::string> otherPhones = allPhones(other);
        const size_t longer = std::max(phones.size(), otherPhones.size());
        // When both sides have no phones there is nothing to divide by, so the pair is skipped.
        if (longer == 0) {
            continue;
        }
        const double distance =
            static_cast<double>(phoneEdits(phones, otherPhones)) / static_cast<double>(longer);
        // The comparison is strict, so on a tie the earlier phrase stays. "W AO K" against "T AO
        // K" gives 1 edit over 3 phones, about 0.33, which replaces the starting 1.
        if (distance < closest.distance) {
            closest = {other.phrase, distance};
        }
    }
    return closest;
}

int TPhraseSounds::phoneEdits(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Levenshtein distance over phones, one row at a time.
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = static_cast<int>(j);
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            // Each cell takes the cheapest of a deletion, an insertion, or a substitution that is
            // free on a match, so "W AO K" against "W AO K S" gives 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace quillon
