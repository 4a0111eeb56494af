#include "ScriptShop.h"

#include "AdditionalCommandParameters.h"
#include "AppPaths.h"
#include "BitBtnExtended.h"
#include "CommandPicker.h"
#include "Conversions.h"
#include "FileHelpers.h"
#include "FrameCommands.h"
#include "ImageExtended.h"
#include "IniFile.h"
#include "PlaySapienThread.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "ScriptDocumentLock.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "TriggerLabels.h"
#include "WindowPlacement.h"
#include "WorkshopHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <set>

namespace quillon {

namespace {

constexpr int kBlockWidth = 300;
constexpr int kBlockHeight = 23;
constexpr int kScrollStep = 10;
constexpr const char* kVideoHelpTopic = "quillon-4-script-editing-basics.wmv";

void trace(const char* text) {
    quillon::trace("workshop", text);
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// One undoable change of the canvas: the blocks before and after it.
class TCanvasChange : public QUndoCommand {
public:
    TCanvasChange(TfrmScriptShop& shop, const QString& text, TfrmScriptShop::TCanvasState before,
                  TfrmScriptShop::TCanvasState after)
        : QUndoCommand(text), shop_(shop), before_(std::move(before)), after_(std::move(after)) {}

    void undo() override { shop_.restoreCanvas(before_); }
    void redo() override {
        // The change itself has been made already when it is pushed.
        if (!done_) {
            done_ = true;
            return;
        }
        shop_.restoreCanvas(after_);
    }

private:
    TfrmScriptShop& shop_;
    TfrmScriptShop::TCanvasState before_;
    TfrmScriptShop::TCanvasState after_;
    bool done_ = false;
};

} // namespace

std::string groupToBitmapFilename(const TCommandGroupDetails& group) {
    return GetExePath() + GRAPHICS_FOLDER + group.bitmapFileName;
}

TFrameCommands* buildCommandPickerFrame(const TRobosapienCommands& database,
                                        const TCommandGroupDetails& group, QWidget* parent) {
    const std::string headersText = implode(group.columnHeaders, ", ");
    const TDynamicStringArray headers = Split(headersText, ',', true);
    if (static_cast<int>(headers.size()) != group.numberOfColumns) {
        throw EQuillonError("(TfrmScriptShop.buildCommandPickerForm) Invalid number of headers: " +
                            SStr(static_cast<int>(headers.size())) + ".");
    }
    auto* frame = new TFrameCommands(parent);
    frame->setNumColumns(group.numberOfColumns);
    frame->setFormTitle(group.groupTitle);
    for (size_t i = 0; i < headers.size(); ++i) {
        frame->setColumnHeader(static_cast<int>(i), trim(headers[i]));
    }
    const std::string picture = groupToBitmapFilename(group);
    for (const TCommandDetails* command : database.getCommandsInGroup(group.groupName)) {
        frame->addCommand(*command, command->groupColumnNumber, picture, kBlockWidth, kBlockHeight);
    }
    frame->setPanelsColor(group.groupColor);
    return frame;
}

TfrmScriptShop::TfrmScriptShop(TQuillonSession& session, TWorkshopHost& host, QWidget* parent)
    : QMainWindow(parent), session_(session), host_(host), poster_(this) {
    setObjectName("frmScriptShop");
    setWindowTitle(QString("Scripting Workshop, current Robot: ") + fromStd(upperCase(session.robotName())));
    undoStack_ = new QUndoStack(this);
    buildWindow();
}

TfrmScriptShop::~TfrmScriptShop() {
    shutDown();
}

TScriptDocument& TfrmScriptShop::scriptDocument() const {
    return session_.scriptDocument();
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
    connect(cmdPlay_, &QPushButton::clicked, this, [this] {
        startPlayingTheScript(chkStartAtTop_->isChecked() ? 1 : 0);
        session_.messenger().broadcastStartPlayCommand();
    });
    connect(cmdStopPlay_, &QPushButton::clicked, this, [this] {
        if (playMode_ != pmIdle) {
            stopPlayingTheScript();
            session_.messenger().broadcastStopPlayCommand();
        }
    });
    controls->addWidget(cmdPlay_);
    controls->addWidget(cmdStopPlay_);
    chkStartAtTop_ = new QCheckBox("Start At Top", central);
    chkStartAtTop_->setObjectName("chkStartAtTop");
    chkStartAtTop_->setChecked(true);
    controls->addWidget(chkStartAtTop_);
    chkLoopedPlay_ = new QCheckBox("Loop", central);
    chkLoopedPlay_->setObjectName("chkLoopedPlay");
    chkLoopedPlay_->setToolTip("Check this box if you want the script to repeat until you stop it.");
    controls->addWidget(chkLoopedPlay_);
    controls->addStretch(1);
    auto robotButton = [&](const char* name, const char* caption, const char* hint) {
        auto* button = new QPushButton(caption, central);
        button->setObjectName(name);
        if (hint != nullptr) {
            button->setToolTip(hint);
        }
        controls->addWidget(button);
        return button;
    };
    cmdToggleVision_ = robotButton("cmdToggleVision", "Vision", nullptr);
    cmdWakeUp_ = robotButton("cmdWakeUp", "Wake Up", "Wake up the robot");
    cmdReset_ = robotButton("cmdReset", "Reset", "Reset the robot");
    cmdGuard_ = robotButton("cmdGuard", "Guard", "Put the robot in Guard mode");
    connect(cmdWakeUp_, &QPushButton::clicked, this,
            [this] { session_.transmitObject().sendCommandToRobotBySpecialUsageLabel("wake_up", 0); });
    connect(cmdReset_, &QPushButton::clicked, this,
            [this] { session_.transmitObject().sendCommandToRobotBySpecialUsageLabel("reset", 0); });
    connect(cmdGuard_, &QPushButton::clicked, this,
            [this] { session_.transmitObject().sendCommandToRobotBySpecialUsageLabel("guard", 0); });
    connect(cmdToggleVision_, &QPushButton::clicked, this,
            [this] { session_.transmitObject().sendCommandToRobotByName("Toggle_Vision_Systems", 0); });
    right->addLayout(controls);

    workArea_ = new QScrollArea(central);
    workArea_->setObjectName("workAreaScroll");
    workArea_->setWidgetResizable(false);
    workArea_->setBackgroundRole(QPalette::Base);
    canvas_ = new QWidget();
    canvas_->setObjectName("workArea");
    QPalette white = canvas_->palette();
    white.setColor(QPalette::Window, Qt::white);
    canvas_->setPalette(white);
    canvas_->setAutoFillBackground(true);
    canvas_->resize(900, 600);
    canvas_->setFocusPolicy(Qt::ClickFocus);
    canvas_->installEventFilter(this);
    workArea_->setWidget(canvas_);
    workArea_->viewport()->installEventFilter(this);
    imgScrollHelper_ = new QWidget(canvas_);
    imgScrollHelper_->setObjectName("imgScrollHelper");
    imgScrollHelper_->setGeometry(0, 0, 1, 1);
    right->addWidget(workArea_, 1);
    columns->addLayout(right, 1);
    setCentralWidget(central);

    const int widths[] = {75, 400, 50};
    for (int panel = 0; panel < 3; ++panel) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("statusPanel%1").arg(panel));
        label->setMinimumWidth(widths[panel]);
        statusPanels_.push_back(label);
        statusBar()->addWidget(label, panel == 1 ? 1 : 0);
    }
    setPlayStatus("  IDLE");

