/*
 * Creates the robot's four shared buttons and routes their clicks through a send function supplied
 * by the owning window. That function receives a command that acts on the transmit object, so the
 * window decides what happens before and around sending. showFor shows each button only when the
 * command database has the matching special-usage command.
 */
#include "RobotButtons.h"

#include "RobosapienCommands.h"
#include "SharedConstants.h"
#include "TransmitObject.h"

#include <QBoxLayout>
#include <QPushButton>

namespace quillon {

// The caller keeps ownership through the parent widget. The layout only arranges the button.
QPushButton* addNamedButton(QWidget* parent, QLayout* into, const char* name, const char* caption,
                            const char* hint) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (hint != nullptr) {
        button->setToolTip(hint);
    }
    into->addWidget(button);
    return button;
}

// Members are initialised in declaration order, so the buttons enter the layout as Vision, Wake
// Up, Reset and Guard.
TRobotButtons::TRobotButtons(QWidget* parent, QBoxLayout* into, const THints& hints, const TSend& send)
    : toggleVision(addNamedButton(parent, into, "cmdToggleVision", "Vision", hints.toggleVision)),
      wakeUp(addNamedButton(parent, into, "cmdWakeUp", "Wake Up", hints.wakeUp)),
      reset(addNamedButton(parent, into, "cmdReset", "Reset", hints.reset)),
      guard(addNamedButton(parent, into, "cmdGuard", "Guard", hints.guard)) {
    // Makes a click handler that sends the command with the given special-usage label. The label
    // pointer is captured as it is, so it must stay valid for as long as the buttons exist.
    const auto sendLabelled = [send](const char* label) {
        return [send, label] {
            send([label](TTransmitObject& transmit) {
                transmit.sendCommandToRobotBySpecialUsageLabel(label, 0);
            });
        };
    };
    QObject::connect(wakeUp, &QPushButton::clicked, parent, sendLabelled(LABEL_WAKE_UP));
    QObject::connect(reset, &QPushButton::clicked, parent, sendLabelled(LABEL_RESET));
    QObject::connect(guard, &QPushButton::clicked, parent, sendLabelled(LABEL_GUARD));
    QObject::connect(toggleVision, &QPushButton::clicked, parent, [send] {
        send(
            [](TTransmitObject& transmit) { transmit.sendCommandToRobotByName("Toggle_Vision_Systems", 0); });
    });
}

// Checked again whenever the robot's command set may have changed. A button stays hidden as long
// as its command is absent.
void TRobotButtons::showFor(const TRobosapienCommands& database) const {
    reset->setVisible(database.getCommandBySpecialUsageLabel(LABEL_RESET) != nullptr);
    wakeUp->setVisible(database.getCommandBySpecialUsageLabel(LABEL_WAKE_UP) != nullptr);
    guard->setVisible(database.getCommandBySpecialUsageLabel(LABEL_GUARD) != nullptr);
    toggleVision->setVisible(database.getCommandBySpecialUsageLabel(LABEL_TOGGLE_VISION_SENSORS) != nullptr);
}

} // namespace quillon
