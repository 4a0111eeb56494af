/*
 * Exercises TfrmMain end to end inside a TempTree installation that init rebuilds for every test,
 * with velloc as a shell script that only writes its arguments and its open descriptors to files
 * the tests read. Most tests write quillon.ini and open the window through started(). They queue
 * answers for the modal dialogs with answerNextModal before those dialogs come up, then check
 * child windows, the settings written back and the frames an EmulatedLegoTower records. Worker
 * threads are counted from /proc by their qln- name prefix, to show that closing the window joins
 * them. main clears LD_PRELOAD before the application is created.
 */
#include "About.h"
#include "AppPaths.h"
#include "BlockCanvas.h"
#include "DeviceTestbed.h"
#include "EditCommandDetails.h"
#include "EmulatedLegoTower.h"
#include "ErrorOf.h"
#include "ExceptionDialog.h"
#include "FileHelpers.h"
#include "ISobotLab.h"
#include "InfraredDevice.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "MainQLN.h"
#include "ManualViewer.h"
#include "ModalAnswerer.h"
#include "Preferences.h"
#include "QuillonSession.h"
#include "ScriptShop.h"
#include "SharedConstants.h"
#include "SkypeInterface.h"
#include "TempTree.h"
#include "Transfer.h"
#include "UnreadableFile.h"
#include "VideoHelp.h"
#include "VirtualRobot.h"
#include "VoiceControl.h"
#include "WiiMap.h"
#include "WiiMapCommandPicker.h"
#include "WiiMapEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QWebEngineView>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::testbed;

namespace fs = std::filesystem;

namespace {

// The program's own worker threads still running in this process (all are named "qln-...").
int runningWorkerThreads() {
    int count = 0;
    // Every entry under /proc/self/task is one thread of this process, and its comm file holds
    // that thread's name on one line.
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, name);
        // rfind from position 0 can only match at the start, so this counts the names that begin
        // with "qln-".
        count += name.rfind("qln-", 0) == 0 ? 1 : 0;
    }
    return count;
}

// Whether a window was ever shown other than minimised.
struct ShownStates : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A Show event counts only if the widget is not minimised at that moment, and once set the
        // flag never goes back. Returning false lets every event reach the widget as usual.
        if (event->type() == QEvent::Show && !static_cast<QWidget*>(watched)->isMinimized()) {
            normal = true;
        }
        return false;
    }
    bool normal = false;
};

} // namespace

// Quillon's main window in a throw-away installation whose "velloc" only records its arguments.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so no file or setting carries over from one test
    // to the next.
    std::unique_ptr<TempTree> tree_;

    // Waits up to 8 s for either end of start-up. The wait's result is dropped because each caller
    // asserts startedUp() or firstRun() itself, and a window still starting is returned as it is.
    std::unique_ptr<TfrmMain> started(const QStringList& arguments) {
        auto window = std::make_unique<TfrmMain>(arguments);
        window->show();
        [[maybe_unused]] const bool done =
            QTest::qWaitFor([&] { return window->startedUp() || window->firstRun(); }, 8000);
        return window;
    }