    fileMenu_ = menuBar()->addMenu("&File");
    fileMenu_->addAction("&New", this, &TfrmScriptShop::newScript);
    fileMenu_->addAction("&Load...", this, &TfrmScriptShop::loadScriptWithDialog);
    fileMenu_->addAction("&Save", QKeySequence::Save, this, &TfrmScriptShop::saveScript);
    fileMenu_->addAction("Save &As...", this, [this] { saveScriptWithDialog(); });
    fileMenu_->addSeparator();
    fileMenu_->addAction("E&xit");
    QMenu* edit = menuBar()->addMenu("&Edit");
    QAction* undo = undoStack_->createUndoAction(this, "&Undo");
    undo->setShortcut(QKeySequence::Undo);
    edit->addAction(undo);
    QAction* redo = undoStack_->createRedoAction(this, "&Redo");
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(redo);
    QAction* remove = edit->addAction("&Delete Block Chain");
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, [this] {
        if (!selectedBlockName_.empty() && trashCanControl_ != nullptr && trashCanControl_->isVisible()) {
            deleteChain(selectedBlockName_);
        }
    });
    QMenu* window = menuBar()->addMenu("&Window");
    window->addAction("Show &Main Screen", this, [this] { host_.showMainScreen(); });
    window->addAction("&Close All Command Windows", this, [this] {
        for (TfrmCommandPicker* picker : commandPickers_) {
            picker->hide();
        }
    });

    timAutoScroll_ = new QTimer(this);
    timAutoScroll_->setInterval(100);
    connect(timAutoScroll_, &QTimer::timeout, this, &TfrmScriptShop::autoScroll);
    timAutoScroll_->start();
    timUpdateMode_ = new QTimer(this);
    timUpdateMode_->setInterval(1000);
    connect(timUpdateMode_, &QTimer::timeout, this, [this] {
        blinkPhase_ = !blinkPhase_;
        setPlayStatus(blinkPhase_ ? " PLAYING" : "");
    });
    resize(1000, 680);
}

void TfrmScriptShop::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!startedUp_ && !startUpPosted_) {
        startUpPosted_ = true;
        session_.playThread().setWorkshopWindow(&poster_);
        session_.messenger().setWorkshop(&poster_);
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
    }
}

