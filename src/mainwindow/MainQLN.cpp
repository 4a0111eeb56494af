/*
 * Runs the program's main window: a news page, links that open each module window beside a "?"
 * tips button, status panels and menus, all built before any robot session exists. The first show
 * posts a start-up message. startUp then checks the settings and the stored robot, sending the
 * user to Velloc and quitting when they fail, and creates the instance bus, the session and every
 * module window on top of that session, finally setting startedUp_. Most slots test the session or
 * window pointer first, because they can fire before start-up or after shutDown. Closing asks the
 * workshop and the Wii map editor whether their work may be dropped, and shutDown deletes the
 * windows before the session and bus they use.
 */
#include "MainQLN.h"

#include "About.h"
#include "ActivationsGraph.h"
#include "AppPaths.h"
#include "BlockCanvas.h"
#include "Conversions.h"
#include "DBusInstanceBus.h"
#include "DetachedProcess.h"
#include "DevReader.h"
#include "EditCommandDetails.h"
#include "ErrorLog.h"
#include "ExceptionDialog.h"
#include "ISobotLab.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "ManualViewer.h"
#include "PlatformSkypeServices.h"
#include "PlaySapienThread.h"
#include "Preferences.h"
#include "QtText.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "RawFilePlayerMain.h"
#include "RecoThread.h"
#include "RobotList.h"
#include "ScriptShop.h"
#include "SettingsCheck.h"
#include "SharedConstants.h"
#include "ShellOpen.h"
#include "SkypeInterface.h"
#include "SoundDevices.h"
#include "StatusMessage.h"
#include "SystemMessages.h"
#include "TimeHelpers.h"
#include "Trace.h"
#include "Transfer.h"
#include "VideoHelp.h"
#include "VirtualRobot.h"
#include "VoiceControl.h"
#include "VoiceInput.h"
#include "WaveOutWrapper.h"
#include "WaveRecord.h"
#include "WiiInput.h"
#include "WiiMap.h"
#include "WiiMapCommandPicker.h"
#include "WiiMapEditor.h"
#include "WiiMoteLink.h"
#include "WindowMessageEvent.h"
#include "WindowMessages.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

#include <random>
#include <typeinfo>
#include <unistd.h>

namespace quillon {

namespace {

// One link row. The caption also makes the label's object name ("lnk" plus the caption without
// spaces) and is the text buildWindow compares to pick the slot. When available is false, the link
// is drawn grey and disabled.
struct ModuleLink {
    const char* caption;
    const char* tipsDocument;
    bool available;
};

// The module links, in order, with the document their "?" button shows.
const ModuleLink kSystemModules[] = {
    {"Script Editor", "main-form-script-editor-info.rtf", true},
    {"Voice Control", "main-form-voice-control-info.rtf", true},
    {"WiiMote Interface", "main-form-wiimote-interface-info.rtf", true},
    {"Skype Link", "main-form-skype-link-info.rtf", true},
};
// Listed under MISCELLANEOUS in this order. A caption that none of the comparisons in buildWindow
// matches would show a link that does nothing.
const ModuleLink kMiscellaneous[] = {
    {"Choose Robot", "main-form-choose-robot-info.rtf", true},
    {"Transfer", "main-form-transfer-info.rtf", true},
    {"Edit Command Details", "main-form-edit-command-details-info.rtf", true},
};

// Joins the executable path, DOCS_FOLDER and the name by plain concatenation, adding no separator
// of its own.
QUrl docsPage(const char* name) {
    return QUrl::fromLocalFile(QString::fromStdString(GetExePath() + DOCS_FOLDER + name));
}

} // namespace

// Builds widgets only. The session and the module windows are created later, in startUp, after the
// window is first shown.
TfrmMain::TfrmMain(QStringList arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)) {
    setObjectName("frmMain");
    setWindowTitle("  * Quillon *");
    buildWindow();
}

// shutDown returns at once unless start-up completed and it has not yet run. After a completed
// shutDown, skypeInterface_ is null, so the delete below does nothing.
TfrmMain::~TfrmMain() {
    shutDown();
    // A start-up that failed half-way leaves the Skype link window: it leaves the manager before that goes.
    delete skypeInterface_;
}

