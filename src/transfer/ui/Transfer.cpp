/*
 * Builds and drives the transfer window. The constructor picks a code table: the infrared
 * device's, or one read from files when there is no device. It hands that table, with the
 * session's transmitter, command database, robot and script document, to a TProgramTransfer, which
 * reports back through the TTransferHost methods here. The first show posts WM_APP_STARTUP, whose
 * handler loads the bank address, shows only the current robot's tab and switches off slot buttons
 * whose commands lack codes. Transfers and Clears run on the main thread between setBusy(true) and
 * setBusy(false). Script-bank pages come back as posted events and are routed by title to the
 * download or upload handling.
 */
#include "Transfer.h"

#include "AppPaths.h"
#include "CloseOrHide.h"
#include "ExceptionDialog.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "QtText.h"
#include "QuillonSession.h"
#include "ScriptBank.h"
#include "ScriptBankBrowser.h"
#include "ScriptFile.h"
#include "ScriptShop.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "WindowMessageEvent.h"
#include "WindowMessages.h"
#include "WindowPlacement.h"
#include "WorkshopHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <typeinfo>

namespace quillon {

namespace {

// Title of the window and of every message box and question it raises.
constexpr const char* kCaption = "Transfer Script";

// Pairs the robot name, which names a tab and selects its program slots, with the caption shown on
// that tab.
struct RobotTab {
    const char* robotName;
    const char* caption;
};

// The robots whose program memory the window knows, in tab order; "General" stands for the others.
const RobotTab kRobotTabs[] = {
    {"ROBOSAPIEN_V1", "Robosapien V1"},
    {"ROBOSAPIEN_V2", "Robosapien V2"},
    {"ROBOPET_V1", "Robopet"},
    {"ROBOREPTILE_V1", "Roboreptile"},
    {"ROBOQUAD_V1", "Roboquad"},
    {"ROBORAPTOR_V1", "Roboraptor"},
    {"General", "General"},
};

} // namespace

// The listener is added only after buildWindow, because playModeChanged changes the play buttons
// and the blink timer that buildWindow creates.
TfrmTransfer::TfrmTransfer(TQuillonSession& session, TfrmScriptShop& workshop, TWorkshopHost& host,
                           QWidget* parent)
    : QMainWindow(parent), session_(session), playControl_(session.playControl()), workshop_(workshop),
      host_(host) {
    setObjectName("frmTransfer");
    setWindowTitle(kCaption);
    // The code table is read from files only when there is no infrared device; with a device, the
    // device's own table is used below.
    if (session_.infraredDevice() == nullptr) {
        // Without a transmitter nothing goes out, but the window still tells which codes are known.
        try {
            // Built from the robot codes folder plus a per-robot file: for a robot named X the
            // second path is robotCodesPath() + "X-lego-serial.txt".
            factoryCodes_ =
                TCodeTable(robotCodesPath(), robotCodesPath() + session_.robotName() + "-lego-serial.txt");
        } catch (const std::exception& error) {
            // A missing or unreadable table is only traced, so the window still opens, with
            // factoryCodes_ left default-constructed.
            trace("transfer", std::string("No code table: ") + error.what());
        }
    }
    // This is the same choice markSlotsWithoutCodes makes, so the buttons it enables match the
    // table the engine was given.
    const TCodeTable& codes =
        session_.infraredDevice() != nullptr ? session_.infraredDevice()->codeTable() : factoryCodes_;
    // The window passes itself as the TTransferHost, so the engine reports through displayStatus,
    // showStep, pause and processMessages below.
    transfer_ = std::make_unique<TProgramTransfer>(
        session_.transmitObject(), session_.commandDatabase(), codes, session_.robot(),
        session_.scriptDocument(), session_.documentLock(), static_cast<TTransferHost&>(*this));
    buildWindow();
    playControl_.addListener(this);
}

// shutDown is guarded by flags, so if closeEvent already ran it, the placement is not saved a
// second time here.
TfrmTransfer::~TfrmTransfer() {
    shutDown();
    playControl_.removeListener(this);
}

// ---- Building ----

void TfrmTransfer::buildWindow() {
    // Load, Save and Recent are greyed out; only Exit does anything, by closing the window.
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Load")->setEnabled(false);
    file->addAction("&Save")->setEnabled(false);
    file->addAction("E&xit", this, &QWidget::close);
    file->addSeparator();
    file->addAction("Recent")->setEnabled(false);

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    auto* left = new QVBoxLayout();
    pagTransfer_ = new QTabWidget(central);
    pagTransfer_->setObjectName("pagTransfer");
    // One tab per kRobotTabs entry, in that order; prepareFormLayout later hides every tab but the
    // current robot's.
    for (const RobotTab& tab : kRobotTabs) {
        pagTransfer_->addTab(buildRobotTab(tab.robotName), tab.caption);
    }
    left->addWidget(pagTransfer_, 1);
    left->addWidget(buildButtonColumn());
    columns->addLayout(left, 2);

    pagHelpAndBrowser_ = new QTabWidget(central);
    pagHelpAndBrowser_->setObjectName("pagHelpAndBrowser");
    auto* help = new QSplitter(Qt::Vertical, pagHelpAndBrowser_);
    help->setObjectName("tabHelp");
    helpBox_ = new TInstructionsBox(help);
    helpBox_->setObjectName("helpBox");
    helpBoxByRobot_ = new TInstructionsBox(help);
    helpBoxByRobot_->setObjectName("helpBoxByRobot");
    for (TInstructionsBox* box : {helpBox_, helpBoxByRobot_}) {
        box->setCommandDatabase(&session_.commandDatabase());
    }
    help->addWidget(helpBox_);
    help->addWidget(helpBoxByRobot_);
    help->setSizes({320, 200});
    pagHelpAndBrowser_->addTab(help, "Help");
    browser_ = new TScriptBankBrowser(pagHelpAndBrowser_);
    browser_->setObjectName("tabScriptBank");
    browser_->setDownloadFolder(session_.layout().downloadedScriptsPath(session_.robotName()));
    pagHelpAndBrowser_->addTab(browser_, "Script Bank");
    // The completion is posted rather than handled in the slot, so the page is read later from
    // event(), after the browser's signal has returned.
    connect(browser_, &TScriptBankBrowser::documentComplete, this, [this] {
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_HANDLE_WEB_DOCUMENT_COMPLETE, 0, 0));
    });
    // The browser can deliver a finished download by itself; that download and a page saved by
    // handleScriptDocument end in the same acceptDownloadedScript.
    connect(browser_, &TScriptBankBrowser::scriptDownloaded, this, &TfrmTransfer::acceptDownloadedScript);
    connect(browser_, &TScriptBankBrowser::downloadRefused, this, &TfrmTransfer::refuseDownload);
    columns->addWidget(pagHelpAndBrowser_, 3);
    setCentralWidget(central);

    // Panel 0, 90 pixels wide, shows the play state coloured by setPlayStatus; panel 1 stretches
    // and shows displayStatus messages.
    const int widths[] = {90, 300};
    for (int panel = 0; panel < 2; ++panel) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("statusPanel%1").arg(panel));
        label->setMinimumWidth(widths[panel]);
        statusPanels_.push_back(label);
        statusBar()->addWidget(label, panel == 1 ? 1 : 0);
    }
    progress_ = new QProgressBar(this);
    progress_->setObjectName("prgTransfer");
    progress_->setMinimumWidth(260);
    // Progress bar and Abort button stay hidden until setBusy(true) shows them for the length of a
    // transfer.
    progress_->hide();
    statusBar()->addPermanentWidget(progress_);
    cmdAbortTransfer_ = new QPushButton("Abort Transfer", this);
    cmdAbortTransfer_->setObjectName("cmdAbortTransfer");
    cmdAbortTransfer_->setToolTip("Stop sending the script; the robot still leaves programming mode.");
    cmdAbortTransfer_->hide();
    connect(cmdAbortTransfer_, &QPushButton::clicked, this, &TfrmTransfer::abortTransfer);
    statusBar()->addPermanentWidget(cmdAbortTransfer_);
    setPlayStatus(" IDLE");

    // While a script plays, each one-second tick flips blinkPhase_ and alternates the first panel
    // between " PLAYING" and blank, so the text blinks; playModeChanged starts and stops the
    // timer.
    timUpdate_ = new QTimer(this);
    timUpdate_->setInterval(1000);
    connect(timUpdate_, &QTimer::timeout, this, [this] {
        blinkPhase_ = !blinkPhase_;
        setPlayStatus(blinkPhase_ ? " PLAYING" : "");
    });
    resize(940, 620);
}

