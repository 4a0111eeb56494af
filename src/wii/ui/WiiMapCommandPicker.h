#pragma once

#include "CommandTabHost.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace quillon {

class TInstructionsBox;

// "Wii Map Command Picker": where a robot command or a script is chosen for a button of the remote.
// "My Cmds" lists the robot's scripts; the other tabs are the workshop's command frames, one per
// command group. A command clicked is performed at once, so the user sees what it does.
class TfrmWiiMapCommandPicker : public QDialog, public TCommandTabHost {
    Q_OBJECT

public:
    // scriptsFolder: the folder of the user's scripts; playCommand hands a clicked command to the
    // robot.
    TfrmWiiMapCommandPicker(std::function<std::string()> scriptsFolder,
                            std::function<void(const std::string&)> playCommand, QWidget* parent = nullptr);

    // TCommandTabHost
    QWidget* addCommandTab(const std::string& name, const std::string& caption) override;
    void commandButtonClicked(const std::string& commandName) override;

    void setTargetWiiMoteButton(const std::string& name);
    void setTargetWiiMoteButtonIsShifted(bool shifted);
    void setCurrentSelectedCommand(const std::string& name);
    void setNewSelectedCommand(const std::string& name);
    std::string getCurrentSelectedCommand() const;
    // Lists the scripts again (done each time the window is shown).
    void fillMyCommands();

    QTabWidget* commandPages() const { return pagCommands_; }
    QListWidget* myCommands() const { return lstMyCommands_; }
    QPushButton* okButton() const { return cmdOK_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<std::string()> scriptsFolder_;
    std::function<void(const std::string&)> playCommand_;
    TInstructionsBox* memoInstructions_ = nullptr;
    QLabel* lblTargetButton_ = nullptr;
    QCheckBox* chkShifted_ = nullptr;
    QLabel* lblAssignment_ = nullptr;
    QTabWidget* pagCommands_ = nullptr;
    QListWidget* lstMyCommands_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    bool positionRestored_ = false;
};

} // namespace quillon
