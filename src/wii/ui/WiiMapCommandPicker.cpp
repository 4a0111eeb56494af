/*
 * Lets the user pick the command for one remote button. The editor fills in the target button, its
 * layer and the current command, runs the dialog, and afterwards reads the chosen command back out
 * of the assignment label. Choosing a script from the list or a command button on a tab writes
 * "New: <command>" into that label and enables OK, but only command buttons also play the command.
 * The window's position is restored from the ini file on its first show and saved on every hide.
 */
#include "WiiMapCommandPicker.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "WiiMap.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Backgrounds of the target-button label and the Shifted box: sky blue for the shifted layer,
// cream for the normal one.
const char* const kSkyBlue = "#a6caf0";
const char* const kCream = "#fffbf0";

} // namespace

TfrmWiiMapCommandPicker::TfrmWiiMapCommandPicker(std::function<std::string()> scriptsFolder,
                                                 std::function<void(const std::string&)> playCommand,
                                                 QWidget* parent)
    : QDialog(parent), scriptsFolder_(std::move(scriptsFolder)), playCommand_(std::move(playCommand)) {
    setObjectName("frmWiiMapCommandPicker");
    setWindowTitle("Wii Map Command Picker");
    auto* layout = new QVBoxLayout(this);
    memoInstructions_ = new TInstructionsBox(this);
    memoInstructions_->setObjectName("memoInstructions");
    memoInstructions_->setMaximumHeight(90);
    layout->addWidget(memoInstructions_);

    auto* target = new QHBoxLayout();
    target->addWidget(new QLabel("WiiMote button:", this));
    lblTargetButton_ = new QLabel(this);
    lblTargetButton_->setObjectName("lblTargetButton");
    lblTargetButton_->setAutoFillBackground(true);
    target->addWidget(lblTargetButton_);
    chkShifted_ = new QCheckBox("Shifted", this);
    chkShifted_->setObjectName("chkShifted");
    // The Shifted box only shows the layer set by setTargetWiiMoteButtonIsShifted; mouse clicks
    // pass straight through it.
    chkShifted_->setAttribute(Qt::WA_TransparentForMouseEvents);
    target->addWidget(chkShifted_);
    lblAssignment_ = new QLabel(this);
    lblAssignment_->setObjectName("lblAssignment");
    target->addWidget(lblAssignment_, 1);
    layout->addLayout(target);

    pagCommands_ = new QTabWidget(this);
    pagCommands_->setObjectName("pagCommands");
    lstMyCommands_ = new QListWidget();
    lstMyCommands_->setObjectName("lstMyCommands");
    auto* myTab = new QWidget();
    myTab->setObjectName("tabMyCommands");
    (new QVBoxLayout(myTab))->addWidget(lstMyCommands_);
    pagCommands_->addTab(myTab, "My Cmds");
    connect(lstMyCommands_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A script becomes a command by putting kScriptCommandPrefix before its listed file name;
        // unlike a command button, a clicked script is only selected, not played.
        setNewSelectedCommand(kScriptCommandPrefix + item->text().toStdString());
    });
    layout->addWidget(pagCommands_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cmdOK_ = new QPushButton("OK", this);
    cmdOK_->setObjectName("cmdOK");
    // OK is enabled only by setNewSelectedCommand and is disabled again on each show, so it cannot
    // accept before a choice is made in that showing.
    cmdOK_->setEnabled(false);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cmdCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(720, 520);
}

QWidget* TfrmWiiMapCommandPicker::addCommandTab(const std::string& name, const std::string& caption) {
    return addScrollingCommandTab(*pagCommands_, name, caption);
}

void TfrmWiiMapCommandPicker::commandButtonClicked(const std::string& commandName) {
    // With no playCommand callback the command is only selected, not played.
    if (playCommand_) {
        playCommand_(commandName);
    }
    setNewSelectedCommand(commandName);
}

void TfrmWiiMapCommandPicker::setTargetWiiMoteButton(const std::string& name) {
    lblTargetButton_->setText(QString::fromStdString(" " + name + " "));
}

void TfrmWiiMapCommandPicker::setTargetWiiMoteButtonIsShifted(bool shifted) {
    chkShifted_->setChecked(shifted);
    const QString style = QString("background-color: %1").arg(shifted ? kSkyBlue : kCream);
    lblTargetButton_->setStyleSheet(style);
    chkShifted_->setStyleSheet(style);
}

void TfrmWiiMapCommandPicker::setCurrentSelectedCommand(const std::string& name) {
    lblAssignment_->setText(QString::fromStdString(" Curr: " + name + " "));
}

void TfrmWiiMapCommandPicker::setNewSelectedCommand(const std::string& name) {
    lblAssignment_->setText(QString::fromStdString(" New: " + name + " "));
    cmdOK_->setEnabled(true);
}

// Returns everything after the label's first colon, trimmed: " New: Forward " gives "Forward" and
// " Curr: a:b " gives "a:b"; text with no colon is trimmed whole.
std::string TfrmWiiMapCommandPicker::getCurrentSelectedCommand() const {
    const std::string text = lblAssignment_->text().toStdString();
    const size_t colon = text.find(':');
    return trim(colon == std::string::npos ? text : text.substr(colon + 1));
}

void TfrmWiiMapCommandPicker::fillMyCommands() {
    lstMyCommands_->clear();
    // With no callback, or an empty or missing folder, the list stays empty. The folder is joined
    // straight to "*.rsm", so it must already end with a path separator.
    const std::string folder = scriptsFolder_ ? scriptsFolder_() : std::string();
    if (folder.empty() || !directoryExists(folder)) {
        return;
    }
    for (const std::string& name : FileListAsStrings(folder + "*.rsm")) {
        lstMyCommands_->addItem(QString::fromStdString(extractFileName(name)));
    }
}

void TfrmWiiMapCommandPicker::showEvent(QShowEvent* event) {
    // The position is restored only on the first show; later shows keep wherever the window was.
    // OK is disabled, the scripts re-listed and the instructions reloaded on every show.
    if (!positionRestored_) {
        positionRestored_ = true;
        LoadFormPosFromIniFile(*this, TIniFile(IniFileName("quillon")), true);
    }
    cmdOK_->setEnabled(false);
    fillMyCommands();
    memoInstructions_->loadInstructions("wiimote-command-picker-instructions.rtf", false, {}, helpFolder());
    QDialog::showEvent(event);
}

void TfrmWiiMapCommandPicker::hideEvent(QHideEvent* event) {
    // Saves the position on every hide, which includes the one that ends each exec() run.
    TIniFile ini(IniFileName("quillon"));
    SaveFormPosToIniFile(*this, ini);
    QDialog::hideEvent(event);
}

} // namespace quillon
