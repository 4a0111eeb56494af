#pragma once

#include "PerlRegex.h"
#include "TextHelpers.h"

#include <memory>
#include <string>

namespace quillon {

// A parser of one kind of line the Skype client sends, bound to one regular expression that is searched
// anywhere in the line ("." also takes line breaks: a line is whatever one notification carries). A
// successful parse leaves the line's values in the parser's fields; the object is reused for the next.
// A line is never trusted: whatever does not match, or carries a number too big for its field, is
// refused and changes nothing.
class TSkypeData {
public:
    explicit TSkypeData(const std::string& pattern);
    virtual ~TSkypeData() = default;
    TSkypeData(const TSkypeData&) = delete;
    TSkypeData& operator=(const TSkypeData&) = delete;

    // True when the pattern occurs in the line and every expected token (but "*") equals its captured
    // group exactly; then the fields hold the line's values. Tokens are compared only when there are
    // no more of them than the groups + 1.
    bool parseNewData(const std::string& line, const TDynamicStringArray& expectedTokens = {});
    virtual const char* className() const = 0;
    const std::string& pattern() const { return regex_.pattern(); }

protected:
    // Reads the groups of the last match into the fields; false when a value does not fit its field.
    virtual bool doParseNewData(const std::string& line) = 0;
    // The trimmed text of group i.
    std::string field(int i) const;
    // Group i as a number; false when it is not one that fits 32 bits.
    bool integerField(int i, int& value) const;

private:
    TPerlRegex regex_;
};

// "CALL 12 STATUS RINGING"
class TSKD_CallStatus : public TSkypeData {
public:
    TSKD_CallStatus();
    const char* className() const override { return "TSKD_CallStatus"; }
    int callID = 0;
    std::string status;

protected:
    bool doParseNewData(const std::string& line) override;
};

// "CALL 12 VIDEO_SEND_STATUS STARTING"
class TSKD_CallVideoStatus : public TSkypeData {
public:
    TSKD_CallVideoStatus();
    const char* className() const override { return "TSKD_CallVideoStatus"; }
    int callID = 0;
    std::string status;

protected:
    bool doParseNewData(const std::string& line) override;
};

// "APPLICATION quillonskype STATUS STREAMS alice:1"
class TSKD_StreamData : public TSkypeData {
public:
    TSKD_StreamData();
    const char* className() const override { return "TSKD_StreamData"; }
    std::string applicationName;
    std::string userHandle;
    int streamNumber = 0;

protected:
    bool doParseNewData(const std::string& line) override;
};

// "CHAT #me/$alice;2e4e763a2fc121ed STATUS DIALOG"
class TSKD_ChatData : public TSkypeData {
public:
    TSKD_ChatData();
    const char* className() const override { return "TSKD_ChatData"; }
    std::string chatName;
    std::string status;

protected:
    bool doParseNewData(const std::string& line) override;
};

// "CALL 12 PARTNER_HANDLE alice"
class TSKD_CallPropertyData : public TSkypeData {
public:
    TSKD_CallPropertyData();
    const char* className() const override { return "TSKD_CallPropertyData"; }
    int callID = 0;
    std::string propertyName;
    std::string propertyValue;

protected:
    bool doParseNewData(const std::string& line) override;
};

// Any line, kept whole: the client's echo of a command, or a line no other parser knows.
class TSKD_SimpleCommand : public TSkypeData {
public:
    TSKD_SimpleCommand();
    const char* className() const override { return "TSKD_SimpleCommand"; }
    std::string commandText;

protected:
    bool doParseNewData(const std::string& line) override;
};

// A parser of the class of that name; raises "(createSkypeData) Unknown parser class: " + name.
std::unique_ptr<TSkypeData> createSkypeData(const std::string& className);

} // namespace quillon
