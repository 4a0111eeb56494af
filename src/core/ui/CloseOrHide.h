#pragma once

#include <functional>

class QCloseEvent;
class QWidget;

namespace quillon {

// Closing a window that lives for the whole run only hides it (after beforeHiding, when given); while the
// program shuts down, the window shuts itself down and closes.
void closeOrHide(QWidget& window, QCloseEvent& event, bool programShuttingDown,
                 const std::function<void()>& shutDown, const std::function<void()>& beforeHiding = {});

} // namespace quillon
