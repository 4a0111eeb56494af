/*
 * Runs the scripting workshop window: a block canvas for the script, one command picker window per
 * command group, play controls, undo and redo, script files and a status bar. A click on a picker
 * button adds a block to the canvas. Each change the canvas reports becomes an undo entry holding
 * the states before and after. Playing is delegated to the session's play control, which calls
 * back with mode changes, the block being played and script replacements. Start-up is deferred
 * until the window is first shown, through a posted message. A clone of the document taken at each
 * load or save lets later edits be detected before the script is set aside.
 */
#include "ScriptShop.h"

#include "AdditionalCommandParameters.h"
#include "AppPaths.h"
#include "BitBtnExtended.h"
#include "CloseOrHide.h"
#include "CommandPicker.h"
#include "Conversions.h"
#include "FileHelpers.h"
#include "FrameCommands.h"
#include "ImageExtended.h"
#include "IniFile.h"
#include "PlaySapienThread.h"
#include "QtText.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "ScriptFile.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "UnsavedChanges.h"
#include "WindowPlacement.h"
#include "WorkshopHost.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

namespace quillon {

namespace {

constexpr const char* kVideoHelpTopic = "quillon-4-script-editing-basics.wmv";

void trace(const char* text) {
    quillon::trace("workshop", text);
}

// One undoable change of the work area: the blocks before and after it.
class TCanvasChange : public QUndoCommand {
public:
    TCanvasChange(TBlockCanvas& canvas, const QString& text, TBlockCanvas::TState before,
                  TBlockCanvas::TState after)
        : QUndoCommand(text), canvas_(canvas), before_(std::move(before)), after_(std::move(after)) {}

