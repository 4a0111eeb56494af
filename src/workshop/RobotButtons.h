#pragma once

#include <functional>

class QBoxLayout;
class QLayout;
class QPushButton;
class QWidget;

namespace quillon {

class TRobosapienCommands;
class TTransmitObject;

// A push button with its object name and tool tip (none when hint is null), added to the layout.
QPushButton* addNamedButton(QWidget* parent, QLayout* into, const char* name, const char* caption,
                            const char* hint);

// The robot's own buttons that the workshop and the Transfer window both carry: Vision, Wake Up, Reset
// and Guard, each shown only when the robot has its command.
struct TRobotButtons {
    // The windows' own tool tips, in the buttons' order; null for none.
    struct THints {
        const char* toggleVision;
        const char* wakeUp;
        const char* reset;
        const char* guard;
    };
    // How a window sends: it may stop something first or show what fails.
    using TSend = std::function<void(const std::function<void(TTransmitObject&)>& command)>;

    // Adds the four buttons to the layout; a click hands the button's command to send.
    TRobotButtons(QWidget* parent, QBoxLayout* into, const THints& hints, const TSend& send);

    void showFor(const TRobosapienCommands& database) const;

    QPushButton* toggleVision;
    QPushButton* wakeUp;
    QPushButton* reset;
    QPushButton* guard;
};

} // namespace quillon
