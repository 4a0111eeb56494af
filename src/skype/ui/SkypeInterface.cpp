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
#include <QTimer>
#include <QVBoxLayout>

namespace quillon {

namespace {

constexpr int kLedBlinkMs = 500;
// The lamp's colours: a call, and a call whose video send has started (its audio then feeds voice control).
const QColor kCallColour(40, 220, 60);
const QColor kVideoColour(40, 140, 255);

TIniFile configuration() {
    return TIniFile(IniFileName("quillon"));
}

} // namespace

TfrmSkypeInterface::TfrmSkypeInterface(TQuillonSession& session, TSkypeCommManager& manager,
                                       TfrmVoiceControl& voiceControl, TVoiceControlHost& host,
                                       const TSkypeServices& services, QWidget* parent)
    : QMainWindow(parent), session_(session), manager_(manager), voiceControl_(voiceControl), host_(host) {
    setObjectName("frmSkypeInterface");
    setWindowTitle("Skype Interface");
    buildWindow();
    transport_ = services.makeTransport(TSkypeLink::kApplicationName, *this);
    audioServer_ =
        services.makeAudioServer([this](const uint8_t* data, size_t size) { audioArrived(data, size); },
                                 [this](const std::string& line) { showSkypeMessage(line); },
                                 static_cast<int>(TSkypeCallAudio::kReceiveBufferSize));
    const int port = configuration().readInteger(SECTION_SKYPE, kAudioPortKey, 0);
    if (!audioServer_->open(port, audioServerError_)) {
        trace("skype", "The call audio server cannot listen: " + audioServerError_);
    }
    link_ = std::make_unique<TSkypeLink>(manager_, *transport_, callAudio_, session_.recoThread(), *this);
    voiceControl_.setRemoteCaller(this);
}

TfrmSkypeInterface::~TfrmSkypeInterface() {
    shutDown();
}

TSkypeTransport& TfrmSkypeInterface::transport() {
    return *transport_;
}

int TfrmSkypeInterface::audioPort() const {
    return audioServer_->port();
}

// ---- The window ----

void TfrmSkypeInterface::buildWindow() {
    auto* central = new QWidget(this);
    auto* rows = new QVBoxLayout(central);
    memoInstructions_ = new TInstructionsBox(central);
    memoInstructions_->setObjectName("memoInstructions");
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
    lblCallInProgress_->setEnabled(false);
    callRow->addWidget(lblCallInProgress_);
    rows->addLayout(callRow);

    pagMain_ = new QTabWidget(central);
    pagMain_->setObjectName("pagMain");
    auto* tabMain = new QWidget();
    tabMain->setObjectName("tabMain");
    auto* mainLayout = new QVBoxLayout(tabMain);
    memoLog_ = new QPlainTextEdit(tabMain);
    memoLog_->setObjectName("memoLog");
    memoLog_->setReadOnly(true);
    memoLog_->setMaximumBlockCount(5000);
    mainLayout->addWidget(memoLog_);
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
    statusBar()->showMessage("Waiting for calls.");

    QMenu* window = menuBar()->addMenu("&Window");
    window->addAction("&Show Main Screen", this, [this] { host_.showMainScreen(); });

    timNextEvent_ = new QTimer(this);
    timNextEvent_->setSingleShot(true);
    // A coarse timer may fire 5 % early: the next prompt would cut off the end of the one playing.
    timNextEvent_->setTimerType(Qt::PreciseTimer);
    connect(timNextEvent_, &QTimer::timeout, this, [this] {
        try {
            link_->nextEvent();
        } catch (const std::exception& error) {
            logFailure(error);
        }
    });
    timLED_ = new QTimer(this);
    timLED_->setInterval(kLedBlinkMs);
    connect(timLED_, &QTimer::timeout, this, &TfrmSkypeInterface::blinkLed);
    resize(640, 560);
}

void TfrmSkypeInterface::buildDiagnostics(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* commandRow = new QHBoxLayout();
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
    chkFilterMessages_->setChecked(true);
    layout->addWidget(chkFilterMessages_);
    auto* forceServerMode = new QPushButton("Force Skype Server Mode", page);
    forceServerMode->setObjectName("cmdForceSkypeServerMode");
    forceServerMode->hide();
    connect(forceServerMode, &QPushButton::clicked, this, [this] { session_.setReducedVocabulary(true); });
    layout->addWidget(forceServerMode);
    layout->addStretch(1);
}

// ---- Start-up, activation and shut-down ----

void TfrmSkypeInterface::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    activated();
}

void TfrmSkypeInterface::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        activated();
    }
}

bool TfrmSkypeInterface::event(QEvent* event) {
    switch (TWindowMessageEvent::messageOf(event)) {
    case WM_APP_STARTUP:
        startUp();
        return true;
    case WM_HANDLE_PROCESS_SKYPE_QUEUE:
        processSkypeQueue();
        return true;
    case WM_ON_SKYPE_AUTHORIZATION:
        try {
            link_->onAuthorization();
        } catch (const std::exception& error) {
            logFailure(error);
        }
        return true;
    default:
        return QMainWindow::event(event);
    }
}

