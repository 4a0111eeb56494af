/*
 * Lets the user change each robot command's default wait time and essential flag on clones of the
 * session's command database records, and can play a command and time it with a stopwatch. Each
 * non-spontaneous show refills the list and copies_ from the database, in the same order, so list
 * row i always stands for copies_[i]. The window's placement and help text are loaded once,
 * through a startup event it posts to itself. Selecting a row loads that copy into the fields, and
 * every edit writes back into the copy and marks its row. Every close passes through done() and
 * closeQuery(), which compare the copies with the originals and, after OK and a confirmation, save
 * them all under the script document lock. shutDown() then saves the window position and drops the
 * copies.
 */
#include "EditCommandDetails.h"

#include "AppPaths.h"
#include "CommandDetails.h"
#include "Conversions.h"
#include "ExceptionDialog.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "ScriptDocumentLock.h"
#include "SharedConstants.h"
#include "WindowMessageEvent.h"
#include "WindowMessages.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace quillon {

namespace {

// Put in front of a row's text while its copy differs from the database record; commandNameAt and
// commandHasBeenEdited strip it to get back the name the database knows.
constexpr const char* kEditMarker = "[*]";
constexpr const char* kStartTiming = "START TIMING";
constexpr const char* kStopTiming = "STOP TIMING";
constexpr const char* kSelectFirst = "Please select a command first from the command list.";

// Sends every slot body through TExceptionHandler::reportErrorsOf, so an error thrown by a handler
// takes the same reporting path everywhere.
void reported(const std::function<void()>& action) {
    TExceptionHandler::reportErrorsOf(action);
}

} // namespace

TfrmEditCommandDetails::TfrmEditCommandDetails(TQuillonSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName("frmEditCommandDetails");
    setWindowTitle("Edit Command Details");
    setModal(true);
    buildWindow();
}

TfrmEditCommandDetails::~TfrmEditCommandDetails() {
    // shutDown does nothing when isShutDown_ is already set, so a window already closed through
    // done() is not shut down twice here.
    timTimeTheCommand_->stop();
    shutDown();
}