    // Undo and redo both replace the whole canvas with a captured state, not with a single inverse
    // step.
    void undo() override { canvas_.restoreCanvas(before_); }
    // QUndoStack::push calls redo at once. That first call is skipped, and every later redo
    // restores the after state.
    void redo() override {
        // The change itself has been made already when it is pushed.
        if (!done_) {
            done_ = true;
            return;
        }
        canvas_.restoreCanvas(after_);
    }

private:
    TBlockCanvas& canvas_;
    TBlockCanvas::TState before_;
    TBlockCanvas::TState after_;
    bool done_ = false;
};

} // namespace

TfrmScriptShop::TfrmScriptShop(TQuillonSession& session, TWorkshopHost& host, QWidget* parent)
    : QMainWindow(parent), session_(session), playControl_(session.playControl()), host_(host),
      poster_(this) {
    setObjectName("frmScriptShop");
    setWindowTitle(QString("Scripting Workshop, current Robot: ") + fromStd(upperCase(session.robotName())));
    undoStack_ = new QUndoStack(this);
    buildWindow();
    buildMenus();
    playControl_.addListener(this);
}

TfrmScriptShop::~TfrmScriptShop() {
    // shutDown returns early when the window never started or was already shut down, so calling it
    // here is harmless after closeEvent has run it.
    shutDown();
    playControl_.removeListener(this);
    // The children go after this window's members: nothing they say may reach it any more.
    canvas_->disconnect(this);
    undoStack_->disconnect(this);
}

TScriptDocument& TfrmScriptShop::scriptDocument() const {
    return session_.scriptDocument();
}

TfrmScriptShop::TPlayMode TfrmScriptShop::playMode() const {
    return playControl_.playMode();
}

void TfrmScriptShop::buildWindow() {
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(4, 4, 4, 4);
    pnlGroupButtons_ = new QWidget(central);
    pnlGroupButtons_->setObjectName("pnlGroupButtons");
    pnlGroupButtons_->setFixedWidth(175);
    columns->addWidget(pnlGroupButtons_);

    auto* right = new QVBoxLayout();
    auto* top = new QHBoxLayout();
    lblCurrentScript_ = new QLabel("Current Script: ", central);
    lblCurrentScript_->setObjectName("lblCurrentScript");
    top->addWidget(lblCurrentScript_, 1);
    top->addWidget(new QLabel("Voice command:", central));
    txtVoiceCommand_ = new QLineEdit(central);
    txtVoiceCommand_->setObjectName("txtVoiceCommand");
    txtVoiceCommand_->setToolTip(
        "When you are in Voice Control, saying the phrase in this box will make the current script play.");
    top->addWidget(txtVoiceCommand_, 1);
    auto* cmdVideoHelp = new QPushButton("VIDEO HELP", central);
    cmdVideoHelp->setObjectName("cmdVideoHelp");
    connect(cmdVideoHelp, &QPushButton::clicked, this, [this] { host_.showVideoHelp(kVideoHelpTopic); });
    top->addWidget(cmdVideoHelp);
    right->addLayout(top);

    auto* controls = new QHBoxLayout();
    cmdPlay_ = new QPushButton("Play", central);
    cmdPlay_->setObjectName("cmdPlay");
    cmdPlay_->setToolTip("Click this button to play the current script.");
    cmdStopPlay_ = new QPushButton("Stop", central);
    cmdStopPlay_->setObjectName("cmdStopPlay");
    cmdStopPlay_->setToolTip("Click this button to stop the script from playing.");
    cmdStopPlay_->hide();
    // The Play button always passes start mode 0, so Start At Top decides whether playing begins
    // at the selected block.
    connect(cmdPlay_, &QPushButton::clicked, this,
            [this] { playControl_.playAndBroadcast(playStartBlock(0)); });
    connect(cmdStopPlay_, &QPushButton::clicked, this, [this] { playControl_.stopAndBroadcast(); });
    controls->addWidget(cmdPlay_);
    controls->addWidget(cmdStopPlay_);
    chkStartAtTop_ = new QCheckBox("Start At Top", central);
    chkStartAtTop_->setObjectName("chkStartAtTop");
    chkStartAtTop_->setChecked(true);
    controls->addWidget(chkStartAtTop_);
    chkLoopedPlay_ = new QCheckBox("Loop", central);
    chkLoopedPlay_->setObjectName("chkLoopedPlay");
    chkLoopedPlay_->setToolTip("Check this box if you want the script to repeat until you stop it.");
    connect(chkLoopedPlay_, &QCheckBox::toggled, this, [this](bool on) { playControl_.setLoop(on); });
    controls->addWidget(chkLoopedPlay_);
    controls->addStretch(1);
    robotButtons_ = std::make_unique<TRobotButtons>(
        central, controls,
        TRobotButtons::THints{nullptr, "Wake up the robot", "Reset the robot", "Put the robot in Guard mode"},
        [this](const auto& command) { command(session_.transmitObject()); });
    right->addLayout(controls);

    canvas_ = new TBlockCanvas(session_, central);
    connect(canvas_, &TBlockCanvas::chainChanged, this, &TfrmScriptShop::pushCanvasChange);
    connect(canvas_, &TBlockCanvas::blockParametersRequested, this,
            [this](const QString& identifier) { editBlockParameters(identifier.toStdString()); });
    // Panel 0 messages go through setPlayStatus so that they take the play mode's colour. Other
    // panels just receive the text.
    connect(canvas_, &TBlockCanvas::statusMessage, this, [this](const QString& text, int panel) {
        if (panel == 0) {
            setPlayStatus(text);
        } else {
            displayStatus(text, panel);
        }
    });
    right->addWidget(canvas_, 1);
    columns->addLayout(right, 1);
    setCentralWidget(central);

    // Three panels: play state, a wide message panel that takes the spare width, and a small third
    // panel.
    const int widths[] = {75, 400, 50};
    for (int panel = 0; panel < 3; ++panel) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("statusPanel%1").arg(panel));
        label->setMinimumWidth(widths[panel]);
        statusPanels_.push_back(label);
        statusBar()->addWidget(label, panel == 1 ? 1 : 0);
    }
    setPlayStatus("  IDLE");

    timUpdateMode_ = new QTimer(this);
    timUpdateMode_->setInterval(1000);
    // While playing, this timer makes the play panel blink by switching between " PLAYING" and
    // empty text once a second.
    connect(timUpdateMode_, &QTimer::timeout, this, [this] {
        blinkPhase_ = !blinkPhase_;
        setPlayStatus(blinkPhase_ ? " PLAYING" : "");
    });
    resize(kDesignedSize);
}