// Builds one robot's tab. The General and raptor tabs get only a centred note. Any other tab gets
// one row per program slot of that robot, with its transfer button, Clear button and step limit. A
// hidden lblNoCodes label follows, which markSlotsWithoutCodes fills.
QWidget* TfrmTransfer::buildRobotTab(const std::string& robotName) {
    auto* tab = new QWidget(pagTransfer_);
    // The object name "tab" + robotName is what prepareFormLayout matches against the session's
    // robot to pick the tab it keeps.
    tab->setObjectName(fromStd("tab" + robotName));
    auto* column = new QVBoxLayout(tab);
    if (robotName == "ROBORAPTOR_V1" || robotName == "General") {
        auto* note = new QLabel(robotName == "General" ? "THIS ROBOT HAS NO PROGRAM MEMORY\nQUILLON CAN FILL"
                                                       : "ROBORAPTOR IS NOT PROGRAMMABLE BY ITSELF",
                                tab);
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet("font-weight: bold; color: #0000c0;");
        column->addWidget(note);
        return tab;
    }
    column->addWidget(new QLabel("<b>Store the script in:</b>", tab));
    auto* grid = new QGridLayout();
    int row = 0;
    // Only the slots whose robotName equals this tab's name get a row; a robot with no slots gets
    // an empty grid.
    for (const TProgramSlot& slot : TProgramTransfer::programSlots()) {
        if (slot.robotName != robotName) {
            continue;
        }
        auto* button = new QPushButton(fromStd(slot.caption), tab);
        button->setObjectName(fromStd(slot.buttonName));
        button->setMinimumWidth(150);
        button->setToolTip(QString("Store the current script in the robot's %1 program (up to %2 steps).")
                               .arg(fromStd(slot.caption))
                               .arg(slot.target.maximumSteps));
        // A hidden slot still gets its buttons and map entries, but its transfer button is never
        // shown or enabled.
        if (slot.hidden) {
            button->hide();
            button->setEnabled(false);
        }
        // The handler and both maps keep the slot's address, taken from the list programSlots()
        // returns; setBusy and markSlotsWithoutCodes use the maps to find each button's slot
        // again.
        connect(button, &QPushButton::clicked, this, [this, &slot] { transferProgram(slot); });
        transferButtons_[button] = &slot;
        auto* clear = new QPushButton("Clear", tab);
        clear->setObjectName(fromStd(slot.clearButtonName));
        clear->setToolTip(QString("Empty the robot's %1 program.").arg(fromStd(slot.caption)));
        connect(clear, &QPushButton::clicked, this, [this, &slot] { clearProgram(slot); });
        clearButtons_[clear] = &slot;
        grid->addWidget(button, row, 0);
        grid->addWidget(clear, row, 1);
        // The row counter advances only here, so skipped slots leave no gaps in the grid.
        grid->addWidget(new QLabel(QString("up to %1 steps").arg(slot.target.maximumSteps), tab), row++, 2);
    }
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    auto* noCodes = new QLabel(tab);
    noCodes->setObjectName("lblNoCodes");
    noCodes->setWordWrap(true);
    noCodes->setStyleSheet("color: #c00000;");
    noCodes->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    noCodes->hide();
    // Its own share of the room: a page of tabs does not grow a wrapped text's height to fit.
    column->addWidget(noCodes, 1);
    column->addStretch(1);
    return tab;
}

