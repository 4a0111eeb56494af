/*
 * Edits the spoken phrases of the robot's basic commands and of the voice-activated scripts, one
 * grid per tab. Each show reloads both grids from the session and sets the caption and
 * instructions for the current tab. A click on a row hands its title and phrase to the tester. A
 * phrase the tester accepted goes through applyPhrase, which saves it to the command database or
 * the script file depending on the grid, and only then updates the cell. OK, Cancel and Exit only
 * close the window: saved changes stay.
 */
#include "VoiceCommandEditor.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "TestVoiceCommand.h"
#include "VoiceCommandToScript.h"
#include "WindowPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Fixed width of the title column; the phrase column stretches to the rest.
constexpr int kTitleWidth = 200;

QTableWidget* makeGrid(const char* name, QWidget* parent) {
    auto* grid = new QTableWidget(0, 2, parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels({"Title", "Voice Command"});
    grid->setColumnWidth(0, kTitleWidth);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    // Cells cannot be edited directly: a phrase changes only through the tester.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(true);
    return grid;
}

void fill(QTableWidget& grid, const std::vector<std::pair<std::string, std::string>>& rows) {
    // With sorting on, Qt may move a row as soon as a cell is set, which would split a title from
    // its phrase. Sorting is therefore switched off while filling.
    grid.setSortingEnabled(false);
    // Extends or truncates the grid to the new count, and setItem replaces every old item.
    grid.setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        grid.setItem(row, 0,
                     new QTableWidgetItem(QString::fromStdString(rows[static_cast<size_t>(row)].first)));
        grid.setItem(row, 1,
                     new QTableWidgetItem(QString::fromStdString(rows[static_cast<size_t>(row)].second)));
    }
    grid.setSortingEnabled(true);
    // Rows are sorted ascending by title.
    grid.sortItems(0);
}

} // namespace

TfrmVoiceCommandEditor::TfrmVoiceCommandEditor(TQuillonSession& session, TfrmTestVoiceCommand& tester,
                                               QWidget* parent)
    : QDialog(parent), session_(session), tester_(tester) {
    setObjectName("frmVoiceCommandEditor");
    setWindowTitle("Voice Command Editor - Basic Commands");
    auto* rows = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    // Exit closes the window like Cancel.
    menu->addMenu("&File")->addAction("E&xit", this, &QDialog::reject);
    rows->setMenuBar(menu);
    memoInstructions_ = new TInstructionsBox(this);
    memoInstructions_->setObjectName("memoInstructions");
    memoInstructions_->setMaximumHeight(110);
    rows->addWidget(memoInstructions_);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("pagEditor");
    auto* basic = new QWidget();
    basic->setObjectName("tabBasicCommands");
    (new QVBoxLayout(basic))->addWidget(sgridBasicCommands_ = makeGrid("sgridBasicCommands", basic));
    tabs_->addTab(basic, "Basic Commands");
    auto* mine = new QWidget();
    mine->setObjectName("tabMyCommands");
    (new QVBoxLayout(mine))->addWidget(sgridMyCommands_ = makeGrid("sgridMyCommands", mine));
    tabs_->addTab(mine, "My Commands");
    rows->addWidget(tabs_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("cmdOK");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cmdCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    rows->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, &TfrmVoiceCommandEditor::tabChanged);
    // Each lambda captures its own grid. A click on either column of a row starts the change.
    for (QTableWidget* grid : {sgridBasicCommands_, sgridMyCommands_}) {
        connect(grid, &QTableWidget::cellClicked, this,
                [this, grid](int row, int) { changePhrase(*grid, row); });
    }
    resize(640, 520);
}

void TfrmVoiceCommandEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!startedUp_) {
        startedUp_ = true;
        LoadFormPosFromIniFile(*this, TIniFile(IniFileName("quillon")), false);
    }
    // Reloaded on every show, so changes made since the last show appear.
    reloadGrids();
    tabChanged();
}

void TfrmVoiceCommandEditor::done(int result) {
    TIniFile ini(IniFileName("quillon"));
    SaveFormPosToIniFile(*this, ini);
    QDialog::done(result);
}