void TfrmEditCommandDetails::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    left->addWidget(new QLabel("Robot Commands", this));
    lstCommands_ = new QListWidget(this);
    lstCommands_->setObjectName("lstCommands");
    lstCommands_->setMinimumWidth(240);
    left->addWidget(lstCommands_, 1);
    columns->addLayout(left);

    auto* right = new QVBoxLayout();
    auto* timings = new QGridLayout();
    timings->addWidget(new QLabel("Current Default Wait Time", this), 0, 0);
    lblDefaultWaitTime_ = new QLabel("0", this);
    lblDefaultWaitTime_->setObjectName("lblDefaultWaitTime");
    lblDefaultWaitTime_->setFrameShape(QFrame::StyledPanel);
    lblDefaultWaitTime_->setMinimumWidth(90);
    timings->addWidget(lblDefaultWaitTime_, 0, 1);
    timings->addWidget(new QLabel("New Default Wait Time", this), 1, 0);
    txtNewDefaultWaitTime_ = new QLineEdit("0", this);
    txtNewDefaultWaitTime_->setObjectName("txtNewDefaultWaitTime");
    txtNewDefaultWaitTime_->setMaximumWidth(90);
    timings->addWidget(txtNewDefaultWaitTime_, 1, 1);
    timings->addWidget(new QLabel("(milliseconds)", this), 1, 2);
    timings->setColumnStretch(2, 1);
    right->addLayout(timings);

    cmdStartStopTiming_ = new QPushButton(kStartTiming, this);
    cmdStartStopTiming_->setObjectName("cmdStartStopTiming");
    cmdStartStopTiming_->setToolTip("Play the robot command and begin timing it");
    cmdStartStopTiming_->setMinimumHeight(40);
    // With auto-default off, the stopwatch button does not become the default when it has focus
    // (showEvent gives it focus), so Enter still goes to OK.
    cmdStartStopTiming_->setAutoDefault(false);
    right->addWidget(cmdStartStopTiming_);
    chkEssentialCommand_ = new QCheckBox("Essential Command", this);
    chkEssentialCommand_->setObjectName("chkEssentialCommand");
    right->addWidget(chkEssentialCommand_);
    auto* robotButtons = new QHBoxLayout();
    cmdTest_ = new QPushButton("Test Selected Robot Command", this);
    cmdTest_->setObjectName("cmdTest");
    cmdTest_->setToolTip("Play the robot command to see what it does");
    cmdTest_->setAutoDefault(false);
    cmdReset_ = new QPushButton("Reset", this);
    cmdReset_->setObjectName("cmdReset");
    cmdReset_->setToolTip("Reset the robot");
    cmdReset_->setAutoDefault(false);
    robotButtons->addWidget(cmdTest_, 1);
    robotButtons->addWidget(cmdReset_);
    right->addLayout(robotButtons);
    memoInstructions_ = new TInstructionsBox(this);
    memoInstructions_->setObjectName("memoInstructions");
    right->addWidget(memoInstructions_, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cmdOk_ = new QPushButton("OK", this);
    cmdOk_->setObjectName("cmdOk");
    cmdOk_->setDefault(true);
    cmdCancel_ = new QPushButton("Cancel", this);
    cmdCancel_->setObjectName("cmdCancel");
    cmdCancel_->setAutoDefault(false);
    buttons->addWidget(cmdOk_);
    buttons->addWidget(cmdCancel_);
    layout->addLayout(buttons);
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("statusBar");
    statusBar_->setSizeGripEnabled(false);
    layout->addWidget(statusBar_);

    // The timer only refreshes the displayed time; the measurement itself comes from steady_clock,
    // so late ticks do not skew it.
    timTimeTheCommand_ = new QTimer(this);
    timTimeTheCommand_->setInterval(100);

    // fillCommandList and shutDown block this signal while they rebuild or clear the list, so only
    // real row changes reach commandSelected.
    connect(lstCommands_, &QListWidget::currentRowChanged, this,
            [this](int index) { reported([this, index] { commandSelected(index); }); });
    // Any text that lands in the box, whether typed, set by commandSelected or written by the
    // stopwatch, goes straight into the current copy.
    connect(txtNewDefaultWaitTime_, &QLineEdit::textChanged, this, [this] { txtNewDefaultWaitTimeChange(); });
    // Setting the box from a selected command runs this too, as a click would.
    connect(chkEssentialCommand_, &QCheckBox::toggled, this,
            [this] { reported([this] { storeEditsForIndex(lstCommands_->currentRow()); }); });
    connect(cmdStartStopTiming_, &QPushButton::clicked, this,
            [this] { reported([this] { cmdStartStopTimingClick(); }); });
    connect(timTimeTheCommand_, &QTimer::timeout, this, [this] { timTimeTheCommandTimer(); });
    connect(cmdTest_, &QPushButton::clicked, this, [this] {
        if (lstCommands_->currentRow() < 0) {
            QMessageBox::information(this, windowTitle(), kSelectFirst);
            return;
        }
        reported([this] { playTheCurrentCommand(); });
    });
    connect(cmdReset_, &QPushButton::clicked, this, [this] {
        // Reset goes to the robot by its special-usage label and leaves the copies alone.
        reported([this] { session_.transmitObject().sendCommandToRobotBySpecialUsageLabel(LABEL_RESET, 0); });
    });
    connect(cmdOk_, &QPushButton::clicked, this, [this] {
        // lastButton_ tells closeQuery whether to offer saving (OK) or warn about losing edits
        // (Cancel).
        lastButton_ = TLastButton::ok;
        accept();
    });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] {
        lastButton_ = TLastButton::cancel;
        reject();
    });
    resize(760, 520);
}

bool TfrmEditCommandDetails::timing() const {
    // The stopwatch counts as running exactly while its tick timer is active.
    return timTimeTheCommand_->isActive();
}

QString TfrmEditCommandDetails::statusText() const {
    return statusBar_->currentMessage();
}

const TCommandDetails& TfrmEditCommandDetails::copyAt(int index) const {
    // at() throws std::out_of_range for an index outside the copies, for example -1 when no row is
    // current.
    return *copies_.at(static_cast<size_t>(index));
}

// ---- Opening and closing ----

void TfrmEditCommandDetails::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window coming back from the task bar is the same opening: its edits stay.
    if (event->spontaneous()) {
        return;
    }
    // Startup is posted instead of run here, so it happens after the show has finished;
    // startUpPosted_ keeps a second show before the event arrives from posting it again.
    if (!startedUp_ && !startUpPosted_) {
        startUpPosted_ = true;
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
    }
    isShutDown_ = false;
    // Fresh clones on every show, so edits thrown away by an earlier Cancel do not come back.
    fillCommandList();
    // Until OK is clicked, any close counts as Cancel.
    lastButton_ = TLastButton::cancel;
    lblDefaultWaitTime_->setText("0");
    txtNewDefaultWaitTime_->setText("0");
    // Blocked so that unchecking does not run storeEditsForIndex with no row current, which would
    // show its select-first message.
    const QSignalBlocker quiet(chkEssentialCommand_);
    chkEssentialCommand_->setChecked(false);
    // A list that takes the focus with no current item makes its first item current, which would
    // select a command the user never chose.
    cmdStartStopTiming_->setFocus(Qt::OtherFocusReason);
}

