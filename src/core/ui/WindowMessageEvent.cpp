/*
 * Carries window-style messages as Qt events. Each message number maps to its own QEvent type, the
 * poster wraps messages into events queued to a window, and messageOf reads the number back on the
 * receiving side.
 */
#include "WindowMessageEvent.h"

#include <QCoreApplication>

namespace quillon {

TWindowMessageEvent::TWindowMessageEvent(uint32_t message, uint32_t wParam, uint32_t lParam)
    : QEvent(typeOf(message)), message_(message), wParam_(wParam), lParam_(lParam) {}

QEvent::Type TWindowMessageEvent::typeOf(uint32_t message) {
    // Example: WM_USER + 5 becomes QEvent::User + 5, so messages are expected at or above WM_USER.
    return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(message - WM_USER));
}

uint32_t TWindowMessageEvent::messageOf(const QEvent* event) {
    const auto* windowMessage = dynamic_cast<const TWindowMessageEvent*>(event);
    // Events of any other class fail the dynamic_cast and give 0.
    return windowMessage != nullptr ? windowMessage->message() : 0;
}

void TWindowMessagePoster::post(uint32_t message, uint32_t wParam, uint32_t lParam) {
    // postEvent queues the event to the window's thread and takes ownership of it, so it is
    // deleted there after delivery.
    QCoreApplication::postEvent(window_, new TWindowMessageEvent(message, wParam, lParam));
}

} // namespace quillon
