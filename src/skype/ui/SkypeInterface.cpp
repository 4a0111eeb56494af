/*
 * Builds and runs the window over the session's caller input and observes both that input and the
 * voice input, turning their callbacks into the activity list, the diagnostics log, the buffer
 * counters, the blinking call lamp and the threshold boxes. Start-up is deferred: the first show
 * or activation posts a private startup message to the window once, and only the handling of that
 * message loads the saved position and approved user, starts the caller input and builds the
 * caller's phrases. Later activations only refresh the phrase list. Shut-down runs once and saves
 * the position, and it saves the approved user only after start-up.
 */
#include "SkypeInterface.h"

#include "AppPaths.h"
#include "CloseOrHide.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "LedIndicator.h"
#include "QtText.h"
#include "QuillonSession.h"
#include "SharedConstants.h"
#include "SkypeCommManager.h"
#include "SkypeLink.h"
#include "Trace.h"
#include "VoiceControl.h"
#include "VoiceControlHost.h"
#include "VoiceInput.h"
#include "VoiceVocabulary.h"
#include "WindowMessageEvent.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Each timer tick flips the lamp, so a full on-off blink takes twice this.
constexpr int kLedBlinkMs = 500;
// The lamp's colours: a call, and a call whose video send has started (its audio then feeds voice control).
const QColor kCallColour(40, 220, 60);
const QColor kVideoColour(40, 140, 255);

// Each call builds a fresh settings object for the program's ini file; nothing is kept between
// calls.
TIniFile configuration() {
    return TIniFile(IniFileName("quillon"));
}

} // namespace

TfrmSkypeInterface::TfrmSkypeInterface(TQuillonSession& session, TCallerInput& input,
                                       TfrmVoiceControl& voiceControl, TVoiceControlHost& host,
                                       QWidget* parent)
    : QMainWindow(parent), session_(session), input_(input), voiceControl_(voiceControl), host_(host) {
    setObjectName("frmSkypeInterface");
    setWindowTitle("Skype Interface");
    buildWindow();
    // The window subscribes to both inputs here, and the destructor makes the matching removals.
    input_.setObserver(this);
    session_.voiceInput().addObserver(this);
    // The box is built checked, so the input answers calls from the outset; the toggle connection
    // keeps the two in step afterwards.
    input_.setAnswerCalls(chkAnswerCalls_->isChecked());
    connect(chkAnswerCalls_, &QCheckBox::toggled, this, [this](bool on) { input_.setAnswerCalls(on); });
    // The name is trimmed before it reaches the input. startUp fills this box from the settings
    // with setText, which emits textChanged when the text differs, so the stored name reaches the
    // input through this connection.
    connect(txtApprovedUser_, &QLineEdit::textChanged, this,
            [this](const QString& text) { input_.setApprovedUser(text.trimmed().toStdString()); });
}

TfrmSkypeInterface::~TfrmSkypeInterface() {
    // shutDown returns at once if it already ran, so an earlier explicit call and this one never
    // save twice.
    shutDown();
    input_.setObserver(nullptr);
    session_.voiceInput().removeObserver(this);
}

// ---- The window ----

