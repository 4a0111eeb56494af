/*
 * Drives Velloc's robot-selection window through Qt Test in a temporary installation that init
 * builds before each test and cleanup deletes after it. Each test shows the window with
 * shownWindow, acts on it with mouse or key clicks, then checks the robot list, the help box,
 * CURRENT_ROBOT in quillon.ini, and whether the "quillon" script wrote quillon-arguments.txt. That
 * file is the only sign that the program was started, so its absence shows that nothing ran.
 * Message boxes are modal, so each test registers its answerNextModal handler before the step that
 * raises one.
 */
#include "SelectRobot.h"
#include "AppPaths.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "ModalAnswerer.h"
#include "TempTree.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <sys/stat.h>

using namespace quillon;
using quillon::testbed::answerNextModal;
using quillon::testbed::TempTree;

namespace fs = std::filesystem;

// Velloc's window in a throw-away installation whose "quillon" only records its arguments.
class SelectRobotTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempTree> tree_;

    // An absent file yields an empty string, so the tests can compare "never written" against
    // QString() directly.
    std::string quillonIniText() const {
        return tree_->exists(tree_->configPath("quillon.ini")) ? tree_->read(tree_->configPath("quillon.ini"))
                                                               : "";
    }

    // The qWaitFor result is ignored and the window is returned even if startup is not done within
    // 5000 ms; tests that depend on startup check startedUp themselves.
    std::unique_ptr<TfrmSelectRobot> shownWindow(const QStringList& arguments) {
        auto window = std::make_unique<TfrmSelectRobot>(arguments);
        window->show();
        [[maybe_unused]] const bool started = QTest::qWaitFor([&] { return window->startedUp(); }, 5000);
        return window;
    }

