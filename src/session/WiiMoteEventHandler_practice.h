#pragma once

#include "WiiMoteEventHandler.h"

#include <string>
#include <vector>

namespace quillon {

class TWiiMapElement;

// Gesture practice: the map's gestures in up to three columns, one per gesture list; the pad picks
// a column and an entry, a Nunchuk button records a try, and the result is scored against the entry
// chosen. Nothing goes to the robot.
class TWiiMoteEventHandler_practice : public TWiiMoteEventHandler {
public:
    static constexpr int kMaxColumns = 3;

    using TWiiMoteEventHandler::TWiiMoteEventHandler;

    void Initialize() override;
    void buttonUp(uint32_t code) override;
    void gestureEnd(bool bufferFull) override;

    int columnCount() const { return columnCount_; }
    int activeColumn() const { return activeColumn_; }
    const std::string& columnTitle(int column) const { return titles_.at(static_cast<size_t>(column)); }
    const std::vector<TWiiMapElement*>& columnEntries(int column) const {
        return columns_.at(static_cast<size_t>(column));
    }
    // The remembered position of a column's selection.
    int columnSelection(int column) const { return selections_.at(static_cast<size_t>(column)); }
    TWiiMapElement* selectedElement() const { return selectedElement_; }

private:
    void updateGestureStuff();
    void playSelectedVideo(bool second);

    int columnCount_ = 0;
    int activeColumn_ = 0;
    std::vector<std::string> titles_;
    std::vector<std::vector<TWiiMapElement*>> columns_;
    std::vector<int> selections_;
    TWiiMapElement* selectedElement_ = nullptr;
    uint32_t initiationCode_ = 0;
};

} // namespace quillon