void TfrmSkypeInterface::buildWindow() {
    auto* central = new QWidget(this);
    auto* rows = new QVBoxLayout(central);
    memoInstructions_ = new TInstructionsBox(central);
    memoInstructions_->setObjectName("memoInstructions");
    // The box gets the session's command database here; its rich text is loaded only in startUp.
    memoInstructions_->setCommandDatabase(&session_.commandDatabase());
    memoInstructions_->setMaximumHeight(120);
    rows->addWidget(memoInstructions_);

    auto* callRow = new QHBoxLayout();
    chkAnswerCalls_ = new QCheckBox("Answer Calls", central);
    chkAnswerCalls_->setObjectName("chkAnswerCalls");
    chkAnswerCalls_->setChecked(true);
    callRow->addWidget(chkAnswerCalls_);
    callRow->addSpacing(12);
    callRow->addWidget(new QLabel("Approved User:", central));
    txtApprovedUser_ = new QLineEdit(central);
    txtApprovedUser_->setObjectName("txtApprovedUser");
    txtApprovedUser_->setPlaceholderText("the caller's Skype name");
    txtApprovedUser_->setToolTip("Only calls from this Skype name are answered (letter case counts).");
    callRow->addWidget(txtApprovedUser_, 1);
    callRow->addSpacing(12);
    imgLED_ = new TLedIndicator("", kCallColour, central);
    imgLED_->setObjectName("imgLED");
    callRow->addWidget(imgLED_);
    lblCallInProgress_ = new QLabel("Call In Progress", central);
    lblCallInProgress_->setObjectName("lblCallInProgress");
    // Disabled greys the label out; callInProgressChanged enables it for the length of a call.
    lblCallInProgress_->setEnabled(false);
    callRow->addWidget(lblCallInProgress_);
    rows->addLayout(callRow);

    pagMain_ = new QTabWidget(central);
    pagMain_->setObjectName("pagMain");
    auto* tabMain = new QWidget();
    tabMain->setObjectName("tabMain");
    auto* mainLayout = new QVBoxLayout(tabMain);
    // What happens, in words a user reads; the client's traffic is on the Diagnostics tab.
    lstActivity_ = new QListWidget(tabMain);
    lstActivity_->setObjectName("lstActivity");
    lstActivity_->setWordWrap(true);
    mainLayout->addWidget(lstActivity_);
    pagMain_->addTab(tabMain, "Main");

    auto* tabDiagnostics = new QWidget();
    tabDiagnostics->setObjectName("tabDiagnostics");
    buildDiagnostics(tabDiagnostics);
    pagMain_->addTab(tabDiagnostics, "Diagnostics");

    auto* tabCommands = new QWidget();
    tabCommands->setObjectName("tabActiveCommandList");
    auto* commandsLayout = new QVBoxLayout(tabCommands);
    memoActiveCommandList_ = new QTextEdit(tabCommands);
    memoActiveCommandList_->setObjectName("memoActiveCommandList");
    memoActiveCommandList_->setReadOnly(true);
    commandsLayout->addWidget(memoActiveCommandList_);
    auto* cmdPrint = new QPushButton("Print", tabCommands);
    cmdPrint->setObjectName("cmdPrint");
    connect(cmdPrint, &QPushButton::clicked, this, &TfrmSkypeInterface::printCommandList);
    commandsLayout->addWidget(cmdPrint, 0, Qt::AlignRight);
    pagMain_->addTab(tabCommands, "Active Command List");
    rows->addWidget(pagMain_, 1);
    setCentralWidget(central);
    // callInProgressChanged replaces this message during a call and restores it when the call
    // ends.
    statusBar()->showMessage("Waiting for calls.");

    QMenu* window = menuBar()->addMenu("&Window");
    window->addAction("&Show Main Screen", this, [this] { host_.showMainScreen(); });

    timLED_ = new QTimer(this);
    timLED_->setInterval(kLedBlinkMs);
    // The timer is created stopped and runs only while a call is in progress.
    connect(timLED_, &QTimer::timeout, this, &TfrmSkypeInterface::blinkLed);
    resize(640, 560);
}

