/*
 * Drives the command-details window through QtTest on a temporary installation, with a real
 * session, its play thread, and an emulated tower that decodes the frames the session sends. init
 * builds these in dependency order and cleanup destroys them in reverse. Helpers find controls by
 * object name, click them as a user would, and read the next code the tower decodes. The tests
 * cover timing with the stopwatch, the marking of edited commands, Cancel and OK questions
 * answered through answerNextModal, a save that fails on a read-only folder, and buttons pressed
 * with nothing selected.
 */
#include "EditCommandDetails.h"
#include "CommandDetails.h"
#include "EmulatedLegoTower.h"
#include "FileHelpers.h"
#include "InstructionsBox.h"
#include "ModalAnswerer.h"
#include "QuillonSession.h"
#include "ReadOnlyFolder.h"
#include "RecordingBus.h"
#include "RobotList.h"
#include "TempTree.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

// Edit Command Details for a Robosapien V1 on a throw-away installation, its LEGO tower emulated on
// /dev/ttyS2, so what the window plays reaches the robot as it would.
class EditCommandDetailsTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary installation and is reset last in cleanup, so the files the session and
    // window use outlive both of them.
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<TRobotList> robots_;
    // A plain member, so it outlives every pointer that cleanup resets; the session is given its
    // address.
    TRecordingBus bus_;
    std::unique_ptr<EmulatedLegoTower> tower_; // outlives the session that talks to it
    std::unique_ptr<TQuillonSession> session_;
    std::unique_ptr<TfrmEditCommandDetails> window_;

    // Returns once the window reports that it has started up, waiting at most five seconds. Tests
    // call it before touching any control.
    void open() {
        window_->open();
        QVERIFY(QTest::qWaitFor([&] { return window_->startedUp(); }, 5000));
    }

    // Stops the whole run with qFatal when the name is missing, so a renamed control fails loudly
    // instead of leading to a null dereference.
    template <class Control> Control* control(const char* name) const {
        auto* found = window_->findChild<Control*>(name);
        if (found == nullptr) {
            qFatal("no control %s", name);
        }
        return found;
    }
    QListWidget* list() const { return control<QListWidget>("lstCommands"); }
    QLineEdit* newTiming() const { return control<QLineEdit>("txtNewDefaultWaitTime"); }
    QPushButton* stopwatch() const { return control<QPushButton>("cmdStartStopTiming"); }
    QCheckBox* essential() const { return control<QCheckBox>("chkEssentialCommand"); }
    // A check box in a layout is wider than its box and text; its box is on the left.
    void click(const char* name) const {
        auto* button = control<QAbstractButton>(name);
        // Check boxes are clicked 8 pixels from the left edge at half height, which lands on the
        // box; other buttons are clicked at their centre.
        const QPoint at = qobject_cast<QCheckBox*>(button) != nullptr ? QPoint(8, button->height() / 2)
                                                                      : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }

    // Clicks the command's item, marked or not.
    void select(const QString& name) const {
        QListWidget* commands = list();
        for (int i = 0; i < commands->count(); ++i) {
            QListWidgetItem* item = commands->item(i);
            // An item whose copy differs from the database is shown with a "[*]" prefix, so both
            // forms of the name must match.
            if (item->text() == name || item->text() == "[*]" + name) {
                // Scrolled into view first, so the item's rectangle lies inside the viewport that
                // receives the click.
                commands->scrollToItem(item);
                QTest::mouseClick(commands->viewport(), Qt::LeftButton, {},
                                  commands->visualItemRect(item).center());
                // The click must have made the item current; otherwise the test fails here instead
                // of going on to edit the wrong command.
                QCOMPARE(commands->currentItem(), item);
                return;
            }
        }
        QFAIL(qPrintable("no command " + name));
    }

    void typeTiming(const QString& text) const {
        // Ctrl+A selects the old text, so the typed text replaces it instead of being appended to
        // it.
        QTest::keyClick(newTiming(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(newTiming(), text);
    }

    TCommandDetails& record(const char* name) const {
        return session_->commandDatabase().getCommandByName(name);
    }
    const std::string& codesFile() const { return session_->commandDatabase().fileName(); }

    // Frames the tower has decoded since `before`, waiting for at least one more.
    uint32_t nextCode(size_t before) const {
        // Returns 0 when no new frame arrives within 3 s, and 0 then fails the caller's
        // comparison. Index `before` is the first frame decoded after the caller took its count.
        if (!tower_->waitForFrames(before + 1, 3s)) {
            return 0;
        }
        return tower_->frames()[before].code;
    }

private slots:
    void init() {
        tree_ = std::make_unique<TempTree>();
        // Copies the shipped data folders, so edits and saves land in the temporary tree and not
        // in the build output.
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help", "docs", "video"});
        tower_ = std::make_unique<EmulatedLegoTower>("/dev/ttyS2");
        robots_ = std::make_unique<TRobotList>();
        session_ = std::make_unique<TQuillonSession>(*robots_, "ROBOSAPIEN_V1", TDynamicStringArray{"-NOUSB"},
                                                     &bus_, 4242);
        // Started before the window is built, so the commands the window plays reach the tower.
        session_->startPlayThread();
        window_ = std::make_unique<TfrmEditCommandDetails>(*session_);
    }

    void cleanup() {
        // Destroys in the reverse order of creation: the window is built on the session, so it
        // goes first.
        window_.reset();
        session_.reset();
        tower_.reset();
        robots_.reset();
        tree_.reset();
    }

    // OK saves only after a Yes. Until then the database and its file stay as they were, and the
    // save keeps the old file text as a backup.
    void aMeasuredTimingReachesTheDatabaseAndItsFileOnOk() {
        const std::string before = loadStringFromFile(codesFile());
        open();
        QCOMPARE(window_->windowTitle(), QString("Edit Command Details"));
        QCOMPARE(list()->count(), session_->commandDatabase().getCommandCount());
        // With nothing selected, both timing fields show 0.
        QCOMPARE(control<QLabel>("lblDefaultWaitTime")->text(), QString("0"));
        QCOMPARE(newTiming()->text(), QString("0"));
        QCOMPARE(window_->instructions()->documentName(),
                 std::string("main-form-edit-command-details-info.rtf"));
        select("Walk_Forward");
        QCOMPARE(control<QLabel>("lblDefaultWaitTime")->text(), QString("3000"));
        QCOMPARE(newTiming()->text(), QString("3000"));
        QVERIFY(essential()->isChecked());

        // The stopwatch starts with the command on its way to the robot.
        const size_t sent = tower_->frames().size();
        // The frame count taken just before this lets nextCode pick out the command the stopwatch
        // sends. outer spans from before the start click to after the stop click, while inner
        // starts after the start click, so the true elapsed time lies between the two.
        QElapsedTimer outer;
        outer.start();
        QTest::mouseClick(stopwatch(), Qt::LeftButton);
        QElapsedTimer inner;
        inner.start();
        QCOMPARE(stopwatch()->text(), QString("STOP TIMING"));
        // While the stopwatch runs, every control that could change the selection, the edits or
        // the window's state is disabled.
        for (const char* name : {"lstCommands", "txtNewDefaultWaitTime", "chkEssentialCommand", "cmdTest",
                                 "cmdReset", "cmdOk", "cmdCancel"}) {
            QVERIFY2(!control<QWidget>(name)->isEnabled(), name);
        }
        QCOMPARE(nextCode(sent), 134u);
        // Nothing closes the window while the stopwatch runs.
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(window_->isVisible());
        // Waits until at least 850 ms have passed since the start click before stopping.
        QVERIFY(QTest::qWaitFor([&] { return inner.elapsed() >= 850; }, 5000));
        QTest::mouseClick(stopwatch(), Qt::LeftButton);
        const qint64 longest = outer.elapsed();

        const int measured = newTiming()->text().toInt();
        // The measured timing must be a multiple of 100. The floor of 800 allows a time of 850 ms
        // or more to be rounded down, and the value can never exceed the time between the two
        // clicks.
        QVERIFY2(measured % 100 == 0 && measured >= 800 && measured <= longest,
                 qPrintable(newTiming()->text()));
        QCOMPARE(stopwatch()->text(), QString("START TIMING"));
        QVERIFY(list()->isEnabled() && control<QPushButton>("cmdOk")->isEnabled());
        // The measured value goes into the window's working copy at the current row, not into the
        // database.
        QCOMPARE(window_->copyAt(list()->currentRow()).defaultWaitTime, measured);
        // Only OK writes.
        QCOMPARE(record("Walk_Forward").defaultWaitTime, 3000);
        QCOMPARE(loadStringFromFile(codesFile()), before);

        QString question;
        // Armed before the click, because the question opens as a modal box while the click is
        // being handled.
        answerNextModal<QMessageBox>([&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        click("cmdOk");
        QCOMPARE(question, QString("Overwrite current command details with the changes you just made?"));
        QVERIFY(!window_->isVisible());
        QCOMPARE(record("Walk_Forward").defaultWaitTime, measured);
        QVERIFY(loadStringFromFile(codesFile())
                    .find("ITEM: Walk_Forward, " + std::to_string(measured) +
                          ", Walk Forward, WALK FORWARD | GO FORWARD, Moves, 0, true, none, 1, true\r\n") !=
                std::string::npos);
        // The file's previous text is kept beside it with the extension .~txt.
        QCOMPARE(loadStringFromFile(changeFileExt(codesFile(), ".~txt")), before);

        // Opened again, the list shows the database as it is now; OK without a change asks nothing.
        open();
        select("Walk_Forward");
        QCOMPARE(control<QLabel>("lblDefaultWaitTime")->text(), QString::number(measured));
        // Records the text of any modal box that opens; an empty list afterwards proves that OK
        // asked nothing.
        ModalRecorder unexpected;
        click("cmdOk");
        QVERIFY(!window_->isVisible());
        QCOMPARE(unexpected.seen, QStringList());
    }

    // Cancel asks first: Yes returns to editing with the edits intact, and No throws them away.
    // After No, the database and the file are unchanged and no backup exists.
    void cancelLeavesEverythingAsItWas() {
        const std::string before = loadStringFromFile(codesFile());
        open();
        select("Burp");
        QVERIFY(essential()->isChecked());
        // The essential box marks the item while the copy differs from the database.
        click("chkEssentialCommand");
        QCOMPARE(list()->currentItem()->text(), QString("[*]Burp"));
        // Unchecking the essential box clears enableVoiceReco in the copy, so that box edits this
        // field.
        QVERIFY(!window_->copyAt(list()->currentRow()).enableVoiceReco);
        // A marked command still plays under its own name.
        const size_t sent = tower_->frames().size();
        // Test still sends the command's code while the item is marked.
        click("cmdTest");
        QCOMPARE(nextCode(sent), 194u);
        click("chkEssentialCommand");
        QCOMPARE(list()->currentItem()->text(), QString("Burp"));

        // A typed timing goes into the copy at once; text that is no number leaves it alone.
        typeTiming("1234");
        // Typing 1234 updates the copy at once.
        QCOMPARE(window_->copyAt(list()->currentRow()).defaultWaitTime, 1234);
        // Appending x gives '1234x', which does not parse, so the copy keeps 1234 and the status
        // text shows the parse error.
        QTest::keyClicks(newTiming(), "x");
        QCOMPARE(window_->copyAt(list()->currentRow()).defaultWaitTime, 1234);
        QVERIFY(window_->statusText().startsWith("'1234x' is not a valid integer value"));
        // Backspace brings the text back to 1234, which still differs from the database value of
        // 2000.
        QTest::keyClick(newTiming(), Qt::Key_Backspace);
        // A changed timing marks the item as the essential box does, and the old one unmarks it.
        QCOMPARE(list()->currentItem()->text(), QString("[*]Burp"));
        // Typing the database's own 2000 unmarks the item, so marking follows equality with the
        // database and not whether anything was typed.
        typeTiming("2000");
        QCOMPARE(list()->currentItem()->text(), QString("Burp"));
        typeTiming("1234");
        QCOMPARE(list()->currentItem()->text(), QString("[*]Burp"));
        // Unchecking essential again leaves two differing fields in the copy before Cancel.
        click("chkEssentialCommand");
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            window_->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/edit-command-details.png");
        }

        // Cancel asks first; Yes goes back to editing, No throws the changes away.
        const QString question =
            "If you Cancel now you will lose the changes you have made.  Return to the editing form?";
        // The first answer is Yes, which must keep the window open with the item still marked.
        QString asked;
        answerNextModal<QMessageBox>([&asked](QMessageBox* box) {
            asked = box->text();
            // The answers say what they do.
            QCOMPARE(box->button(QMessageBox::Yes)->text(), QString("Return to Editing"));
            QCOMPARE(box->button(QMessageBox::No)->text(), QString("Discard Changes"));
            box->button(QMessageBox::Yes)->click();
        });
        click("cmdCancel");
        QCOMPARE(asked, question);
        QVERIFY(window_->isVisible());
        QCOMPARE(list()->currentItem()->text(), QString("[*]Burp"));
        asked.clear();
        answerNextModal<QMessageBox>([&asked](QMessageBox* box) {
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        click("cmdCancel");
        QCOMPARE(asked, question);
        QVERIFY(!window_->isVisible());
        // After Discard Changes, the database still holds 2000 with voice recognition on.
        QCOMPARE(record("Burp").defaultWaitTime, 2000);
        QVERIFY(record("Burp").enableVoiceReco);
        QCOMPARE(loadStringFromFile(codesFile()), before);
        // No backup was written, because nothing was saved.
        QVERIFY(!fileExists(changeFileExt(codesFile(), ".~txt")));
        // The next opening starts from the database again.
        open();
        // Reopening rebuilds the list from the database, so the discarded edits do not come back.
        select("Burp");
        QCOMPARE(newTiming()->text(), QString("2000"));
        QCOMPARE(list()->currentItem()->text(), QString("Burp"));
    }

    // While the folder is read-only, OK first asks the question and then shows a failure. The
    // window must stay open with the database, the file and the unsaved edits all intact.
    void aSaveThatFailsLosesNothing() {
        const std::string before = loadStringFromFile(codesFile());
        open();
        select("Turn_Right");
        typeTiming("2500");
        QStringList shown;
        {
            // The scope ends the read-only state before the second OK, which is then able to save.
            ReadOnlyFolder folder(extractFilePath(codesFile()));
            // The failure box opens only after Yes is clicked, so its handler is armed from inside
            // the question's handler, just before that click.
            answerNextModal<QMessageBox>([&shown](QMessageBox* box) {
                shown << box->text();
                answerNextModal<QMessageBox>([&shown](QMessageBox* failure) {
                    shown << failure->text();
                    failure->accept();
                });
                box->button(QMessageBox::Yes)->click();
            });
            click("cmdOk");
        }
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[1].startsWith(
                     "The command details were not saved; the robot's commands and their file are "
                     "as they were.\r\n\r\n(TRobosapienCommands.SaveToFile) Unable to make the backup "
                     "copy: "),
                 qPrintable(shown[1]));
        QVERIFY(window_->isVisible());
        // The failed save leaves the in-memory database at 2000, not at the edited 2500.
        QCOMPARE(record("Turn_Right").defaultWaitTime, 2000);
        QCOMPARE(loadStringFromFile(codesFile()), before);
        // The edits are still in the window: once the folder can be written, OK saves them.
        QCOMPARE(window_->copyAt(list()->currentRow()).defaultWaitTime, 2500);
        // A single Yes is enough now, because the folder can be written.
        answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        click("cmdOk");
        QVERIFY(!window_->isVisible());
        QCOMPARE(record("Turn_Right").defaultWaitTime, 2500);
        // A fresh database read from the file confirms that 2500 reached the disk and was not only
        // kept in memory.
        QCOMPARE(
            TRobosapienCommands("ROBOSAPIEN_V1", codesFile()).getCommandByName("Turn_Right").defaultWaitTime,
            2500);
    }

    // Each row names a button to click with nothing selected and the exact message that must
    // appear.
    void nothingSelected_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("stopwatch") << "cmdStartStopTiming"
                                   << "Please select a command first from the command list.";
        QTest::newRow("test") << "cmdTest"
                              << "Please select a command first from the command list.";
        QTest::newRow("essential box") << "chkEssentialCommand"
                                       << "Please select a command first from the command list and edit it.";
    }

    void nothingSelected() {
        QFETCH(QString, button);
        QFETCH(QString, message);
        open();
        const size_t sent = tower_->frames().size();
        ModalRecorder shown;
        click(qPrintable(button));
        // The message may appear after the click has returned, so the test waits up to three
        // seconds for it.
        QVERIFY(QTest::qWaitFor([&] { return !shown.seen.isEmpty(); }, 3000));
        QCOMPARE(shown.seen, QStringList{message});
        // The stopwatch must not have started.
        QCOMPARE(stopwatch()->text(), QString("START TIMING"));
        // Reset needs no selection: it sends the robot's reset command.
        click("cmdReset");
        // Reset sends its frame even though no command is selected.
        QCOMPARE(nextCode(sent), 174u);
    }
};

QTEST_MAIN(EditCommandDetailsTest)
#include "EditCommandDetailsTest.moc"