// Builds the column under the robot tabs: robot shortcuts with Stop, the script play buttons, and
// the script-bank buttons with their caption.
QWidget* TfrmTransfer::buildButtonColumn() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Wraps addNamedButton so each call names only the layout, object name, caption and tooltip.
    auto addButton = [this](QLayout* into, const char* name, const char* caption, const char* hint) {
        return addNamedButton(this, into, name, caption, hint);
    };

    auto* robot = new QGroupBox("ROBOT COMMANDS", panel);
    auto* robotRow = new QHBoxLayout(robot);
    cmdStop_ = addButton(robotRow, "cmdStop", "Stop", "Stop the robot.");
    // Each robot shortcut runs through sendRobotCommand with the session's transmitter, so a
    // failing send shows an error dialog instead of leaving the click handler.
    robotButtons_ = std::make_unique<TRobotButtons>(
        this, robotRow,
        TRobotButtons::THints{"Toggle Vision Sensors on/off.", "Wake the robot up.", "Reset the robot.",
                              "Put the robot in Guard mode."},
        [this](const auto& command) {
            sendRobotCommand([this, command] { command(session_.transmitObject()); });
        });
    TTransmitObject& transmit = session_.transmitObject();
    // Stop first asks any running transfer to abort, then sends the stop command; the transmitter
    // reference is taken once from the session.
    connect(cmdStop_, &QPushButton::clicked, this, [this, &transmit] {
        transfer_->abort();
        sendRobotCommand([&transmit] { transmit.sendStopCommand(); });
    });
    layout->addWidget(robot);

    auto* lower = new QHBoxLayout();
    auto* script = new QGroupBox("SCRIPT", panel);
    auto* scriptRow = new QHBoxLayout(script);
    cmdPlayScript_ =
        addButton(scriptRow, "cmdPlayScript", "Play Script", "Play the current script on the robot.");
    cmdStopScript_ = addButton(scriptRow, "cmdStopScript", "Stop Script", "Stop the script.");
    cmdResumeScript_ = addButton(scriptRow, "cmdResumeScript", "Resume Script", "Resume the paused script.");
    // Stop Script and Resume Script stay hidden until playModeChanged reports a mode other than
    // idle.
    cmdStopScript_->hide();
    cmdResumeScript_->hide();
    // Plays with empty options and starts the blink timer at once; playModeChanged will also start
    // it when the mode becomes playing.
    connect(cmdPlayScript_, &QPushButton::clicked, this, [this] {
        playControl_.startPlayingTheScript({});
        timUpdate_->start();
    });
    // The timer is stopped before playback so that no later tick can overwrite the " IDLE" text
    // set afterwards.
    connect(cmdStopScript_, &QPushButton::clicked, this, [this] {
        timUpdate_->stop();
        playControl_.stopPlayingTheScript();
        setPlayStatus(" IDLE");
    });
    connect(cmdResumeScript_, &QPushButton::clicked, this, [this] { playControl_.resumeTheScript(); });
    lower->addWidget(script);

    auto* bank = new QGroupBox("SCRIPT BANK", panel);
    auto* bankRows = new QVBoxLayout(bank);
    auto* bankRow = new QHBoxLayout();
    cmdDownloadScript_ = addButton(bankRow, "cmdDownloadScript", "Zentrove",
                                   "Visit The Zentrove to browse and download scripts.");
    cmdUploadScript_ = addButton(bankRow, "cmdUploadScript", "Upload Script",
                                 "Upload the current script in the Script Editor to The Zentrove");
    // The bank address is read again before each visit, then the browser tab is brought forward
    // and browses the current robot's scripts.
    connect(cmdDownloadScript_, &QPushButton::clicked, this, [this] {
        loadBankAddress();
        pagHelpAndBrowser_->setCurrentWidget(browser_);
        browser_->browse(session_.robotName());
    });
    connect(cmdUploadScript_, &QPushButton::clicked, this, &TfrmTransfer::uploadScript);
    auto* bankName = new QLabel("The Zentrove: scripts users share on the web.", bank);
    bankName->setObjectName("lblScriptBank");
    bankName->setWordWrap(true);
    bankRows->addWidget(bankName);
    bankRows->addLayout(bankRow);
    lower->addWidget(bank);
    layout->addLayout(lower);
    return panel;
}

