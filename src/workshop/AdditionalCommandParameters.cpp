/*
 * Asks for a command block's wait time in milliseconds and, for commands that trigger another
 * robot, which script that robot should run. The caller sets the details, wait time and script
 * name first, because `showEvent` fills and shows the script list from them each time the dialog
 * appears. The script combo writes every text change straight into `triggerScript_`, and `accept`
 * refuses to close until the wait time converts to a number. The caller then reads
 * `getModifiedWaitTime` and `getTriggerScript`.
 */
#include "AdditionalCommandParameters.h"

#include "CommandDetails.h"
#include "Conversions.h"
#include "DataLayout.h"
#include "FileHelpers.h"
#include "TriggerLabels.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

TfrmAdditionalCommandParameters::TfrmAdditionalCommandParameters(const TDataLayout& layout, QWidget* parent)
    : QDialog(parent), layout_(layout) {
    setObjectName("frmAdditionalCommandParameters");
    setWindowTitle("Additional Command Parameters");
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(
        "Enter the time to wait before executing the next script command (In milliseconds).", this));
    cmbWaitTime_ = new QComboBox(this);
    cmbWaitTime_->setObjectName("cmbWaitTime");
    // Editable, so any value can be typed besides the listed presets.
    cmbWaitTime_->setEditable(true);
    cmbWaitTime_->addItems({"100", "200", "300", "400", "500", "750", "1000", "1500", "2000", "3000", "4000",
                            "5000", "6000", "7000", "8000", "9000"});
    box->addWidget(cmbWaitTime_);
    auto* scriptRow = new QHBoxLayout();
    cmbScriptFiles_ = new QComboBox(this);
    cmbScriptFiles_->setObjectName("cmbScriptFiles");
    cmbScriptFiles_->setEditable(true);
    cmbScriptFiles_->setMinimumWidth(200);
    scriptRow->addWidget(cmbScriptFiles_);
    lblScriptFile_ = new QLabel(": Script File To Execute (Leave blank for none)", this);
    lblScriptFile_->setObjectName("lblScriptFile");
    scriptRow->addWidget(lblScriptFile_, 1);
    box->addLayout(scriptRow);
    // Every edit or pick updates `triggerScript_` at once, so `getTriggerScript` reflects the box
    // without an explicit read.
    connect(cmbScriptFiles_, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { triggerScript_ = text.toStdString(); });
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("&Ok", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    // Routed through the overridden `accept` so the wait time is checked before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAdditionalCommandParameters::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
}

void TfrmAdditionalCommandParameters::setModifiedWaitTime(int32_t ms) {
    cmbWaitTime_->setCurrentText(QString::number(ms));
}

int32_t TfrmAdditionalCommandParameters::getModifiedWaitTime() const {
    const std::string text = cmbWaitTime_->currentText().toStdString();
    // An empty box gives 0; any other text goes through the number conversion, which may throw.
    return text.empty() ? 0 : iMyVal(text);
}

void TfrmAdditionalCommandParameters::accept() {
    // A wait time that is not a number is refused here, so the block keeps a valid value.
    try {
        // Called only for its exception; the value itself is read again by the caller after OK.
        getModifiedWaitTime();
    } catch (const std::exception&) {
        QMessageBox::warning(this, windowTitle(),
                             "The wait time must be a whole number of milliseconds, such as 500 (or empty "
                             "for none).");
        cmbWaitTime_->setFocus();
        return;
    }
    QDialog::accept();
}

void TfrmAdditionalCommandParameters::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show, so the script list reflects the folder and the command details current
    // at that moment.
    listTriggerScripts();
}

void TfrmAdditionalCommandParameters::listTriggerScripts() {
    // Blocks signals so `clear()` and the refill don't overwrite `triggerScript_` through the
    // text-changed connection.
    const QSignalBlocker quiet(cmbScriptFiles_);
    cmbScriptFiles_->clear();
    cmbScriptFiles_->hide();
    lblScriptFile_->hide();
    // The combo and its label stay hidden, and `triggerScript_` keeps its value, when there are no
    // details, the command is not a trigger command, the folder is missing, or no .rsm files are
    // found.
    if (commandDetails_ == nullptr || !isTriggerRobotCommand(commandDetails_->specialUsageLabel)) {
        return;
    }
    const std::string robot = specialUsageLabelToRobotName(commandDetails_->specialUsageLabel);
    const std::string folder = layout_.robotScriptsPath(robot);
    if (!directoryExists(folder)) {
        return;
    }
    const TDynamicStringArray scripts = FileListAsStrings(layout_.userScriptsPath(robot) + "*.rsm");
    if (scripts.empty()) {
        return;
    }
    for (const std::string& script : scripts) {
        cmbScriptFiles_->addItem(QString::fromStdString(script));
    }
    // Puts the stored script name back as the box text, even when it is not among the listed
    // files.
    cmbScriptFiles_->setCurrentText(QString::fromStdString(triggerScript_));
    lblScriptFile_->show();
    cmbScriptFiles_->show();
}

} // namespace quillon
