#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;

namespace quillon {

class TCommandBlock;
class TCommandDetails;
class TDataLayout;

// "Additional Command Parameters": a block's wait time and, for a trigger command, the script the
// triggered robot plays. The block itself is left alone; the workshop reads the values after OK.
class TfrmAdditionalCommandParameters : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAdditionalCommandParameters(const TDataLayout& layout, QWidget* parent = nullptr);

    void setCommandDetails(const TCommandDetails* details) { commandDetails_ = details; }
    void setCommandBlock(const TCommandBlock* block) { commandBlock_ = block; }
    void setModifiedWaitTime(int32_t ms);
    // 0 for an empty box; raises the number conversion's error for a text that is not a number.
    int32_t getModifiedWaitTime() const;
    void setTriggerScript(const std::string& name) { triggerScript_ = name; }
    const std::string& getTriggerScript() const { return triggerScript_; }

    QComboBox* waitTimeBox() const { return cmbWaitTime_; }
    QComboBox* scriptFilesBox() const { return cmbScriptFiles_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void listTriggerScripts();

    const TDataLayout& layout_;
    const TCommandDetails* commandDetails_ = nullptr;
    const TCommandBlock* commandBlock_ = nullptr;
    std::string triggerScript_;
    QComboBox* cmbWaitTime_ = nullptr;
    QLabel* lblScriptFile_ = nullptr;
    QComboBox* cmbScriptFiles_ = nullptr;
};

} // namespace quillon