// ---- Life ----

void TfrmTransfer::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Both flags are needed: startUpPosted_ keeps a second show from posting again before the
    // first event has run, and startedUp_ covers later shows.
    if (!startedUp_ && !startUpPosted_) {
        startUpPosted_ = true;
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
    }
}

// Takes the two posted window messages, start-up and page complete, and passes every other event
// to QMainWindow.
bool TfrmTransfer::event(QEvent* event) {
    switch (TWindowMessageEvent::messageOf(event)) {
    case WM_APP_STARTUP:
        startUp();
        return true;
    case WM_HANDLE_WEB_DOCUMENT_COMPLETE:
        handleWebDocumentComplete();
        return true;
    default:
        return QMainWindow::event(event);
    }
}

// Runs once, from the posted event after the first show. It loads the bank address and the tab and
// help layout, blanks the browser, restores the saved placement, and only then marks the window as
// started up.
void TfrmTransfer::startUp() {
    const TIniFile ini(IniFileName("quillon"));
    loadBankAddress();
    prepareFormLayout();
    pagHelpAndBrowser_->setCurrentIndex(0);
    browser_->showBlank();
    LoadFormPosFromIniFile(*this, ini, false);
    setPlayStatus(" IDLE");
    startedUp_ = true;
}

void TfrmTransfer::prepareFormLayout() {
    const TRobosapienCommands& database = session_.commandDatabase();
    // Stop is shown only when the command database has a command with the stop usage label.
    cmdStop_->setVisible(database.getCommandBySpecialUsageLabel(LABEL_STOP) != nullptr);
    robotButtons_->showFor(database);

    const std::string robot = session_.robotName();
    helpBox_->loadInstructions("transfer.rtf", false, {}, helpFolder());
    // For robot X the second box loads transfer-X.rtf, with transfer-general.rtf as its
    // alternative document.
    helpBoxByRobot_->loadInstructions("transfer-" + robot + ".rtf", false, "transfer-general.rtf",
                                      helpFolder());

    // The tab is chosen once. The tab whose object name equals "tab" + robot, compared
    // case-insensitively, is kept; the last tab, General, is kept when none matches. Every other
    // tab is hidden. E.g. ROBOQUAD_V1 keeps index 4 and hides 0–3, 5 and 6.
    if (allowTabChange_) {
        int active = pagTransfer_->count() - 1; // General
        for (int i = 0; i < pagTransfer_->count(); ++i) {
            if (sameText(pagTransfer_->widget(i)->objectName().toStdString(), "tab" + robot)) {
                active = i;
            }
        }
        pagTransfer_->setCurrentIndex(active);
        for (int i = 0; i < pagTransfer_->count(); ++i) {
            pagTransfer_->setTabVisible(i, i == active);
        }
        allowTabChange_ = false;
    }
    markSlotsWithoutCodes();
}

