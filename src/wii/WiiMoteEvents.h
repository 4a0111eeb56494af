#pragma once

#include "TextHelpers.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillon {

inline constexpr const char* kWiiButtonEventType = "wiiButton";
inline constexpr const char* kWiiGestureEventType = "wiiGesture";

// An event of the Wii map: one or more event names pressed together (or gesture names), in a mode:
// 0 unshifted, 1 shifted, -1 either.
class TWiiMoteEventObject {
public:
    virtual ~TWiiMoteEventObject() = default;

    // Same number of names and every given name among ours (letter case counts, order does not).
    virtual bool Equals(const TDynamicStringArray& names) const;
    virtual bool Equals(const std::string& name) const;
    virtual std::string toString() const = 0;

    std::string getEventNamesAsString() const { return implode(eventNames, "+"); }
    const std::string& eventType() const { return eventType_; }

    TDynamicStringArray eventNames;
    int32_t eventMode = -1;

protected:
    explicit TWiiMoteEventObject(std::string eventType) : eventType_(std::move(eventType)) {}
    // The names of a "+"-joined text, empty ones dropped.
    static TDynamicStringArray splitNames(const std::string& text);

private:
    std::string eventType_;
};

// "(wiiButton: names)".
class TWiiMoteButtonEvent : public TWiiMoteEventObject {
public:
    TWiiMoteButtonEvent() : TWiiMoteEventObject(kWiiButtonEventType) {}
    explicit TWiiMoteButtonEvent(const TDynamicStringArray& names);
    // Parses the text form; raises naming the text when it does not parse.
    static std::unique_ptr<TWiiMoteButtonEvent> Create(const std::string& text);
    std::string toString() const override;
};

// "(wiiGesture: names | initiationButton | gestureListName)".
class TWiiMoteGestureEvent : public TWiiMoteEventObject {
public:
    TWiiMoteGestureEvent() : TWiiMoteEventObject(kWiiGestureEventType) {}
    static std::unique_ptr<TWiiMoteGestureEvent> Create(const std::string& text);
    std::string toString() const override;

    std::string initiationButton;
    std::string gestureListName;
};

// One binding of the map: an event and the command it stands for (a robot command, "SCRIPT: " and
// a script file, or "SHIFT_MODE_BUTTON").
class TWiiMapElement {
public:
    TWiiMapElement(std::unique_ptr<TWiiMoteEventObject> event, std::string boundCommand)
        : event(std::move(event)), boundCommand(std::move(boundCommand)) {}

    // "command, type, mode, event text".
    std::string toString() const;
    // The list key: the names joined with "+", then "-" and the mode unless it is -1.
    std::string key() const;

    std::unique_ptr<TWiiMoteEventObject> event;
    std::string boundCommand;
    // Where the binding was read from (empty for built-in and new ones), for messages.
    std::string fileName;
    int lineNumber = 0;
};

} // namespace quillon