void TfrmScriptShop::buildMenus() {
    fileMenu_ = menuBar()->addMenu("&File");
    fileMenu_->addAction("&New", this, &TfrmScriptShop::newScript);
    fileMenu_->addAction("&Load...", this, &TfrmScriptShop::loadScriptWithDialog);
    fileMenu_->addAction("&Save", QKeySequence::Save, this, &TfrmScriptShop::saveScript);
    fileMenu_->addAction("Save &As...", this, [this] { saveScriptWithDialog(); });
    fileMenu_->addSeparator();
    fileMenu_->addAction("E&xit");

    QMenu* edit = menuBar()->addMenu("&Edit");
    undoAction_ = edit->addAction("&Undo", undoStack_, &QUndoStack::undo);
    undoAction_->setShortcut(QKeySequence::Undo);
    redoAction_ = edit->addAction("&Redo", undoStack_, &QUndoStack::redo);
    redoAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The actions are refreshed whenever undo or redo becomes possible or impossible, and whenever
    // their texts change.
    for (auto changed : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged}) {
        connect(undoStack_, changed, this, &TfrmScriptShop::updateUndoActions);
    }
    for (auto changed : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged}) {
        connect(undoStack_, changed, this, &TfrmScriptShop::updateUndoActions);
    }
    updateUndoActions();
    QAction* remove = edit->addAction("&Delete Block Chain");
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, canvas_, &TBlockCanvas::deleteSelectedChain);

    QMenu* window = menuBar()->addMenu("&Window");
    window->addAction("Show &Main Screen", this, [this] { host_.showMainScreen(); });
    window->addAction("&Close All Command Windows", this, [this] {
        for (TfrmCommandPicker* picker : commandPickers_) {
            picker->hide();
        }
    });
}

// Undo and redo stay disabled while a script plays or is paused. Their texts include the entry's
// name, for example "&Undo " followed by the text given when the change was pushed.
void TfrmScriptShop::updateUndoActions() {
    const bool idle = playControl_.playMode() == pmIdle;
    undoAction_->setEnabled(idle && undoStack_->canUndo());
    undoAction_->setText(undoStack_->canUndo() ? "&Undo " + undoStack_->undoText() : "&Undo");
    redoAction_->setEnabled(idle && undoStack_->canRedo());
    redoAction_->setText(undoStack_->canRedo() ? "&Redo " + undoStack_->redoText() : "&Redo");
}

void TfrmScriptShop::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs once. startUpPosted_ stops a second post if the window is shown again before the
    // start-up message arrives. The poster is registered with the play thread and the messenger
    // before the post, so their messages can reach this window.
    if (!startedUp_ && !startUpPosted_) {
        startUpPosted_ = true;
        session_.playThread().setWorkshopWindow(&poster_);
        session_.messenger().setWorkshop(&poster_);
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
    }
}

bool TfrmScriptShop::event(QEvent* event) {
    // Every window message event is consumed here. The start-up message runs startUp, and all
    // others go to the play control.
    if (const auto* message = dynamic_cast<const TWindowMessageEvent*>(event)) {
        if (message->message() == WM_APP_STARTUP) {
            startUp();
        } else {
            playControl_.handleMessage(message->message(), message->wParam(), message->lParam());
        }
        return true;
    }
    return QMainWindow::event(event);
}