void TfrmVoiceCommandEditor::tabChanged() {
    // The caption names the page shown, as it does the first one.
    setWindowTitle("Voice Command Editor - " + tabs_->tabText(tabs_->currentIndex()));
    // Index 0 is the Basic Commands page.
    memoInstructions_->loadInstructions(tabs_->currentIndex() == 0 ? "tabEditVoiceCommands-basic.rtf"
                                                                   : "tabEditVoiceCommands-mycmds.rtf",
                                        false, {}, helpFolder());
}

void TfrmVoiceCommandEditor::reloadGrids() {
    const TRobosapienCommands& commands = session_.commandDatabase();
    std::vector<std::pair<std::string, std::string>> basic;
    for (int i = 0; i < commands.getCommandCount(); ++i) {
        const TCommandDetails& command = commands.getCommandDetailsByIndex(i);
        // Only a command's first phrase is shown, or an empty cell when it has none.
        basic.emplace_back(command.commandTitle, command.voiceRecoPhrases.empty()
                                                     ? std::string()
                                                     : command.voiceRecoPhrases.front());
    }
    fill(*sgridBasicCommands_, basic);
    const TVoiceCommandToScript& scripts = session_.voiceToScript();
    std::vector<std::pair<std::string, std::string>> mine;
    for (int i = 0; i < scripts.count(); ++i) {
        const TVoiceCommandToScriptObject& mapping = scripts.getVoiceCommandScriptObjectByIndex(i);
        // For scripts, the title column shows the voice command as entered and the second column
        // its filtered form.
        mine.emplace_back(mapping.voiceCommand, mapping.filteredVoiceCommand);
    }
    fill(*sgridMyCommands_, mine);
}

void TfrmVoiceCommandEditor::changePhrase(QTableWidget& grid, int row) {
    // Title and phrase are read from the same visible row after sorting, so they belong together.
    const std::string title = grid.item(row, 0)->text().toStdString();
    const std::string oldPhrase = grid.item(row, 1)->text().toStdString();
    const std::string newPhrase = tester_.TestVoiceCommand(title, oldPhrase);
    // An empty result means the tester was cancelled or no phrase was accepted, and nothing
    // changes.
    if (!newPhrase.empty()) {
        applyPhrase(grid, row, newPhrase);
    }
}

void TfrmVoiceCommandEditor::applyPhrase(QTableWidget& grid, int row, const std::string& newPhrase) {
    const std::string oldPhrase = grid.item(row, 1)->text().toStdString();
    // The grid is identified by its pointer, not by its name.
    if (&grid == sgridBasicCommands_) {
        changeCommandPhrase(oldPhrase, newPhrase);
    } else if (&grid == sgridMyCommands_) {
        changeScriptPhrase(oldPhrase, newPhrase);
    } else {
        throw EQuillonError(
            "(TfrmVoiceCommandEditor.sgridBasicCommandsSelectCell) This grid name is not handled yet: " +
            grid.objectName().toStdString() + ".");
    }
    // Reached only when the save returned without an error; a throw leaves the cell showing the
    // old phrase.
    grid.item(row, 1)->setText(QString::fromStdString(newPhrase));
}

void TfrmVoiceCommandEditor::changeCommandPhrase(const std::string& oldPhrase, const std::string& newPhrase) {
    TRobosapienCommands& commands = session_.commandDatabase();
    // The command is found through the phrase shown in the cell, which is its first phrase.
    TCommandDetails* command = commands.getCommandByRecoPhrase(oldPhrase);
    if (command == nullptr) {
        throw EQuillonError(
            "(TfrmVoiceCommandEditor.sgridBasicCommandsSelectCell) Unable to find original command "
            "details record for the voice command: " +
            std::string(CRLF) + oldPhrase);
    }
    // saveCommandEdits takes the original record paired with an edited copy. The copy gets the new
    // phrase as its only phrase, so any further phrases the command had are dropped.
    TCommandDetails edited = *command;
    edited.voiceRecoPhrases = {newPhrase};
    commands.saveCommandEdits({{command, &edited}});
}

void TfrmVoiceCommandEditor::changeScriptPhrase(const std::string& oldPhrase, const std::string& newPhrase) {
    // Saved straight to the session's script file under the old phrase's entry.
    session_.voiceToScript().savePhraseChange(session_.voiceToScriptFileName(), oldPhrase, newPhrase);
}

} // namespace quillon
