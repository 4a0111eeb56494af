#pragma once

class QString;
class QWidget;

namespace quillon {

// Before a program reads its settings: when quillon.ini exists but cannot be read, logs it and tells
// the user which file and why, and returns false. Starting on defaults would make the first write
// replace the robot, the approved caller and every window position with one key.
bool settingsReadable(QWidget* parent, const QString& program);

} // namespace quillon
