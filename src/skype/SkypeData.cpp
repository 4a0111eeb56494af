/*
 * Implements the line parsers. The base class searches the pattern, compares the expected tokens
 * with the captured groups, and then lets the subclass copy groups into its fields, where numbers
 * are range-checked. createSkypeData builds a parser from its class name.
 */
#include "SkypeData.h"

#include "QuillonError.h"
#include "Trace.h"

#include <climits>

namespace quillon {

TSkypeData::TSkypeData(const std::string& pattern) : regex_(pattern, TPerlRegex::roDotAll) {}

bool TSkypeData::parseNewData(const std::string& line, const TDynamicStringArray& expectedTokens) {
    // Every line is traced under the parser's class name before matching, whether it matches or
    // not.
    trace("skype",
          std::string("(TSkypeData.parseNewData):[") + className() + "] Evaluating new data: " + line);
    if (!regex_.search(line)) {
        return false;
    }
    const size_t groups = static_cast<size_t>(regex_.groupCount());
    // Token i pairs with group i + 1. A token list longer than groups + 1 skips the comparison,
    // leaving the match alone to decide. For example, TSKD_CallStatus with {"12", "FINISHED"}
    // refuses "CALL 12 STATUS INPROGRESS" at the second token.
    if (!expectedTokens.empty() && groups + 1 >= expectedTokens.size()) {
        for (size_t i = 0; i < expectedTokens.size(); ++i) {
            if (expectedTokens[i] != "*" && expectedTokens[i] != regex_.group(static_cast<int>(i) + 1)) {
                return false;
            }
        }
    }
    if (!doParseNewData(line)) {
        trace("skype", std::string("(TSkypeData.parseNewData):[") + className() +
                           "] A value does not fit its field: " + line);
        return false;
    }
    return true;
}

std::string TSkypeData::field(int i) const {
    return trim(regex_.group(i));
}

bool TSkypeData::integerField(int i, int& value) const {
    // The group is read untrimmed: a sign, space or any non-digit refuses the value.
    const std::string digits = regex_.group(i);
    if (digits.empty()) {
        return false;
    }
    long long number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
        // The check runs after every digit, so the long long never nears overflow. "2147483648"
        // passes INT_MAX only at its last digit and is refused there.
        if (number > INT_MAX) {
            return false;
        }
    }
    value = static_cast<int>(number);
    return true;
}

TSKD_CallStatus::TSKD_CallStatus() : TSkypeData(R"(CALL (\d+) STATUS (.+?)$)") {}

bool TSKD_CallStatus::doParseNewData(const std::string&) {
    int id = 0;
    // The number is checked before any field is written, so a refused line leaves the previous
    // values unchanged; the other numeric parsers follow the same order.
    if (!integerField(1, id)) {
        return false;
    }
    callID = id;
    status = field(2);
    return true;
}

TSKD_CallVideoStatus::TSKD_CallVideoStatus() : TSkypeData(R"(CALL (\d+) VIDEO_SEND_STATUS (.+?)$)") {}

bool TSKD_CallVideoStatus::doParseNewData(const std::string&) {
    int id = 0;
    if (!integerField(1, id)) {
        return false;
    }
    callID = id;
    status = field(2);
    return true;
}

TSKD_StreamData::TSKD_StreamData() : TSkypeData(R"(APPLICATION (.+) STATUS STREAMS (.+?):(\d+)$)") {}

bool TSKD_StreamData::doParseNewData(const std::string&) {
    int number = 0;
    // For example, "APPLICATION quillonskype STATUS STREAMS alice:1" gives name "quillonskype",
    // handle "alice" and stream 1.
    if (!integerField(3, number)) {
        return false;
    }
    applicationName = field(1);
    userHandle = field(2);
    streamNumber = number;
    return true;
}

TSKD_ChatData::TSKD_ChatData() : TSkypeData(R"(CHAT (.+?) STATUS (.+?)$)") {}

bool TSKD_ChatData::doParseNewData(const std::string&) {
    // With no numeric field, this parser never refuses a line that matched.
    chatName = field(1);
    status = field(2);
    return true;
}

// Because group 3 runs to the end, "CALL 12 PARTNER_HANDLE alice smith" gives the value "alice
// smith". The pattern also matches status lines, which is why TSKD_CallStatus comes before this
// parser in the manager's list.
TSKD_CallPropertyData::TSKD_CallPropertyData() : TSkypeData(R"(CALL (\d+?) (.+?) (.+?)$)") {}

bool TSKD_CallPropertyData::doParseNewData(const std::string&) {
    int id = 0;
    if (!integerField(1, id)) {
        return false;
    }
    callID = id;
    propertyName = field(2);
    propertyValue = field(3);
    return true;
}

TSKD_SimpleCommand::TSKD_SimpleCommand() : TSkypeData("(.*?)$") {}

bool TSKD_SimpleCommand::doParseNewData(const std::string&) {
    // Group 0 is the whole match; since the lazy group has to reach the end, that is the whole
    // line, trimmed.
    commandText = field(0);
    return true;
}

// The accepted names are those that each class's className() returns.
std::unique_ptr<TSkypeData> createSkypeData(const std::string& className) {
    if (className == "TSKD_CallStatus") {
        return std::make_unique<TSKD_CallStatus>();
    }
    if (className == "TSKD_CallVideoStatus") {
        return std::make_unique<TSKD_CallVideoStatus>();
    }
    if (className == "TSKD_StreamData") {
        return std::make_unique<TSKD_StreamData>();
    }
    if (className == "TSKD_ChatData") {
        return std::make_unique<TSKD_ChatData>();
    }
    if (className == "TSKD_CallPropertyData") {
        return std::make_unique<TSKD_CallPropertyData>();
    }
    if (className == "TSKD_SimpleCommand") {
        return std::make_unique<TSKD_SimpleCommand>();
    }
    throw EQuillonError("(createSkypeData) Unknown parser class: " + inputExcerpt(className));
}

} // namespace quillon
