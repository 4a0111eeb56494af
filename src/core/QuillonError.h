#pragma once

#include <stdexcept>
#include <string>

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

// A file that could not be opened, read or written.
class EFileError : public EQuillonError {
public:
    using EQuillonError::EQuillonError;
};

} // namespace quillon