// Enables each of the current robot's slot buttons only if every command its slot sends has a code
// in the chosen table. It gathers the names of the missing commands once each and shows them in
// the current tab's lblNoCodes label; a tab without that label shows nothing.
void TfrmTransfer::markSlotsWithoutCodes() {
    const TCodeTable& codes =
        session_.infraredDevice() != nullptr ? session_.infraredDevice()->codeTable() : factoryCodes_;
    std::vector<std::string> unknown;
    // The first pass walks the transfer buttons and the second the Clear buttons, with the same
    // body; a hidden slot's Clear button depends only on the codes.
    for (const bool transfers : {true, false}) {
        for (const auto& [button, slot] : transfers ? transferButtons_ : clearButtons_) {
            if (!sameText(slot->robotName, session_.robotName())) {
                continue;
            }
            // A slot the robot's own button fills stays switched off.
            const std::vector<std::string> missing = TProgramTransfer::commandsWithoutCode(
                TProgramTransfer::commandsOfSlot(*slot), session_.commandDatabase(), codes);
            button->setEnabled(missing.empty() && !(transfers && slot->hidden));
            for (const std::string& name : missing) {
                // A linear search keeps each missing command name once, in the order it was first
                // met, even when several slots lack it.
                if (std::find(unknown.begin(), unknown.end(), name) == unknown.end()) {
                    unknown.push_back(name);
                }
            }
        }
    }
    // Only the visible tab's label is updated; after prepareFormLayout that is the current robot's
    // tab.
    QWidget* tab = pagTransfer_->currentWidget();
    if (auto* label = tab->findChild<QLabel*>("lblNoCodes")) {
        label->setVisible(!unknown.empty());
        label->setText(fromStd("Quillon does not know the infrared code of " + implode(unknown, ", ") +
                               " for this robot yet, so the buttons that need them are switched off: "
                               "pressing them would send nothing."));
    }
}

void TfrmTransfer::closeEvent(QCloseEvent* event) {
    // closeOrHide decides, using whether the host is shutting down, between closing for real
    // (running shutDown) and hiding the window.
    closeOrHide(*this, *event, host_.isShuttingDown(), [this] { shutDown(); });
}

// Saves the window placement at most once, and only after startUp has finished, so a window closed
// before start-up leaves the stored placement alone.
void TfrmTransfer::shutDown() {
    if (isShutDown_ || !startedUp_) {
        return;
    }
    isShutDown_ = true;
    TIniFile ini(IniFileName("quillon"));
    SaveFormPosToIniFile(*this, ini);
}

// ---- Status ----

QString TfrmTransfer::statusText(int panel) const {
    // at() throws for any panel other than 0 or 1.
    return statusPanels_.at(static_cast<size_t>(panel))->text();
}

void TfrmTransfer::displayStatus(const std::string& text) {
    statusPanels_[1]->setText(fromStd(text));
}

