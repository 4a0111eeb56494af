/*
 * Runs a small configuration window that lists the known robots and preselects the one stored in
 * the main program's settings. On OK it writes the chosen name back, starts the main program
 * detached with this window's own arguments, and closes. The first show posts WM_APP_STARTUP; its
 * handler checks that the settings are readable, fills the list, restores the placement and loads
 * the help with a command database for the stored robot. shutDown saves the placement at most
 * once, only after a finished start-up, and frees the robot list and command database.
 */
#include "SelectRobot.h"

#include "AppPaths.h"
#include "DataLayout.h"
#include "DetachedProcess.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "QtText.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "SettingsCheck.h"
#include "SharedConstants.h"
#include "SystemMessages.h"
#include "WindowMessageEvent.h"
#include "WindowMessages.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <unistd.h>

namespace quillon {

namespace {

// Robot used when the main program's settings hold no current robot.
const char* const kDefaultRobot = "ROBOSAPIEN_V2";

// Why the program could not be started, in the launcher's words.
std::string launchFailure(const std::string& program) {
    if (!fileExists(program)) {
        return ShellExecuteError(2);
    }
    return ShellExecuteError(::access(program.c_str(), X_OK) != 0 ? 5 : 0);
}

} // namespace

TfrmSelectRobot::TfrmSelectRobot(QStringList arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)) {
    setObjectName("frmSelectRobot");
    setWindowTitle("Quillon - Configuration Utility");
    // A teal background with white text; auto-fill is needed for the main window to paint the
    // palette's window colour.
    QPalette teal = palette();
    teal.setColor(QPalette::Window, QColor(0x00, 0x80, 0x80));
    teal.setColor(QPalette::WindowText, Qt::white);
    setPalette(teal);
    setAutoFillBackground(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    helpBox_ = new TInstructionsBox(central);
    helpBox_->setObjectName("memoHelp");
    helpBox_->setMinimumHeight(150);
    layout->addWidget(helpBox_, 3);

    auto* group = new QGroupBox("Select A Robot", central);
    group->setStyleSheet("QGroupBox { color: white; font-weight: bold; }");
    auto* groupLayout = new QVBoxLayout(group);
    lstRobotNames_ = new QListWidget(group);
    lstRobotNames_->setObjectName("lstRobotNames");
    // Sorting shows the robots alphabetically, whatever order the robot list gives.
    lstRobotNames_->setSortingEnabled(true);
    groupLayout->addWidget(lstRobotNames_);
    layout->addWidget(group, 2);

    auto* buttons = new QHBoxLayout();
    cmdCancel_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", central);
    cmdCancel_->setObjectName("cmdCancel");
    cmdOk_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", central);
    cmdOk_->setObjectName("cmdOk");
    cmdOk_->setDefault(true);
    buttons->addWidget(cmdCancel_);
    buttons->addStretch();
    buttons->addWidget(cmdOk_);
    layout->addLayout(buttons);
    setCentralWidget(central);
    statusBar()->showMessage("Choose the robot Quillon drives, then OK.");

    QMenu* file = menuBar()->addMenu("&File");
    // Nothing to load or save: greyed, rather than items that silently do nothing.
    file->addAction("&Load")->setEnabled(false);
    file->addAction("&Save")->setEnabled(false);
    file->addAction("E&xit", this, &QWidget::close);
    file->addSeparator();
    file->addAction("Recent")->setEnabled(false);

    connect(cmdOk_, &QPushButton::clicked, this, &TfrmSelectRobot::okClicked);
    connect(cmdCancel_, &QPushButton::clicked, this, &QWidget::close);
    // A double click on a robot, or Enter, chooses it as OK does.
    connect(lstRobotNames_, &QListWidget::itemActivated, this, &TfrmSelectRobot::okClicked);
    resize(520, 460);
}

// Runs shutDown in case the window is destroyed without a close event; the flag makes a second
// call do nothing.
TfrmSelectRobot::~TfrmSelectRobot() {
    shutDown();
}

void TfrmSelectRobot::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Start-up is posted once, so it runs after the first show has been processed.
    if (!startedUp_ && !startUpPosted_) {
        startUpPosted_ = true;
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
    }
}