void TfrmSkypeInterface::activated() {
    if (host_.isShuttingDown() || isShutDown_) {
        return;
    }
    if (!startedUp_) {
        if (!startUpPosted_) {
            startUpPosted_ = true;
            QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
        }
        return;
    }
    refreshCommandList();
}

void TfrmSkypeInterface::startUp() {
    trace("skype", "Main thread ID is :" +
                       std::to_string(reinterpret_cast<uintptr_t>(QThread::currentThreadId())) + ".");
    link_->startUp();
    session_.setReducedVocabulary(true);
    showSkypeMessage(transport_->initiateSkype() ? "Skype discovery attempt SUCCEEDED."
                                                 : "Skype discovery attempt FAILED.");
    const TIniFile ini = configuration();
    LoadFormPosFromIniFile(*this, ini, false);
    // Nobody is approved until the user names someone.
    txtApprovedUser_->setText(fromStd(trim(ini.readString(SECTION_SKYPE, kApprovedUserKey, ""))));
    memoInstructions_->loadInstructions("skype-main-instructions.rtf", true, {}, helpFolder());
    imgLED_->setLit(false);
    if (audioServer_->port() == 0) {
        showSkypeMessage("ERROR: Unable to listen for the call audio: " + audioServerError_);
    }
    try {
        link_->loadPrompts();
    } catch (const std::exception& error) {
        logFailure(error);
    }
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
    if (phrases != voiceControl_.sortedPhrases()) {
        voiceControl_.updateSpeechEngine("TfrmSkypeInterface.WMAppStartup", &TSkypeLink::postProcessContext);
    }
    QStringList lines{"Remember, only commands marked as ESSENTIAL using the Edit Command Details screen are "
                      "included.",
                      ""};
    for (const std::string& phrase : voiceControl_.sortedPhrases()) {
        lines << fromStd(phrase);
    }
    if (voiceControl_.sortedPhrases().empty()) {
        lines << "(NONE)";
    }
    memoActiveCommandList_->setPlainText(lines.join('\n'));
    memoActiveCommandList_->moveCursor(QTextCursor::Start);
    memoActiveCommandList_->ensureCursorVisible();
}

void TfrmSkypeInterface::closeEvent(QCloseEvent* event) {
    closeOrHide(
        *this, *event, host_.isShuttingDown(), [this] { shutDown(); },
        [this] {
            callAudio_.stopListening();
            voiceControl_.updateSpeechEngine("TfrmSkypeInterface.Shutdown");
        });
}

void TfrmSkypeInterface::shutDown() {
    if (isShutDown_) {
        return;
    }
    isShutDown_ = true;
    timNextEvent_->stop();
    timLED_->stop();
    audioServer_->close();
    statusBar()->clearMessage();
    session_.setReducedVocabulary(false);
    voiceControl_.setRemoteCaller(nullptr);
    link_->shutDown();
    TIniFile ini = configuration();
    SaveFormPosToIniFile(*this, ini);
    if (startedUp_) {
        ini.writeString(SECTION_SKYPE, kApprovedUserKey, txtApprovedUser_->text().trimmed().toStdString());
    }
}

// ---- The client ----

void TfrmSkypeInterface::skypeAttachStatus(TSkypeAttachStatus status) {
    switch (status) {
    case TSkypeAttachStatus::asAttached:
        showSkypeMessage("!!! Connected; to terminate issue #disconnect");
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_ON_SKYPE_AUTHORIZATION, 0, 0));
        break;
    case TSkypeAttachStatus::asPendingAuthorization:
        showSkypeMessage("!!! Pending authorization");
        break;
    case TSkypeAttachStatus::asRefused:
        showSkypeMessage("!!! Connection refused");
        break;
    case TSkypeAttachStatus::asNotAvailable:
        showSkypeMessage("!!! Skype API not available");
        try {
            link_->clientWentAway();
        } catch (const std::exception& error) {
            logFailure(error);
        }
        break;
    case TSkypeAttachStatus::asAvailable:
        showSkypeMessage("!!! Try to connect now (API available); issue #connect");
        showSkypeMessage(transport_->initiateSkype() ? "LATENT Skype discovery attempt SUCCEEDED."
                                                     : "LATENT Skype discovery attempt FAILED.");
        break;
    }
}

void TfrmSkypeInterface::skypeLineReceived(const std::string& line) {
    incomingQueue_.push_back({line, std::nullopt});
    QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_HANDLE_PROCESS_SKYPE_QUEUE, 0, 0));
}

void TfrmSkypeInterface::skypeReplyReceived(const std::string& command, const std::string& reply) {
    incomingQueue_.push_back({reply, command});
    QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_HANDLE_PROCESS_SKYPE_QUEUE, 0, 0));
}

