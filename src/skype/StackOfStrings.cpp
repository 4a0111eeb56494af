/*
 * Implements the line queue: lines go in at the back and come out from the front, and reading an
 * index outside the stored lines raises an error.
 */
#include "StackOfStrings.h"

#include "QuillonError.h"

namespace quillon {

void TStackOfStrings::Push(const std::string& text) {
    strings_.push_back(text);
}

bool TStackOfStrings::popFromFront(std::string& text) {
    if (strings_.empty()) {
        return false;
    }
    // Moving avoids a copy; the emptied string is removed straight after.
    text = std::move(strings_.front());
    strings_.pop_front();
    return true;
}

const std::string& TStackOfStrings::getStackString(int index) const {
    if (!validIndex(index)) {
        throw EQuillonError("(TStackOfStrings.getStackString) Invalid index: " + std::to_string(index) + ".");
    }
    return strings_[static_cast<size_t>(index)];
}

} // namespace quillon