private slots:
    // Copies the program's data folders from the build. The velloc script writes each record under
    // a .tmp name and renames it, and lists its own descriptors by reading the links in
    // /proc/$$/fd; chmod then makes it executable so the window can start it.
    void init() {
        tree_ = std::make_unique<TempTree>();
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help", "docs", "video"});
        // Each file written aside and moved in, so that a reader never sees it half written.
        tree_->write("velloc", "#!/bin/sh\nhere=$(dirname \"$0\")\necho \"$@\" > \"$here/arguments.tmp\"\n"
                               "mv \"$here/arguments.tmp\" \"$here/velloc-arguments.txt\"\n"
                               "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > \"$here/fds.tmp\"\n"
                               "mv \"$here/fds.tmp\" \"$here/velloc-fds.txt\"\n");
        ::chmod(tree_->path("velloc").c_str(), 0755);
    }

    void cleanup() { tree_.reset(); }

    void firstRunHandsOverToVelloc() {
        // A descriptor of Quillon's that a child would inherit, as the web engine's helpers' are.
        int helperChannel[2];
        // Opened before the window starts, so this pair is among the process's descriptors that a
        // started child could inherit.
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM, 0, helperChannel) == 0);
        QString message;
        answerNextModal<QMessageBox>([&message](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        auto window = started({"-NOUSB"});
        QVERIFY(window->firstRun());
        QCOMPARE(message,
                 QString("This is the first time you have run Quillon.  \r\n\r\nClick OK to start the "
                         "configuration program."));
        // echo ends its line with a newline, so velloc receiving just Quillon's own argument gives
        // "-NOUSB\n".
        QVERIFY(QTest::qWaitFor([&] { return tree_->exists("velloc-arguments.txt"); }, 5000));
        QCOMPARE(QString::fromStdString(tree_->read("velloc-arguments.txt")), QString("-NOUSB\n"));
        // On the first-run path no user data folder is created before the hand-over.
        QVERIFY(!tree_->exists(tree_->userPath("data")));
        // Velloc holds none of Quillon's sockets, so nothing of Quillon's lives on with it.
        QVERIFY(QTest::qWaitFor([&] { return tree_->exists("velloc-fds.txt"); }, 5000));
        const QString descriptors = QString::fromStdString(tree_->read("velloc-fds.txt"));
        // On Linux, readlink of a socket descriptor gives "socket:[...]", so a list with no such
        // line shows velloc inherited none, including the pair opened above.
        QVERIFY2(!descriptors.contains("socket:"), qPrintable(descriptors));
        ::close(helperChannel[0]);
        ::close(helperChannel[1]);
    }

    void aCurrentRobotTheListDoesNotHoldIsNamedAndChosenAgain() {
        const std::string file = IniFileName("quillon");
        // A current robot that the robot list does not hold, here a relative path, sends start-up
        // down the first-run path. The message names the settings file and the list, and velloc is
        // started, seen by its descriptor list appearing.
        StringToFile("[MAIN_CONFIGURATION]\nCURRENT_ROBOT=../../etc\n", file);
        QString message;
        answerNextModal<QMessageBox>([&message](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        auto window = started({});
        QVERIFY(window->firstRun());
        QCOMPARE(message, QString::fromStdString(
                              "Quillon cannot start with the robot of its settings: the current "
                              "robot \"../../etc\" that " +
                              file + " names is not a robot of " + tree_->path("codes/ROBOT-LIST.TXT") +
                              ".\r\n\r\nClick OK to choose the robot."));
        QVERIFY(QTest::qWaitFor([&] { return tree_->exists("velloc-fds.txt"); }, 5000));
    }

    void aSettingsFileThatCannotBeReadStopsStartUpAndIsKept() {
        const std::string file = IniFileName("quillon");
        const std::string settings = "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n[frmMain]\nTop=40\n";
        StringToFile(settings, file);
        QString message;
        {
            // The file is unreadable only inside these braces. The window is built directly rather
            // than through started(), because start-up never finishes here; the test waits for the
            // message instead.
            const UnreadableFile unreadable(file);
            answerNextModal<QMessageBox>([&message](QMessageBox* box) {
                message = box->text();
                box->accept();
            });
            auto window = std::make_unique<TfrmMain>(QStringList{"-NOUSB"});
            window->show();
            QVERIFY(QTest::qWaitFor([&] { return !message.isEmpty(); }, 8000));
            QVERIFY(!window->startedUp() && !window->firstRun());
        }
        // The message names the file and the system's reason. Once the file is readable again its
        // contents must be unchanged, and velloc must never have run.
        QVERIFY2(message.contains(QString::fromStdString(file)) && message.contains("Permission denied"),
                 qPrintable(message));
        QCOMPARE(loadStringFromFile(file), settings);
        QVERIFY(!tree_->exists("velloc-arguments.txt"));
    }

    void startsUpForTheRobotWithItsTower() {
        EmulatedLegoTower tower("/dev/ttyS2");
        // The robot is written in lower case, yet the title shows ROBOSAPIEN_V1, so the name is
        // matched whatever its case.
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=robosapien_v1\n");
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        QVERIFY(window->windowTitle().endsWith(", current Robot: ROBOSAPIEN_V1"));
        QVERIFY(tree_->exists(tree_->userPath("data/ROBOSAPIEN_V1/script_files/default")));
        QCOMPARE(window->tipsBox()->documentName(), std::string("main-form-instructions.rtf"));
        QVERIFY(window->link("WiiMote Interface")->isEnabled());
        QVERIFY(window->wiiMap() != nullptr);
        QVERIFY(window->wiiMap()->getElementCount() > 2); // the factory map, and the built-ins
        QVERIFY(window->link("Choose Robot")->isEnabled());
        // The workshop ran its start-up hidden; its link shows it.
        QVERIFY(QTest::qWaitFor([&] { return window->workshop()->startedUp(); }, 5000));
        QVERIFY(!window->workshop()->isVisible());
        emit window->link("Script Editor")->linkActivated("#");
        QVERIFY(window->workshop()->isVisible());
        // Start-up writes a user signature into quillon.ini when there was none.
        QVERIFY(!TIniFile(tree_->configPath("quillon.ini"))
                     .readString("MAIN_CONFIGURATION", "USER_SIGNATURE", "")
                     .empty());
        QVERIFY(tree_->read(tree_->userPath("quillon-errors.txt")).find(">>>> Program startup.") !=
                std::string::npos);
        QCOMPARE(window->findChild<QLabel*>("statusPanel0")->text(), QString("  IDLE"));
        QCOMPARE(window->aboutWindow()->findChild<QLabel*>("lblDevice")->text(),
                 QString("     Infrared Device Used: Lego Serial Tower: /dev/ttyS2"));
        QCOMPARE(window->transmitterText(), QString("Transmitter: Lego Serial Tower: /dev/ttyS2"));
        // No news address set: our welcome page.
        QVERIFY(
            QTest::qWaitFor([&] { return window->newsView()->url().fileName() == "welcome.html"; }, 15000));
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            window->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/main-window.png");
            window->aboutWindow()->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/about.png");
        }
        // Edit Command Details comes up modally from its link and from the timing menu item.
        QVERIFY(window->link("Edit Command Details")->isEnabled());
        QStringList opened;
        // Each answer records the size of the dialog's command list and cancels. One answer is
        // queued before each way of opening the dialog, and both sizes must equal the database's
        // command count.
        const auto answer = [&opened](TfrmEditCommandDetails* details) {
            opened << QString::number(details->findChild<QListWidget*>("lstCommands")->count());
            details->findChild<QPushButton*>("cmdCancel")->click();
        };
        answerNextModal<TfrmEditCommandDetails>(answer);
        emit window->link("Edit Command Details")->linkActivated("#");
        answerNextModal<TfrmEditCommandDetails>(answer);
        window->findChild<QAction*>("mnuTimeRobotCommands")->trigger();
        const QString commands = QString::number(window->session()->commandDatabase().getCommandCount());
        QCOMPARE(opened, (QStringList{commands, commands}));
        // The hidden i-SOBOT Lab button opens the lab on the robot's tower.
        auto* labButton = window->findChild<QPushButton*>("cmdISobotLab");
        QVERIFY(labButton->isHidden());
        // A hidden button still responds to click(), which is how the test reaches the lab.
        labButton->click();
        QVERIFY(window->isobotLab()->isVisible());
        QVERIFY(window->isobotLab()->findChild<QLabel*>("lblNoTower")->isHidden());
        window->isobotLab()->hide();
        // A live command reaches the robot through the engine and the tower.
        window->setPlayCommandNow("Stop");
        QVERIFY(tower.waitForFrames(1, std::chrono::seconds(3)));
        QCOMPARE(tower.frames().front().code, 0x8Eu);

        // Shutting down stops and joins every worker thread, once.
        QCOMPARE(runningWorkerThreads(), 2); // the engine and the tower's sender
        // Closing ends the session and joins both threads counted just before; destroying the
        // window afterwards must neither start a thread nor leave one running.
        window->close();
        QVERIFY(window->session() == nullptr);
        QCOMPARE(runningWorkerThreads(), 0);
        window.reset();
        QCOMPARE(runningWorkerThreads(), 0);
    }

    void unsavedWorkIsAskedAboutBeforeQuillonEndsAndCancelKeepsIt() {
        EmulatedLegoTower tower("/dev/ttyS2");
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n");
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        QVERIFY(QTest::qWaitFor([&] { return window->workshop()->startedUp(); }, 5000));
        window->workshop()->canvas()->addCommandBlock("Burp");
        QVERIFY(window->workshop()->isScriptModified());
        QStringList questions;
        const auto answerWith = [&questions](QMessageBox::StandardButton button) {
            answerNextModal<QMessageBox>([&questions, button](QMessageBox* box) {
                questions << box->text();
                box->button(button)->click();
            });
        };
        // Cancel: Quillon neither hands over to Velloc nor closes, and the script stays.
        answerWith(QMessageBox::Cancel);
        emit window->link("Choose Robot")->linkActivated("#");
        answerWith(QMessageBox::Cancel);
        QVERIFY(!window->close());
        QCOMPARE(questions,
                 QStringList(2, "You have modified the current script.  Do you want to save it now?"));
        QVERIFY(window->session() != nullptr);
        QVERIFY(window->workshop()->isScriptModified());
        QVERIFY(!tree_->exists("velloc-arguments.txt"));
        // Discard: it goes.
        answerWith(QMessageBox::Discard);
        // Discard lets the close go through, and the session ends with it.
        QVERIFY(window->close());
        QVERIFY(window->session() == nullptr);
    }

    void closingDuringATransferLetsTheRobotLeaveProgrammingModeFirst() {
        EmulatedLegoTower tower("/dev/ttyS5");
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n");
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        QVERIFY(QTest::qWaitFor([&] { return window->workshop()->startedUp(); }, 5000));
        QVERIFY(window->link("Transfer")->isEnabled());
        emit window->link("Transfer")->linkActivated("#");
        TfrmTransfer* transfer = window->transferWindow();
        QVERIFY(transfer->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return transfer->startedUp(); }, 5000));
        // A tenth of the normal pauses, so the transfer reaches the point where it waits quickly.
        transfer->setPauseScaleForTests(0.1);
        std::string script = "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \r\n";
        // Each step links to the one before it ("start" for the first) and the one after it (empty
        // for the last); for i = 2 this gives "Burp_2, Burp, 25, 51, 125, 36, Burp_1, Burp_3, , ,
        // -1, \r\n".
        for (int i = 0; i < 5; ++i) {
            script += "Burp_" + std::to_string(i) + ", Burp, 25, 51, 125, 36, " +
                      (i == 0 ? std::string("start") : "Burp_" + std::to_string(i - 1)) + ", " +
                      (i < 4 ? "Burp_" + std::to_string(i + 1) : std::string()) + ", , , -1, \r\n";
        }
        const std::string file = tree_->userPath("data/ROBOSAPIEN_V1/script_files/default/burps.rsm");
        StringToFile(script, file);
        window->workshop()->LoadScript(file);
        // The main window is closed while the transfer waits after its first step.
        QTimer watch;
        // Polls every 10 ms and closes the main window once the tower has recorded three frames,
        // while the transfer is still running.
        connect(&watch, &QTimer::timeout, &watch, [&] {
            if (tower.frames().size() >= 3) {
                watch.stop();
                window->close();
            }
        });
        watch.start(10);
        QTest::mouseClick(transfer->findChild<QPushButton*>("cmdLeftTouchSensor"), Qt::LeftButton);
        // Closing must end the session and the transfer window.
        QVERIFY(QTest::qWaitFor([&] { return window->session() == nullptr; }, 10000));
        QVERIFY(window->transferWindow() == nullptr);
        QVERIFY(tower.waitForFrames(4, std::chrono::seconds(3)));
        QTest::qWait(300);
        // After the close the tower must still receive a frame ending with 0x91, and no more than
        // five frames in total.
        QCOMPARE(tower.frames().back().code, 0x91u); // Program_Play: out of programming mode
        QVERIFY(tower.frames().size() <= 5);
    }

    void withoutATransmitterTheVirtualRobotShowsTheCommands() {
        const auto testbed = DeviceTestbed::shared(); // hides the machine's own devices
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n");
        QString message;
        // Checks the box's text, ticks it with a click 5 pixels in from its top-left corner, and
        // accepts.
        answerNextModal<QMessageBox>([&message](QMessageBox* box) {
            message = box->text();
            QCOMPARE(box->checkBox()->text(), QString("Don't show this again"));
            QTest::mouseClick(box->checkBox(), Qt::LeftButton, {}, QPoint(5, 5));
            box->accept();
        });
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        QVERIFY(message.startsWith("A USB-UIRT infrared transceiver was not detected"));
        // The status bar keeps saying it; the warning is not shown again (documentation's test starts so).
        QCOMPARE(window->transmitterText(), QString("Transmitter: Virtual Robot"));
        // The tick is saved as HIDE_TRANSMITTER_WARNING, so the warning does not appear at later
        // start-ups.
        QVERIFY(TIniFile(IniFileName("quillon"))
                    .readBool(SECTION_MAIN_CONFIGURATION, KEY_HIDE_TRANSMITTER_WARNING, false));
        QVERIFY(message.endsWith(QString("\r\n\r\n") + TInfraredDevice::kVirtualRobotMessage));
        QCOMPARE(window->aboutWindow()->findChild<QLabel*>("lblDevice")->text(),
                 QString("     Infrared Device Used: Virtual Robot"));
        TfrmVirtualRobot* robot = window->virtualRobotWindow();
        QVERIFY(robot != nullptr);
        QVERIFY(robot->isVisible());
        // On the screen, and beside the Scripting Workshop where the screen has room for both (the offscreen
        // test screen may not; the program is looked at on 1366 x 768 under a window manager too).
        const QRect screen = window->screen()->availableGeometry();
        // The window must lie within the screen's free area. The no-overlap check runs only when
        // the screen is at least as wide as the workshop's minimum size hint plus kLeastWidth.
        QVERIFY(screen.contains(robot->geometry()));
        if (screen.width() >= window->workshop()->minimumSizeHint().width() + TfrmVirtualRobot::kLeastWidth) {
            QVERIFY(!robot->geometry().intersects(window->workshop()->geometry()));
        }
        window->setPlayCommandNow("Burp");
        QVERIFY(QTest::qWaitFor([&] { return robot->timeline()->count() == 1; }, 3000));
        QCOMPARE(robot->timeline()->item(0)->data(TfrmVirtualRobot::kCommandRole).toString(),
                 QString("Burp"));
        // Closed, it comes back from the View menu.
        robot->close();
        window->findChild<QAction*>("actVirtualRobot")->trigger();
        QVERIFY(robot->isVisible());
        // Closing stops the virtual robot's sender along with the engine, so no qln- thread is
        // left.
        window->close();
        QCOMPARE(runningWorkerThreads(), 0);

        // Chosen in quillon.ini: no warning, and no transmitter is looked for.
        EmulatedLegoTower tower("/dev/ttyS2");
        // With the virtual robot chosen in the settings, no warning is queued for, and openCount()
        // of 0 shows the tower was never opened.
        tree_->write(tree_->configPath("quillon.ini"),
                     "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\nINFRARED_DEVICE=virtual\n");
        auto chosen = started({});
        QVERIFY(chosen->startedUp());
        QVERIFY(chosen->virtualRobotWindow() != nullptr);
        QCOMPARE(tower.openCount(), 0);
    }

    void videoHelpShowsTheTopicAndClosesOnItsButton() {
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V2\n");
        answerNextModal<QMessageBox>([](QMessageBox* box) { box->accept(); }); // no transmitter
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        // Until videos are published the topics lead to the manual's sections.
        window->showVideoHelp("quillon-4-script-editing-basics.wmv");
        TfrmVideoHelp* video = window->videoHelpWindow();
        QVERIFY(video->isVisible());
        QCOMPARE(video->windowTitle(), QString("Video Help"));
        QVERIFY(
            QTest::qWaitFor([&] { return video->videoHelp()->url().fileName() == "helpdocs.html"; }, 15000));
        QCOMPARE(video->videoHelp()->url().fragment(), QString("script-workshop"));
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            QTest::qWait(500);
            video->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/video-help.png");
        }
        QTest::mouseClick(video->findChild<QPushButton*>("cmdCloseWindow"), Qt::LeftButton);
        QVERIFY(!video->isVisible());

        // A topic the list does not have goes to the error report.
        TExceptionHandler::install([] { return std::string("ROBOSAPIEN_V2"); });
        QString report;
        answerNextModal<TExceptionDialog>([&report](TExceptionDialog* dialog) {
            report = dialog->messageText()->toPlainText();
            dialog->accept();
        });
        window->showVideoHelp("no-such-video.wmv");
        QCOMPARE(report, QString("(TVideoHelpManager.validateCommandIndex) Invalid command index."));
        TExceptionHandler::uninstall();
        window->close();
    }

    void aWebVideoPlaysInTheHostPage() {
        // A video site on this machine that has no such video.
        QTcpServer site;
        QVERIFY(site.listen(QHostAddress::LocalHost));
        // Every request gets a 404 and the connection is closed, so no real video is ever served.
        connect(&site, &QTcpServer::newConnection, &site, [&site] {
            QTcpSocket* socket = site.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.0 404 Not Found\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
        const std::string location = "http://127.0.0.1:" + std::to_string(site.serverPort()) + "/v.webm?v=1";
        QWebEngineView browser;
        // The player page is written into the user's video folder and loaded even though the site
        // has no such video.
        loadVideoFile(browser, location, true, true);
        QCOMPARE(browser.url().fileName(), QString("videohelp-ready.html"));
        QCOMPARE(browser.title(), QString("Quillon - Video Help"));
        const std::string inPage = ReplaceString(location, "&", "&amp;") + "&amp;autoplay=1";
        QVERIFY(tree_->read(tree_->userPath("video/videohelp-ready.html")).find("src=\"" + inPage + "\"") !=
                std::string::npos);
        // A location that is neither an address nor a file is refused before anything loads.
        QCOMPARE(
            QString::fromStdString(errorOf([&] { loadVideoFile(browser, "videos/none.webm", false, true); })),
            QString("(VIDEOHELPMANAGER::loadVideoFile) Unable to find the video file: videos/none.webm"));
    }

    void documentationOpensTheManualHereOrSaysWhichFileIsMissing() {
        tree_->write(tree_->configPath("quillon.ini"),
                     "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\nHIDE_TRANSMITTER_WARNING=1\n");
        // No transmitter here, and the warning asked not to be shown again: nothing holds the start-up.
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        QCOMPARE(window->transmitterText(), QString("Transmitter: Virtual Robot"));
        window->findChild<QAction*>("mnuDocumentation")->trigger();
        TfrmManualViewer* viewer = window->manualViewer();
        QVERIFY(viewer != nullptr && viewer->isVisible());
        QCOMPARE(viewer->windowTitle(), QString("Quillon - User Manual"));
        QVERIFY(viewer->browser()->toPlainText().contains("Quillon User Manual"));
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            viewer->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/manual.png");
        }
        // A link of the contents moves within the manual, and Back returns.
        auto* back = viewer->findChild<QPushButton*>("cmdBack");
        QVERIFY(!back->isEnabled());
        // Moving to a fragment of the same file adds a history entry, which enables Back; one
        // click returns to the start and disables it again.
        viewer->browser()->setSource(
            QUrl::fromLocalFile(QString::fromStdString(tree_->path("docs/helpdocs.html")))
                .resolved(QUrl("#first-run")));
        QVERIFY(back->isEnabled());
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(!back->isEnabled());
        viewer->close();

        // Without the manual's file the user is told which file is missing; nothing else opens.
        tree_->remove("docs/helpdocs.html");
        QString message;
        answerNextModal<QMessageBox>([&message](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        window->findChild<QAction*>("mnuDocumentation")->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !message.isEmpty(); }, 5000));
        QVERIFY2(message.startsWith("The manual is missing: ") && message.contains("docs/helpdocs.html"),
                 qPrintable(message));
        QVERIFY(!viewer->isVisible());
    }

    void preferencesShowTheSettingsRefuseBadAddressesAndWriteOnOk() {
        tree_->write(tree_->configPath("quillon.ini"),
                     "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\nNEWS_URL=http://news.example.org/\n"
                     "AUDIO_INPUT_DEVICE=USB Headset Mono\nHIDE_TRANSMITTER_WARNING=1\n");
        const std::string iniFile = IniFileName("quillon");
        // Returns "?" when the key is absent, which is how the loop below shows that nothing was
        // written.
        const auto setting = [&iniFile](const char* key) {
            return QString::fromStdString(TIniFile(iniFile).readString(SECTION_MAIN_CONFIGURATION, key, "?"));
        };
        {
            TfrmPreferences preferences(iniFile);
            preferences.show();
            QCOMPARE(preferences.newsAddress()->text(), QString("http://news.example.org/"));
            QVERIFY(preferences.forumAddress()->text().isEmpty());
            // Index 0 is what the dialog shows when quillon.ini sets no INFRARED_DEVICE.
            QCOMPARE(preferences.transmitter()->currentIndex(), 0);
            QCOMPARE(preferences.towerPort()->currentText(), QString(TfrmPreferences::kAutomatic));
            // The box starts unchecked while HIDE_TRANSMITTER_WARNING=1, and one click makes it
            // save "0", so checked means the warning is shown.
            QVERIFY(!preferences.transmitterWarning()->isChecked());
            QVERIFY(!preferences.diagnostics()->isChecked());
            // A microphone that is not plugged in now is kept, not lost.
            QCOMPARE(preferences.microphone()->currentData().toString(), QString("USB Headset Mono"));
            QCOMPARE(preferences.speakers()->currentIndex(), 0);
            if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
                preferences.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/preferences.png");
            }

            // Bad entries are named and nothing is written.
            const struct {
                QLineEdit* box;
                const char* text;
                const char* message;
            } bad[] = {{preferences.forumAddress(), "ftp://forum.example.org/", "support forum's address"},
                       {preferences.scriptBankAddress(), "javascript:alert(1)", "script bank's address"},
                       {preferences.bugReportAddress(), "two@at@example.org", "e-mail address"}};
            // One bad field at a time: accept() shows a message naming that field, the dialog
            // stays open, nothing is written, and the field is cleared before the next case.
            for (const auto& entry : bad) {
                entry.box->setText(entry.text);
                QString message;
                answerNextModal<QMessageBox>([&message](QMessageBox* box) {
                    message = box->text();
                    box->accept();
                });
                preferences.accept();
                QVERIFY2(message.contains(entry.message), qPrintable(message));
                QVERIFY(preferences.isVisible());
                QCOMPARE(setting(KEY_FORUM_URL), QString("?"));
                entry.box->clear();
            }

            // The surrounding spaces are trimmed before the address is saved.
            preferences.forumAddress()->setText(" https://forum.example.org/q ");
            preferences.bugReportAddress()->setText("bugs@example.org");
            // Index 1 is saved as INFRARED_DEVICE=virtual.
            preferences.transmitter()->setCurrentIndex(1);
            preferences.towerPort()->setCurrentText("/dev/ttyUSB1");
            QTest::mouseClick(preferences.transmitterWarning(), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(preferences.diagnostics(), Qt::LeftButton, {}, QPoint(5, 5));
            preferences.accept();
            QVERIFY(!preferences.isVisible());
        }
        QCOMPARE(setting(KEY_FORUM_URL), QString("https://forum.example.org/q"));
        QCOMPARE(setting(KEY_BUG_REPORT_ADDRESS), QString("bugs@example.org"));
        QCOMPARE(setting(KEY_INFRARED_DEVICE), QString("virtual"));
        QCOMPARE(setting(KEY_TOWER_PORT), QString("/dev/ttyUSB1"));
        QCOMPARE(setting(KEY_HIDE_TRANSMITTER_WARNING), QString("0"));
        QCOMPARE(setting(KEY_DIAGNOSTICS), QString("1"));
        QCOMPARE(setting(KEY_AUDIO_INPUT_DEVICE), QString("USB Headset Mono"));
        QCOMPARE(setting(KEY_NEWS_URL), QString("http://news.example.org/"));

        // From the main window's Tools menu; what can change at once does: the workshop's diagnostics.
        TIniFile(iniFile).writeBool(SECTION_MAIN_CONFIGURATION, KEY_DIAGNOSTICS, false);
        auto window = started({}); // the virtual robot, as chosen: no transmitter is looked for
        QVERIFY(window->startedUp());
        QVERIFY(QTest::qWaitFor([&] { return window->workshop()->startedUp(); }, 5000));
        answerNextModal<TfrmPreferences>([](TfrmPreferences* preferences) {
            preferences->diagnostics()->setChecked(true);
            preferences->accept();
        });
        // The change is written on OK and applied to the running workshop's canvas without a
        // restart.
        window->findChild<QAction*>("mnuPreferences")->trigger();
        QCOMPARE(setting(KEY_DIAGNOSTICS), QString("1"));
        QVERIFY(window->workshop()->canvas()->diagnostics());
    }

    void theNewsPageCarriesTheQueryOrFallsBackToOurNote() {
        // A news site on this machine that records what it was asked for.
        QTcpServer site;
        QVERIFY(site.listen(QHostAddress::LocalHost));
        QString request;
        connect(&site, &QTcpServer::newConnection, &site, [&site, &request] {
            QTcpSocket* socket = site.nextPendingConnection();
            // Reads pile up until the blank line that ends the headers arrives, and only then is
            // the page sent.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &request] {
                request += QString::fromLatin1(socket->readAll());
                if (request.contains("\r\n\r\n")) {
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                  "<html><head><title>News</title></head><body>news</body></html>");
                    socket->disconnectFromHost();
                }
            });
        });
        tree_->write(tree_->configPath("quillon.ini"),
                     "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\nUSER_SIGNATURE=46.5\n"
                     "NEWS_URL=http://127.0.0.1:" +
                         std::to_string(site.serverPort()) + "/base\n");
        answerNextModal<QMessageBox>([](QMessageBox* box) { box->accept(); }); // no transmitter
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        QVERIFY(QTest::qWaitFor([&] { return window->newsView()->title() == "News"; }, 15000));
        // "%2E" escapes an unreserved character: the browser sends it as the "." it stands for.
        const QString query = QUrl::fromPercentEncoding(request.section(' ', 1, 1).toLatin1());
        // The usersig comes from USER_SIGNATURE, currbot from CURRENT_ROBOT, and the path is the
        // NEWS_URL path with livelink.php added.
        QCOMPARE(query, QString("/base/livelink.php?usersig=46.5&version=4.0.0.3a&currbot=ROBOSAPIEN_V1"));
        window->close();

        // No network: our own note, never a browser error.
        site.close();
        // Nothing answers at this address, so the view must settle on offline.html instead of a
        // browser error page.
        tree_->write(tree_->configPath("quillon.ini"),
                     "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\nNEWS_URL=http://127.0.0.1:1/\n");
        answerNextModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
        auto offline = started({"-NOUSB"});
        QVERIFY(
            QTest::qWaitFor([&] { return offline->newsView()->url().fileName() == "offline.html"; }, 15000));
    }

    void voiceControlStartsTheSpeechEngineOrSaysWhyNot() {
        EmulatedLegoTower tower("/dev/ttyS3");
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n");
        {
            // Without the speech server the wait ends with the recognition thread, with its reason.
            auto window = started({"-NOUSB"});
            QVERIFY(window->startedUp());
            QElapsedTimer clock;
            clock.start();
            // Without the sphinx folder, the call must throw with its reason within 10 s and leave
            // the voice control window hidden.
            const std::string error = errorOf([&] { window->startVoiceControlSystem(); });
            QVERIFY2(StartsWith(
                         error,
                         "(TfrmMain.startVoiceControlSystem) The speech engine could not be started: ", true),
                     error.c_str());
            QVERIFY(clock.elapsed() < 10000);
            QVERIFY(!window->voiceControl()->isVisible());
        }
        // With the speech files present, start-up may take up to 30 s.
        tree_->copyFolders(QUILLON_BIN_DIR, {"sphinx"});
        auto window = started({"-NOUSB"});
        emit window->link("Voice Control")->linkActivated("#");
        QVERIFY(window->voiceControl()->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return window->voiceControl()->startedUp(); }, 30000));
        // Asked again, the engine is running already: the window comes up at once.
        window->voiceControl()->hide();
        QElapsedTimer clock;
        clock.start();
        // The engine is already running, so a second start only shows the window, in under 2 s.
        window->startVoiceControlSystem();
        QVERIFY(window->voiceControl()->isVisible());
        QVERIFY(clock.elapsed() < 2000);
    }

    void theSkypeLinkStartsVoiceControlForTheLinkAndShowsItsWindow() {
        EmulatedLegoTower tower("/dev/ttyS3");
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n");
        tree_->copyFolders(QUILLON_BIN_DIR, {"sphinx", "audio"});
        auto window = started({"-NOUSB"});
        QVERIFY(window->link("Skype Link")->isEnabled());
        // Installed before the link is used, so a normal show at any point would set the flag.
        ShownStates voiceControlShown;
        window->voiceControl()->installEventFilter(&voiceControlShown);
        emit window->link("Skype Link")->linkActivated("#");
        QVERIFY(QTest::qWaitFor([&] { return window->voiceControl()->startedUp(); }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return window->skypeInterface()->startedUp(); }, 30000));
        QVERIFY(window->skypeInterface()->isVisible());
        QCOMPARE(window->skypeInterface()->windowTitle(), QString("Skype Interface"));
        // Voice control runs for the link without getting in the user's way: never shown but minimised.
        QVERIFY(window->voiceControl()->isMinimized());
        QVERIFY(!voiceControlShown.normal);
        // Only essential commands, and what a caller may say.
        QVERIFY(window->session()->reducedVocabulary());
        const TDynamicStringArray& phrases = window->voiceControl()->sortedPhrases();
        QVERIFY(std::find(phrases.begin(), phrases.end(), "DISPLAY_COMMAND_LIST") != phrases.end());
        QVERIFY(std::find(phrases.begin(), phrases.end(), "TERMINATE") == phrases.end());
        QVERIFY(std::find(phrases.begin(), phrases.end(), "TILT_RIGHT") == phrases.end());
        // Nobody is approved until the user names someone.
        QVERIFY(window->skypeInterface()->approvedUserBox()->text().isEmpty());
        // Saved trimmed under the SKYPE section when the window closes.
        window->skypeInterface()->approvedUserBox()->setText(" friend ");
        window->close();
        QCOMPARE(
            QString::fromStdString(
                TIniFile(tree_->configPath("quillon.ini")).readString("SKYPE", "APPROVED_REMOTE_USER", "")),
            QString("friend"));
    }

    void theWiiMoteLinkShowsTheWiiMapEditorWithOnlyActivateUntilARemoteComes() {
        EmulatedLegoTower tower("/dev/ttyS2");
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n");
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        emit window->link("WiiMote Interface")->linkActivated("#");
        TfrmWiiMapEditor* editor = window->wiiMapEditor();
        QVERIFY(editor->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return editor->started(); }, 5000));
        // Until a remote connects, only the Activate tab is shown and Play stays hidden.
        QVERIFY(editor->tabShown("tabActivate"));
        QVERIFY(!editor->tabShown("tabPlay"));
        // The workshop gave the picker a tab per command group.
        QVERIFY(window->wiiMapCommandPicker()->findChild<QWidget*>("tabMoves") != nullptr);
        window->close();
        QVERIFY(window->session() == nullptr);
        QCOMPARE(runningWorkerThreads(), 0);
    }

    void aCommandWithoutACodeStopsStartUpWithTheReport() {
        EmulatedLegoTower tower("/dev/ttyS3");
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n");
        std::string table = tree_->read("codes/ROBOSAPIEN_V1-lego-serial.txt");
        // Removes the whole Stop line with its newline: if "Stop=" starts at p and the next '\n'
        // is at p+k, k+1 characters are erased from p.
        table.erase(table.find("Stop="), table.find('\n', table.find("Stop=")) - table.find("Stop=") + 1);
        tree_->write("codes/ROBOSAPIEN_V1-lego-serial.txt", table);
        // Installed so the start-up error reaches a TExceptionDialog the test can read; it is
        // removed once the report has been checked.
        TExceptionHandler::install([] { return std::string("ROBOSAPIEN_V1"); });
        QString report;
        answerNextModal<TExceptionDialog>([&report](TExceptionDialog* dialog) {
            report = dialog->messageText()->toPlainText();
            dialog->accept();
        });
        auto window = std::make_unique<TfrmMain>(QStringList{"-NOUSB"});
        window->show();
        QVERIFY(QTest::qWaitFor([&] { return !report.isEmpty(); }, 8000));
        QCOMPARE(report,
                 QString("(TInfraredDevice.commandNameToTransmitCode) The \"Stop\" command does not have an "
                         "entry in the transmission codes table.\n(") +
                     QString::fromStdString(tree_->path("codes/ROBOSAPIEN_V1-lego-serial.txt")) + ").");
        QVERIFY(!window->startedUp());
        TExceptionHandler::uninstall();
    }
};

int main(int argc, char** argv) {
    // The emulated devices' preload library must reach this process only: the browser's helper
    // processes stall under it.
    ::unsetenv("LD_PRELOAD");
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "MainWindowTest.moc"