void TfrmSkypeInterface::skypeCommandFailed(const std::string& command, const std::string& why) {
    try {
        manager_.commandFailed(command, why);
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

void TfrmSkypeInterface::processSkypeQueue() {
    if (incomingQueue_.empty()) {
        return;
    }
    const TIncomingLine incoming = std::move(incomingQueue_.front());
    incomingQueue_.pop_front();
    showSkypeMessage("PROCESS: Calling processNewData() with string: " + incoming.line);
    try {
        if (incoming.command) {
            manager_.processReply(*incoming.command, incoming.line);
        } else {
            manager_.processNewData(incoming.line);
        }
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

void TfrmSkypeInterface::sendManualCommand() {
    const std::string text = trim(txtCommand_->text().toStdString());
    if (text.empty()) {
        QMessageBox::information(this, windowTitle(), "Please enter a command.");
        return;
    }
    if (!transport_->sendSkypeCommand(text)) {
        showSkypeMessage("FAILED: Sending command to skype - (" + text + ")");
    }
}

void TfrmSkypeInterface::sendChatMessageToCaller(const std::string& text) {
    link_->sendChatMessageToCaller(text);
}

// ---- The call's audio ----

void TfrmSkypeInterface::audioArrived(const uint8_t* data, size_t size) {
    const bool recorded = callAudio_.receive(data, size);
    if (recorded && callAudio_.buffersRecorded() % kStatisticsEvery == 0) {
        lblBuffersRecorded_->setText(QString("Buffers Recorded: %1").arg(callAudio_.buffersRecorded()));
    } else if (!recorded && callAudio_.buffersIgnored() % kStatisticsEvery == 0) {
        lblBuffersIgnored_->setText(QString("Buffers Ignored: %1").arg(callAudio_.buffersIgnored()));
    }
}

int TfrmSkypeInterface::acceptCallAudio() {
    // The stream is the client's: another program connecting first is refused.
    audioServer_->setAccepting(true, transport_->clientProcess());
    return audioServer_->port();
}

void TfrmSkypeInterface::refuseCallAudio() {
    audioServer_->setAccepting(false);
}

// ---- TSkypeLinkHost ----

bool TfrmSkypeInterface::answerCalls() const {
    return chkAnswerCalls_->isChecked();
}

std::string TfrmSkypeInterface::approvedUser() const {
    return txtApprovedUser_->text().trimmed().toStdString();
}

void TfrmSkypeInterface::showSkypeMessage(const std::string& text) {
    trace("skype", text);
    if (!memoLog_->isVisible()) {
        return;
    }
    if (chkFilterMessages_->isChecked() && text.find("DURATION") != std::string::npos) {
        return;
    }
    // A chat message's line breaks would scatter it over the log: one entry, one line.
    memoLog_->appendPlainText(fromStd(text).replace("\r\n", " | ").replace('\n', " | "));
}

void TfrmSkypeInterface::startNextEventTimer(int milliseconds) {
    timNextEvent_->start(milliseconds);
}

void TfrmSkypeInterface::stopNextEventTimer() {
    timNextEvent_->stop();
}

void TfrmSkypeInterface::setLedBlinking(bool blinking) {
    lblCallInProgress_->setEnabled(blinking);
    statusBar()->showMessage(blinking ? "Call in progress with " + fromStd(link_->callerHandle()) + "."
                                      : "Waiting for calls.");
    if (blinking) {
        ledPhase_ = false;
        timLED_->start();
    } else {
        timLED_->stop();
        imgLED_->setColour(kCallColour);
        imgLED_->setLit(false);
    }
}

void TfrmSkypeInterface::blinkLed() {
    ledPhase_ = !ledPhase_;
    imgLED_->setColour(callAudio_.videoSendStarted() ? kVideoColour : kCallColour);
    imgLED_->setLit(ledPhase_);
}

void TfrmSkypeInterface::showVolumeThresholds(int userVoice, int backgroundNoise) {
    if (txtUserVoiceThreshold_->text().trimmed().isEmpty()) {
        txtUserVoiceThreshold_->setText(QString::number(userVoice));
    }
    if (txtBackgroundNoiseThreshold_->text().trimmed().isEmpty()) {
        txtBackgroundNoiseThreshold_->setText(QString::number(backgroundNoise));
    }
}

void TfrmSkypeInterface::voiceControlStopListening() {
    voiceControl_.stopListening();
}

void TfrmSkypeInterface::voiceControlStartRecognition() {
    voiceControl_.startRecognition();
}

void TfrmSkypeInterface::voiceControlRestoreThresholds() {
    voiceControl_.restoreThresholds();
}

// ---- Other controls ----

void TfrmSkypeInterface::printCommandList() {
    QPrinter printer;
    QTextDocument document;
    document.setPlainText(memoActiveCommandList_->toPlainText());
    document.print(&printer);
}

void TfrmSkypeInterface::logFailure(const std::exception& error) {
    showSkypeMessage(std::string("ERROR: ") + error.what());
    writeErrorLog(std::string("SKYPE MODULE: ") + error.what());
}

} // namespace quillon