// Colours panel 0 by the current play mode (blue idle, green paused, red playing, black
// otherwise), whatever text is passed.
void TfrmTransfer::setPlayStatus(const QString& text) {
    const TPlayMode mode = playControl_.playMode();
    const char* colour = mode == pmIdle      ? "blue"
                         : mode == pmPaused  ? "green"
                         : mode == pmPlaying ? "red"
                                             : "black";
    statusPanels_[0]->setStyleSheet(QString("color: %1; padding-left: 6px;").arg(colour));
    statusPanels_[0]->setText(text);
}

// Play shows only when idle, Stop whenever not idle, Resume only when paused; playing starts the
// blink timer and any other mode stops it and sets fixed text.
void TfrmTransfer::playModeChanged(TPlayMode mode) {
    cmdPlayScript_->setVisible(mode == pmIdle);
    cmdStopScript_->setVisible(mode != pmIdle);
    cmdResumeScript_->setVisible(mode == pmPaused);
    if (mode == pmPlaying) {
        setPlayStatus(" PLAYING");
        timUpdate_->start();
    } else {
        timUpdate_->stop();
        setPlayStatus(mode == pmIdle ? " IDLE" : " PAUSED");
    }
}

void TfrmTransfer::showError(const std::exception& error) {
    // Shows the message with the exception's run-time type name.
    TExceptionHandler::showException(error.what(), typeid(error).name(), {});
}

// ---- Transfers ----

void TfrmTransfer::showStep(int step, int count, const std::string& commandName) {
    // The maximum is raised to step if the engine reports more steps than count. The value is step
    // - 1, so the bar fills as steps finish: step 3 of 10 shows 2 of 10, that is 20%.
    progress_->setMaximum(std::max(count, step));
    progress_->setValue(step - 1);
    const TCommandDetails* command = session_.commandDatabase().findCommandByName(commandName);
    // The command's title is shown when the database knows the name, otherwise the raw name.
    const std::string title = command != nullptr ? command->commandTitle : commandName;
    progress_->setFormat(
        fromStd("Step " + std::to_string(step) + " of " + std::to_string(count) + ": " + title));
}

// Waits in a local event loop rather than sleeping, so the window keeps painting and Abort
// Transfer can still be clicked during a transfer. pauseScale_ shortens the wait: 500 ms at scale
// 0.1 lasts 50 ms.
void TfrmTransfer::pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(milliseconds * pauseScale_), &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the engine pump pending events between its own steps.
void TfrmTransfer::processMessages() {
    QCoreApplication::processEvents();
}

void TfrmTransfer::abortTransfer() {
    transfer_->abort();
}

void TfrmTransfer::setBusy(bool busy) {
    // busy_ makes transferProgram, clearProgram and acceptDownloadedScript return early, on top of
    // the buttons being disabled.
    busy_ = busy;
    // One transfer at a time: a second would wait for the document lock the first holds.
    for (const auto& buttons : {transferButtons_, clearButtons_}) {
        for (const auto& [button, slot] : buttons) {
            if (sameText(slot->robotName, session_.robotName())) {
                button->setEnabled(!busy);
            }
        }
    }
    // On leaving busy, markSlotsWithoutCodes runs after the blanket enable above, so hidden slots
    // and slots without codes are switched off again.
    if (!busy) {
        markSlotsWithoutCodes();
    }
    for (QPushButton* button : {cmdPlayScript_, cmdDownloadScript_, cmdUploadScript_}) {
        button->setEnabled(!busy);
    }
    // The bar restarts at 0 with a preparing text until the first showStep call sets the real
    // range.
    progress_->setVisible(busy);
    progress_->setValue(0);
    progress_->setFormat(busy ? "Preparing the robot ..." : "");
    cmdAbortTransfer_->setVisible(busy);
}

// Stores the workshop's script in the given slot. An empty script is refused with a message.
// Otherwise play is stopped, the window is marked busy, and the per-robot help box shows the
// to-robot instructions for the length of the transfer.
void TfrmTransfer::transferProgram(const TProgramSlot& slot) {
    if (busy_) {
        return;
    }
    if (session_.scriptDocument().getFirstCommandBlock() == nullptr) {
        QMessageBox::information(this, kCaption,
                                 "The current script is empty.  Please create a script before trying a "
                                 "transfer operation.");
        return;
    }
    // The robot cannot play and record at once, and the engine must not wait for the document.
    playControl_.stopPlayingTheScript();
    setBusy(true);
    // The document shown before the transfer is remembered so that both the success path and the
    // failure path can put it back.
    const std::string shown = helpBoxByRobot_->documentName();
    helpBoxByRobot_->loadInstructions("transfer-torobot-" + session_.robotName() + ".rtf", false, {},
                                      helpFolder());
    try {
        transfer_->transferProgram(slot.target);
        displayStatus("Transfer done: " + std::to_string(transfer_->stepsSent()) + " steps sent.");
    } catch (const std::exception& error) {
        setBusy(false);
        helpBoxByRobot_->loadInstructions(shown, false, {}, helpFolder());
        emit transferFinished();
        showError(error);
        return;
    }
    helpBoxByRobot_->loadInstructions(shown, false, {}, helpFolder());
    setBusy(false);
    emit transferFinished();
}