bool TfrmEditCommandDetails::event(QEvent* event) {
    if (TWindowMessageEvent::messageOf(event) == WM_APP_STARTUP) {
        // Cleared before startUp runs, so a later show can post the startup again.
        startUpPosted_ = false;
        reported([this] { startUp(); });
        return true;
    }
    return QDialog::event(event);
}

void TfrmEditCommandDetails::startUp() {
    // shutDown writes the position back only once this has run and set startedUp_.
    LoadFormPosFromIniFile(*this, TIniFile(IniFileName("quillon")), false);
    memoInstructions_->setCommandDatabase(&session_.commandDatabase());
    // The window's own help: the phrase tester's document begins with testing voice commands.
    memoInstructions_->loadInstructions("main-form-edit-command-details-info.rtf", false, {}, helpFolder());
    startedUp_ = true;
    isShutDown_ = false;
}

void TfrmEditCommandDetails::fillCommandList() {
    const QSignalBlocker quiet(lstCommands_);
    lstCommands_->clear();
    copies_.clear();
    const TRobosapienCommands& database = session_.commandDatabase();
    for (int i = 0; i < database.getCommandCount(); ++i) {
        copies_.push_back(database.getCommandDetailsByIndex(i).Clone());
        lstCommands_->addItem(QString::fromStdString(copies_.back()->commandName));
    }
    // The window opens with no command selected until the user picks one.
    lstCommands_->setCurrentRow(-1);
}

// OK, Cancel, Escape and the title bar close all reach here, because QDialog's accept and reject
// call done().
void TfrmEditCommandDetails::done(int result) {
    // While the stopwatch runs only its own button is live.
    if (timing()) {
        return;
    }
    // An error in the query must not keep the user from cancelling.
    bool allowed = lastButton_ == TLastButton::cancel;
    reported([this, &allowed] { allowed = closeQuery(); });
    // A later close from the title bar counts as Cancel.
    lastButton_ = TLastButton::cancel;
    if (!allowed) {
        return;
    }
    // Runs before QDialog::done, so the position is saved and the copies are dropped while the
    // window is still open.
    shutDown();
    QDialog::done(result);
}

bool TfrmEditCommandDetails::closeQuery() {
    // On Cancel with edits, the window closes only if the user picks Discard Changes; with no
    // edits it closes at once.
    if (lastButton_ == TLastButton::cancel) {
        if (!commandsHaveBeenEdited()) {
            return true;
        }
        QMessageBox question(
            QMessageBox::Question, windowTitle(),
            "If you Cancel now you will lose the changes you have made.  Return to the editing "
            "form?",
            QMessageBox::Yes | QMessageBox::No, this);
        // Yes and No alone read the wrong way round to many: the buttons say what they do.
        question.button(QMessageBox::Yes)->setText("Return to Editing");
        question.button(QMessageBox::No)->setText("Discard Changes");
        return question.exec() != QMessageBox::Yes;
    }
    // newTimingInvalid_ can be set only while a row is current (txtNewDefaultWaitTimeChange
    // returns early otherwise), and the row check repeats that condition.
    if (newTimingInvalid_ && lstCommands_->currentRow() >= 0) {
        QMessageBox::warning(this, windowTitle(),
                             "The new default wait time \"" + txtNewDefaultWaitTime_->text() +
                                 "\" is not a whole number of milliseconds.  Please correct it or time the "
                                 "command.");
        return false;
    }
    // Answering No to the overwrite question still closes the window, and the edits are lost.
    if (!commandsHaveBeenEdited() ||
        QMessageBox::question(this, windowTitle(),
                              "Overwrite current command details with the changes you just made?") !=
            QMessageBox::Yes) {
        return true;
    }
    // A failed save returns false, so the window stays open with its edits and the user can try
    // again or cancel.
    try {
        saveCommandEdits();
    } catch (const std::exception& error) {
        QMessageBox::critical(
            this, windowTitle(),
            QString("The command details were not saved; the robot's commands and their file "
                    "are as they were.\r\n\r\n") +
                QString::fromStdString(error.what()));
        return false;
    }
    return true;
}

