/*
 * Handles a close request: while shutting down, shutDown runs and the window closes; otherwise it
 * only hides.
 */
#include "CloseOrHide.h"

#include <QCloseEvent>
#include <QWidget>

namespace quillon {

void closeOrHide(QWidget& window, QCloseEvent& event, bool programShuttingDown,
                 const std::function<void()>& shutDown, const std::function<void()>& beforeHiding) {
    if (programShuttingDown) {
        shutDown();
        event.accept();
        return;
    }
    if (beforeHiding) {
        beforeHiding();
    }
    // Ignoring the event keeps the window open.
    event.ignore();
    window.hide();
}

} // namespace quillon