// Creates everything that needs no session: the news view above the link grid and tips box
// (stretch 3 to 2), three status panels, the transmitter label, the menus, the helper windows and
// the presence timer.
void TfrmMain::buildWindow() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* newsBox = new QGroupBox("News && Updates", central);
    auto* newsLayout = new QVBoxLayout(newsBox);
    news_ = new QWebEngineView(newsBox);
    news_->setObjectName("webNews");
    // A page that cannot be loaded (no network) gets our own short note instead of a browser error.
    connect(news_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // Only a failed remote page is replaced. Because offline.html is a local file, a failure
        // to load it does not trigger another reload, so there is no loop.
        if (!ok && !news_->url().isLocalFile()) {
            news_->load(docsPage("offline.html"));
        }
    });
    newsLayout->addWidget(news_);
    layout->addWidget(newsBox, 3);

    auto* lower = new QHBoxLayout();
    auto* links = new QGridLayout();
    int row = 0;
    // Headings span both grid columns. row is captured by reference and shared with addLink, so
    // headings and links stack in the order they are added.
    auto addHeading = [&](const char* heading) {
        auto* label = new QLabel(QString("<b>%1</b>").arg(heading), central);
        links->addWidget(label, row++, 0, 1, 2);
    };
    auto addLink = [&](const ModuleLink& module) {
        // A module whose window is not there yet reads grey, so it does not look clickable.
        const QString text = module.available
                                 ? QString("<a href=\"#\">%1</a>").arg(module.caption)
                                 : QString("<span style=\"color:gray\"><u>%1</u></span>").arg(module.caption);
        auto* label = new QLabel(text, central);
        // For "Script Editor" this gives "lnkScriptEditor", which is how link() finds the label
        // again.
        label->setObjectName(QString("lnk") + QString(module.caption).remove(' '));
        label->setFixedSize(153, 20);
        label->setEnabled(module.available);
        if (!module.available) {
            label->setToolTip("Coming soon");
        }
        auto* help = new QPushButton("?", central);
        help->setFixedSize(22, 20);
        // Each "?" button shows its own module's document in the shared tips box.
        const std::string document = module.tipsDocument;
        connect(help, &QPushButton::clicked, this, [this, document] { showTips(document); });
        links->addWidget(label, row, 0);
        links->addWidget(help, row++, 1);
        return label;
    };
    addHeading("SYSTEM MODULES");
    for (const ModuleLink& module : kSystemModules) {
        QLabel* label = addLink(module);
        // Slots are chosen by caption text, so renaming a caption in the tables also needs the
        // matching comparison here changed.
        if (QString(module.caption) == "Script Editor") {
            connect(label, &QLabel::linkActivated, this, &TfrmMain::showScriptEditor);
        } else if (QString(module.caption) == "Voice Control") {
            // Clearing the Skype-link flag first makes voice control started from this link show
            // normally instead of minimized; startVoiceControlSystem reads the flag.
            connect(label, &QLabel::linkActivated, this, [this] {
                if (voiceControl_ != nullptr) {
                    voiceControl_->setStartedForSkypeLink(false);
                }
                startVoiceControlSystem();
            });
        } else if (QString(module.caption) == "Skype Link") {
            connect(label, &QLabel::linkActivated, this, &TfrmMain::startSkypeLink);
        } else if (QString(module.caption) == "WiiMote Interface") {
            connect(label, &QLabel::linkActivated, this, &TfrmMain::showWiiMapEditor);
        }
    }
    addHeading("MISCELLANEOUS");
    for (const ModuleLink& module : kMiscellaneous) {
        QLabel* label = addLink(module);
        if (QString(module.caption) == "Choose Robot") {
            connect(label, &QLabel::linkActivated, this, &TfrmMain::chooseRobot);
        } else if (QString(module.caption) == "Edit Command Details") {
            connect(label, &QLabel::linkActivated, this, &TfrmMain::showEditCommandDetails);
        } else if (QString(module.caption) == "Transfer") {
            connect(label, &QLabel::linkActivated, this, &TfrmMain::showTransfer);
        }
    }
    // Hidden as it always was; Ctrl+Shift+I still reaches it.
    auto* isobotLab = new QPushButton("i-SOBOT Lab", central);
    isobotLab->setObjectName("cmdISobotLab");
    isobotLab->hide();
    connect(isobotLab, &QPushButton::clicked, this, [this] {
        if (isobotLab_ != nullptr) {
            isobotLab_->show();
            isobotLab_->raise();
            isobotLab_->activateWindow();
        }
    });
    auto* showLab = new QAction(this);
    showLab->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    // The shortcut lives on the main window, so it still works while the button is hidden. It
    // clicks the button, reusing the button's slot.
    connect(showLab, &QAction::triggered, isobotLab, &QPushButton::click);
    addAction(showLab);
    links->addWidget(isobotLab, row++, 0);
    lower->addLayout(links);
    tipsBox_ = new TInstructionsBox(central);
    tipsBox_->setObjectName("memoTips");
    lower->addWidget(tipsBox_, 1);
    layout->addLayout(lower, 2);
    setCentralWidget(central);

    // Panel 0 starts as "  IDLE" and only panel 2 stretches. startVoiceControlSystem writes its
    // wait message to panel 1. displayStatus indexes this vector and ignores numbers outside it.
    for (int panel = 0; panel < 3; ++panel) {
        auto* label = new QLabel(panel == 0 ? "  IDLE" : "", this);
        label->setObjectName(QString("statusPanel%1").arg(panel));
        label->setMinimumWidth(panel == 0 ? 120 : 200);
        statusPanels_.push_back(label);
        statusBar()->addWidget(label, panel == 2 ? 1 : 0);
    }
    transmitterLabel_ = new QLabel(this);
    transmitterLabel_->setObjectName("statusTransmitter");
    statusBar()->addPermanentWidget(transmitterLabel_);

    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->addAction("&Time Robot Commands...", this, &TfrmMain::showEditCommandDetails)
        ->setObjectName("mnuTimeRobotCommands");
    tools->addAction("&Preferences...", this, &TfrmMain::showPreferences)->setObjectName("mnuPreferences");
    QMenu* view = menuBar()->addMenu("&View");
    // Stays disabled until startUp creates a virtual robot window, which it does only when the
    // session has a virtual robot device.
    actVirtualRobot_ = view->addAction("&Virtual Robot", this, [this] {
        if (virtualRobot_ != nullptr) {
            virtualRobot_->show();
            virtualRobot_->raise();
        }
    });
    actVirtualRobot_->setObjectName("actVirtualRobot");
    actVirtualRobot_->setEnabled(false);

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&Documentation", this, &TfrmMain::showManual)->setObjectName("mnuDocumentation");
    help->addAction("&About", this, [this] { about_->exec(); });
    help->addAction("Visit Our &Forum", this, [this] { visitForum(this); });
    help->addSeparator();
    // Hidden as it always was; Ctrl+Shift+D still reaches it.
    QAction* debug = help->addAction("&Debug", this, [this] {
        // Needs the session and rawFilePlayer_, both made in startUp. Before start-up or after
        // shutDown, the action does nothing.
        if (session_ != nullptr) {
            session_->startRecoThread();
            rawFilePlayer_->show();
            rawFilePlayer_->raise();
        }
    });
    debug->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    debug->setVisible(false);
    addAction(debug);

    about_ = new TfrmAbout(this);
    statusWindow_ = new TfrmStatusMessage(this);
    waveOut_ = new TWaveOutWrapper(this);
    videoHelp_ = new TfrmVideoHelp(this);

    // Every 500 ms this calls the messenger's whoIsHere. The timer is started near the end of
    // startUp and is the first thing shutDown stops.
    timWhoIsHere_ = new QTimer(this);
    timWhoIsHere_->setInterval(500);
    connect(timWhoIsHere_, &QTimer::timeout, this, [this] {
        if (session_) {
            session_->messenger().whoIsHere();
        }
    });
    resize(820, 620);
}

