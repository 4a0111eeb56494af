#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quillon {

// Every error of the program carries its whole user-facing message, which begins with the raising
// operation's name in parentheses.
class EQuillonError : public std::runtime_error {
public:
    explicit EQuillonError(const std::string& message) : std::runtime_error(message) {}
};

// A text that is not a number where a number was required.
class EConvertError : public EQuillonError {
public:
    using EQuillonError::EQuillonError;
};

// A number that does not fit the range of its destination.
class ERangeError : public EQuillonError {
public:
    using EQuillonError::EQuillonError;
};

// A bad line of a data file, or a data file bad as a whole (line 0): the message users see ends by
// naming the file and line, so they know what to mend.
class EDataFileError : public EQuillonError {
public:
    EDataFileError(const std::string& reason, std::string fileName, int lineNumber)
        : EQuillonError(visible(reason) + "\r\n(" + fileName +
                        (lineNumber > 0 ? ", line " + std::to_string(lineNumber) : std::string()) + ")"),
          reason(reason), fileName(std::move(fileName)), lineNumber(lineNumber) {}

    // The message without the place.
    std::string reason;
    std::string fileName;
    int lineNumber;

private:
    // A NUL byte of the bad line would end the message there, place and all.
    static std::string visible(std::string text) {
        for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) {
            text.replace(at, 1, "\\0");
        }
        return text;
    }
};

// A file that could not be opened, read or written.
class EFileError : public EQuillonError {
public:
    using EQuillonError::EQuillonError;
};

} // namespace quillon