// The picker windows' positions can be loaded only after buildCommandPickerForms has created them.
// startedUp_ is set last, so if any step raises, shutDown stays a no-op.
void TfrmScriptShop::startUp() {
    TIniFile ini(IniFileName("quillon"));
    trace("Loading form position.");
    LoadFormPosFromIniFile(*this, ini, false);
    canvas_->setDiagnostics(ini.readBool(SECTION_MAIN_CONFIGURATION, KEY_DIAGNOSTICS, false));
    cmdPlay_->show();
    cmdStopPlay_->hide();
    groupButtons_.clear();
    trace("Loading the robot command codes file.");
    buildCommandPickerForms();
    for (TfrmCommandPicker* picker : commandPickers_) {
        LoadFormPosFromIniFile(*picker, ini, true);
    }
    trace("Creating a mail object.");
    trace("Building special blocks.");
    canvas_->showDocument();
    prepareFormLayout();
    // An empty file name sets up an untitled script and takes the first snapshot for change
    // detection.
    updateScriptStatus({});
    startedUp_ = true;
    trace("Initialization completed.");
}

// ---- Command pickers ----

void TfrmScriptShop::buildCommandPickerForms() {
    // A database with no groups raises before any window or tab is built.
    const TRobosapienCommands& database = session_.commandDatabase();
    if (database.getCommandGroupCount() == 0) {
        throw EQuillonError("(TfrmScriptShop.buildCommandPickerForms) There are no command groups.");
    }
    // For each group, every tab host gets its own tab and its own frame, and one picker window
    // gets a further frame. Clicks in the picker add blocks to this canvas, while clicks in a tab
    // go to that tab's host. tabs[t] belongs to tabHosts_[t].
    for (int i = 0; i < database.getCommandGroupCount(); ++i) {
        const TCommandGroupDetails& group = database.getCommandGroupDetailsByIndex(i);
        std::vector<QWidget*> tabs;
        for (TCommandTabHost* host : tabHosts_) {
            tabs.push_back(host->addCommandTab(group.groupName, group.voiceControlTabTitle));
        }
        auto* picker = new TfrmCommandPicker(this);
        picker->setObjectName(fromStd(group.groupName));
        picker->setWindowTitle(fromStd(group.groupName));
        TFrameCommands* frame = buildCommandPickerFrame(database, group, picker);
        picker->setFrame(frame);
        frame->OnCommandClick = [this](const std::string& name) {
            doCommandButtonClicked(name);
        };
        // Example: 3 columns with at most 10 commands in a column give 3 × 310 = 930 by 10 × 26 +
        // 40 = 300 pixels.
        const QSize frameSize(group.numberOfColumns * (TFrameCommands::kButtonWidth + 10),
                              group.maxColumnCommandCount * (TFrameCommands::kButtonHeight + 3) + 40);
        picker->setFixedSize(frameSize);
        for (size_t t = 0; t < tabs.size(); ++t) {
            TFrameCommands* tabFrame = buildCommandPickerFrame(database, group, tabs[t]);
            tabFrame->setMinimumSize(frameSize);
            // A tab without a layout still gets its frame as a child, but the frame is not placed
            // in a layout.
            if (tabs[t]->layout() != nullptr) {
                tabs[t]->layout()->addWidget(tabFrame);
            }
            TCommandTabHost* host = tabHosts_[t];
            tabFrame->OnCommandClick = [host](const std::string& name) {
                host->commandButtonClicked(name);
            };
        }
        commandPickers_.push_back(picker);
        addGroupButton(group, picker);
    }
}

void TfrmScriptShop::addGroupButton(const TCommandGroupDetails& group, TfrmCommandPicker* picker) {
    auto* button = new TBitBtnExtended(pnlGroupButtons_, groupToBitmapFilename(group),
                                       TFrameCommands::kButtonWidth, TFrameCommands::kButtonHeight);
    button->setObjectName(fromStd("butt" + group.groupName));
    // Group buttons stack downwards in the order the groups are built, one button height apart.
    button->move(1, TFrameCommands::kButtonHeight * static_cast<int>(groupButtons_.size()));
    button->pickerWindow = picker;
    button->groupName = group.groupName;
    button->printText(group.voiceControlTabTitle, 3, 10);
    button->show();
    connect(button, &QPushButton::clicked, this, [picker] {
        picker->show();
        picker->raise();
    });
    groupButtons_.push_back(button);
}

