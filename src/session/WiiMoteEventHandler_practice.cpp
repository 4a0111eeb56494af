/*
 * Practice mode: Initialize lays out the map's gesture lists as columns with one selection each.
 * The remote's buttons then move between columns and entries, play help videos of the selected
 * gesture's command and start recordings. updateGestureStuff turns the active column's selection
 * into selectedElement_ and asks the observer to redraw. gestureEnd classifies the recording and
 * reports whether it maps to the selected element's command, with a score.
 */
#include "WiiMoteEventHandler_practice.h"

#include "Conversions.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "WiiClassify.h"
#include "WiiInput.h"
#include "WiiMap.h"

#include <algorithm>
#include <cmath>

namespace quillon {

void TWiiMoteEventHandler_practice::Initialize() {
    const TWiiMap& map = input_.wiiMap();
    columnCount_ = static_cast<int>(map.gestureListNames().size());
    // More lists than kMaxColumns throw before any column is rebuilt, leaving the previous titles
    // and columns in place.
    if (columnCount_ > kMaxColumns) {
        throw EQuillonError(
            "(TfrmWiiMapEditor.FormActivate) Too many gesture list names, only 3 allowed and we have: " +
            SStr(int32_t{columnCount_}) + ".");
    }
    titles_ = map.gestureListNames();
    columns_.clear();
    for (const std::string& title : titles_) {
        columns_.push_back(map.getElementsByGestureListName(title));
    }
    // Each column starts at its first entry, and the first column is active.
    selections_.assign(static_cast<size_t>(columnCount_), 0);
    activeColumn_ = 0;
    updateGestureStuff();
}

void TWiiMoteEventHandler_practice::updateGestureStuff() {
    selectedElement_ = nullptr;
    // With no columns, selectedElement_ stays null and the view is still refreshed.
    if (activeColumn_ >= 0 && activeColumn_ < columnCount_) {
        const int position = selections_[static_cast<size_t>(activeColumn_)];
        if (position < 0) {
            throw EQuillonError("(TWiiMoteEventHandler_practice.updateGestureStuff) item index for the "
                                "active list box is less than 0.");
        }
        const auto& entries = columns_[static_cast<size_t>(activeColumn_)];
        if (!entries.empty()) {
            // A selection beyond the column's end is clamped to its last entry: position 5 in a
            // column of 3 selects entry 2.
            selectedElement_ = entries.at(
                static_cast<size_t>(std::min<int>(position, static_cast<int>(entries.size()) - 1)));
        }
    }
    observer().updatePracticeView();
}

void TWiiMoteEventHandler_practice::playSelectedVideo(bool second) {
    // Without a selected gesture there is no command to show a video of.
    const TVideoHelpManager* videos = input_.session().videoHelpMap();
    // The session may also lack a video help map; the entry is found by the selected element's
    // bound command.
    if (selectedElement_ == nullptr || videos == nullptr) {
        return;
    }
    const TVideoHelpObject& entry = videos->getVideoHelpObjectByName(selectedElement_->boundCommand);
    observer().playVideo(second ? entry.secondVideo : entry.firstVideo, TWiiVideoPlace::practiceBrowser);
}

void TWiiMoteEventHandler_practice::buttonUp(uint32_t code) {
    const auto entries = [this]() -> const std::vector<TWiiMapElement*>& {
        return columns_.at(static_cast<size_t>(activeColumn_));
    };
    switch (code) {
    case wbButton2:
        playSelectedVideo(true);
        break;
    case wbButton1:
        playSelectedVideo(false);
        break;
    case wbButtonB:
        observer().playVideo("about:blank", TWiiVideoPlace::practiceBrowser);
        break;
    case wbButtonMinus:
        observer().scrollTips(true);
        break;
    case wbButtonPlus:
        observer().scrollTips(false);
        break;
    case wbButtonHome:
        observer().playVideo("quillon-4-gesture-practice-room.wmv", TWiiVideoPlace::practiceBrowser);
        break;
    case wbButtonLeft:
        if (columnCount_ > 0) {
            // Left and right wrap around: with 3 columns, Left from column 0 goes to column 2, and
            // Right from column 2 goes to column 0.
            activeColumn_ = activeColumn_ == 0 ? columnCount_ - 1 : activeColumn_ - 1;
            updateGestureStuff();
        }
        break;
    case wbButtonRight:
        if (columnCount_ > 0) {
            activeColumn_ = activeColumn_ == columnCount_ - 1 ? 0 : activeColumn_ + 1;
            updateGestureStuff();
        }
        break;
    case wbButtonDown:
    case wbButtonUp:
        if (columnCount_ > 0 && !entries().empty()) {
            const int count = static_cast<int>(entries().size());
            int& position = selections_[static_cast<size_t>(activeColumn_)];
            // Up and down wrap too: in a column of 4 entries, Up from 0 gives (0 + 4 - 1) % 4 = 3,
            // and Down from 3 gives 0.
            position = code == wbButtonDown ? (position + 1) % count : (position + count - 1) % count;
            updateGestureStuff();
        }
        break;
    case wbNunchakuC:
    case wbNunchakuZ:
        // The pressed Nunchuk button is kept so gestureEnd maps the gesture through that same
        // button's bindings.
        initiationCode_ = code;
        wiiStartRecording();
        break;
    default:
        break;
    }
}

void TWiiMoteEventHandler_practice::gestureEnd(bool bufferFull) {
    wiiStopRecording();
    if (bufferFull) {
        observer().showGestureResult(TWiiResultTab::practice, "(No gesture detected)", "(TIME-OUT)", false,
                                     0);
        return;
    }
    TPNNValueTypeArray activations;
    const std::string gesture = classifyRecording(activations);
    const std::string command = input_.wiiMap().gestureToRobotCommand(initiationCode_, gesture);
    bool correct = false;
    int score = 0;
    if (selectedElement_ != nullptr) {
        // Correct means the recognised gesture maps, through the initiation button, to the very
        // command bound to the selected element; with no selection the result is shown as wrong
        // with score 0.
        correct = command == selectedElement_->boundCommand;
        // A practised gesture the patterns do not know scores nothing.
        try {
            // The score measures the practised gesture's category, named by the selected element's
            // event names, not the category that was recognised.
            const double activation = input_.classifier()->getOutputActivationForCategory(
                selectedElement_->event->getEventNamesAsString());
            score = static_cast<int>(std::lround(activation * 100.0));
        } catch (const EQuillonError&) {
            score = 0;
        }
    }
    observer().showGestureResult(TWiiResultTab::practice, gesture, command, correct, score);
}

} // namespace quillon