bool TfrmSelectRobot::event(QEvent* event) {
    // An exception from startUp is shown in a critical box and the event still counts as handled;
    // startedUp_ then stays false, so shutDown will not save the placement.
    if (TWindowMessageEvent::messageOf(event) == WM_APP_STARTUP) {
        try {
            startUp();
        } catch (const std::exception& error) {
            QMessageBox::critical(this, windowTitle(), QString::fromStdString(error.what()));
        }
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmSelectRobot::startUp() {
    // Unreadable settings end the application instead of showing an empty list.
    if (!settingsReadable(this, "Velloc")) {
        QCoreApplication::quit();
        return;
    }
    robots_ = std::make_unique<TRobotList>();
    for (const TRobot& robot : robots_->robots()) {
        // The ROBOT_ID_ALL entry is left out, since it names no single robot.
        if (robot.robotID != ROBOT_ID_ALL) {
            lstRobotNames_->addItem(QString::fromStdString(robot.robotName));
        }
    }
    // The window's own settings file holds its placement; the main program's file holds the
    // current robot.
    const TIniFile vellocIni(IniFileName());
    const TIniFile quillonIni(IniFileName("quillon"));
    const std::string current =
        quillonIni.readString(SECTION_MAIN_CONFIGURATION, KEY_CURRENT_ROBOT, kDefaultRobot);
    if (robots_->validRobotName(current)) {
        // MatchFixedString compares ignoring case, so a stored name in different case still
        // preselects its row.
        const auto matches = lstRobotNames_->findItems(QString::fromStdString(current), Qt::MatchFixedString);
        if (!matches.isEmpty()) {
            lstRobotNames_->setCurrentItem(matches.front());
        }
    }
    LoadFormPosFromIniFile(*this, vellocIni, false);

    const TDataLayout layout(*robots_);
    const std::string codesName = layout.robotNameToCodesFilename(current);
    const std::string working = layout.robotDataPath(current) + codesName;
    // The user's working codes file is used only when both the user data folder and the robot's
    // data folder exist; otherwise the installed file under robotCodesPath() is used.
    const bool useWorking =
        directoryExists(userDataDirectory() + DATA_FOLDER) && directoryExists(layout.robotDataPath(current));
    commands_ =
        std::make_unique<TRobosapienCommands>(current, useWorking ? working : robotCodesPath() + codesName);
    helpBox_->setCommandDatabase(commands_.get());
    helpBox_->loadInstructions("configuration-main.rtf", true, {}, GetExePath() + HELP_FOLDER);
    startedUp_ = true;
}

void TfrmSelectRobot::okClicked() {
    const QListWidgetItem* selected = lstRobotNames_->currentItem();
    // A current item can exist without being selected, so both are checked before anything is
    // written.
    if (selected == nullptr || !selected->isSelected()) {
        QMessageBox::information(this, windowTitle(), "Please select a robot name or CANCEL.");
        return;
    }
    TIniFile quillonIni(IniFileName("quillon"));
    // The choice is written before the launch, so the started program reads the new robot.
    quillonIni.writeString(SECTION_MAIN_CONFIGURATION, KEY_CURRENT_ROBOT, selected->text().toStdString());
    const std::string program = quillonExeName();
    std::string error;
    // A failed launch shows the error together with the ShellExecuteError text; the window closes
    // whether or not the launch worked.
    if (!startDetachedProcess(program, toStdStrings(arguments_), error)) {
        QMessageBox::critical(
            this, windowTitle(),
            QString::fromStdString("Unable to launch Quillon.  Please contact\r\nthe Quillon help "
                                   "forum (see Help > Visit Our Forum in Quillon).\r\n\r\nGive them "
                                   "this error information:\r\n" +
                                   launchFailure(program)));
    }
    close();
}

void TfrmSelectRobot::closeEvent(QCloseEvent* event) {
    shutDown();
    QMainWindow::closeEvent(event);
}

// Called from both closeEvent and the destructor; shutDownDone_ makes only the first call do
// anything.
void TfrmSelectRobot::shutDown() {
    if (shutDownDone_) {
        return;
    }
    shutDownDone_ = true;
    if (startedUp_) {
        TIniFile vellocIni(IniFileName());
        SaveFormPosToIniFile(*this, vellocIni);
    }
    commands_.reset();
    robots_.reset();
}

} // namespace quillon