private slots:
    // Qt Test runs this before every test function; the codes, graphics and help folders are
    // copied from the build's bin folder because the window reads its robots and help text from
    // the installation.
    void init() {
        tree_ = std::make_unique<TempTree>();
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help"});
        // Written aside and moved in, so that a reader never sees the file half written.
        tree_->write("quillon", "#!/bin/sh\nhere=$(dirname \"$0\")\necho \"$@\" > \"$here/arguments.tmp\"\n"
                                "mv \"$here/arguments.tmp\" \"$here/quillon-arguments.txt\"\n");
        ::chmod(tree_->path("quillon").c_str(), 0755);
    }

    // Runs after every test function, so no ini file, arguments file or script carries over to the
    // next test.
    void cleanup() { tree_.reset(); }

    // With no quillon.ini the window is expected to list four robots, leave out ROBOT_ID_ALL,
    // preselect ROBOSAPIEN_V2, and show configuration-main.rtf with %ROBOT_COMMAND placeholders
    // filled and RTF control words such as \par removed.
    void preselectsTheDefaultRobotAndFillsTheHelp() {
        auto window = shownWindow({});
        // A screenshot is saved only when QUILLON_SCREENSHOTS names a folder; it is written there
        // as velloc.png.
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            window->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/velloc.png");
        }
        QVERIFY(window->startedUp());
        QCOMPARE(window->robotNames()->count(), 4);
        QVERIFY(window->robotNames()->findItems("ROBOT_ID_ALL", Qt::MatchFixedString).isEmpty());
        QVERIFY(window->robotNames()->currentItem() != nullptr);
        QCOMPARE(window->robotNames()->currentItem()->text(), QString("ROBOSAPIEN_V2"));
        QCOMPARE(window->helpBox()->documentName(), std::string("configuration-main.rtf"));
        QVERIFY(!window->helpBox()->toPlainText().isEmpty());
        QVERIFY(!window->helpBox()->toPlainText().contains("%ROBOT_COMMAND"));
        QVERIFY(!window->helpBox()->toPlainText().contains("\\par"));
        // Showing the window must not create the user data folder.
        QVERIFY(!tree_->exists(tree_->userPath("data")));
        // The File menu offers only what does something.
        QStringList enabled;
        // The menu bar's first action is taken as the File menu; separators are skipped because
        // they are never meant to be chosen.
        for (const QAction* action : window->menuBar()->actions().first()->menu()->actions()) {
            if (action->isEnabled() && !action->isSeparator()) {
                enabled << action->text();
            }
        }
        QCOMPARE(enabled, QStringList{"E&xit"});
    }

    // The stored lower-case roboraptor_v1 is expected to be preselected as ROBORAPTOR_V1, so the
    // name is matched without regard to case; OK must then store the clicked robot and pass the
    // window's own arguments to quillon.
    void okStoresTheRobotAndStartsQuillonWithTheArguments() {
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=roboraptor_v1\n");
        auto window = shownWindow({"-NOUSB"});
        QCOMPARE(window->robotNames()->currentItem()->text(), QString("ROBORAPTOR_V1"));
        const auto items = window->robotNames()->findItems("ROBOSAPIEN_V1", Qt::MatchFixedString);
        // Mouse events go to the list's viewport, at the centre of the item's visual rectangle,
        // which is where a user's click lands.
        QTest::mouseClick(window->robotNames()->viewport(), Qt::LeftButton, {},
                          window->robotNames()->visualItemRect(items.front()).center());
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        // Waits up to five seconds for the script's final rename, since quillon is started as a
        // separate process.
        QVERIFY(QTest::qWaitFor([&] { return tree_->exists("quillon-arguments.txt"); }, 5000));
        // echo ends its output with a newline, hence "-NOUSB\n".
        QCOMPARE(QString::fromStdString(tree_->read("quillon-arguments.txt")), QString("-NOUSB\n"));
        QCOMPARE(QString::fromStdString(TIniFile(tree_->configPath("quillon.ini"))
                                            .readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "")),
                 QString("ROBOSAPIEN_V1"));
        QVERIFY(!window->isVisible());
    }

    // Down on ROBOSAPIEN_V2, the last item, leaves the current item where it is, so Up lands on
    // ROBOSAPIEN_V1 and Return must store that one exactly as OK would.
    void enterOnTheListChoosesAsOkDoes() {
        auto window = shownWindow({});
        window->robotNames()->setFocus();
        QTest::keyClick(window->robotNames(), Qt::Key_Down); // from ROBOSAPIEN_V2, the last, nowhere
        QTest::keyClick(window->robotNames(), Qt::Key_Up);
        QTest::keyClick(window->robotNames(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return tree_->exists("quillon-arguments.txt"); }, 5000));
        QCOMPARE(QString::fromStdString(TIniFile(tree_->configPath("quillon.ini"))
                                            .readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "")),
                 QString("ROBOSAPIEN_V1"));
        QVERIFY(!window->isVisible());
    }

    // Both the selection and the current item are cleared, so the window has no robot to take.
    void okWithoutASelectionAsksAndWritesNothing() {
        auto window = shownWindow({});
        window->robotNames()->clearSelection();
        window->robotNames()->setCurrentItem(nullptr);
        QString message;
        answerNextModal<QMessageBox>([&message](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        QCOMPARE(message, QString("Please select a robot name or CANCEL."));
        // The expected result is that no quillon.ini was created at all.
        QCOMPARE(QString::fromStdString(quillonIniText()), QString());
        QVERIFY(!tree_->exists("quillon-arguments.txt"));
        // The window stays open so the user can still choose a robot.
        QVERIFY(window->isVisible());
    }

    // Cancel must leave an existing quillon.ini exactly as it was and start nothing.
    void cancelWritesNothingAndStartsNothing() {
        tree_->write(tree_->configPath("quillon.ini"),
                     "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOREPTILE_V1\n");
        auto window = shownWindow({});
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        // The 200 ms pause gives a quillon that was started anyway time to write its file before
        // the check that it did not.
        QTest::qWait(200);
        QCOMPARE(QString::fromStdString(quillonIniText()),
                 QString("[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOREPTILE_V1\n"));
        QVERIFY(!tree_->exists("quillon-arguments.txt"));
        // Its own position went to its own file.
        QVERIFY(TIniFile(IniFileName()).valueExists("frmSelectRobot", "Width"));
    }

    // The unknown stored name is reported while the window starts up, so the handler is registered
    // before show, and the list is still expected to hold all four robots.
    void aStoredRobotThatIsNotListedIsReported() {
        tree_->write(tree_->configPath("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=R2D2\n");
        QString message;
        answerNextModal<QMessageBox>([&message](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        // The window is created and shown directly, and the test waits for the message rather than
        // for startedUp.
        auto window = std::make_unique<TfrmSelectRobot>(QStringList{});
        window->show();
        QVERIFY(QTest::qWaitFor([&] { return !message.isEmpty(); }, 5000));
        QCOMPARE(message, QString("(robotNameToCodesFilename) Invalid robot name: R2D2."));
        QCOMPARE(window->robotNames()->count(), 4);
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot; the .moc include is needed
// because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SelectRobotTest)
#include "SelectRobotTest.moc"