void TfrmEditCommandDetails::shutDown() {
    if (isShutDown_) {
        return;
    }
    isShutDown_ = true;
    // Skipped when the posted startup never ran, so a window closed before it arrives does not
    // overwrite the saved position.
    if (startedUp_) {
        TIniFile ini(IniFileName("quillon"));
        SaveFormPosToIniFile(*this, ini);
    }
    statusBar_->clearMessage();
    {
        // Blocked as in fillCommandList, so clearing the list sends no row change while the copies
        // are being dropped.
        const QSignalBlocker quiet(lstCommands_);
        lstCommands_->clear();
    }
    copies_.clear();
    startedUp_ = false;
}

// ---- Editing ----

std::string TfrmEditCommandDetails::commandNameAt(int index) const {
    // The row's text without the edit marker, which is the command name the database knows.
    return ReplaceString(lstCommands_->item(index)->text().toStdString(), kEditMarker, "");
}

void TfrmEditCommandDetails::commandSelected(int index) {
    if (index < 0) {
        return;
    }
    // Setting the box and the check box fires their handlers, but both write this copy's own
    // values back into it, so selecting a command alone changes nothing.
    const QString timing = QString::number(copyAt(index).defaultWaitTime);
    lblDefaultWaitTime_->setText(timing);
    txtNewDefaultWaitTime_->setText(timing);
    chkEssentialCommand_->setChecked(copyAt(index).enableVoiceReco);
}

void TfrmEditCommandDetails::txtNewDefaultWaitTimeChange() {
    const int index = lstCommands_->currentRow();
    // The flag and the red background are cleared on every change and set again only if this text
    // fails to convert.
    newTimingInvalid_ = false;
    txtNewDefaultWaitTime_->setStyleSheet({});
    if (index < 0) {
        return;
    }
    // Text that is no number (an emptied box on the way to a new one, too) leaves the timing alone
    // and says so here; OK refuses to close on it.
    try {
        // strToInt throws EConvertError for text that is no number. For example, deleting "1500"
        // to type "900" passes through an empty box, which fails and keeps 1500, and then 9, 90
        // and 900 are each stored in turn.
        copies_.at(static_cast<size_t>(index))->defaultWaitTime =
            strToInt(trim(txtNewDefaultWaitTime_->text().toStdString()));
        statusBar_->clearMessage();
        // A new timing is a change like any other: its item says so.
        updateCommandChangedStatus(index);
    } catch (const EConvertError& error) {
        newTimingInvalid_ = true;
        // The red box and the status message stay until text that converts arrives.
        txtNewDefaultWaitTime_->setStyleSheet("QLineEdit { background: #ffd0d0; }");
        statusBar_->showMessage(QString::fromStdString(error.what()) + "; the command keeps " +
                                QString::number(copyAt(index).defaultWaitTime) + " ms.");
    }
}

// Runs on every toggle of the check box. An empty box is refused with a message; text that is not
// a number makes strToInt throw before either field of the copy changes.
bool TfrmEditCommandDetails::storeEditsForIndex(int index) {
    if (index < 0) {
        QMessageBox::information(this, windowTitle(),
                                 "Please select a command first from the command list and edit it.");
        return false;
    }
    const std::string text = trim(txtNewDefaultWaitTime_->text().toStdString());
    if (text.empty()) {
        QMessageBox::information(
            this, windowTitle(),
            "Command \"wait time\" is invalid.  Please time the desired command or enter "
            "a new timing by hand.");
        return false;
    }
    TCommandDetails& copy = *copies_.at(static_cast<size_t>(index));
    copy.defaultWaitTime = strToInt(text);
    copy.enableVoiceReco = chkEssentialCommand_->isChecked();
    updateCommandChangedStatus(index);
    cmdOk_->setEnabled(true);
    return true;
}

void TfrmEditCommandDetails::updateCommandChangedStatus(int index) {
    QListWidgetItem* item = lstCommands_->item(index);
    const QString text = item->text();
    // The marker is added at most once and is removed again when the copy matches the original
    // once more, so checking and then unchecking the box turns "[*]X" back into "X".
    if (commandHasBeenEdited(index)) {
        if (!text.contains(kEditMarker)) {
            item->setText(kEditMarker + text);
        }
    } else if (text.startsWith(kEditMarker)) {
        item->setText(text.mid(static_cast<int>(std::strlen(kEditMarker))));
    }
}