// Finds a picker by its object name, which buildCommandPickerForms sets to the group name. Returns
// null for an unknown group.
TfrmCommandPicker* TfrmScriptShop::picker(const std::string& groupName) const {
    for (TfrmCommandPicker* picker : commandPickers_) {
        if (picker->objectName().toStdString() == groupName) {
            return picker;
        }
    }
    return nullptr;
}

void TfrmScriptShop::doCommandButtonClicked(const std::string& commandName) {
    canvas_->addCommandBlock(commandName);
}

void TfrmScriptShop::prepareFormLayout() {
    robotButtons_->showFor(session_.commandDatabase());
}

// ---- Window life ----

void TfrmScriptShop::closeEvent(QCloseEvent* event) {
    if (!maySetScriptAside()) {
        event->ignore();
        return;
    }
    closeOrHide(*this, *event, host_.isShuttingDown(), [this] { shutDown(); });
}

// Saves the window and picker positions and unregisters the poster from the messenger and the play
// thread. Dropping the snapshot makes isScriptModified count any non-empty script as modified from
// then on.
void TfrmScriptShop::shutDown() {
    if (isShutDown_ || !startedUp_) {
        return;
    }
    isShutDown_ = true;
    TIniFile ini(IniFileName("quillon"));
    SaveFormPosToIniFile(*this, ini);
    for (TfrmCommandPicker* picker : commandPickers_) {
        SaveFormPosToIniFile(*picker, ini);
    }
    session_.messenger().setWorkshop(nullptr);
    session_.playThread().setWorkshopWindow(nullptr);
    savedSnapshot_.reset();
}

void TfrmScriptShop::displayStatus(const QString& text, int panel) {
    // at() raises for a panel number outside 0 to 2 instead of reading past the list.
    statusPanels_.at(static_cast<size_t>(panel))->setText(text);
}

QString TfrmScriptShop::statusText(int panel) const {
    return statusPanels_.at(static_cast<size_t>(panel))->text();
}

void TfrmScriptShop::setPlayStatus(const QString& text) {
    const TPlayMode mode = playControl_.playMode();
    // Idle text is blue, paused text is green, and any other mode is red.
    const char* colour = mode == pmIdle ? "blue" : mode == pmPaused ? "green" : "red";
    statusPanels_[0]->setStyleSheet(QString("color: %1; padding-left: 6px;").arg(colour));
    displayStatus(text, 0);
}

// ---- Block parameters and undo ----

void TfrmScriptShop::editBlockParameters(const std::string& identifier) {
    const TCommandBlock& block =
        scriptDocument().findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseDown");
    TfrmAdditionalCommandParameters dialog(session_.layout(), this);
    dialog.setCommandDetails(&session_.commandDatabase().getCommandByName(block.commandName));
    dialog.setCommandBlock(&block);
    dialog.setModifiedWaitTime(block.modifiedWaitTime);
    dialog.setTriggerScript(block.triggerScript);
    // The canvas is changed only when the dialog is accepted. On cancel the block keeps its wait
    // time and trigger script.
    if (dialog.exec() == QDialog::Accepted) {
        canvas_->changeBlockParameters(identifier, dialog.getModifiedWaitTime(), dialog.getTriggerScript());
    }
}

void TfrmScriptShop::pushCanvasChange(const QString& text, const TBlockCanvas::TState& before) {
    TBlockCanvas::TState after = canvas_->captureCanvas();
    // Nothing is pushed when the canvas ends up as it was, so actions that change nothing leave no
    // empty undo entries.
    if (after != before) {
        undoStack_->push(new TCanvasChange(*canvas_, text, before, std::move(after)));
    }
}