bool TfrmScriptShop::event(QEvent* event) {
    if (const auto* message = dynamic_cast<const TWindowMessageEvent*>(event)) {
        handleMessage(*message);
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmScriptShop::handleMessage(const TWindowMessageEvent& message) {
    switch (message.message()) {
    case WM_APP_STARTUP:
        startUp();
        break;
    case WM_HIGHLIGHT_CURRENT_BLOCK:
        if (TImageExtended* control =
                findCommandBlockControlByName(session_.playThread().currentBlockName())) {
            highlightBlock(control);
        }
        break;
    case WM_PLAY_HAS_ENDED:
        // An end posted before the current run began (the engine's idle start, a run just replaced)
        // must not stop the run now playing.
        if (session_.playThread().playState() != TPlaySapienThread::psPlaying) {
            stopPlayingTheScript();
        }
        break;
    case WM_BROADCAST_END_PLAY:
        stopPlayingTheScript();
        break;
    case WM_PAUSE_PLAY:
        pauseTheScript();
        break;
    case WM_RESUME_PLAY:
        resumeTheScript();
        break;
    case WM_BROADCAST_START_PLAY:
        startPlayingTheScript(1);
        break;
    case WM_BROADCAST_TRIGGER_ROBOT:
        triggerFromAnotherInstance(message.wParam(), message.lParam());
        break;
    default:
        break;
    }
}

void TfrmScriptShop::startUp() {
    TIniFile ini(IniFileName("quillon"));
    trace("Loading form position.");
    LoadFormPosFromIniFile(*this, ini, false);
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
    buildSpecialBlocks();
    prepareFormLayout();
    updateScriptStatus({});
    startedUp_ = true;
    trace("Initialization completed.");
}

void TfrmScriptShop::buildCommandPickerForms() {
    const TRobosapienCommands& database = session_.commandDatabase();
    if (database.getCommandGroupCount() == 0) {
        throw EQuillonError("(TfrmScriptShop.buildCommandPickerForms) There are no command groups.");
    }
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
        picker->setFixedSize(group.numberOfColumns * (kBlockWidth + 10),
                             group.maxColumnCommandCount * (kBlockHeight + 3) + 40);
        for (size_t t = 0; t < tabs.size(); ++t) {
            TFrameCommands* tabFrame = buildCommandPickerFrame(database, group, tabs[t]);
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
    auto* button =
        new TBitBtnExtended(pnlGroupButtons_, groupToBitmapFilename(group), kBlockWidth, kBlockHeight);
    button->setObjectName(fromStd("butt" + group.groupName));
    button->move(1, kBlockHeight * static_cast<int>(groupButtons_.size()));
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

TfrmCommandPicker* TfrmScriptShop::picker(const std::string& groupName) const {
    for (TfrmCommandPicker* picker : commandPickers_) {
        if (picker->objectName().toStdString() == groupName) {
            return picker;
        }
    }
    return nullptr;
}

void TfrmScriptShop::prepareFormLayout() {
    const TRobosapienCommands& database = session_.commandDatabase();
    cmdReset_->setVisible(database.getCommandBySpecialUsageLabel("reset") != nullptr);
    cmdWakeUp_->setVisible(database.getCommandBySpecialUsageLabel("wake_up") != nullptr);
    cmdGuard_->setVisible(database.getCommandBySpecialUsageLabel("guard") != nullptr);
    cmdToggleVision_->setVisible(database.getCommandBySpecialUsageLabel("toggle_vision_sensors") != nullptr);
}

void TfrmScriptShop::closeEvent(QCloseEvent* event) {
    if (userWantsToSaveModifiedScript()) {
        saveScriptWithDialog();
    }
    if (host_.isShuttingDown()) {
        shutDown();
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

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
    statusPanels_.at(static_cast<size_t>(panel))->setText(text);
}

QString TfrmScriptShop::statusText(int panel) const {
    return statusPanels_.at(static_cast<size_t>(panel))->text();
}

void TfrmScriptShop::setPlayStatus(const QString& text) {
    const char* colour = playMode_ == pmIdle ? "blue" : playMode_ == pmPaused ? "green" : "red";
    statusPanels_[0]->setStyleSheet(QString("color: %1; padding-left: 6px;").arg(colour));
    displayStatus(text, 0);
}

// ---- The block canvas ----

std::vector<TImageExtended*> TfrmScriptShop::blockControls() const {
    std::vector<TImageExtended*> controls;
    for (QObject* child : canvas_->children()) {
        if (auto* control = qobject_cast<TImageExtended*>(child)) {
            controls.push_back(control);
        }
    }
    return controls;
}

TImageExtended* TfrmScriptShop::findCommandBlockControlByName(const std::string& identifier) const {
    if (identifier.empty()) {
        return nullptr;
    }
    for (TImageExtended* control : blockControls()) {
        if (control->objectName().compare(fromStd(identifier), Qt::CaseInsensitive) == 0) {
            return control;
        }
    }
    return nullptr;
}

void TfrmScriptShop::syncCommandBlockToControl(TCommandBlock& block, const TImageExtended& control) {
    block.left = control.x();
    block.top = control.y();
    block.width = control.width();
    block.height = control.height();
    block.caption = control.caption();
}

void TfrmScriptShop::freeControl(TImageExtended* control) {
    // The control may be the one whose mouse handler is running: it goes once the handler returns.
    control->hide();
    control->setObjectName(QString());
    control->setParent(nullptr);
    control->deleteLater();
}

void TfrmScriptShop::buildSpecialBlocks() {
    TScriptDocument& document = scriptDocument();
    const auto special = [&](const char* id, const char* picture, int left, int top, int width, int height,
                             const char* hint) {
        TCommandBlock* block = document.findByIDOrNil(id);
        if (block == nullptr) {
            block = &document.newCommandBlock(id);
        }
        block->isSpecial = true;
        auto* control = new TImageExtended(canvas_, GetExePath() + GRAPHICS_FOLDER + picture, "", left, top,
                                           width, height);
        control->setObjectName(id);
        control->setToolTip(hint);
        control->show();
        syncCommandBlockToControl(*block, *control);
        return control;
    };
    startBlockControl_ = special(TScriptDocument::kStartBlockID, "start-button.bmp", 25, 15, 23, 50,
                                 "This block represents the start of the script.");
    startBlockControl_->onMouseDown = [this](TImageExtended&, QMouseEvent&) {
        const TCommandBlock& start = scriptDocument().findByIDOrDie(
            TScriptDocument::kStartBlockID, "TfrmScriptShop.StartCommandBlockClicked");
        if (TImageExtended* next = findCommandBlockControlByName(start.southLink)) {
            highlightBlock(next);
        }
    };
    trashCanControl_ = special(kTrashBlockID, "trashcan.bmp", 500, 16, 61, 70,
                               "Drag command blocks onto the trash can to delete them.");
    trashCanControl_->setVisible(playMode_ == pmIdle);
    growWorkArea();
}

void TfrmScriptShop::clearCurrentScript() {
    for (TImageExtended* control : blockControls()) {
        freeControl(control);
    }
    startBlockControl_ = nullptr;
    trashCanControl_ = nullptr;
    scriptDocument().Clear();
    blockCounter_ = 0;
    highlightedBlockName_.clear();
    selectedBlockName_.clear();
}

TImageExtended* TfrmScriptShop::newCommandBlockControl(TCommandBlock& block, const std::string& commandName,
                                                       const std::string& controlName, int left, int top,
                                                       int width, int height) {
    ++blockCounter_;
    const TRobosapienCommands& database = session_.commandDatabase();
    const TCommandDetails& command = database.getCommandByName(commandName);
    const TCommandGroupDetails& group = database.getCommandGroupByName(command.groupName);
    auto* control = new TImageExtended(canvas_, groupToBitmapFilename(group), command.commandTitle, left, top,
                                       width, height);
    block.commandName = commandName;
    control->setObjectName(fromStd(controlName));
    control->show();
    syncCommandBlockToControl(block, *control);
    control->onMouseDown = [this](TImageExtended& c, QMouseEvent& e) {
        controlMouseDown(c, e);
    };
    control->onMouseMove = [this](TImageExtended& c, QMouseEvent& e) {
        controlMouseMove(c, e);
    };
    control->onMouseUp = [this](TImageExtended& c, QMouseEvent& e) {
        controlMouseUp(c, e);
    };
    control->setToolTip(fromStd("Wait time: " + SStr(block.modifiedWaitTime)));
    growWorkArea();
    return control;
}

void TfrmScriptShop::showStoredBlock(TCommandBlock& block, const char* context) {
    newCommandBlockControl(block, block.commandName, block.blockID, block.left, block.top, block.width,
                           block.height);
    // The start block is made afresh, so its link to the first block is restored from this side.
    if (block.northLink == TScriptDocument::kStartBlockID) {
        scriptDocument().findByIDOrDie(TScriptDocument::kStartBlockID, context).southLink = block.blockID;
    }
}

void TfrmScriptShop::doCommandButtonClicked(const std::string& commandName) {
    const TCanvasState before = captureCanvas();
    {
        TScriptDocumentLockGuard lock(session_.documentLock());
        TScriptDocument& document = scriptDocument();
        const std::string endID = document.endOfSouthernChain(TScriptDocument::kStartBlockID);
        TImageExtended* endControl = findCommandBlockControlByName(endID);
        const std::string identifier = commandName + "_" + SStr(blockCounter_);
        TCommandBlock& block = document.newCommandBlock(identifier);
        block.modifiedWaitTime = session_.commandDatabase().getCommandByName(commandName).defaultWaitTime;
        newCommandBlockControl(block, commandName, identifier, endControl->x(),
                               endControl->y() + endControl->height(), kBlockWidth, kBlockHeight);
        document.attachSouthToNorth(identifier, endID);
    }
    pushCanvasChange("Add " + fromStd(commandName), before);
}

void TfrmScriptShop::highlightBlock(TImageExtended* control) {
    if (TImageExtended* previous = findCommandBlockControlByName(highlightedBlockName_)) {
        previous->focusOffMe();
    }
    highlightedBlockName_.clear();
    if (control != nullptr) {
        highlightedBlockName_ = control->objectName().toStdString();
        control->focusOnMe();
        selectedBlockName_ = highlightedBlockName_;
    }
}

void TfrmScriptShop::controlMouseDown(TImageExtended& control, QMouseEvent& event) {
    TScriptDocument& document = scriptDocument();
    const std::string identifier = control.objectName().toStdString();
    document.findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseDown");
    if (event.button() == Qt::RightButton) {
        editBlockParameters(control);
        return;
    }
    if (event.button() != Qt::LeftButton) {
        return;
    }
    // The work area takes the keys (undo, Delete) once a block is picked.
    canvas_->setFocus(Qt::MouseFocusReason);
    dragBefore_ = captureCanvas();
    highlightBlock(&control);
    control.setDragging(true);
    dragStartX_ = event.position().toPoint().x();
    dragStartY_ = event.position().toPoint().y();
    dragging_ = true;
    control.raise();
    TScriptDocumentLockGuard lock(session_.documentLock());
    TCommandBlock& block = document.findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseDown");
    if (!block.northLink.empty()) {
        if (TCommandBlock* north = document.findByIDOrNil(block.northLink)) {
            north->southLink.clear();
        }
        block.northLink.clear();
    }
}

void TfrmScriptShop::controlMouseMove(TImageExtended& control, QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    if (dragging_) {
        TScriptDocumentLockGuard lock(session_.documentLock());
        TCommandBlock& block = scriptDocument().findByIDOrDie(control.objectName().toStdString(),
                                                              "TfrmScriptShop.ControlMouseMove");
        moveBlockAndAllAttachments(&block, control.x() + (at.x() - dragStartX_), true,
                                   control.y() + (at.y() - dragStartY_));
        imgScrollHelper_->move(control.pos());
    }
    displayStatus(QString("%1, X: %2, Y: %3, Left: %4, Top: %5, HScroll = %6, VScroll = %7")
                      .arg(control.objectName())
                      .arg(at.x())
                      .arg(at.y())
                      .arg(control.x())
                      .arg(control.y())
                      .arg(workArea_->horizontalScrollBar()->value())
                      .arg(workArea_->verticalScrollBar()->value()),
                  1);
}

void TfrmScriptShop::controlMouseUp(TImageExtended& control, QMouseEvent&) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    control.setDragging(false);
    imgScrollHelper_->move(0, 0);
    const std::string identifier = control.objectName().toStdString();
    TScriptDocument& document = scriptDocument();
    document.findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseUp");
    TImageExtended* target = findNorthDockingBlock(control);
    if (target == nullptr) {
        setPlayStatus("No docking target.");
    } else if (target == trashCanControl_) {
        // Picking the chain up and dropping it in the trash is one step to undo.
        if (trashCanControl_->isVisible() && deleteChain(identifier, &dragBefore_)) {
            return;
        }
    } else {
        setPlayStatus("Docking target name: " + target->objectName());
        TScriptDocumentLockGuard lock(session_.documentLock());
        const std::string targetID = target->objectName().toStdString();
        const std::string formerSouth =
            document.findByIDOrDie(targetID, "TfrmScriptShop.ControlMouseUp").southLink;
        document.attachSouthToNorth(identifier, targetID);
        if (!formerSouth.empty() && document.findByIDOrNil(formerSouth) != nullptr) {
            document.attachSouthToNorth(formerSouth, document.endOfSouthernChain(identifier));
        }
        moveBlockAndAllAttachments(&document.findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseUp"),
                                   target->x(), true, target->y() + target->height());
    }
    pushCanvasChange("Move " + fromStd(identifier), dragBefore_);
}

bool TfrmScriptShop::deleteChain(const std::string& identifier, const TCanvasState* undoState) {
    const TCanvasState before = undoState != nullptr ? *undoState : captureCanvas();
    const std::vector<TCommandBlock*> gang = scriptDocument().southernChainGang(identifier);
    if (gang.size() >= 2 &&
        QMessageBox::question(this, windowTitle(), "Delete multiple command blocks?") == QMessageBox::No) {
        return false;
    }
    {
        TScriptDocumentLockGuard lock(session_.documentLock());
        std::vector<std::string> identifiers;
        for (const TCommandBlock* block : gang) {
            identifiers.push_back(block->blockID);
        }
        for (const std::string& id : identifiers) {
            if (sameText(id, highlightedBlockName_)) {
                highlightedBlockName_.clear();
            }
            if (sameText(id, selectedBlockName_)) {
                selectedBlockName_.clear();
            }
            if (TImageExtended* control = findCommandBlockControlByName(id)) {
                freeControl(control);
            }
            scriptDocument().Delete(id);
        }
    }
    pushCanvasChange("Delete " + fromStd(identifier), before);
    return true;
}

int calcNorthTipOverlap(const QRect& dragged, const QRect& candidate) {
    // Edges as the platform counts them: right = left + width, bottom = top + height.
    const int top = dragged.y();
    const int bottom = dragged.y() + dragged.height();
    const int tip = static_cast<int>(0.1 * (bottom - top));
    if (tip <= 0) {
        return 0;
    }
    const int tipLeft = dragged.x();
    const int tipRight = dragged.x() + dragged.width();
    const int tipTop = top - 3;
    const int tipBottom = top + tip;
    const int left = std::max(tipLeft, candidate.x());
    const int right = std::min(tipRight, candidate.x() + candidate.width());
    const int upper = std::max(tipTop, candidate.y());
    const int lower = std::min(tipBottom, candidate.y() + candidate.height());
    if (right <= left || lower <= upper) {
        return 0;
    }
    const long long tipArea = static_cast<long long>(tipRight - tipLeft) * (tipBottom - tipTop);
    return static_cast<int>(static_cast<long long>(right - left) * (lower - upper) * 100 / tipArea);
}

TImageExtended* TfrmScriptShop::findNorthDockingBlock(const TImageExtended& dragged) const {
    TImageExtended* best = nullptr;
    int bestOverlap = 0;
    for (TImageExtended* candidate : blockControls()) {
        if (candidate == &dragged) {
            continue;
        }
        const int overlap = calcNorthTipOverlap(dragged.geometry(), candidate->geometry());
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = candidate;
        }
    }
    return best;
}

void TfrmScriptShop::moveBlockAndAllAttachments(TCommandBlock* block, int x, bool absolute, int y) {
    if (block == nullptr) {
        throw EQuillonError(
            "(TfrmScriptShop.moveBlockAndAllAttachments) Source command block is uninitialized.");
    }
    std::set<const TCommandBlock*> visited;
    int offset = 0;
    TImageExtended* control = findCommandBlockControlByName(block->blockID);
    while (block != nullptr && control != nullptr && visited.insert(block).second) {
        if (absolute) {
            control->move(x, y + offset);
        } else {
            control->move(control->x() + x, control->y() + y);
        }
        syncCommandBlockToControl(*block, *control);
        offset += control->height();
        if (block->southLink.empty()) {
            break;
        }
        block = scriptDocument().findByIDOrNil(block->southLink);
        control = block != nullptr ? findCommandBlockControlByName(block->blockID) : nullptr;
    }
    growWorkArea();
}

void TfrmScriptShop::growWorkArea() {
    QRect used(0, 0, 1, 1);
    for (TImageExtended* control : blockControls()) {
        used |= control->geometry();
    }
    const QSize view = workArea_->viewport()->size();
    canvas_->resize(std::max(view.width(), used.right() + 200), std::max(view.height(), used.bottom() + 200));
}

void TfrmScriptShop::autoScroll() {
    if (host_.isShuttingDown() || selectedBlockName_.empty()) {
        return;
    }
    TImageExtended* control = findCommandBlockControlByName(selectedBlockName_);
    if (control == nullptr) {
        throw EQuillonError(
            "(TfrmScriptShop.timAutoScrollTimer) The highlighted command block control has not "
            "command block object.");
    }
    if (!control->getDragging()) {
        return;
    }
    TCommandBlock& block =
        scriptDocument().findByIDOrDie(selectedBlockName_, "TfrmScriptShop.timAutoScrollTimer");
    QScrollBar* vertical = workArea_->verticalScrollBar();
    QScrollBar* horizontal = workArea_->horizontalScrollBar();
    // Positions relative to the visible part of the work area.
    const int top = control->y() - vertical->value();
    const int left = control->x() - horizontal->value();
    const QSize view = workArea_->viewport()->size();
    TScriptDocumentLockGuard lock(session_.documentLock());
    if (top < 0 && vertical->value() > 0) {
        if (vertical->value() > kScrollStep) {
            vertical->setValue(vertical->value() - kScrollStep);
            moveBlockAndAllAttachments(&block, 0, false, -kScrollStep);
        } else {
            vertical->setValue(0);
        }
    }
    if (top + control->height() > view.height()) {
        vertical->setValue(vertical->value() + kScrollStep);
        moveBlockAndAllAttachments(&block, 0, false, kScrollStep);
    }
    if (left < 0) {
        if (horizontal->value() <= 0) {
            horizontal->setValue(0);
        } else {
            horizontal->setValue(horizontal->value() - kScrollStep);
            moveBlockAndAllAttachments(&block, -kScrollStep, false, 0);
        }
    }
    if (left + control->width() > view.width()) {
        horizontal->setValue(horizontal->value() + kScrollStep);
        moveBlockAndAllAttachments(&block, kScrollStep, false, 0);
    }
}

bool TfrmScriptShop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == workArea_->viewport() && event->type() == QEvent::Wheel) {
        // A line per wheel step, sideways with Shift held.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = (wheel->modifiers() & Qt::ShiftModifier) ? workArea_->horizontalScrollBar()
                                                                   : workArea_->verticalScrollBar();
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        const int lines = std::max(1, QApplication::wheelScrollLines() * std::abs(delta) / 120);
        bar->setValue(bar->value() + (delta <= 0 ? 1 : -1) * lines * bar->singleStep());
        return true;
    }
    if (watched == canvas_ && event->type() == QEvent::FocusIn) {
        displayStatus("Entering Work Area.", 2);
    } else if (watched == canvas_ && event->type() == QEvent::FocusOut) {
        displayStatus("Leaving Work Area.", 2);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmScriptShop::editBlockParameters(TImageExtended& control) {
    TCommandBlock& block =
        scriptDocument().findByIDOrDie(control.objectName().toStdString(), "TfrmScriptShop.ControlMouseDown");
    TfrmAdditionalCommandParameters dialog(session_.layout(), this);
    dialog.setCommandDetails(&session_.commandDatabase().getCommandByName(block.commandName));
    dialog.setCommandBlock(&block);
    dialog.setModifiedWaitTime(block.modifiedWaitTime);
    dialog.setTriggerScript(block.triggerScript);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const TCanvasState before = captureCanvas();
    {
        TScriptDocumentLockGuard lock(session_.documentLock());
        block.modifiedWaitTime = dialog.getModifiedWaitTime();
        block.triggerScript = dialog.getTriggerScript();
    }
    control.setToolTip(fromStd("Wait time: " + SStr(block.modifiedWaitTime)));
    pushCanvasChange("Change " + control.objectName(), before);
}

// ---- Undo and redo ----

TfrmScriptShop::TCanvasState TfrmScriptShop::captureCanvas() const {
    TCanvasState state;
    state.blockCounter = blockCounter_;
    for (TImageExtended* control : blockControls()) {
        const TCommandBlock* block = scriptDocument().findByIDOrNil(control->objectName().toStdString());
        if (block != nullptr && !block->isSpecial) {
            state.blocks.push_back(block->saveToString());
        }
    }
    return state;
}

void TfrmScriptShop::restoreCanvas(const TCanvasState& state) {
    {
        TScriptDocumentLockGuard lock(session_.documentLock());
        clearCurrentScript();
        buildSpecialBlocks();
        TScriptDocument& document = scriptDocument();
        for (const std::string& line : state.blocks) {
            TCommandBlock loaded;
            loaded.loadFromString(line);
            TCommandBlock& block = document.newCommandBlock(loaded.blockID);
            block = loaded;
            showStoredBlock(block, "TfrmScriptShop.restoreCanvas");
        }
    }
    blockCounter_ = state.blockCounter;
}

void TfrmScriptShop::pushCanvasChange(const QString& text, const TCanvasState& before) {
    TCanvasState after = captureCanvas();
    if (after != before) {
        undoStack_->push(new TCanvasChange(*this, text, before, std::move(after)));
    }
}

// ---- Playing ----

void TfrmScriptShop::startPlayingTheScript(int startMode) {
    if (playMode_ == pmPlaying) {
        return;
    }
    session_.clearLastLiveCommand();
    TPlaySapienThread& engine = session_.playThread();
    engine.setScriptDocument(scriptDocument());
    if (startMode == 0 && !chkStartAtTop_->isChecked() && !selectedBlockName_.empty()) {
        engine.setCurrentBlockName(selectedBlockName_);
    } else {
        engine.setCurrentBlockName(scriptDocument().getFirstCommandBlockName());
    }
    if (trashCanControl_ != nullptr) {
        trashCanControl_->hide();
    }
    cmdWakeUp_->hide();
    fileMenu_->menuAction()->setVisible(false);
    engine.setLoopPlay(chkLoopedPlay_->isChecked());
    engine.setHaltPlay(false);
    cmdPlay_->hide();
    cmdStopPlay_->show();
    playMode_ = pmPlaying;
    setPlayStatus(" PLAYING");
    timUpdateMode_->start();
}

void TfrmScriptShop::stopPlayingTheScript() {
    if (playMode_ == pmIdle) {
        return;
    }
    TPlaySapienThread& engine = session_.playThread();
    engine.setHaltPlay(true);
    if (trashCanControl_ != nullptr) {
        trashCanControl_->show();
    }
    cmdPlay_->show();
    prepareFormLayout(); // Wake Up shows again when the robot has it
    fileMenu_->menuAction()->setVisible(true);
    cmdStopPlay_->hide();
    playMode_ = pmIdle;
    timUpdateMode_->stop();
    setPlayStatus(" IDLE");
    // The robot gets its stop command unless the user's last live command was that already.
    if (!sameText(session_.lastLiveCommand(), "stop")) {
        engine.setPlayCommandNow("stop");
    }
}

void TfrmScriptShop::pauseTheScript() {
    if (playMode_ != pmPlaying) {
        return;
    }
    session_.playThread().setPausePlay(true);
    playMode_ = pmPaused;
    timUpdateMode_->stop();
    setPlayStatus(" PAUSED");
}

void TfrmScriptShop::resumeTheScript() {
    session_.playThread().setPausePlay(false);
    cmdPlay_->hide();
    cmdStopPlay_->show();
    playMode_ = pmPlaying;
    timUpdateMode_->start();
}

void TfrmScriptShop::changeScript(const std::string& fileName) {
    pauseTheScript();
    session_.clearLastLiveCommand();
    {
        TScriptDocumentLockGuard lock(session_.documentLock());
        LoadScript(fileName);
        session_.playThread().setScriptDocument(scriptDocument());
        session_.playThread().setCurrentBlockName("script_reset_occurred");
    }
    undoStack_->clear();
    resumeTheScript();
}

void TfrmScriptShop::triggerFromAnotherInstance(uint32_t wParam, uint32_t lParam) {
    const uint32_t version = wParam >> 16;
    const auto robotID = static_cast<int32_t>(wParam & 0xFFFF);
    if (version != TRIGGER_MESSAGE_VERSION ||
        !robotIDAndNameMatch(session_.robots(), robotID, session_.robotName())) {
        return;
    }
    if (lParam == 1) {
        changeScript(session_.layout().buildScriptFilespec(
            session_.robotName(), session_.passParameters().getTriggerScript(session_.robotName())));
    } else {
        session_.playThread().moveToNextCommandBlock();
        resumeTheScript();
    }
}

// ---- Script files ----

bool TfrmScriptShop::isScriptModified() const {
    if (savedSnapshot_ == nullptr) {
        return !scriptDocument().isEmptyScript();
    }
    return !scriptDocument().Equals(savedSnapshot_.get()) ||
           txtVoiceCommand_->text().toStdString() != savedVoicePhrase_;
}

bool TfrmScriptShop::userWantsToSaveModifiedScript() {
    return isScriptModified() &&
           QMessageBox::question(this, windowTitle(),
                                 "You have modified the current script.  Do you want to save it now?") ==
               QMessageBox::Yes;
}

bool TfrmScriptShop::checkForModifiedScript() {
    if (userWantsToSaveModifiedScript()) {
        saveScript();
        return true;
    }
    return false;
}

void TfrmScriptShop::newScript() {
    checkForModifiedScript();
    {
        TScriptDocumentLockGuard lock(session_.documentLock());
        clearCurrentScript();
        buildSpecialBlocks();
    }
    currentScriptFile_.clear();
    txtVoiceCommand_->clear();
    updateScriptStatus({});
    undoStack_->clear();
}

namespace {

// The name part of a dialog's choice with the script extension.
std::string chosenScriptName(const QString& choice) {
    return extractFileName(changeFileExt(choice.toStdString(), ".rsm"));
}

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
    checkForModifiedScript();
    const QString choice = runScriptDialog(this, session_.layout().userScriptsPath(session_.robotName()),
                                           QFileDialog::AcceptOpen);
    if (choice.isEmpty()) {
        return;
    }
    currentScriptFile_ =
        session_.layout().buildScriptFilespec(session_.robotName(), chosenScriptName(choice));
    {
        TScriptDocumentLockGuard lock(session_.documentLock());
        LoadScript(currentScriptFile_);
    }
    undoStack_->clear();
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
    if (choice.isEmpty()) {
        return false;
    }
    const std::string path =
        session_.layout().buildScriptFilespec(session_.robotName(), chosenScriptName(choice));
    SaveScript(path);
    currentScriptFile_ = path;
    displayStatus(fromStd("File saved to: " + path), 1);
    return true;
}

void TfrmScriptShop::LoadScript(const std::string& fileName) {
    if (!fileExists(fileName)) {
        throw EQuillonError(
            "(TfrmScriptShop.LoadScript) there is no script file named: " + std::string(CRLF) + fileName);
    }
    clearCurrentScript();
    TScriptDocument& document = scriptDocument();
    document.LoadFromFile(fileName);
    buildSpecialBlocks();
    for (int i = 0; i < document.count(); ++i) {
        TCommandBlock& block = document.getCommandBlockByIndex(i);
        if (block.blockID == TCommandBlock::kSettingsID) {
            const auto [key, value] = SplitOnce(block.commandName, "=", true);
            if (sameText(key, "loop")) {
                chkLoopedPlay_->setChecked(stringToBoolean(value));
            }
            continue;
        }
        if (block.isSpecial) {
            continue;
        }
        showStoredBlock(block, "TfrmScriptShop.LoadScript");
    }
    displayStatus(fromStd("File loaded: " + fileName), 1);
    updateScriptStatus(fileName);
}

void TfrmScriptShop::SaveScript(const std::string& fileName) {
    if (fileExists(fileName) && !copyFile(fileName, changeFileExt(fileName, ".~rsm"), false)) {
        throw EFileError("(TfrmScriptShop.SaveScript) Unable to make the backup copy of: " + fileName);
    }
    workArea_->horizontalScrollBar()->setValue(0);
    workArea_->verticalScrollBar()->setValue(0);
    TDynamicStringArray lines;
    lines.push_back(TCommandBlock("loop", chkLoopedPlay_->isChecked() ? "true" : "false").saveToString());
    for (TImageExtended* control : blockControls()) {
        const TCommandBlock& block =
            scriptDocument().findByIDOrDie(control->objectName().toStdString(), "TfrmScriptShop.SaveScript");
        if (!block.isSpecial) {
            lines.push_back(block.saveToString());
        }
    }
    // One write of the whole file: a failure leaves the old file (and the backup) as they were.
    StringToFile(implode(lines, CRLF) + CRLF, fileName);

    TVoiceCommandToScript& table = session_.voiceToScript();
    const std::string phrase = txtVoiceCommand_->text().toStdString();
    if (!TVoiceCommandToScript::filterTheText(phrase).empty()) {
        table.newMapping(phrase, extractFileName(fileName));
        table.SaveToFile(session_.voiceToScriptFileName());
    }
    updateScriptStatus(fileName);
    displayStatus(fromStd("File saved to: " + fileName), 1);
}

void TfrmScriptShop::updateScriptStatus(const std::string& fileName) {
    currentScriptFile_ = fileName;
    lblCurrentScript_->setText(fromStd("Current Script: " + upperCase(extractFileName(fileName))));
    std::unique_ptr<TObjectContainer> clone = scriptDocument().Clone();
    savedSnapshot_.reset(static_cast<TScriptDocument*>(clone.release()));
    const std::string phrase = fileName.empty()
                                   ? std::string()
                                   : session_.voiceToScript().findByScriptFilename(extractFileName(fileName));
    txtVoiceCommand_->setText(fromStd(phrase));
    savedVoicePhrase_ = phrase;
}

} // namespace quillon
