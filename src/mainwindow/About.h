#pragma once

#include <QDialog>

#include <string>

class QLabel;

namespace quillon {

// The About window: what the program is, its version, the robot it drives and the transmitter
// start-up found.
class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // Set at start-up once the transmitter is known ("     Infrared Device Used: …"), empty without one.
    void setDeviceLabel(const std::string& text);
    void setRobotName(const std::string& robot);

private:
    QLabel* robot_ = nullptr;
    QLabel* device_ = nullptr;
};

} // namespace quillon
