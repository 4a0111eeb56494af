#include "EmulatedLegoTower.h"
#include "ExceptionDialog.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "MainQLN.h"
#include "ModalAnswerer.h"
#include "TempTree.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QtTest>

#include <filesystem>
#include <sys/stat.h>

using namespace quillon;
using namespace quillon::testing;

namespace fs = std::filesystem;

// Quillon's main window in a throw-away installation whose "velloc" only records its arguments.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempTree> tree_;

    std::unique_ptr<TfrmMain> started(const QStringList& arguments) {
        auto window = std::make_unique<TfrmMain>(arguments);
        window->show();
        [[maybe_unused]] const bool done =
            QTest::qWaitFor([&] { return window->startedUp() || window->firstRun(); }, 8000);
        return window;
    }

private slots:
    void init() {
        tree_ = std::make_unique<TempTree>();
        for (const char* folder : {"codes", "graphics", "help", "docs"}) {
            fs::copy(fs::path(QUILLON_BIN_DIR) / folder, tree_->path(folder), fs::copy_options::recursive);
        }
        tree_->write("velloc", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/velloc-arguments.txt\"\n");
        ::chmod(tree_->path("velloc").c_str(), 0755);
    }

    void cleanup() { tree_.reset(); }

    void firstRunHandsOverToVelloc() {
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
        QVERIFY(QTest::qWaitFor([&] { return tree_->exists("velloc-arguments.txt"); }, 5000));
        QCOMPARE(QString::fromStdString(tree_->read("velloc-arguments.txt")), QString("-NOUSB\n"));
        QVERIFY(!tree_->exists("data"));
    }

    void startsUpForTheRobotWithItsTower() {
        EmulatedLegoTower tower("/dev/ttyS2");
        tree_->write("quillon.ini", "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=robosapien_v1\n");
        auto window = started({"-NOUSB"});
        QVERIFY(window->startedUp());
        QVERIFY(window->windowTitle().endsWith(", current Robot: ROBOSAPIEN_V1"));
        QVERIFY(tree_->exists("data/ROBOSAPIEN_V1/script_files/default"));
        QCOMPARE(window->tipsBox()->documentName(), std::string("main-form-instructions.rtf"));
        QVERIFY(!window->link("Script Editor")->isEnabled());
        QCOMPARE(window->link("Script Editor")->toolTip(), QString("Coming soon"));
        QVERIFY(window->link("Choose Robot")->isEnabled());
        QVERIFY(!TIniFile(tree_->path("quillon.ini"))
                     .readString("MAIN_CONFIGURATION", "USER_SIGNATURE", "")
                     .empty());
        QVERIFY(tree_->read("quillon-errors.txt").find(">>>> Program startup.") != std::string::npos);
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            window->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/main-window.png");
        }
        // A live command reaches the robot through the engine and the tower.
        window->setPlayCommandNow("Stop");
        QVERIFY(tower.waitForFrames(1, std::chrono::seconds(3)));
        QCOMPARE(tower.frames().front().code, 0x8Eu);
        window->close();
        QVERIFY(window->session() == nullptr);
    }

    void aCommandWithoutACodeStopsStartUpWithTheReport() {
        EmulatedLegoTower tower("/dev/ttyS3");
        tree_->write("quillon.ini", "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V1\n");
        std::string table = tree_->read("codes/ROBOSAPIEN_V1-lego-serial.txt");
        table.erase(table.find("Stop="), table.find('\n', table.find("Stop=")) - table.find("Stop=") + 1);
        tree_->write("codes/ROBOSAPIEN_V1-lego-serial.txt", table);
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
                         "entry in the transmission codes table."));
        QVERIFY(!window->startedUp());
        TExceptionHandler::uninstall();
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