// ---- Playing ----

std::string TfrmScriptShop::playStartBlock(int startMode) const {
    // The selected block's name is used only for start mode 0 with Start At Top unchecked. Every
    // other case gives an empty name, just as when Start At Top is checked.
    const bool fromSelection = startMode == 0 && !chkStartAtTop_->isChecked();
    return fromSelection ? canvas_->selectedBlockName() : std::string();
}

void TfrmScriptShop::startPlayingTheScript(int startMode) {
    playControl_.startPlayingTheScript(playStartBlock(startMode));
}

void TfrmScriptShop::stopPlayingTheScript() {
    playControl_.stopPlayingTheScript();
}

void TfrmScriptShop::pauseTheScript() {
    playControl_.pauseTheScript();
}

void TfrmScriptShop::resumeTheScript() {
    playControl_.resumeTheScript();
}

void TfrmScriptShop::changeScript(const std::string& fileName) {
    playControl_.changeScript(fileName);
}

void TfrmScriptShop::playModeChanged(TPlayMode mode) {
    const bool idle = mode == pmIdle;
    // While a script plays or is paused, the File menu and the Wake Up button are hidden.
    // Returning to idle shows Wake Up again only if the robot has that command.
    canvas_->setPlaying(!idle);
    cmdPlay_->setVisible(idle);
    cmdStopPlay_->setVisible(!idle);
    fileMenu_->menuAction()->setVisible(idle);
    if (idle) {
        prepareFormLayout(); // Wake Up shows again when the robot has it
    } else {
        robotButtons_->wakeUp->hide();
    }
    // Only the playing mode starts the blink timer. Stopping it in any other mode keeps a blank
    // blink phase from overwriting the IDLE or PAUSED text.
    if (mode == pmPlaying) {
        setPlayStatus(" PLAYING");
        timUpdateMode_->start();
    } else {
        timUpdateMode_->stop();
        setPlayStatus(idle ? " IDLE" : " PAUSED");
    }
    updateUndoActions();
}

void TfrmScriptShop::blockStarted(const std::string& blockID) {
    canvas_->highlightBlock(blockID);
}

void TfrmScriptShop::scriptReplaced(const std::string& fileName) {
    canvas_->showDocument();
    // The undo history refers to the previous script's canvas, so it is cleared together with that
    // script.
    undoStack_->clear();
    {
        // Signals are blocked so that setting the box does not call setLoop back on the play
        // control that supplied the value.
        const QSignalBlocker quiet(chkLoopedPlay_);
        chkLoopedPlay_->setChecked(playControl_.loop());
    }
    if (!fileName.empty()) {
        displayStatus(fromStd("File loaded: " + fileName), 1);
    }
    updateScriptStatus(fileName);
}

// ---- Script files ----

bool TfrmScriptShop::isScriptModified() const {
    // With no snapshot, before start-up or after shut-down, only an empty script counts as
    // unmodified. Otherwise a change to the document or to the voice phrase counts as a
    // modification.
    if (savedSnapshot_ == nullptr) {
        return !scriptDocument().isEmptyScript();
    }
    return !scriptDocument().Equals(savedSnapshot_.get()) ||
           txtVoiceCommand_->text().toStdString() != savedVoicePhrase_;
}

bool TfrmScriptShop::maySetScriptAside() {
    // The save callback returns false when the Save As dialog is cancelled, so the caller keeps
    // the script.
    return !isScriptModified() ||
           mayLoseChanges(this, windowTitle(),
                          "You have modified the current script.  Do you want to save it now?", [this] {
                              if (currentScriptFile_.empty()) {
                                  return saveScriptWithDialog();
                              }
                              SaveScript(currentScriptFile_);
                              return true;
                          });
}

void TfrmScriptShop::newScript() {
    if (!maySetScriptAside()) {
        return;
    }
    txtVoiceCommand_->clear();
    playControl_.newScript();
}

