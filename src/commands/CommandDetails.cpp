/*
 * Holds a command's settings and stores them as one comma-separated line of ten fields, with the
 * voice phrases sharing one field. loadFromString reads that line back in the same order.
 * unstorableReason tells whether a text value would break the line. Equals and Clone both go
 * through the text form, so they compare or copy only what that line carries.
 */
#include "CommandDetails.h"

#include "Conversions.h"
#include "QuillonError.h"

namespace quillon {

std::string TCommandDetails::toString() const {
    // Field order here is the order loadFromString reads; the phrases are joined by " | " inside
    // the fourth field.
    return implode({commandName, SStr(defaultWaitTime), commandTitle, implode(voiceRecoPhrases, " | "),
                    groupName, SStr(groupColumnNumber), booleanToString(interruptible), specialUsageLabel,
                    SStr(repeatCount), booleanToString(enableVoiceReco)},
                   ", ");
}

// Names each separator found, e.g. "a,b|c" gives "\",\" and \"|\""; an empty result means the text
// can be stored.
std::string TCommandDetails::separatorsIn(std::string_view text) {
    TDynamicStringArray found;
    for (const char separator : {',', '|'}) {
        if (text.find(separator) != std::string_view::npos) {
            found.push_back(std::string("\"") + separator + "\"");
        }
    }
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        found.emplace_back("a line break");
    }
    return implode(found, " and ");
}

// Checks name, title, group and label in that order and then each phrase, returning only the first
// problem; an empty result means the details can be stored.
std::string TCommandDetails::unstorableReason() const {
    const std::pair<const char*, std::string_view> fields[] = {
        {"name", commandName}, {"title", commandTitle}, {"group", groupName}, {"label", specialUsageLabel}};
    for (const auto& [what, text] : fields) {
        if (const std::string separators = separatorsIn(text); !separators.empty()) {
            return "its " + std::string(what) + " \"" + std::string(text) + "\" holds " + separators;
        }
    }
    for (const std::string& phrase : voiceRecoPhrases) {
        if (const std::string separators = separatorsIn(phrase); !separators.empty()) {
            // A phrase is shortened with inputExcerpt, while the other fields are quoted whole.
            return "its voice phrase \"" + inputExcerpt(phrase) + "\" holds " + separators;
        }
    }
    return {};
}

void TCommandDetails::loadFromString(const std::string& s) {
    const TDynamicStringArray fields = Split(s, ',', true);
    // Exactly ten fields are required; any other count raises with an excerpt of the line.
    if (fields.size() != 10) {
        throw EQuillonError(
            "(TCommandDetails.loadFromString) Invalid item line, incorrect number of fields: " +
            std::string(CRLF) + inputExcerpt(s));
    }
    commandName = fields[0];
    defaultWaitTime = strToInt(fields[1]);
    commandTitle = fields[2];
    // Phrases are upper-cased on load, so a phrase stored in lower case reads back in upper case.
    voiceRecoPhrases = Split(upperCase(fields[3]), '|', false);
    groupName = fields[4];
    groupColumnNumber = strToInt(fields[5]);
    interruptible = stringToBoolean(fields[6]);
    specialUsageLabel = fields[7];
    repeatCount = strToInt(fields[8]);
    enableVoiceReco = stringToBoolean(fields[9]);
}

bool TCommandDetails::Equals(const TCommandDetails& other) const {
    // Two details are equal when their text forms match, field for field.
    return toString() == other.toString();
}

std::unique_ptr<TCommandDetails> TCommandDetails::Clone() const {
    auto copy = std::make_unique<TCommandDetails>();
    // Copies through the text form, so the copy gets upper-cased phrases and whatever strToInt and
    // stringToBoolean make of the printed values.
    copy->loadFromString(toString());
    return copy;
}

} // namespace quillon