void TfrmSkypeInterface::buildDiagnostics(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* commandRow = new QHBoxLayout();
    // The box starts with sample command text; sendManualCommand sends whatever it holds, trimmed.
    txtCommand_ = new QLineEdit("SET CALL nn STATUS INPROGRESS", page);
    txtCommand_->setObjectName("txtCommand");
    commandRow->addWidget(txtCommand_, 1);
    auto* cmdSend = new QPushButton("Send", page);
    cmdSend->setObjectName("cmdSend");
    connect(cmdSend, &QPushButton::clicked, this, &TfrmSkypeInterface::sendManualCommand);
    commandRow->addWidget(cmdSend);
    layout->addLayout(commandRow);

    auto* thresholds = new QGroupBox("Volume Thresholds", page);
    auto* thresholdsForm = new QFormLayout(thresholds);
    txtUserVoiceThreshold_ = new QLineEdit(thresholds);
    txtUserVoiceThreshold_->setObjectName("txtUserVoiceThreshold");
    txtBackgroundNoiseThreshold_ = new QLineEdit(thresholds);
    txtBackgroundNoiseThreshold_->setObjectName("txtBackgroundNoiseThreshold");
    thresholdsForm->addRow("User Voice:", txtUserVoiceThreshold_);
    thresholdsForm->addRow("Background Noise:", txtBackgroundNoiseThreshold_);
    layout->addWidget(thresholds);

    auto* statistics = new QGroupBox("Audio Statistics", page);
    auto* statisticsLayout = new QVBoxLayout(statistics);
    lblBuffersIgnored_ = new QLabel("Buffers Ignored: 0", statistics);
    lblBuffersIgnored_->setObjectName("lblBuffersIgnored");
    lblBuffersRecorded_ = new QLabel("Buffers Recorded: 0", statistics);
    lblBuffersRecorded_->setObjectName("lblBuffersRecorded");
    statisticsLayout->addWidget(lblBuffersIgnored_);
    statisticsLayout->addWidget(lblBuffersRecorded_);
    layout->addWidget(statistics);

    chkFilterMessages_ = new QCheckBox("Filter Messages", page);
    chkFilterMessages_->setObjectName("chkFilterMessages");
    // Filtering starts on, so callerLogLine drops lines containing DURATION until the user unticks
    // it.
    chkFilterMessages_->setChecked(true);
    layout->addWidget(chkFilterMessages_);
    memoLog_ = new QPlainTextEdit(page);
    memoLog_->setObjectName("memoLog");
    memoLog_->setReadOnly(true);
    // Past 5000 lines the edit drops its oldest ones, which bounds memory in a long run.
    memoLog_->setMaximumBlockCount(5000);
    layout->addWidget(memoLog_, 1);
    auto* forceServerMode = new QPushButton("Force Skype Server Mode", page);
    forceServerMode->setObjectName("cmdForceSkypeServerMode");
    // Created hidden. Its click switches the session to the reduced vocabulary, which
    // refreshCommandList then passes to the phrase builder.
    forceServerMode->hide();
    connect(forceServerMode, &QPushButton::clicked, this, [this] { session_.setReducedVocabulary(true); });
    layout->addWidget(forceServerMode);
}

// ---- Start-up, activation and shut-down ----

void TfrmSkypeInterface::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The input's tells-caller flag follows the window's visibility: it is set here and cleared in
    // hideEvent.
    input_.setTellsCaller(true);
    activated();
}

void TfrmSkypeInterface::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    input_.setTellsCaller(false);
}

void TfrmSkypeInterface::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Only a change that leaves this window active counts; losing focus is also an activation
    // change and is ignored.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        activated();
    }
}

