#pragma once

#include "WindowMessages.h"

#include <QEvent>
#include <QPointer>

namespace quillon {

// A posted window message: one event class for all of them, its type QEvent::User + the message's
// offset from WM_USER.
class TWindowMessageEvent : public QEvent {
public:
    TWindowMessageEvent(uint32_t message, uint32_t wParam, uint32_t lParam);

    static QEvent::Type typeOf(uint32_t message);
    // The message an event carries; 0 for any other event.
    static uint32_t messageOf(const QEvent* event);

    uint32_t message() const { return message_; }
    uint32_t wParam() const { return wParam_; }
    uint32_t lParam() const { return lParam_; }

private:
    uint32_t message_;
    uint32_t wParam_;
    uint32_t lParam_;
};

// Posts messages to a window from any thread. The window must outlive every thread that posts to
// it (the workers are stopped first at shut-down).
class TWindowMessagePoster : public TMessageTarget {
public:
    explicit TWindowMessagePoster(QObject* window) : window_(window) {}
    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override;

private:
    QObject* window_;
};

} // namespace quillon
