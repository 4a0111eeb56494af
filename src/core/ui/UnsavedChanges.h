#pragma once

#include <functional>

class QString;
class QWidget;

namespace quillon {

// Before changes would be lost, asks Save (the default), Discard or Cancel; Escape and closing the box
// cancel. True when the changes may go: discarded, or saved by `save` returning true. False when the
// user cancelled or the save did not happen.
bool mayLoseChanges(QWidget* parent, const QString& title, const QString& question,
                    const std::function<bool()>& save);

} // namespace quillon