QLabel* TfrmMain::link(const QString& caption) const {
    return findChild<QLabel*>(QString("lnk") + QString(caption).remove(' '));
}

// Start-up is posted rather than run here, so the window is already on screen before start-up's
// slow work and message boxes. startUpPosted_ stops later shows from posting it again.
void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!startedUp_ && !startUpPosted_) {
        startUpPosted_ = true;
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
    }
}

bool TfrmMain::event(QEvent* event) {
    // Both application messages arrive as TWindowMessageEvent; every other event goes to
    // QMainWindow.
    if (TWindowMessageEvent::messageOf(event) == WM_VOICE_CONTROL_SYSTEM_READY) {
        trace("main", "Voice control is ready.");
        // The Skype window is raised only when startSkypeLink asked for it. The flag is cleared so
        // a later ready message does not raise it again.
        if (openSkypeWhenVoiceReady_ && skypeInterface_ != nullptr) {
            openSkypeWhenVoiceReady_ = false;
            skypeInterface_->show();
            skypeInterface_->raise();
        }
        return true;
    }
    if (TWindowMessageEvent::messageOf(event) == WM_APP_STARTUP) {
        // A std::exception from start-up, such as a bad Wii map, is traced and shown in the
        // exception dialog. The window stays open with startedUp_ false, so shutDown later does
        // nothing.
        try {
            startUp();
        } catch (const std::exception& error) {
            trace("main", std::string("Start-up failed: ") + error.what());
            TExceptionHandler::showException(error.what(), typeid(error).name(), {});
        }
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMain::startUp() {
    writeErrorLog("Program startup.");
    // When the settings cannot be read, the program quits before reading or writing any of them.
    if (!settingsReadable(this, "Quillon")) {
        QCoreApplication::quit();
        return;
    }
    TIniFile ini(IniFileName("quillon"));
    std::string signature = ini.readString(SECTION_MAIN_CONFIGURATION, KEY_USER_SIGNATURE, "");
    // A first run builds the signature from the current time and a random number from 0 to 999999
    // joined by a dot, for example "12345.678". It is stored, so later runs reuse it in the news
    // page address.
    if (signature.empty()) {
        std::random_device seed;
        signature = std::to_string(now()) + "." +
                    std::to_string(std::uniform_int_distribution<int>(0, 999'999)(seed));
        ini.writeString(SECTION_MAIN_CONFIGURATION, KEY_USER_SIGNATURE, signature);
    }
    robots_ = std::make_unique<TRobotList>();
    const std::string robot = ini.readString(SECTION_MAIN_CONFIGURATION, KEY_CURRENT_ROBOT, "NONE");
    // Any problem with the stored robot, including the "NONE" default when no key is set, leads to
    // a message, the configuration program and quitting. noRobotChosen decides between the
    // first-run text and the problem text.
    if (const std::string problem = robots_->currentRobotProblem(robot, ini.fileName()); !problem.empty()) {
        firstRun_ = true;
        QMessageBox::information(
            this, "Quillon",
            TRobotList::noRobotChosen(robot)
                ? QString("This is the first time you have run Quillon.  \r\n\r\nClick "
                          "OK to start the configuration program.")
                : "Quillon cannot start with the robot of its settings: " + QString::fromStdString(problem) +
                      ".\r\n\r\nClick OK to choose the robot.");
        runVelloc();
        QCoreApplication::quit();
        return;
    }
    // The name kept for later lookups is the robot list's own robotName. The title shows the
    // stored name in upper case.
    currentRobotName_ = robots_->getRobotByName(robot).robotName;
    setWindowTitle(windowTitle() + ", current Robot: " + QString::fromStdString(upperCase(robot)));
    trace("main", "Loading form position.");
    LoadFormPosFromIniFile(*this, ini, false);

    // Messages from other instances go to the session's messenger. The check drops any that arrive
    // before the session exists or after it is reset.
    bus_ =
        std::make_unique<TDBusInstanceBus>([this](const std::string& name, uint32_t wParam, uint32_t lParam) {
            if (session_) {
                session_->messenger().receive(name, wParam, lParam);
            }
        });
    // The session is given the bus only while it is connected, and null otherwise.
    TDynamicStringArray arguments;
    for (const QString& argument : arguments_) {
        arguments.push_back(argument.toStdString());
    }
    // Without a transmitter the commands are shown on the virtual robot.
    session_ = std::make_unique<TQuillonSession>(
        *robots_, robot, arguments, bus_->connected() ? bus_.get() : nullptr,
        static_cast<int32_t>(::getpid()), TDeviceChoice::realThenVirtual);
    // The Wii input loads the robot's Wii map now, so that a bad map stops the start-up here.
    session_->wiiInput();
    // The About window gets the robot name in upper case and the session's device label; an empty
    // label keeps the window's default note.
    about_->setRobotName(upperCase(robot));
    about_->setDeviceLabel(session_->aboutDeviceLabel());
    // The status bar names the transmitter only when the session has an infrared device.
    if (TInfraredDevice* device = session_->infraredDevice()) {
        transmitterLabel_->setText(QString::fromStdString("Transmitter: " + device->deviceID()));
    }
    // "(none)" is compared as the no-message value. Any other text goes to warnAboutTransmitter,
    // which may skip it because of a saved setting.
    if (session_->deviceMessage() != "(none)") {
        warnAboutTransmitter(ini, session_->deviceMessage());
    }
    // When the session has a virtual robot device, its window opens at once as a separate
    // top-level window and the View menu item is enabled.
    if (TVirtualRobotDevice* robotOnScreen = session_->virtualRobot()) {
        virtualRobot_ =
            new TfrmVirtualRobot(*robotOnScreen, session_->commandDatabase(), currentRobotName_, this);
        virtualRobot_->setWindowFlag(Qt::Window);
        actVirtualRobot_->setEnabled(true);
        virtualRobot_->show();
    }
    session_->startPlayThread();
    // The messenger is marked started up before the presence timer begins calling whoIsHere.
    session_->messenger().setStartedUp(true);
    timWhoIsHere_->start();
    loadNewsPage(ini, signature);
    // The module windows follow in dependency order. The workshop comes first, because transfer
    // and the command-tab hosts refer to it. The HID reader, command picker and activations come
    // before the Wii map editor, and voice control before the Skype link.
    workshop_ = new TfrmScriptShop(*session_, *this, this);
    // The voice input, the HID reader and the Wii map editor get a callback that reads
    // shuttingDown_, so they see shutDown begin.
    TVoiceInput& voiceInput =
        session_->assembleVoiceInput(std::make_unique<TfrmWaveRecord>(), [this] { return shuttingDown_; });
    voiceControl_ = new TfrmVoiceControl(*session_, voiceInput, *this, this);
    rawFilePlayer_ = new TfrmRawFilePlayer(
        session_->recoThread(), [this](const std::string& fileName) { playWaveFile(fileName); }, this);
    voiceControl_->setWindowFlag(Qt::Window);
    editCommandDetails_ = new TfrmEditCommandDetails(*session_, this);
    isobotLab_ = new TfrmISOBOTLab(session_->transmitObject(), this);
    transfer_ = new TfrmTransfer(*session_, *workshop_, *this, this);
    transfer_->setWindowFlag(Qt::Window);
    workshop_->addCommandTabHost(voiceControl_);
    hidReader_ = new TfrmHIDReader(
        session_->wiiInput(), [this] { return shuttingDown_; }, this);
    activations_ = new TfrmActivations(this);
    // The picker asks for the user scripts folder only when it needs it, and plays a chosen
    // command at once through setPlayCommandNow.
    wiiMapCommandPicker_ =
        new TfrmWiiMapCommandPicker([this] { return session_->layout().userScriptsPath(currentRobotName_); },
                                    [this](const std::string& name) { setPlayCommandNow(name); }, this);
    workshop_->addCommandTabHost(wiiMapCommandPicker_);
    wiiMapEditor_ = new TfrmWiiMapEditor(
        *session_, *hidReader_, *wiiMapCommandPicker_, *activations_, videoHelp_,
        [this] { return shuttingDown_; }, this);
    wiiMapEditor_->setWindowFlag(Qt::Window);
    skypeInterface_ = new TfrmSkypeInterface(
        *session_, session_->assembleCallerInput(platformSkypeServices()), *voiceControl_, *this, this);
    skypeInterface_->setWindowFlag(Qt::Window);
    // From here on, shutDown does its work. Anything thrown before this line leaves shutDown doing
    // nothing.
    startedUp_ = true;
    trace("main", "Initialization completed.");
    // Shown and hidden once so that it runs its own start-up and builds its command pickers.
    workshop_->show();
    workshop_->hide();
    if (virtualRobot_ != nullptr) {
        placeVirtualRobot(ini);
        // Again once the window manager has framed the windows, now that their frames are known.
        QTimer::singleShot(kFramedAfterMs, this, [this] {
            // Both pointers are checked again because shutDown may delete the windows before the
            // timer fires. A new ini is opened because startUp's local one no longer exists by
            // then.
            if (virtualRobot_ != nullptr && workshop_ != nullptr) {
                placeVirtualRobot(TIniFile(IniFileName("quillon")));
            }
        });
    }
    // The tips box gets the command database only once the session exists, just before it shows
    // the start-up instructions.
    tipsBox_->setCommandDatabase(&session_->commandDatabase());
    showTips("main-form-instructions.rtf");
}

void TfrmMain::placeVirtualRobot(const TIniFile& ini) {
    // The robot keeps to the right of the screen, and this window and the Scripting Workshop, unless
    // the user placed them, to the left: on a small screen the robot narrows so that nothing covers it.
    // The window manager's frame, once it has framed one of the two.
    const auto frameOf = [](const QWidget& window) {
        const QRect inside = window.geometry();
        const QRect outside = window.frameGeometry();
        return QMargins(inside.left() - outside.left(), inside.top() - outside.top(),
                        outside.right() - inside.right(), outside.bottom() - inside.bottom());
    };
    // The robot window's own margins are used once the window manager has framed it. Until then
    // they are null, and the main window's margins are used instead.
    const QMargins frame = frameOf(*virtualRobot_).isNull() ? frameOf(*this) : frameOf(*virtualRobot_);
    // A saved section named after the workshop means the user placed it, so its current size
    // counts and its geometry is left alone. Otherwise its designed size is used and it is moved
    // to the work rectangle.
    const bool workshopPlaced = ini.sectionExists(workshop_->objectName().toStdString());
    const TSideBySide placed = sideBySide(
        screen()->availableGeometry(), workshopPlaced ? workshop_->size() : TfrmScriptShop::kDesignedSize,
        TfrmVirtualRobot::kDesignedSize, TfrmVirtualRobot::kLeastWidth, frame);
    // sideBySide may narrow the robot, but never below kLeastWidth. The window is told it is
    // narrow so it can lay itself out to fit.
    virtualRobot_->setNarrow(placed.sideNarrowed);
    virtualRobot_->resize(placed.side.size());
    // setFramePosition places the outer frame, so the left and top margins are taken off the
    // corner. For example, a side corner of (900, 40) with margins 2 and 30 puts the frame at
    // (898, 10).
    virtualRobot_->windowHandle()->setFramePosition(placed.side.topLeft() -
                                                    QPoint(frame.left(), frame.top()));
    if (!workshopPlaced) {
        workshop_->setGeometry(placed.work);
    }
    // This window too, on its first start: the robot beside it must not be under it.
    if (!ini.sectionExists(objectName().toStdString())) {
        windowHandle()->setFramePosition(placed.work.topLeft() - QPoint(frame.left(), frame.top()));
    }
}

void TfrmMain::loadNewsPage(const TIniFile& ini, const std::string& signature) {
    // The maker's news page is configuration; until a user sets one, our welcome page shows.
    std::string base = ini.readString(SECTION_MAIN_CONFIGURATION, KEY_NEWS_URL, "");
    // With no news address configured, the local welcome page loads instead.
    if (base.empty()) {
        news_->load(docsPage("welcome.html"));
        return;
    }
    if (base.back() != '/') {
        base += '/';
    }
    // Dots in each value become %2E, for example "12345.678" becomes "12345%2E678". Other
    // characters pass unchanged.
    const auto field = [](const std::string& value) {
        return ReplaceCharWithString(value, '.', "%2E");
    };
    news_->load(QUrl(QString::fromStdString(base + "livelink.php?usersig=" + field(signature) +
                                            "&version=" + field(PROGRAM_VERSION) +
                                            "&currbot=" + field(currentRobotName_))));
}

// Every "?" button and the start-up instructions load through here into the one tips box, from the
// help folder.
void TfrmMain::showTips(const std::string& document) {
    tipsBox_->loadInstructions(document, false, {}, helpFolder());
}

void TfrmMain::setPlayCommandNow(const std::string& name) {
    // Does nothing before start-up or after shutDown, when there is no session. The same holds for
    // the continuous variant below.
    if (session_) {
        session_->liveCommands().play(name);
    }
}

void TfrmMain::setContinuousPlayCommandNow(const std::string& name) {
    if (session_) {
        session_->liveCommands().playContinuously(name);
    }
}

// robots_ exists only after startUp, so this must not be called before it.
TRobot TfrmMain::getCurrentRobot() const {
    return robots_->getRobotByName(currentRobotName_);
}

// Needs the session, so it is valid only between start-up and shutDown.
TCommandDetails* TfrmMain::getCurrentRobotHasSpecialUsageLabel(const std::string& label) const {
    return session_->commandDatabase().getCommandBySpecialUsageLabel(label);
}

std::string TfrmMain::getTransmissionCode(const std::string& name) const {
    // Returns empty when there is no session or the session has no infrared device.
    TInfraredDevice* device = session_ ? session_->infraredDevice() : nullptr;
    return device != nullptr ? device->commandNameToTransmitCode(name) : std::string();
}

void TfrmMain::showPreferences() {
    TfrmPreferences preferences(IniFileName("quillon"), this);
    // A cancelled dialog changes nothing. Only after acceptance is the saved file read back.
    if (preferences.exec() != QDialog::Accepted) {
        return;
    }
    // What can change at once does; the microphone and the speakers are read at their next use, the
    // transmitter at the next start.
    const TIniFile ini(IniFileName("quillon"));
    if (workshop_ != nullptr) {
        // The workshop canvas's diagnostics follow the saved flag, which is off when the key is
        // missing.
        workshop_->canvas()->setDiagnostics(ini.readBool(SECTION_MAIN_CONFIGURATION, KEY_DIAGNOSTICS, false));
    }
    // The news page is reloaded only after start-up, because before that the signature and robot
    // name used in its address are not ready.
    if (startedUp_) {
        loadNewsPage(ini, ini.readString(SECTION_MAIN_CONFIGURATION, KEY_USER_SIGNATURE, ""));
    }
}

void TfrmMain::showManual() {
    // The viewer is created once, on first use, and reused after that.
    if (manualViewer_ == nullptr) {
        manualViewer_ = new TfrmManualViewer(this);
        // Whole on a small screen, with room for its frame.
        manualViewer_->resize(
            manualViewer_->size().boundedTo(screen()->availableGeometry().size() - QSize(40, 60)));
    }
    // The viewer is shown only if it managed to open the manual page.
    if (manualViewer_->openManual(docsPage("helpdocs.html"))) {
        manualViewer_->show();
        manualViewer_->raise();
        manualViewer_->activateWindow();
    }
}

QString TfrmMain::transmitterText() const {
    return transmitterLabel_->text();
}

void TfrmMain::displayStatus(const QString& text, int panel) {
    // Panel numbers outside the three created panels are ignored, with no error.
    if (panel >= 0 && panel < static_cast<int>(statusPanels_.size())) {
        statusPanels_[static_cast<size_t>(panel)]->setText(text);
    }
}

void TfrmMain::showVideoHelp(const std::string& topic) {
    try {
        // A missing help list is raised as an exception, so it and a failed lookup both end in the
        // same exception dialog instead of reaching the caller.
        if (session_ == nullptr || session_->videoHelpList() == nullptr) {
            throw EQuillonError("(TfrmMain.showVideoHelp) The video help list is not loaded.");
        }
        videoHelp_->showVideo(session_->videoHelpList()->getVideoHelpObjectByName(topic).firstVideo);
    } catch (const std::exception& error) {
        TExceptionHandler::showException(error.what(), typeid(error).name(), {});
    }
}

void TfrmMain::warnAboutTransmitter(TIniFile& ini, const std::string& message) {
    // The hide flag is read on each call. Ticking the box writes it to the ini that startUp passed
    // in, so later start-ups skip the dialog.
    if (ini.readBool(SECTION_MAIN_CONFIGURATION, KEY_HIDE_TRANSMITTER_WARNING, false)) {
        return;
    }
    QMessageBox box(QMessageBox::Warning, "Quillon", QString::fromStdString(message), QMessageBox::Ok, this);
    auto* dontShowAgain = new QCheckBox("Don't show this again", &box);
    dontShowAgain->setObjectName("chkDontShowAgain");
    dontShowAgain->setToolTip("The status bar still says which transmitter is in use.");
    box.setCheckBox(dontShowAgain);
    box.exec();
    if (dontShowAgain->isChecked()) {
        ini.writeBool(SECTION_MAIN_CONFIGURATION, KEY_HIDE_TRANSMITTER_WARNING, true);
    }
}

void TfrmMain::runVelloc() {
    const std::string program = vellocExeName();
    std::string error;
    // Velloc gets none of Quillon's descriptors: the web engine's helpers end with Quillon.
    if (!startDetachedProcess(program, toStdStrings(arguments_), error)) {
        // The code given to ShellExecuteError depends only on whether the program file exists.
        const int code = fileExists(program) ? 5 : 2;
        QMessageBox::critical(
            this, "Quillon",
            QString::fromStdString("Unable to launch the configuration program (velloc.  Please "
                                   "contact\r\nthe Quillon help forum (Help > Visit Our Forum)."
                                   "\r\n\r\nGive them this error information:\r\n" +
                                   ShellExecuteError(code)));
    }
}

bool TfrmMain::mayEnd() {
    // Asks the workshop, but only once it has started up, and then the Wii map editor, whether
    // their work may be set aside. Either one can refuse, and the caller then does not end.
    if (workshop_ != nullptr && workshop_->startedUp() && !workshop_->maySetScriptAside()) {
        return false;
    }
    return wiiMapEditor_ == nullptr || wiiMapEditor_->maySetMapAside();
}

void TfrmMain::chooseRobot() {
    // Quillon ends for Velloc: the script and the Wii map go with it.
    if (!mayEnd()) {
        return;
    }
    // Velloc is launched before shutDown, and the program quits even if the launch failed;
    // runVelloc has already reported that failure.
    runVelloc();
    shutDown();
    QCoreApplication::quit();
}

void TfrmMain::showScriptEditor() {
    if (workshop_ != nullptr) {
        workshop_->show();
        workshop_->raise();
        workshop_->activateWindow();
    }
}

void TfrmMain::showEditCommandDetails() {
    if (editCommandDetails_ != nullptr) {
        editCommandDetails_->exec();
    }
}

void TfrmMain::showTransfer() {
    if (transfer_ != nullptr) {
        transfer_->show();
        transfer_->raise();
        transfer_->activateWindow();
    }
}

void TfrmMain::startVoiceControlSystem() {
    if (session_ == nullptr || voiceControl_ == nullptr) {
        return;
    }
    // Refuses to start while the workshop holds a script it may not set aside.
    if (workshop_ != nullptr && workshop_->startedUp() && !workshop_->maySetScriptAside()) {
        return;
    }
    displayStatus("Initializing the speech engine, please wait (up to 30 seconds)...", 1);
    TRecoThread& thread = session_->recoThread();
    statusWindow_->showStatusMessage(
        "Initializing speech engine, please wait (30 seconds max) ...", "Speech Engine Initialization",
        [this, &thread] {
            trace("main", "(TfrmMain.delayedInitializeSpeechEngine) Resuming reco thread.");
            session_->startRecoThread();
            // The wait ends with the thread too: an engine that cannot start must not hold the window.
            while (!thread.waitForReady(std::chrono::milliseconds(100))) {
                if (thread.finished()) {
                    break;
                }
            }
        },
        0);
    // When the engine is not ready after the wait, panel 1 is cleared and an error carrying the
    // thread's failure text is thrown.
    if (!thread.ready()) {
        displayStatus("", 1);
        throw EQuillonError("(TfrmMain.startVoiceControlSystem) The speech engine could not be started: " +
                            thread.failure());
    }
    trace("main", "(TfrmMain.delayedInitializeSpeechEngine) Reco thread is READY.");
    displayStatus("", 1);
    trace("main", "(TfrmMain.startVoiceControlSystem) Showing Voice Control form.");
    if (voiceControl_->startedForSkypeLink()) {
        // The link needs voice control running, not in the user's way: the caller calibrates by phone.
        voiceControl_->showMinimized();
        return;
    }
    voiceControl_->show();
    voiceControl_->raise();
    voiceControl_->activateWindow();
}

// Returns null without a session.
TWiiMap* TfrmMain::wiiMap() const {
    return session_ ? &session_->wiiInput().wiiMap() : nullptr;
}

void TfrmMain::showWiiMapEditor() {
    if (wiiMapEditor_ != nullptr) {
        wiiMapEditor_->show();
        wiiMapEditor_->raise();
        wiiMapEditor_->activateWindow();
    }
}

void TfrmMain::doWiiMapCommandButtonClicked(const std::string& name) {
    if (wiiMapCommandPicker_ != nullptr) {
        wiiMapCommandPicker_->commandButtonClicked(name);
    }
}

void TfrmMain::startSkypeLink() {
    if (voiceControl_ == nullptr || skypeInterface_ == nullptr) {
        return;
    }
    // The flag makes event() raise the Skype window once voice control reports ready, and makes
    // voice control open minimized. The window is also shown right away here.
    openSkypeWhenVoiceReady_ = true;
    voiceControl_->setStartedForSkypeLink(true);
    startVoiceControlSystem();
    skypeInterface_->show();
    skypeInterface_->raise();
    skypeInterface_->activateWindow();
}

void TfrmMain::playWaveFile(const std::string& fileName) {
    // The speakers chosen in the Preferences, read each time: they may have changed since.
    waveOut_->playWaveFile(chosenSoundDevice(KEY_AUDIO_OUTPUT_DEVICE), fileName);
}

// Returns empty when there is no workshop, before start-up or after shutDown.
std::string TfrmMain::scriptStartBlock() const {
    return workshop_ != nullptr ? workshop_->playStartBlock(0) : std::string();
}

void TfrmMain::voiceControlSystemReady() {
    // Posting queues the message for event(), so the Skype window is raised from the event loop
    // rather than inside the caller.
    QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_VOICE_CONTROL_SYSTEM_READY, 0, 0));
}

void TfrmMain::showMainScreen() {
    show();
    raise();
    activateWindow();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A transfer waits in its own event loop: it ends first (leaving programming mode), then the
    // window closes.
    if (transfer_ != nullptr && transfer_->busy()) {
        transfer_->abortTransfer();
        // The connection is queued and single-shot, so close is retried once, after the transfer's
        // own loop has returned, and the connection then removes itself.
        connect(transfer_, &TfrmTransfer::transferFinished, this, &QWidget::close,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        event->ignore();
        return;
    }
    // When the workshop or the Wii map editor refuses to drop its work, the window stays open.
    if (!mayEnd()) {
        event->ignore();
        return;
    }
    if (hidReader_ != nullptr && hidReader_->activated()) {
        // The remote's LEDs say that the program has let go of it.
        hidReader_->link().allLEDsOn();
    }
    shutDown();
    QMainWindow::closeEvent(event);
}

void TfrmMain::shutDown() {
    // Runs at most once and only after a complete start-up. The destructor, closeEvent and
    // chooseRobot all call it.
    if (shuttingDown_ || !startedUp_) {
        return;
    }
    shuttingDown_ = true;
    timWhoIsHere_->stop();
    // Playing is halted, and events already queued are processed while the windows and the session
    // still exist.
    session_->playThread().setHaltPlay(true);
    QCoreApplication::processEvents();
    TIniFile ini(IniFileName("quillon"));
    // The window position is saved before any window is deleted.
    SaveFormPosToIniFile(*this, ini);
    // The windows go before the session they show; the Skype link before the voice control it uses.
    delete rawFilePlayer_;
    rawFilePlayer_ = nullptr;
    delete editCommandDetails_;
    editCommandDetails_ = nullptr;
    delete isobotLab_;
    isobotLab_ = nullptr;
    delete skypeInterface_;
    skypeInterface_ = nullptr;
    // The Wii remote's windows go before the map and the HID reader they use.
    delete wiiMapEditor_;
    wiiMapEditor_ = nullptr;
    delete wiiMapCommandPicker_;
    wiiMapCommandPicker_ = nullptr;
    delete activations_;
    activations_ = nullptr;
    if (hidReader_ != nullptr) {
        hidReader_->close();
        delete hidReader_;
        hidReader_ = nullptr;
    }
    if (voiceControl_ != nullptr) {
        delete voiceControl_;
        voiceControl_ = nullptr;
    }
    delete transfer_;
    transfer_ = nullptr;
    if (workshop_ != nullptr) {
        delete workshop_;
        workshop_ = nullptr;
    }
    delete virtualRobot_;
    virtualRobot_ = nullptr;
    // The session is shut down and released only after every window that refers to it, and the
    // bus, whose callback uses the session, goes last.
    session_->shutDown();
    session_.reset();
    bus_.reset();
    shutDownDone_ = true;
}

} // namespace quillon