void TfrmTransfer::clearProgram(const TProgramSlot& slot) {
    if (busy_) {
        return;
    }
    // For a clearLocation of "main" the question reads "the current main " + CRLF + "program?"; an
    // empty location drops the word and its space.
    const std::string where = slot.clearLocation.empty() ? std::string() : slot.clearLocation + " ";
    if (QMessageBox::question(
            this, kCaption,
            fromStd("Are you sure you want to clear the current " + where + CRLF + "program?"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    setBusy(true);
    try {
        // The slot's own clear sequence is sent; the help box is not changed for a Clear.
        transfer_->clearProgram(slot.clearSequence);
    } catch (const std::exception& error) {
        setBusy(false);
        emit transferFinished();
        showError(error);
        return;
    }
    setBusy(false);
    emit transferFinished();
}

// Runs one send and turns any std::exception from it into an error dialog, so robot shortcuts
// never throw out of their click handlers.
void TfrmTransfer::sendRobotCommand(const std::function<void()>& send) {
    try {
        send();
    } catch (const std::exception& error) {
        showError(error);
    }
}

// ---- Script bank ----

void TfrmTransfer::loadBankAddress() {
    // Read each time: the user may have set it in the Preferences since.
    browser_->setBank(TScriptBank(
        TIniFile(IniFileName("quillon")).readString(SECTION_MAIN_CONFIGURATION, KEY_SCRIPT_BANK_URL, "")));
}

// True when the workshop file's name, without extension, equals the downloaded-script name, or
// when the file lies in this robot's download folder. Both comparisons ignore case, and the folder
// test needs a non-empty path.
bool TfrmTransfer::currentScriptWasDownloaded() const {
    const std::string& file = workshop_.currentScriptFile();
    const std::string folder = session_.layout().downloadedScriptsPath(session_.robotName());
    return sameText(changeFileExt(extractFileName(file), ""), TScriptBank::kDownloadedScriptName) ||
           (!file.empty() && sameText(extractFilePath(file), folder));
}

void TfrmTransfer::uploadScript() {
    // Empty scripts and unmodified downloads are refused before the bank is contacted.
    if (session_.scriptDocument().isEmptyScript()) {
        QMessageBox::warning(this, kCaption, "You cannot upload an empty script.");
        return;
    }
    if (currentScriptWasDownloaded()) {
        QMessageBox::warning(this, kCaption,
                             "You cannot upload a script that you downloaded without modifying it.");
        return;
    }
    loadBankAddress();
    pagHelpAndBrowser_->setCurrentWidget(browser_);
    // The upload form is only opened here; the script is filled in later by
    // handleAddScriptDocument, once the upload page has loaded.
    browser_->openUploadForm(session_.layout().userScriptsFolder(), workshop_.currentScriptFile());
}

// Routes a finished page by its title. On a download page the text is fetched asynchronously; on
// an upload page the script is filled in; any other page is ignored.
void TfrmTransfer::handleWebDocumentComplete() {
    const QString title = browser_->title();
    // The QPointer becomes null if the window is destroyed before the page text arrives, so the
    // callback then does nothing.
    QPointer<TfrmTransfer> alive(this);
    if (title == TScriptBank::kDownloadPageTitle) {
        browser_->pageText([alive](const QString& html) {
            if (alive) {
                alive->handleScriptDocument(html);
            }
        });
    } else if (title == TScriptBank::kUploadPageTitle) {
        handleAddScriptDocument();
    }
}

void TfrmTransfer::handleScriptDocument(const QString& html) {
    const std::string page = html.toStdString();
    // The upper-case tags are tried first, then the lower-case ones; a body tag in mixed case
    // yields an empty body, and the page is ignored like an empty one.
    std::string body = ExtractField(page, "<BODY>", "</BODY>", false, 0);
    if (body.empty()) {
        body = ExtractField(page, "<body>", "</body>", false, 0);
    }
    if (trim(body).empty()) {
        return;
    }
    // A body longer than the bank's script limit is refused before anything is written.
    if (body.size() > TScriptBank::kMaximumScriptBytes) {
        refuseDownload(QString("The page is %1 bytes long; a script has at most %2 bytes.")
                           .arg(body.size())
                           .arg(TScriptBank::kMaximumScriptBytes));
        return;
    }
    const std::string folder = session_.layout().downloadedScriptsPath(session_.robotName());
    // The body is staged in a file whose name is the download folder path plus
    // ".incoming-page.part", and is checked by acceptDownloadedScript before it is used.
    const std::string staging = folder + ".incoming-page.part";
    try {
        // The folder is created first; a failure to create it or to write the file is reported as
        // a refused download.
        forceDirectories(folder);
        StringToFile(body, staging);
    } catch (const std::exception& error) {
        refuseDownload(error.what());
        return;
    }
    // The staged page is offered under the fixed downloaded-script name with the script file
    // extension.
    acceptDownloadedScript(fromStd(staging), fromStd(std::string(TScriptBank::kDownloadedScriptName) + "." +
                                                     SCRIPT_FILE_EXTENSION));
}

// Common end of both download routes: the staged file is checked and stored by TScriptBank, loaded
// into the workshop, and the workshop is brought forward.
void TfrmTransfer::acceptDownloadedScript(const QString& stagingFile, const QString& suggestedName) {
    // While a transfer runs, the staged file is deleted and the download refused; the user has to
    // download it again afterwards.
    if (busy_) {
        QFile::remove(stagingFile);
        refuseDownload("A transfer is running; download the script again once it has finished.");
        return;
    }
    std::string path;
    try {
        // acceptDownload checks the staged file against the command database and returns the path
        // it stored; any exception it throws becomes a refusal.
        path = TScriptBank::acceptDownload(stagingFile.toStdString(), suggestedName.toStdString(),
                                           session_.commandDatabase());
    } catch (const std::exception& error) {
        refuseDownload(error.what());
        return;
    }
    try {
        // If the workshop will not set its current script aside, the download ends silently, and
        // the file acceptDownload stored stays where it is.
        if (!workshop_.maySetScriptAside()) {
            return;
        }
        workshop_.LoadScript(path);
    } catch (const std::exception& error) {
        showError(error);
        return;
    }
    // On success the Help tab comes back, the status names the file, and scriptDownloaded carries
    // the stored path.
    pagHelpAndBrowser_->setCurrentIndex(0);
    displayStatus("The script " + extractFileName(path) + " is now in the Script Editor.");
    workshop_.show();
    workshop_.raise();
    workshop_.activateWindow();
    emit scriptDownloaded(fromStd(path));
}

// The reason is traced and signalled before the modal warning, so listeners hear of the refusal
// without waiting for the box to close.
void TfrmTransfer::refuseDownload(const QString& reason) {
    trace("transfer", "Download refused: " + reason.toStdString());
    emit downloadRefused(reason);
    QMessageBox::warning(this, kCaption,
                         "The script from the script bank was refused; the Script Editor keeps its script."
                         "\r\n\r\n" +
                             reason);
}

// Writes the current script, with the play control's loop setting, as CRLF-separated lines plus a
// final CRLF. The browser fills it and the robot name into the upload form and reports back with a
// result string.
void TfrmTransfer::handleAddScriptDocument() {
    const std::string script =
        implode(TScriptFile::toLines(session_.scriptDocument(), playControl_.loop()), CRLF) + CRLF;
    QPointer<TfrmTransfer> alive(this);
    browser_->fillUploadForm(script, session_.robotName(), [alive](const QString& result) {
        if (!alive) {
            return;
        }
        try {
            // The two missing-field results become exceptions so they reach the same error dialog
            // as other failures; a result other than these and "ok" does nothing.
            if (result == "no script field") {
                throw EQuillonError(
                    "(TfrmTransfer.handleWebDocumentComplete) Unable to find the \"script\" field.  "
                    "Please report this error on the Quillon forum.");
            }
            if (result == "no robot field") {
                throw EQuillonError(
                    "(TfrmTransfer.handleWebDocumentComplete) Unable to find the \"robot ID\" "
                    "field.  Please report this error on the Quillon forum.");
            }
            if (result == "ok") {
                alive->displayStatus("The upload form holds the current script: name it and send it.");
            }
        } catch (const std::exception& error) {
            alive->showError(error);
        }
    });
}

} // namespace quillon