namespace {

// The name part of a dialog's choice with the script extension.
std::string chosenScriptName(const QString& choice) {
    // Only the file name part is kept, with its extension set to ".rsm". Callers rebuild the full
    // path in the robot's scripts folder, so a file picked in another folder is not used from that
    // folder.
    return extractFileName(changeFileExt(choice.toStdString(), ".rsm"));
}

// Returns an empty string when the dialog is cancelled or nothing is selected. Callers treat that
// as "do nothing". Opening accepts only existing files, and saving adds "rsm" when no suffix is
// typed.
QString runScriptDialog(QWidget* parent, const std::string& folder, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, mode == QFileDialog::AcceptOpen ? "Load Script" : "Save Script As",
                       QString::fromStdString(folder), "Script files (*.rsm *.RSM)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setDefaultSuffix("rsm");
    if (mode == QFileDialog::AcceptOpen) {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

} // namespace

void TfrmScriptShop::loadScriptWithDialog() {
    if (!maySetScriptAside()) {
        return;
    }
    const QString choice = runScriptDialog(this, session_.layout().userScriptsPath(session_.robotName()),
                                           QFileDialog::AcceptOpen);
    if (!choice.isEmpty()) {
        LoadScript(session_.layout().buildScriptFilespec(session_.robotName(), chosenScriptName(choice)));
    }
}

void TfrmScriptShop::saveScript() {
    if (currentScriptFile_.empty()) {
        saveScriptWithDialog();
    } else {
        SaveScript(currentScriptFile_);
    }
}

bool TfrmScriptShop::saveScriptWithDialog() {
    const QString choice = runScriptDialog(this, session_.layout().userScriptsPath(session_.robotName()),
                                           QFileDialog::AcceptSave);
    // Returns false on cancel, and true once the save has run.
    if (choice.isEmpty()) {
        return false;
    }
    SaveScript(session_.layout().buildScriptFilespec(session_.robotName(), chosenScriptName(choice)));
    return true;
}

void TfrmScriptShop::LoadScript(const std::string& fileName) {
    // The current script, its file name and the work area change only once the new one is read.
    playControl_.loadScript(fileName);
}

void TfrmScriptShop::SaveScript(const std::string& fileName) {
    canvas_->scrollToOrigin();
    TScriptFile::save(scriptDocument(), playControl_.loop(), fileName);

    const std::string phrase = txtVoiceCommand_->text().toStdString();
    // A phrase is mapped to the script only when filtering leaves some text. A blank or
    // filtered-out phrase adds no mapping.
    if (!TVoiceCommandToScript::filterTheText(phrase).empty()) {
        session_.voiceToScript().saveMapping(session_.voiceToScriptFileName(), phrase,
                                             extractFileName(fileName));
    }
    // The new snapshot makes the saved script count as unmodified. The voice box is then reloaded
    // from the stored mapping.
    updateScriptStatus(fileName);
    displayStatus(fromStd("File saved to: " + fileName), 1);
}

void TfrmScriptShop::updateScriptStatus(const std::string& fileName) {
    currentScriptFile_ = fileName;
    lblCurrentScript_->setText(fromStd("Current Script: " + upperCase(extractFileName(fileName))));
    // The snapshot is a clone, so later edits to the document do not change it and
    // isScriptModified can compare the two.
    std::unique_ptr<TObjectContainer> clone = scriptDocument().Clone();
    savedSnapshot_.reset(static_cast<TScriptDocument*>(clone.release()));
    // An untitled script always starts with an empty voice phrase. Otherwise the phrase is looked
    // up by the script's file name alone.
    const std::string phrase = fileName.empty()
                                   ? std::string()
                                   : session_.voiceToScript().findByScriptFilename(extractFileName(fileName));
    txtVoiceCommand_->setText(fromStd(phrase));
    savedVoicePhrase_ = phrase;
}

} // namespace quillon
