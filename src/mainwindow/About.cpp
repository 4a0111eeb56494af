/*
 * Builds the About dialog as one column: a title with the program version, a description, a robot
 * line, a transmitter line and an OK button that accepts. The robot line starts empty and the
 * transmitter line starts with a no-transmitter note. The two setters fill them in later.
 */
#include "About.h"

#include "SharedConstants.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quillon {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About Quillon");
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString("<span style=\"font-size:18pt; font-weight:bold\">Quillon</span>"
                                     "<br>Version %1")
                                 .arg(PROGRAM_VERSION),
                             this);
    title->setObjectName("lblTitle");
    layout->addWidget(title);
    auto* description =
        new QLabel("Makes infrared-controlled toy robots dance and obey: compose scripts of robot commands "
                   "in the Scripting Workshop, play them on the robot, or drive it live.",
                   this);
    description->setWordWrap(true);
    layout->addWidget(description);
    robot_ = new QLabel(this);
    robot_->setObjectName("lblRobot");
    layout->addWidget(robot_);
    // The five leading spaces match the indent that setRobotName puts before the robot line, so
    // the two lines align.
    device_ = new QLabel("     No infrared transmitter found.", this);
    device_->setObjectName("lblDevice");
    layout->addWidget(device_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void TfrmAbout::setDeviceLabel(const std::string& text) {
    // An empty text keeps the default note, so callers can pass whatever the session reports
    // without checking it first.
    if (!text.empty()) {
        device_->setText(QString::fromStdString(text));
    }
}

void TfrmAbout::setRobotName(const std::string& robot) {
    robot_->setText(QString::fromStdString("     Robot: " + robot));
}

} // namespace quillon
