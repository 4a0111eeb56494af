/*
 * Turns the Wii map's event texts into event objects and back, and builds the keys and display
 * lines of map bindings. Each Create matches a text against a case-insensitive pattern through
 * parseGroups. It then splits the first group into names with splitNames and fills the remaining
 * fields. toString writes the same bracketed form back, and Equals compares name sets without
 * regard to order.
 */
#include "WiiMoteEvents.h"

#include "Conversions.h"
#include "PerlRegex.h"
#include "QuillonError.h"

#include <algorithm>

namespace quillon {

namespace {

// Parses one event text: the groups of the pattern, trimmed, or an error naming the text.
TDynamicStringArray parseGroups(const std::string& pattern, int groups, const std::string& context,
                                const std::string& text) {
    TPerlRegex regex(pattern);
    if (!regex.search(text)) {
        throw EQuillonError(context + " Invalid string, will not parse: " + inputExcerpt(text));
    }
    if (regex.groupCount() != groups) {
        throw EQuillonError(
            context + " Invalid number of fields found in string during parsing: " + inputExcerpt(text));
    }
    TDynamicStringArray result;
    // Groups are read from 1 up to the count checked above, each trimmed, so blanks inside the
    // brackets never reach the fields.
    for (int i = 1; i <= groups; ++i) {
        result.push_back(trim(regex.group(i)));
    }
    return result;
}

} // namespace

bool TWiiMoteEventObject::Equals(const TDynamicStringArray& names) const {
    // Differing sizes fail at once; otherwise each given name must be found among ours, so
    // {"B","A"} equals {"A","B"} but "a" does not equal "A".
    if (names.size() != eventNames.size()) {
        return false;
    }
    return std::all_of(names.begin(), names.end(), [this](const std::string& name) {
        return std::find(eventNames.begin(), eventNames.end(), name) != eventNames.end();
    });
}

bool TWiiMoteEventObject::Equals(const std::string& name) const {
    // A one-name event equals only a single name: "A" against {"A","B"} fails on the size check.
    return Equals(TDynamicStringArray{name});
}

TDynamicStringArray TWiiMoteEventObject::splitNames(const std::string& text) {
    TDynamicStringArray names;
    // Each piece between the plus signs is trimmed and kept only when something remains, so " A+
    // +B " gives A and B.
    for (const std::string& name : Split(text, '+', false)) {
        const std::string trimmed = trim(name);
        if (!trimmed.empty()) {
            names.push_back(trimmed);
        }
    }
    return names;
}

TWiiMoteButtonEvent::TWiiMoteButtonEvent(const TDynamicStringArray& names) : TWiiMoteButtonEvent() {
    eventNames = names;
}

std::unique_ptr<TWiiMoteButtonEvent> TWiiMoteButtonEvent::Create(const std::string& text) {
    // Non-greedy, the group stops at the first closing bracket: "(wiiButton: A + B)" gives "A + B"
    // and so the names A and B.
    const TDynamicStringArray groups =
        parseGroups(std::string("(?si)\\(") + kWiiButtonEventType + ":\\s*(.*?)\\)", 1,
                    "(TWiiMoteButtonEvent.Create)", text);
    auto event = std::make_unique<TWiiMoteButtonEvent>();
    event->eventNames = splitNames(groups[0]);
    return event;
}

std::string TWiiMoteButtonEvent::toString() const {
    return "(" + eventType() + ": " + getEventNamesAsString() + ")";
}

std::unique_ptr<TWiiMoteGestureEvent> TWiiMoteGestureEvent::Create(const std::string& text) {
    // Exactly one blank stands before the second bar, as the files have always been written.
    const TDynamicStringArray groups = parseGroups(std::string("(?si)\\(") + kWiiGestureEventType +
                                                       ":\\s*(.*?)\\s*\\|\\s*(.*?)\\s\\|\\s*(.*?)\\)",
                                                   3, "(TWiiMoteGestureEvent.Create)", text);
    auto event = std::make_unique<TWiiMoteGestureEvent>();
    // Example: "(wiiGesture: Two | B | Circles)" gives the names {Two}, initiation button B and
    // gesture list Circles.
    event->eventNames = splitNames(groups[0]);
    event->initiationButton = groups[1];
    event->gestureListName = groups[2];
    return event;
}

std::string TWiiMoteGestureEvent::toString() const {
    return "(" + eventType() + ": " + getEventNamesAsString() + " | " + initiationButton + " | " +
           gestureListName + ")";
}

std::string TWiiMapElement::toString() const {
    // Dereferences event, so an element must hold one. Example: "Jump, wiiButton, 1, (wiiButton:
    // A+B)".
    return boundCommand + ", " + event->eventType() + ", " + SStr(event->eventMode) + ", " +
           event->toString();
}

std::string TWiiMapElement::key() const {
    std::string result = event->getEventNamesAsString();
    // Mode -1 adds nothing: names A and B give "A+B" in mode -1 and "A+B-1" in mode 1.
    if (event->eventMode != -1) {
        result += "-" + SStr(event->eventMode);
    }
    return result;
}

} // namespace quillon
