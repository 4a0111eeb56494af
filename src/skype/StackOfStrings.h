#pragma once

#include <deque>
#include <string>

namespace quillon {

// A first-in first-out queue of text lines (despite its name): the notification lines the Skype
// client sent and the program has not processed yet.
class TStackOfStrings {
public:
    void Push(const std::string& text);
    // Takes out the oldest line; false, with text untouched, when the queue is empty.
    bool popFromFront(std::string& text);
    int getNumStrings() const { return static_cast<int>(strings_.size()); }
    // Raises "(TStackOfStrings.getStackString) Invalid index: " + index + "." outside 0 .. count - 1.
    const std::string& getStackString(int index) const;
    bool validIndex(int index) const { return index >= 0 && index < getNumStrings(); }

private:
    std::deque<std::string> strings_;
};

} // namespace quillon
