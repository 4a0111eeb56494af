/*
 * Keeps the table that binds Wii remote and Nunchuk events to robot commands, and turns the
 * remote's data reports into button and gesture messages for the map editor. Bindings come from a
 * map file checked against a sorted gesture list. They are kept sorted by key and remembered as
 * last saved, so a save can first merge in what another process wrote meanwhile under the file's
 * lock. Each report is compared with the buttons held on the previous one to post up and down
 * edges. While recording, a five-state machine uses accelerometer spreads over a 500 ms window to
 * mark a gesture's start and end.
 */
#include "WiiMap.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "FileLock.h"
#include "IniFile.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "WindowMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillon {

namespace {

// Pairs a posted button code with the name used in map files and events.
struct TButtonName {
    uint32_t code;
    const char* name;
};

// Searched linearly by both code and name. Every code appears once, so the first match is the only
// one.
constexpr TButtonName kButtonNames[] = {
    {wbButton2, "wiiButton2"},
    {wbButton1, "wiiButton1"},
    {wbButtonB, "wiiButtonB"},
    {wbButtonA, "wiiButtonA"},
    {wbButtonMinus, "wiiButtonMinus"},
    {wbButtonHome, "wiiButtonHome"},
    {wbButtonLeft, "wiiButtonLeft"},
    {wbButtonRight, "wiiButtonRight"},
    {wbButtonDown, "wiiButtonDown"},
    {wbButtonUp, "wiiButtonUp"},
    {wbButtonPlus, "wiiButtonPlus"},
    {wbNunchakuC, "nunchakuC"},
    {wbNunchakuZ, "nunchakuZ"},
    {wbJoyXLeft, "nunchakuJoyXLeft"},
    {wbJoyXCenter, "nunchakuJoyXCenter"},
    {wbJoyXRight, "nunchakuJoyXRight"},
    {wbJoyYUp, "nunchakuJoyYUp"},
    {wbJoyYCenter, "nunchakuJoyYCenter"},
    {wbJoyYDown, "nunchakuJoyYDown"},
};

// The remote's own buttons in the order a report is decoded.
constexpr uint32_t kCoreButtons[] = {wbButton2,     wbButton1,    wbButtonB,    wbButtonA,
                                     wbButtonMinus, wbButtonHome, wbButtonLeft, wbButtonRight,
                                     wbButtonDown,  wbButtonUp,   wbButtonPlus};

// Length of the spread window, and also how long a change of motion must last before a gesture
// edge is accepted.
constexpr int kDetectionWindowMs = 500;
// Below this many samples in the window, a note is logged but the spreads are still used.
constexpr int kMinimumIntervalSamples = 10;
constexpr double kMsPerDay = 86'400'000.0;

// TDateTime counts days, so the difference is scaled to milliseconds. For example, 1/172800 day
// gives 500.
int64_t msBetween(TDateTime from, TDateTime to) {
    return roundHalfEven((to - from) * kMsPerDay);
}

// Compares magnitudes, so negative entries count by their size. With a threshold of 0, no spread
// counts as at rest.
bool allValuesLessThanThreshold(const std::array<double, kWiiAxisCount>& devs, double threshold) {
    return std::all_of(devs.begin(), devs.end(),
                       [threshold](double dev) { return std::fabs(dev) < threshold; });
}

// Uses %g with six significant digits, so 93.75 prints as "93.75" and 1234567 prints as
// "1.23457e+06".
std::string floatText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

// Codes missing from the table, such as a mask holding two buttons, get a fixed name that no map
// file accepts.
std::string buttonCodeToName(uint32_t code) {
    for (const TButtonName& button : kButtonNames) {
        if (button.code == code) {
            return button.name;
        }
    }
    return "wiiInvalidButtonCode";
}

TDynamicStringArray buttonCodesToNames(const std::vector<uint32_t>& codes) {
    TDynamicStringArray names;
    for (uint32_t code : codes) {
        names.push_back(buttonCodeToName(code));
    }
    return names;
}

// Accepts only the fixed button and joystick names, not gesture names.
bool validEventName(const std::string& name) {
    return std::any_of(std::begin(kButtonNames), std::end(kButtonNames),
                       [&](const TButtonName& button) { return name == button.name; });
}

bool validEventType(const std::string& type) {
    return type == kWiiButtonEventType || type == kWiiGestureEventType;
}

TWiiMap::TWiiMap(std::string robotName, std::string gestureListFile, std::string wiiMapFile,
                 std::string codesPath, std::function<bool(const std::string&)> commandExists)
    : robotName_(std::move(robotName)), gestureListFileName_(std::move(gestureListFile)),
      wiiMapFileName_(std::move(wiiMapFile)), codesPath_(std::move(codesPath)),
      commandExists_(std::move(commandExists)) {
    // Both loads depend on a non-empty map file name, so a map built with "" loads nothing.
    // takeBindingsSavedMeanwhile relies on this.
    if (!wiiMapFileName_.empty() && fileExists(gestureListFileName_)) {
        loadGestureList();
    }
    if (!wiiMapFileName_.empty() && fileExists(wiiMapFileName_)) {
        LoadFromFile(wiiMapFileName_);
    }
}

// Keeps gestureNames_ sorted by inserting each name at its lower bound, which validGestureName's
// binary search needs. Any repeated name throws, and hasGestureList_ is set only after the whole
// file is read.
void TWiiMap::loadGestureList() {
    // One name a line, taken as it stands.
    for (const std::string& name : readTextLines(gestureListFileName_)) {
        const auto at = std::lower_bound(gestureNames_.begin(), gestureNames_.end(), name);
        if (at != gestureNames_.end() && *at == name) {
            throw EQuillonError("(TWiiMap.Create) Duplicate gesture name in the gesture list file " +
                                gestureListFileName_ + ": " + name + ".");
        }
        gestureNames_.insert(at, name);
    }
    hasGestureList_ = true;
}

bool TWiiMap::validGestureName(const std::string& name) const {
    return std::binary_search(gestureNames_.begin(), gestureNames_.end(), name);
}

// Appends to whatever elements are already held. The built-in A-to-shift and B-to-stop bindings
// come after the file's bindings. The stable sort keeps them behind any file binding with the same
// key, so lookups that take the first match find the file's binding. The snapshot is taken last,
// so it includes the built-in bindings.
void TWiiMap::LoadFromFile(const std::string& fileName) {
    readBindings(fileName);
    elements_.push_back(std::make_unique<TWiiMapElement>(
        std::make_unique<TWiiMoteButtonEvent>(TDynamicStringArray{"wiiButtonA"}), kShiftModeButtonCommand));
    elements_.push_back(std::make_unique<TWiiMapElement>(
        std::make_unique<TWiiMoteButtonEvent>(TDynamicStringArray{"wiiButtonB"}), LABEL_STOP));
    sortElements();
    rememberSavedBindings();
}

void TWiiMap::readBindings(const std::string& fileName) {
    const std::vector<TSourceLine> lines = loadLinesWithIncludes(codesPath_, fileName);
    if (lines.empty()) {
        throw EWiiMapFileError("(TWiiMap.LoadFromFile) Wii Map elements file is empty.", fileName, 0);
    }
    for (const TSourceLine& origin : lines) {
        const std::string line = trim(origin.text);
        if (line.empty() || StartsWith(line, "//", false)) {
            continue;
        }
        try {
            parseItemLine(line);
        } catch (const EWiiMapFileError&) {
            throw;
        } catch (const EQuillonError& error) {
            throw EWiiMapFileError(error.what(), origin.fileName, origin.lineNumber);
        }
        // A successful parseItemLine appends exactly one element, so back() is the binding just
        // read.
        elements_.back()->fileName = origin.fileName;
        elements_.back()->lineNumber = origin.lineNumber;
    }
}

// Texts are grouped by key in element order, so the n-th text under a key belongs to the n-th
// element with that key.
void TWiiMap::rememberSavedBindings() {
    savedBindings_.clear();
    for (const auto& element : elements_) {
        savedBindings_[element->key()].push_back(element->toString());
    }
}

// A three-way merge of the file on disk, this map, and the snapshot from the last load or save.
void TWiiMap::takeBindingsSavedMeanwhile(const std::string& fileName) {
    if (!fileExists(fileName)) {
        return;
    }
    // The file's own bindings, without the built-in ones a load adds after them.
    TWiiMap onDisk(robotName_, gestureListFileName_, "", codesPath_, commandExists_);
    try {
        if (fileExists(gestureListFileName_)) {
            onDisk.loadGestureList();
        }
        onDisk.readBindings(fileName);
    } catch (const EQuillonError&) {
        // A file this map cannot read has no bindings it could keep: the save replaces it.
        return;
    }
    // A key can stand more than once (a load adds the built-in bindings after saved ones): the n-th of
    // the file goes with the n-th here and the n-th as saved.
    std::map<std::string, size_t> seen;
    // Example: under key K the snapshot holds text T. If this map still holds T for K, the file's
    // binding replaces it. If this map changed it, this map's version stays. If the file has a
    // second K that the snapshot never had, it is appended.
    for (auto& theirs : onDisk.elements_) {
        const std::string key = theirs->key();
        const size_t n = seen[key]++;
        const auto saved = savedBindings_.find(key);
        const std::string* base =
            saved != savedBindings_.end() && n < saved->second.size() ? &saved->second[n] : nullptr;
        size_t found = 0;
        const auto mine = std::find_if(elements_.begin(), elements_.end(), [&](const auto& element) {
            // found counts only the elements with a matching key, so this picks the n-th one.
            return element->key() == key && found++ == n;
        });
        if (mine == elements_.end()) {
            // Bound elsewhere since: kept. One that was here and is gone was taken away here.
            if (base == nullptr) {
                elements_.push_back(std::move(theirs));
            }
        } else if (base != nullptr && (*mine)->toString() == *base) {
            // Not changed here: the file's binding, whoever changed it.
            *mine = std::move(theirs);
        }
    }
    // Gesture list names from the file are merged in sorted order without duplicates.
    for (const std::string& list : onDisk.gestureListNames_) {
        const auto at = std::lower_bound(gestureListNames_.begin(), gestureListNames_.end(), list);
        if (at == gestureListNames_.end() || *at != list) {
            gestureListNames_.insert(at, list);
        }
    }
    // Appended and replaced elements may be out of order, so the list is sorted again.
    sortElements();
}

// The lock is held across the read and the rewrite, so two processes adding names cannot lose each
// other's. The whole file is rewritten, one name per line.
void TWiiMap::addToGestureList(const std::string& gestureListFile, const std::string& name) {
    const TFileLock otherProcesses(gestureListFile);
    TDynamicStringArray names =
        fileExists(gestureListFile) ? readTextLines(gestureListFile) : TDynamicStringArray{};
    if (inArray(name, names)) {
        return;
    }
    names.push_back(name);
    std::string text;
    for (const std::string& line : names) {
        text += line + "\n";
    }
    StringToFile(text, gestureListFile);
}

// The stable sort keeps equal keys in the order they were added. The merge and first-match lookups
// depend on that order.
void TWiiMap::sortElements() {
    std::stable_sort(elements_.begin(), elements_.end(),
                     [](const auto& a, const auto& b) { return compareText(a->key(), b->key()) < 0; });
}

// Expects four comma-separated fields: command, event type, mode, and event text. Any failure
// throws before anything is appended.
void TWiiMap::parseItemLine(const std::string& line) {
    const std::string context = "(TWiiMap.parseItemLine) ";
    TDynamicStringArray fields = Split(line, ',', true);
    if (fields.size() != 4) {
        throw EQuillonError(context + "Invalid command line, incorrect number of fields: " + CRLF +
                            inputExcerpt(line));
    }
    for (std::string& field : fields) {
        field = trim(field);
    }
    const std::string& command = fields[0];
    const std::string& type = fields[1];
    if (!validEventType(type)) {
        throw EQuillonError(context + "Invalid Wii event type: " + inputExcerpt(type));
    }
    int32_t mode = 0;
    // A mode that fails to parse is mapped to 9'999'999, so it ends at the same error below as
    // that literal value.
    try {
        mode = strToInt(fields[2]);
    } catch (const EQuillonError&) {
        mode = 9'999'999;
    }
    if (mode == 9'999'999) {
        throw EQuillonError(context + "invalid mode number: " + inputExcerpt(fields[2]) + ".");
    }
    // Event names may be fixed button names or names from the gesture list.
    const auto validName = [this](const std::string& name) {
        return validEventName(name) || validGestureName(name);
    };
    std::unique_ptr<TWiiMoteEventObject> event;
    if (type == kWiiButtonEventType) {
        auto button = TWiiMoteButtonEvent::Create(fields[3]);
        if (!std::all_of(button->eventNames.begin(), button->eventNames.end(), validName)) {
            throw EQuillonError(context +
                                "Invalid Wii button name: " + inputExcerpt(button->getEventNamesAsString()));
        }
        event = std::move(button);
    } else {
        // Without a loaded gesture list, any gesture line is rejected.
        if (!hasGestureList_) {
            throw EQuillonError(context +
                                "Gesture events are not permitted in a Wii map file without a corresponding "
                                "gesture list file.");
        }
        auto gesture = TWiiMoteGestureEvent::Create(fields[3]);
        // The initiation button must be a fixed button name. A gesture name is not accepted here.
        if (!validEventName(gesture->initiationButton)) {
            throw EQuillonError(context +
                                "Invalid Wii event initiation button name: " + gesture->initiationButton);
        }
        if (!std::all_of(gesture->eventNames.begin(), gesture->eventNames.end(), validName)) {
            throw EQuillonError(
                context + "Invalid gesture name: " + inputExcerpt(gesture->getEventNamesAsString()) + ".");
        }
        // Records each gesture list name once, in sorted order.
        const auto at =
            std::lower_bound(gestureListNames_.begin(), gestureListNames_.end(), gesture->gestureListName);
        if (at == gestureListNames_.end() || *at != gesture->gestureListName) {
            gestureListNames_.insert(at, gesture->gestureListName);
        }
        event = std::move(gesture);
    }
    // A binding to a command the robot does not have would only fail when the button is pressed.
    if (commandExists_ && command != kShiftModeButtonCommand &&
        !StartsWith(command, kScriptCommandPrefix, false) && !commandExists_(command)) {
        throw EQuillonError(context + "Unknown robot command: " + inputExcerpt(command) + ".");
    }
    event->eventMode = mode;
    elements_.push_back(std::make_unique<TWiiMapElement>(std::move(event), command));
}

// The lock covers both the merge and the write, so no other save can land between reading the file
// and replacing it.
void TWiiMap::SaveToFile(const std::string& fileName) {
    const TFileLock otherProcesses(fileName);
    takeBindingsSavedMeanwhile(fileName);
    std::string text = std::string("// FILE FORMAT: ") + CRLF +
                       "// Wii event name, command name, mode # (-1 means only one mode)" + CRLF +
                       "// -------------------------------------------------------------" + CRLF + CRLF;
    for (const auto& element : elements_) {
        text += element->toString() + CRLF;
    }
    StringToFileKeepingBackup(text, fileName, "TWiiMap.SaveToFile");
    // The snapshot now matches the file just written, so the next save merges against it.
    rememberSavedBindings();
}

// Returns the first element, in sorted order, whose event matches and whose mode is the current
// shiftMode or -1.
TWiiMapElement* TWiiMap::findElementByEventNameAndMode(const TDynamicStringArray& names) const {
    for (const auto& element : elements_) {
        if (element == nullptr) {
            throw EQuillonError("(TWiiMap.findElementByCommandName) Null Wii map element found.");
        }
        if (element->event->Equals(names) &&
            (element->event->eventMode == shiftMode || element->event->eventMode == -1)) {
            return element.get();
        }
    }
    return nullptr;
}

TWiiMapElement* TWiiMap::findElementByEventNameAndMode(const std::string& name) const {
    return findElementByEventNameAndMode(TDynamicStringArray{name});
}

// Requires an exact mode, with no fallback to -1.
TWiiMapElement* TWiiMap::getButtonByEventNameAndMode(const TDynamicStringArray& names, int32_t mode) const {
    for (const auto& element : elements_) {
        if (element->event->Equals(names) && element->event->eventMode == mode) {
            return element.get();
        }
    }
    return nullptr;
}

TWiiMapElement* TWiiMap::getButtonByEventNameAndMode(const std::string& name, int32_t mode) const {
    return getButtonByEventNameAndMode(TDynamicStringArray{name}, mode);
}

TWiiMapElement* TWiiMap::findElementByCommandName(const std::string& name) const {
    for (const auto& element : elements_) {
        if (element->boundCommand == name) {
            return element.get();
        }
    }
    return nullptr;
}

// Uses the first element bound to the shift command. The map loses its shift button only if no
// element has that command.
bool TWiiMap::isShiftButton(const std::string& name) const {
    const TWiiMapElement* shift = findElementByCommandName(kShiftModeButtonCommand);
    return shift != nullptr && shift->event->Equals(name);
}

// Rejects only an exact name and mode duplicate. An element with mode -1 does not block one with
// mode 0. The new element is appended without re-sorting.
void TWiiMap::addNewMapElement(std::unique_ptr<TWiiMapElement> element) {
    if (getButtonByEventNameAndMode(element->event->eventNames, element->event->eventMode) != nullptr) {
        throw EQuillonError(
            "(TWiiMap.addNewMapElement) A Wii map element already exists for the event name, mode number: " +
            element->event->getEventNamesAsString() + ", " + SStr(element->event->eventMode));
    }
    elements_.push_back(std::move(element));
}

// Rejects negative indices and indices at or beyond the count, throwing instead of returning null.
TWiiMapElement& TWiiMap::getWiiMapElementByIndex(int i) const {
    if (i < 0) {
        throw EQuillonError("(TWiiMap.getWiiMapElementByIndex) index can not be less than 0.");
    }
    if (i >= getElementCount()) {
        throw EQuillonError("(TWiiMap.getWiiMapElementByIndex) index exceed the list bounds.");
    }
    TWiiMapElement* element = elements_[static_cast<size_t>(i)].get();
    if (element == nullptr) {
        throw EQuillonError(
            "(TWiiMap.getWiiMapElementByIndex) objects stored in the Wii elements map list are "
            "the wrong class type.");
    }
    return *element;
}

std::vector<TWiiMapElement*> TWiiMap::getElementsByGestureListName(const std::string& listName) const {
    std::vector<TWiiMapElement*> result;
    for (const auto& element : elements_) {
        const auto* gesture = dynamic_cast<const TWiiMoteGestureEvent*>(element->event.get());
        if (gesture != nullptr && gesture->gestureListName == listName) {
            result.push_back(element.get());
        }
    }
    return result;
}

// Returns the first gesture element whose initiation button and gesture name match, whatever its
// mode. If none matches, it returns kNoGestureCommand.
std::string TWiiMap::gestureToRobotCommand(const std::string& initiationButton,
                                           const std::string& gestureName) const {
    for (const auto& element : elements_) {
        const auto* gesture = dynamic_cast<const TWiiMoteGestureEvent*>(element->event.get());
        if (gesture != nullptr && gesture->initiationButton == initiationButton &&
            gesture->Equals(gestureName)) {
            return element->boundCommand;
        }
    }
    return kNoGestureCommand;
}

std::string TWiiMap::gestureToRobotCommand(uint32_t initiationCode, const std::string& gestureName) const {
    return gestureToRobotCommand(buttonCodeToName(initiationCode), gestureName);
}

// Without an attached editor, messages are dropped.
void TWiiMap::post(uint32_t message, uint32_t wParam) const {
    if (wiiMapEditor != nullptr) {
        wiiMapEditor->post(message, wParam, 0);
    }
}

// Only the four listed report IDs carry buttons; any other report returns early and leaves
// buttonsDown_ as it was.
void TWiiMap::dataReportToEvent(uint8_t reportId, const TWiiReportData& data, const TWiiDataSample& sample,
                                TWiiDataSamples& samples, bool recording, bool nunchakuAttached) {
    if (reportId != kWiiReportButtons && reportId != kWiiReportButtonsAccel &&
        reportId != kWiiReportReadData && reportId != kWiiReportFull) {
        return;
    }
    std::vector<uint32_t> current;
    if (data.size() > 2) {
        // Each core code is a single bit, so a match on its mask means that button is held.
        const uint16_t word = wiiButtonWord(data);
        for (uint32_t code : kCoreButtons) {
            if ((word & code) == code) {
                current.push_back(code);
            }
        }
    }
    if (reportId == kWiiReportFull && data.size() > 15) {
        if (nunchakuAttached) {
            // A cleared bit here counts as pressed.
            if ((sample.nunchakuButtons & 0x02) == 0) {
                current.push_back(wbNunchakuC);
            }
            if ((sample.nunchakuButtons & 0x01) == 0) {
                current.push_back(wbNunchakuZ);
            }
            // A joystick value more than 27 from the reference counts as one direction. For
            // example, X = 160 gives |34| > 27, so right; X = 100 gives 26, so nothing.
            if (std::abs(sample.joystickX - 126) > 27) {
                current.push_back(sample.joystickX >= 126 ? wbJoyXRight : wbJoyXLeft);
            }
            if (std::abs(sample.joystickY - 125) > 27) {
                current.push_back(sample.joystickY > 125 ? wbJoyYUp : wbJoyYDown);
            }
        }
        // Gesture detection runs only on full reports while recording.
        if (recording) {
            doGestureDetection(samples, sample.time);
        }
    }
    const auto contains = [](const std::vector<uint32_t>& codes, uint32_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    if (wiiMapEditor != nullptr) {
        // Releases are posted before presses. Shift mode flips when the shift button is released,
        // and only while an editor is attached.
        for (uint32_t code : buttonsDown_) {
            if (contains(current, code)) {
                continue;
            }
            const std::string name = buttonCodeToName(code);
            if (isShiftButton(name)) {
                shiftMode = shiftMode == 0 ? 1 : 0;
            }
            debugMessage("(dataReportToEvent) Sending button up event for button: " + name + ".");
            post(WM_WIIMOTE_BUTTON_UP, code);
        }
        for (uint32_t code : current) {
            if (!contains(buttonsDown_, code)) {
                debugMessage("(dataReportToEvent) Sending button down event for button: " +
                             buttonCodeToName(code) + ".");
                post(WM_WIIMOTE_BUTTON_DOWN, code);
            }
        }
    }
    // Updated even without an editor, so buttons already held when an editor attaches post no down
    // event.
    buttonsDown_ = std::move(current);
}

// Call before recording a gesture. Once state 4 is reached, detection stays there until this is
// called again.
void TWiiMap::gestureRecognitionBegins() {
    gestureState_ = 0;
    gesturing_ = false;
}

bool TWiiMap::stdDevsForCurrentTimeInterval(const TWiiDataSamples& samples, int ms,
                                            std::array<double, kWiiAxisCount>& devs) const {
    if (samples.count() == 0) {
        return false;
    }
    const TDateTime last = samples.getLastSample().time;
    // The window start is the last sample's time minus ms, converted to days.
    const TDateTime t0 = last - static_cast<double>(ms) / kMsPerDay;
    const int i = samples.findOlderSample(t0);
    if (i < 0) {
        return false;
    }
    if (samples.count() - i < kMinimumIntervalSamples) {
        debugMessage("Problem with interval.");
    }
    devs = samples.getAllStdDevs(i, samples.count() - 1);
    return true;
}

// States: 0 waits for motion, 1 waits for the motion to last, 2 waits for rest, 3 waits for the
// rest to last, and 4 is done. A full sample buffer ends recording with GESTURE_END and wParam 1,
// whatever the state.
void TWiiMap::doGestureDetection(TWiiDataSamples& samples, TDateTime t) {
    if (samples.isFull()) {
        post(WM_WIIMOTE_GESTURE_END, 1);
        return;
    }
    const double threshold = atRestStdDev_;
    std::array<double, kWiiAxisCount> devs{};
    switch (gestureState_) {
    case 0:
        // Not enough history counts the same as still being at rest.
        if (!stdDevsForCurrentTimeInterval(samples, kDetectionWindowMs, devs) ||
            allValuesLessThanThreshold(devs, threshold)) {
            return;
        }
        eventStart_ = t;
        samples.setGestureStart_EventStart(t);
        debugMessage("GESTURE RECOGNITION: Looking for right edge of \"start gesture\" event.");
        gestureState_ = 1;
        return;
    case 1:
        if (!stdDevsForCurrentTimeInterval(samples, kDetectionWindowMs, devs)) {
            return;
        }
        if (allValuesLessThanThreshold(devs, threshold)) {
            debugMessage("GESTURE RECOGNITION: False positive.  Looking for left edge of \"start gesture\" "
                         "event again.");
            gestureState_ = 0;
            return;
        }
        // For example, motion first seen at t0 is still present 501 ms later, so the gesture
        // begins. If any spread drops below the threshold first, the machine returns to state 0.
        if (msBetween(eventStart_, t) > kDetectionWindowMs) {
            gesturing_ = true;
            samples.setGestureStart_EventEnd(t);
            post(WM_WIIMOTE_GESTURE_START, 0);
            debugMessage(
                "GESTURE RECOGNITION: Gesture has BEGUN.  Looking for left edge of \"end gesture\" event.");
            gestureState_ = 2;
        }
        return;
    case 2:
        if (!stdDevsForCurrentTimeInterval(samples, kDetectionWindowMs, devs) ||
            !allValuesLessThanThreshold(devs, threshold)) {
            return;
        }
        eventStart_ = t;
        samples.setGestureEnd_EventStart(t);
        debugMessage(
            "GESTURE RECOGNITION: Gesture is ENDING.  Looking for right edge of \"end gesture\" event.");
        gestureState_ = 3;
        return;
    case 3:
        if (!stdDevsForCurrentTimeInterval(samples, kDetectionWindowMs, devs)) {
            return;
        }
        if (!allValuesLessThanThreshold(devs, threshold)) {
            debugMessage("GESTURE RECOGNITION: False positive.  Looking for left edge of \"end gesture\" "
                         "event again.");
            gestureState_ = 2;
            return;
        }
        // Rest must hold for more than 500 ms. A spread at or above the threshold sends the
        // machine back to state 2.
        if (msBetween(eventStart_, t) > kDetectionWindowMs) {
            gesturing_ = false;
            samples.setGestureEnd_EventEnd(t);
            post(WM_WIIMOTE_GESTURE_END, 0);
            debugMessage("GESTURE RECOGNITION: Gesture has FINISHED.");
            gestureState_ = 4;
        }
        return;
    case 4:
        return;
    default:
        throw EQuillonError("(TWiiMap.dataReportToEvent) Unknown case statement switch value.");
    }
}

// Missing keys read as 0.0. A zero spread leaves its parameter set unmarked, so
// getCalibrationRequired stays true.
void TWiiMap::configureGestureDetection(const TIniFile& configuration) {
    const auto value = [&](const char* key) {
        return configuration.readFloat(SECTION_WIIMOTE, key, 0.0);
    };
    setGestureRecognitionParameters(
        {value(KEY_WIIMOTE_ACCELEROMETER_MEAN_X), value(KEY_WIIMOTE_ACCELEROMETER_MEAN_Y),
         value(KEY_WIIMOTE_ACCELEROMETER_MEAN_Z)},
        {value(KEY_NUNCHAKU_ACCELEROMETER_MEAN_X), value(KEY_NUNCHAKU_ACCELEROMETER_MEAN_Y),
         value(KEY_NUNCHAKU_ACCELEROMETER_MEAN_Z)},
        value(KEY_GESTURE_DETECTION_STDDEV));
    setAtRestDetectionParameters(
        {value(KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_X), value(KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_X),
         value(KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_Y), value(KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_Y),
         value(KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_Z), value(KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_Z)},
        {value(KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_X), value(KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_X),
         value(KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_Y), value(KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_Y),
         value(KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_Z), value(KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_Z)},
        value(KEY_ATREST_DETECTION_STDDEV));
}

// Start-gesture cutoffs are each mean ± 0.75 g. For example, mean 100 and g 8 give (94, 106). The
// set counts as configured only when g is non-zero.
void TWiiMap::setGestureRecognitionParameters(const std::array<double, 3>& wiiMeans,
                                              const std::array<double, 3>& nunchakuMeans, double g) {
    gestureStdDev_ = g;
    for (size_t i = 0; i < 3; ++i) {
        means_[i] = wiiMeans[i];
        means_[i + 3] = nunchakuMeans[i];
    }
    for (size_t i = 0; i < kWiiAxisCount; ++i) {
        cutoffs_[i] = {means_[i] - 0.75 * g, means_[i] + 0.75 * g};
    }
    gestureParamsSet_ = g != 0.0;
}

// Fills cutoff slots 6–11 with the low and high bounds each scaled by 1.25. For example, low 80
// and high 120 give (100, 150). The set counts as configured only when r is non-zero.
void TWiiMap::setAtRestDetectionParameters(const std::array<double, 6>& wiiLowHigh,
                                           const std::array<double, 6>& nunchakuLowHigh, double r) {
    atRestStdDev_ = r;
    for (size_t i = 0; i < 3; ++i) {
        cutoffs_[6 + i] = {wiiLowHigh[2 * i] * 1.25, wiiLowHigh[2 * i + 1] * 1.25};
        cutoffs_[9 + i] = {nunchakuLowHigh[2 * i] * 1.25, nunchakuLowHigh[2 * i + 1] * 1.25};
    }
    atRestParamsSet_ = r != 0.0;
}

std::string TWiiMap::cutoffValuesToString() const {
    // The seventh label has always read "EndGesture"; it holds the at-rest remote X pair.
    static const char* const kLabels[] = {
        "StartGesture : WiiMoteX(low, high):",  "StartGesture : WiiMoteY(low, high):",
        "StartGesture : WiiMoteZ(low, high):",  "StartGesture : NunchakuX(low, high):",
        "StartGesture : NunchakuY(low, high):", "StartGesture : NunchakuZ(low, high):",
        "EndGesture : WiiMoteX(low, high):",    "AtRest : WiiMoteY(low, high):",
        "AtRest : WiiMoteZ(low, high):",        "AtRest : NunchakuX(low, high):",
        "AtRest : NunchakuY(low, high):",       "AtRest : NunchakuZ(low, high):"};
    std::string text;
    // Prints one labelled line for each of the 12 pairs, in slot order, followed by a blank line.
    for (size_t i = 0; i < cutoffs_.size(); ++i) {
        text += std::string(kLabels[i]) + " " + floatText(cutoffs_[i].first) + ", " +
                floatText(cutoffs_[i].second) + CRLF;
    }
    return text + CRLF;
}

} // namespace quillon