bool TfrmSkypeInterface::event(QEvent* event) {
    // The posted startup message is consumed here and not passed on; every other event goes to the
    // base class.
    if (TWindowMessageEvent::messageOf(event) == WM_APP_STARTUP) {
        startUp();
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmSkypeInterface::activated() {
    // Once the program or this window is shutting down, nothing is started or refreshed.
    if (host_.isShuttingDown() || isShutDown_) {
        return;
    }
    if (!startedUp_) {
        // startUpPosted_ keeps this to a single startup message even when the show event and an
        // activation change both call activated before the message is handled.
        if (!startUpPosted_) {
            startUpPosted_ = true;
            // Posting rather than calling lets the show or activation finish first; startUp runs
            // later from the event loop through event().
            QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
        }
        return;
    }
    refreshCommandList();
}

void TfrmSkypeInterface::startUp() {
    trace("skype", "Main thread ID is :" +
                       std::to_string(reinterpret_cast<uintptr_t>(QThread::currentThreadId())) + ".");
    const TIniFile ini = configuration();
    LoadFormPosFromIniFile(*this, ini, false);
    // Nobody is approved until the user names someone.
    txtApprovedUser_->setText(fromStd(trim(ini.readString(SECTION_SKYPE, kApprovedUserKey, ""))));
    memoInstructions_->loadInstructions("skype-main-instructions.rtf", true, {}, helpFolder());
    imgLED_->setLit(false);
    // The caller input starts before startedUp_ is set, so any activation in the meantime takes
    // the posting branch and, with startUpPosted_ already true, posts nothing.
    input_.startUp();
    startedUp_ = true;
    // The first activation came before start-up: the caller's phrases are built now, in server mode.
    refreshCommandList();
}

void TfrmSkypeInterface::refreshCommandList() {
    // The engine is given the caller's phrases when they differ from what it has: the please-wait window of
    // a rebuild activates this window again when it closes, which must not start another.
    const TVoiceVocabulary vocabulary(session_.commandDatabase(), session_.voiceToScript());
    const TDynamicStringArray phrases = sortStringArray(
        vocabulary.contextPhrases(session_.reducedVocabulary(), &TSkypeLink::postProcessContext));
    // Both lists are sorted, so the comparison ignores the order in which the vocabulary produced
    // them; an unchanged set leaves the engine alone.
    if (phrases != voiceControl_.sortedPhrases()) {
        voiceControl_.updateSpeechEngine("TfrmSkypeInterface.WMAppStartup", &TSkypeLink::postProcessContext);
    }
    QStringList lines{"Remember, only commands marked as ESSENTIAL using the Edit Command Details screen are "
                      "included.",
                      ""};
    // The list shows voice control's phrases after any update rather than the freshly built ones,
    // so it matches what voice control holds.
    for (const std::string& phrase : voiceControl_.sortedPhrases()) {
        lines << fromStd(phrase);
    }
    if (voiceControl_.sortedPhrases().empty()) {
        // An empty phrase list still yields the reminder, a blank line and (NONE).
        lines << "(NONE)";
    }
    memoActiveCommandList_->setPlainText(lines.join('\n'));
    // Each refresh scrolls the view back to the reminder at the top.
    memoActiveCommandList_->moveCursor(QTextCursor::Start);
    memoActiveCommandList_->ensureCursorVisible();
}

void TfrmSkypeInterface::closeEvent(QCloseEvent* event) {
    // closeOrHide gets whether the program is shutting down and two callbacks: the first runs
    // shutDown, the second stops the call audio listening and rebuilds the speech engine with no
    // Skype post-processing context.
    closeOrHide(
        *this, *event, host_.isShuttingDown(), [this] { shutDown(); },
        [this] {
            input_.skypeCallAudio().stopListening();
            voiceControl_.updateSpeechEngine("TfrmSkypeInterface.Shutdown");
        });
}

void TfrmSkypeInterface::shutDown() {
    // The flag is set before any work, so a second call, such as the destructor's, returns at
    // once.
    if (isShutDown_) {
        return;
    }
    isShutDown_ = true;
    // The blink timer stops first, so no tick touches the lamp during shut-down.
    timLED_->stop();
    statusBar()->clearMessage();
    input_.shutDown();
    TIniFile ini = configuration();
    SaveFormPosToIniFile(*this, ini);
    // Before start-up the box was never filled from the settings, so saving it then would
    // overwrite the stored name with whatever had been typed, usually nothing.
    if (startedUp_) {
        ini.writeString(SECTION_SKYPE, kApprovedUserKey, txtApprovedUser_->text().trimmed().toStdString());
    }
}

void TfrmSkypeInterface::sendManualCommand() {
    // Blanks at either end are cut; a blank box brings up a prompt and sends nothing.
    const std::string text = trim(txtCommand_->text().toStdString());
    if (text.empty()) {
        QMessageBox::information(this, windowTitle(), "Please enter a command.");
        return;
    }
    input_.sendCommand(text);
}

// ---- The caller input ----

void TfrmSkypeInterface::callAudioCounted(bool recorded) {
    const TSkypeCallAudio& audio = input_.skypeCallAudio();
    // A label is refreshed only when its count is a multiple of kStatisticsEvery. With 10,
    // recorded counts 10, 20 and 30 are shown, while 11 to 19 leave the label at 10.
    if (recorded && audio.buffersRecorded() % kStatisticsEvery == 0) {
        lblBuffersRecorded_->setText(QString("Buffers Recorded: %1").arg(audio.buffersRecorded()));
    } else if (!recorded && audio.buffersIgnored() % kStatisticsEvery == 0) {
        lblBuffersIgnored_->setText(QString("Buffers Ignored: %1").arg(audio.buffersIgnored()));
    }
}

void TfrmSkypeInterface::callerActivity(const std::string& text) {
    // Each line is stamped with the wall-clock time, for example 14:03:27 followed by two spaces
    // and then the text.
    const QString line = QTime::currentTime().toString("HH:mm:ss  ") + fromStd(text);
    lstActivity_->addItem(line);
    // A long run keeps its last few hundred lines.
    while (lstActivity_->count() > kActivityLines) {
        // takeItem hands ownership back, so the item is deleted here. With 500 kept, the 501st
        // line removes exactly the oldest one.
        delete lstActivity_->takeItem(0);
    }
    lstActivity_->scrollToBottom();
}

void TfrmSkypeInterface::phraseActedOn(const std::string& text, const std::string&,
                                       const TVoiceAction& action) {
    // Phrases heard outside a call are not reported in the activity list.
    if (!input_.link().callInProgress()) {
        return;
    }
    // The display-command-list phrase gets its own wording; every other phrase is described from
    // its action.
    callerActivity("Heard \"" + text + "\": " +
                   (text == TSkypeLink::kDisplayCommandList ? "the command list went to the caller's chat"
                                                            : describeVoiceAction(action)) +
                   ".");
}

void TfrmSkypeInterface::phraseFailed(const std::string& text, const std::string&, std::exception_ptr) {
    if (input_.link().callInProgress()) {
        callerActivity("Heard \"" + text + "\", which could not be done.");
    }
}

void TfrmSkypeInterface::callerLogLine(const std::string& text) {
    // The log is kept while the window shows, as the client's traffic is only worth it then.
    if (!isVisible()) {
        return;
    }
    // With filtering on, every line mentioning DURATION is dropped; with it off, every line is
    // kept.
    if (chkFilterMessages_->isChecked() && text.find("DURATION") != std::string::npos) {
        return;
    }
    // A chat message's line breaks would scatter it over the log: one entry, one line.
    memoLog_->appendPlainText(fromStd(text).replace("\r\n", " | ").replace('\n', " | "));
}

void TfrmSkypeInterface::callInProgressChanged(bool blinking) {
    lblCallInProgress_->setEnabled(blinking);
    statusBar()->showMessage(blinking ? "Call in progress with " + fromStd(input_.link().callerHandle()) + "."
                                      : "Waiting for calls.");
    if (blinking) {
        // The phase starts false, so the first tick, one interval after the call starts, lights
        // the lamp.
        ledPhase_ = false;
        timLED_->start();
    } else {
        timLED_->stop();
        // However the last tick left it, the lamp ends dark and in the call colour.
        imgLED_->setColour(kCallColour);
        imgLED_->setLit(false);
    }
}

void TfrmSkypeInterface::blinkLed() {
    ledPhase_ = !ledPhase_;
    // The colour is chosen on every tick, so the lamp turns to the video colour as soon as the
    // video send starts mid-call.
    imgLED_->setColour(input_.skypeCallAudio().videoSendStarted() ? kVideoColour : kCallColour);
    imgLED_->setLit(ledPhase_);
}

void TfrmSkypeInterface::callerThresholdsMeasured(int userVoice, int backgroundNoise) {
    // A measured value fills a box only while that box is blank, so a value the user typed is
    // never overwritten; each box is checked on its own.
    if (txtUserVoiceThreshold_->text().trimmed().isEmpty()) {
        txtUserVoiceThreshold_->setText(QString::number(userVoice));
    }
    if (txtBackgroundNoiseThreshold_->text().trimmed().isEmpty()) {
        txtBackgroundNoiseThreshold_->setText(QString::number(backgroundNoise));
    }
}

// ---- Other controls ----

void TfrmSkypeInterface::printCommandList() {
    // The list's plain text is printed on a default-constructed printer, and no dialog is shown
    // first.
    QPrinter printer;
    QTextDocument document;
    document.setPlainText(memoActiveCommandList_->toPlainText());
    document.print(&printer);
}

} // namespace quillon
