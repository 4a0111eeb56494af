#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QListWidget;
class QPushButton;

namespace quillon {

class TInstructionsBox;
class TRobosapienCommands;
class TRobotList;

// Velloc's window: the user picks the robot Quillon drives; OK stores it as Quillon's current robot
// and starts Quillon with the arguments Velloc was given.
class TfrmSelectRobot : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmSelectRobot(QStringList arguments, QWidget* parent = nullptr);
    ~TfrmSelectRobot() override;

    QListWidget* robotNames() const { return lstRobotNames_; }
    TInstructionsBox* helpBox() const { return helpBox_; }
    QPushButton* okButton() const { return cmdOk_; }
    QPushButton* cancelButton() const { return cmdCancel_; }
    bool startedUp() const { return startedUp_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startUp();
    void okClicked();
    void shutDown();

    QStringList arguments_;
    TInstructionsBox* helpBox_ = nullptr;
    QListWidget* lstRobotNames_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    std::unique_ptr<TRobotList> robots_;
    std::unique_ptr<TRobosapienCommands> commands_;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool shutDownDone_ = false;
};

} // namespace quillon