bool TfrmEditCommandDetails::commandHasBeenEdited(int index) const {
    // The copy is matched to the database record by its own commandName with the marker stripped,
    // and the record is compared with Equals; a name with no record throws.
    const TCommandDetails& copy = copyAt(index);
    const std::string name = ReplaceString(copy.commandName, kEditMarker, "");
    const TCommandDetails* original = session_.commandDatabase().findCommandByName(name);
    if (original == nullptr) {
        throw EQuillonError(
            "(TEditCommandDetails.commandHasBeenEdited) Unable to find the ORIGINAL command details record "
            "for command name: " +
            name);
    }
    return !copy.Equals(*original);
}

// Stops at the first edited row. A throw from commandHasBeenEdited leaves closeQuery and is caught
// by the reported() call in done().
bool TfrmEditCommandDetails::commandsHaveBeenEdited() const {
    for (int i = 0; i < lstCommands_->count(); ++i) {
        if (commandHasBeenEdited(i)) {
            return true;
        }
    }
    return false;
}

void TfrmEditCommandDetails::saveCommandEdits() {
    TRobosapienCommands& database = session_.commandDatabase();
    std::vector<TRobosapienCommands::TCommandEdit> edits;
    // Bounded by both counts. Each database record, found by the row's name, is paired with the
    // copy at the same row; every record is looked up before anything is written, so a missing
    // name throws and leaves the database as it was.
    for (int i = 0; i < database.getCommandCount() && i < lstCommands_->count(); ++i) {
        const std::string name = commandNameAt(i);
        TCommandDetails* record = database.findCommandByName(name);
        if (record == nullptr) {
            throw EQuillonError(
                "(TEditCommandDetails.saveCommandEdits) Unable to find command details record for command "
                "name: " +
                name);
        }
        edits.push_back({record, copies_[static_cast<size_t>(i)].get()});
    }
    // The playback engine reads the records only while it holds the script document's lock.
    const TScriptDocumentLockGuard engine(session_.documentLock());
    database.saveCommandEdits(edits);
}

// ---- The robot ----

void TfrmEditCommandDetails::playTheCurrentCommand() {
    // Throws rather than asking, because the Test button checks for a row first and the stopwatch
    // checks before it plays.
    const int index = lstCommands_->currentRow();
    if (index < 0) {
        throw EQuillonError("(TfrmEditCommandDetails.playTheCurrentCommand) No command selected.");
    }
    session_.liveCommands().play(commandNameAt(index));
}

void TfrmEditCommandDetails::setEditingEnabled(bool enabled) {
    // All controls except the stopwatch button, so while timing only STOP TIMING can be pressed;
    // done() also refuses to close during that time.
    for (QWidget* control :
         std::initializer_list<QWidget*>{cmdTest_, lstCommands_, chkEssentialCommand_, txtNewDefaultWaitTime_,
                                         cmdCancel_, cmdOk_, cmdReset_}) {
        control->setEnabled(enabled);
    }
}

int TfrmEditCommandDetails::measuredMs() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - timingStarted_);
    // Rounds down to whole tenths of a second: 2379 ms elapsed gives 2300.
    return static_cast<int>(elapsed.count() / 100 * 100);
}

void TfrmEditCommandDetails::cmdStartStopTimingClick() {
    if (!timing()) {
        const int index = lstCommands_->currentRow();
        // Starting needs a selected row; stopping does not.
        if (index < 0) {
            QMessageBox::information(this, windowTitle(), kSelectFirst);
            return;
        }
        elapsedMs_ = 0;
        setEditingEnabled(false);
        cmdStartStopTiming_->setText(kStopTiming);
        // The clock starts before the command is played, so the time the play call takes is
        // counted.
        timingStarted_ = std::chrono::steady_clock::now();
        timTimeTheCommand_->start();
        statusBar_->showMessage("Timing " + QString::fromStdString(commandNameAt(index)) +
                                ": press STOP TIMING the moment the robot has finished.");
        playTheCurrentCommand();
        return;
    }
    setEditingEnabled(true);
    cmdStartStopTiming_->setText(kStartTiming);
    timTimeTheCommand_->stop();
    elapsedMs_ = measuredMs();
    // Setting the box runs txtNewDefaultWaitTimeChange, which stores the measured time in the copy
    // and marks its row.
    txtNewDefaultWaitTime_->setText(QString::number(elapsedMs_));
    statusBar_->showMessage("Measured " + QString::number(elapsedMs_) + " ms.");
    cmdStartStopTiming_->setFocus();
}

void TfrmEditCommandDetails::timTimeTheCommandTimer() {
    // Each tick's text also reaches the copy through textChanged; the value left in the copy is
    // the one set by the stop click.
    elapsedMs_ = measuredMs();
    txtNewDefaultWaitTime_->setText(QString::number(elapsedMs_));
}

} // namespace quillon
