/*
 * Drives the Transfer window end to end with Qt Test: each test gets a fresh temporary
 * installation in init(), builds a session, script shop and window over it with open(), loads a
 * generated script, clicks buttons, and compares the codes the shared emulated tower recorded. The
 * tower lives for the whole run, so framesBefore_ marks where the current session's frames begin
 * in its log. Browser tests call serveBank() before open(), then steer a QWebEngineView through
 * JavaScript and real mouse clicks. Message boxes are answered in advance with answerNextModal,
 * and cleanup() destroys objects in the reverse order of the references between them.
 */
#include "EmulatedLegoTower.h"
#include "FileHelpers.h"
#include "InstructionsBox.h"
#include "ModalAnswerer.h"
#include "QuillonSession.h"
#include "RecordingBus.h"
#include "RobotList.h"
#include "ScriptBankBrowser.h"
#include "ScriptBankServer.h"
#include "ScriptFile.h"
#include "ScriptPlayControl.h"
#include "ScriptShop.h"
#include "TempTree.h"
#include "Transfer.h"
#include "WorkshopHost.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <cstdlib>
#include <filesystem>

using namespace quillon;
using namespace quillon::testbed;

namespace fs = std::filesystem;

namespace {

// Robosapien V1 codes as the tower decodes them.
constexpr uint32_t kReset = 0xAE;
constexpr uint32_t kProgramLeftSensor = 0x93;
constexpr uint32_t kProgramPlay = 0x91;
constexpr uint32_t kStop = 0x8E;
constexpr uint32_t kBurp = 0xC2;
constexpr uint32_t kRoar = 0xCE;

// Pauses shortened: three seconds become 300 ms, well above what the tower needs to wake up (100 ms)
// and send a frame on a loaded machine, so that no command takes the place of the one before.
constexpr double kPauseScale = 0.1;

// isShuttingDown always answers false here, and requests for the main screen or video help are
// ignored, so the window runs with nothing behind these calls.
struct TestHost : TWorkshopHost {
    bool isShuttingDown() const override { return false; }
    void showMainScreen() override {}
    void showVideoHelp(const std::string&) override {}
};

// A script file of one chain of these commands, each block with the given wait time, or its own
// when waits are given.
std::string chain(const std::vector<std::string>& commands, int waitTime = -1,
                  const std::vector<int>& waits = {}) {
    // Every script starts with this settings line; each block then adds one line. For example,
    // chain({"Burp", "Roar"}) adds "Burp_0, Burp, 25, 51, 125, 36, start, Roar_1, , , -1, " and
    // "Roar_1, Roar, 25, 87, 125, 36, Burp_0, , , , -1, ".
    std::string text = "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \r\n";
    for (size_t i = 0; i < commands.size(); ++i) {
        // A block's own entry in waits wins over waitTime; past the end of waits, waitTime
        // applies. So waits {-1, 7000, -1} gives only the middle block 7000.
        const int wait = i < waits.size() ? waits[i] : waitTime;
        // The index makes ids unique when a command repeats: ten Burps become Burp_0 to Burp_9.
        const std::string id = commands[i] + "_" + std::to_string(i);
        // North points to the previous block, or to "start" for the first; south points to the
        // next, and stays empty on the last. The blocks therefore form one unbroken chain.
        const std::string north = i == 0 ? "start" : commands[i - 1] + "_" + std::to_string(i - 1);
        const std::string south =
            i + 1 < commands.size() ? commands[i + 1] + "_" + std::to_string(i + 1) : "";
        // Blocks are stacked 36 apart starting at 51, so their y values run 51, 87, 123 and so on.
        text += id + ", " + commands[i] + ", 25, " + std::to_string(51 + 36 * static_cast<int>(i)) +
                ", 125, 36, " + north + ", " + south + ", , , " + std::to_string(wait) + ", \r\n";
    }
    return text;
}

// Runs JavaScript in the page, which answers asynchronously, and spins the event loop for up to 10
// seconds until the callback has stored its result.
QVariant runScript(QWebEngineView* view, const QString& code) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(code, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    // The timeout is ignored on purpose: if no answer comes, the caller gets an invalid QVariant,
    // and its toList() or toString() comes out empty.
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

// Clicks a page element (the middle of its first line) with the mouse, as a user would, once it
// stays where it is: the page may still be laying out after its title arrived.
void clickElement(QWebEngineView* view, const QString& id) {
    // Returns the centre of the element's first client rectangle in page coordinates, or an empty
    // array when no element has that id.
    const QString measure =
        QString("(function(){var e=document.getElementById('%1'); if (!e) return [];"
                "var r=e.getClientRects()[0]; return [r.left + r.width / 2, r.top + r.height / 2];})()")
            .arg(id);
    QVariantList box;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Two measurements 100 ms apart must agree and the document must be complete before
            // the point is used. This way, a layout that is still moving the element cannot make
            // the click miss.
            const QVariantList before = runScript(view, measure).toList();
            QTest::qWait(100);
            box = runScript(view, measure).toList();
            return box.size() == 2 && box == before &&
                   runScript(view, "document.readyState").toString() == "complete";
        },
        10000));
    // The page coordinates are truncated to whole pixels and used directly as widget coordinates.
    const QPoint point(static_cast<int>(box[0].toDouble()), static_cast<int>(box[1].toDouble()));
    // Input goes to the view's focus proxy when it has one, because that child widget receives the
    // view's mouse events; otherwise it goes to the view itself.
    QWidget* target = view->focusProxy() != nullptr ? view->focusProxy() : view;
    // Move, press and release are sent as separate events with short pauses between them, rather
    // than as a single mouseClick.
    QTest::mouseMove(target, point);
    QTest::qWait(50);
    QTest::mousePress(target, Qt::LeftButton, {}, point);
    QTest::qWait(50);
    QTest::mouseRelease(target, Qt::LeftButton, {}, point);
}

// Folder for optional screenshots, taken from the environment. Tests save a grab only when this is
// non-empty.
QString screenshots() {
    return qEnvironmentVariable("QUILLON_SCREENSHOTS");
}

} // namespace

// The Transfer window on a throw-away installation with the workshop beside it, for a Robosapien V1
// on an emulated LEGO tower unless a test asks otherwise.
class TransferWindowTest : public QObject {
    Q_OBJECT

private:
    // Throw-away installation, created in init() and reset last in cleanup(), after everything
    // that reads from it.
    std::unique_ptr<TempTree> tree_;
    // One tower for the whole run: an emulated node keeps some of the emulation's descriptors after
    // it goes, and the emulation has room for only so many. It outlives every session.
    std::unique_ptr<EmulatedLegoTower> tower_;
    // Size of the tower's frame log when open() ran. If earlier tests left 8 frames, frames()
    // starts at the ninth.
    size_t framesBefore_ = 0;
    // Replaced on every open(), so each session reads the code files as they are on disk at that
    // moment.
    std::unique_ptr<TRobotList> robots_;
    // Passed to the session by pointer. As a plain member it outlives every session that cleanup()
    // resets.
    TRecordingBus bus_;
    // The shop and the window are both built on this session, so it must be reset after them.
    std::unique_ptr<TQuillonSession> session_;
    TestHost host_;
    std::unique_ptr<TfrmScriptShop> shop_;
    // Built with references to the session and the shop; cleanup() and the tests reset it first.
    std::unique_ptr<TfrmTransfer> window_;
    // Set only by serveBank(); reset in cleanup() before the tree whose folder it serves.
    std::unique_ptr<TScriptBankServer> bank_;

    // Order matters here: the frame mark comes first, then a new robot list and session, then the
    // running play thread, then the shop, which must report startedUp before the window is built
    // on it. The pause scale is set before show().
    void open(const std::string& robot = "ROBOSAPIEN_V1") {
        framesBefore_ = tower_->frames().size();
        robots_ = std::make_unique<TRobotList>();
        session_ =
            std::make_unique<TQuillonSession>(*robots_, robot, TDynamicStringArray{"-NOUSB"}, &bus_, 4242);
        session_->startPlayThread();
        shop_ = std::make_unique<TfrmScriptShop>(*session_, host_);
        shop_->show();
        QVERIFY(QTest::qWaitFor([&] { return shop_->startedUp(); }, 5000));
        window_ = std::make_unique<TfrmTransfer>(*session_, *shop_, host_);
        // With a scale of 0.1, a three-second pause in a transfer lasts 300 ms.
        window_->setPauseScaleForTests(kPauseScale);
        window_->show();
        QVERIFY(QTest::qWaitFor([&] { return window_->startedUp(); }, 5000));
    }

    // Serves a copy of the example bank and points the setting at it; open() comes after.
    void serveBank() {
        // The bank folder is copied only for the tests that need it. The written quillon.ini holds
        // just this one setting.
        tree_->copyFolders(QUILLON_BIN_DIR, {"scriptbank"});
        bank_ = std::make_unique<TScriptBankServer>(QString::fromStdString(tree_->path("scriptbank")));
        // The test fails here if the server cannot listen.
        QVERIFY(bank_->listen());
        tree_->write(tree_->configPath("quillon.ini"),
                     "[MAIN_CONFIGURATION]\nSCRIPT_BANK_URL=" + bank_->rootAddress().toStdString() + "\n");
    }

    // Needs open() to have run first. The script is written into this robot's script folder,
    // replacing any file with the same name, and then loaded into the shop from there.
    void loadScript(const std::string& text, const std::string& name = "test.rsm") {
        const std::string file = session_->layout().buildScriptFilespec(session_->robotName(), name);
        StringToFile(text, file);
        shop_->LoadScript(file);
    }

    // The frames this test's session sent, as codes.
    std::vector<ReceivedFrame> frames() const {
        // Copies the tower's whole log, then keeps only the part after framesBefore_.
        const auto all = tower_->frames();
        return std::vector<ReceivedFrame>(all.begin() + static_cast<std::ptrdiff_t>(framesBefore_),
                                          all.end());
    }
    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> result;
        for (const auto& frame : frames()) {
            result.push_back(frame.code);
        }
        return result;
    }

    // Looks the widget up by object name anywhere under the window; defaults to QPushButton. If it
    // is missing, a warning names it and nullptr is returned.
    template <class T = QPushButton> T* child(const char* name) const {
        T* found = window_->findChild<T*>(name);
        if (found == nullptr) {
            qWarning("no child %s", name);
        }
        return found;
    }

    void click(const char* name) { QTest::mouseClick(child(name), Qt::LeftButton); }

    // Clicks a transfer button and waits until the transfer has ended.
    void transfer(const char* button) {
        // The spy exists before the click, so a transferFinished signal emitted during the click
        // itself is caught; count() == 1 covers that case without waiting.
        QSignalSpy finished(window_.get(), &TfrmTransfer::transferFinished);
        click(button);
        QVERIFY(finished.count() == 1 || finished.wait(30000));
        // The tower reports a frame once its line has been idle a little while.
        QTest::qWait(300);
    }

    // Clicks a transfer button and, once the tower has seen `frames` frames, runs `action` while the
    // transfer goes on; returns when the transfer has ended.
    void duringTransfer(const char* button, size_t frames, const std::function<void()>& action) {
        // A 10 ms timer polls the frame count while transfer() spins the event loop. The done flag
        // makes the action run only once.
        bool done = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &watch, [&] {
            // Here, this->frames() is the member function, as opposed to the size_t parameter with
            // the same name. The threshold counts only this session's frames, which is why the
            // second call in the abort test passes before + 3.
            if (!done && this->frames().size() >= frames) {
                done = true;
                action();
            }
        });
        watch.start(10);
        transfer(button);
        // Fails if the transfer ended before the tower saw enough frames for the action to run.
        QVERIFY(done);
    }

    bool tabShown(const char* name) const {
        QTabWidget* tabs = window_->transferTabs();
        // The tab is found by its page widget's object name.
        return tabs->isTabVisible(tabs->indexOf(window_->findChild<QWidget*>(name)));
    }

    std::string downloadedFolder() const {
        // Tests append file names directly to this path.
        return session_->layout().downloadedScriptsPath(session_->robotName());
    }

private slots:
    // Built once before the first test and destroyed after the last; framesBefore_ separates each
    // test's frames.
    void initTestCase() { tower_ = std::make_unique<EmulatedLegoTower>("/dev/ttyS2"); }
    void cleanupTestCase() { tower_.reset(); }

    void init() {
        // Each test starts from a fresh copy of the data folders. The scriptbank folder is added
        // only by serveBank().
        tree_ = std::make_unique<TempTree>();
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help", "docs", "video"});
    }

    void cleanup() {
        // Teardown runs window, shop, session, robot list, matching the order in which each holds
        // references to the next. The bank server and then the tree go last.
        window_.reset();
        shop_.reset();
        session_.reset();
        robots_.reset();
        bank_.reset();
        tree_.reset();
    }

    // Checks the ROBOSAPIEN_V1 layout: only its tab is shown, both help documents and the status
    // match, its shortcut buttons are visible and the vision toggle is hidden, all six slot
    // buttons are enabled, and the no-codes note stays hidden.
    void onlyTheRobotsTabWithItsHelpAndShortcuts() {
        open();
        QVERIFY(tabShown("tabROBOSAPIEN_V1"));
        for (const char* other : {"tabROBOSAPIEN_V2", "tabROBOPET_V1", "tabROBOREPTILE_V1", "tabROBOQUAD_V1",
                                  "tabROBORAPTOR_V1", "tabGeneral"}) {
            QVERIFY2(!tabShown(other), other);
        }
        QCOMPARE(window_->windowTitle(), QString("Transfer Script"));
        QCOMPARE(window_->helpBox()->documentName(), std::string("transfer.rtf"));
        QCOMPARE(window_->helpBoxByRobot()->documentName(), std::string("transfer-ROBOSAPIEN_V1.rtf"));
        QCOMPARE(window_->statusText(0), QString(" IDLE"));
        // Shortcuts for the labels the robot has; Listen stands in for guard mode on this model.
        for (const char* shown : {"cmdStop", "cmdReset", "cmdWakeUp", "cmdGuard"}) {
            QVERIFY2(child(shown)->isVisibleTo(window_.get()), shown);
        }
        QVERIFY(!child("cmdToggleVision")->isVisibleTo(window_.get()));
        // Every slot of this robot can be filled.
        for (const char* button : {"cmdLeftTouchSensor", "cmdRightTouchSensor", "cmdSonicSensor", "cmdMaster",
                                   "cmdLeftTouchClear", "cmdMasterClear"}) {
            QVERIFY2(child(button)->isEnabled(), button);
        }
        QVERIFY(!window_->transferTabs()
                     ->currentWidget()
                     ->findChild<QLabel*>("lblNoCodes")
                     ->isVisibleTo(window_.get()));
        QCOMPARE(child("cmdDownloadScript")->toolTip(),
                 QString("Visit The Zentrove to browse and download scripts."));
        // Closing only hides it while the program runs.
        window_->close();
        QVERIFY(!window_->isVisible());
        QVERIFY(window_->startedUp());
    }

    void slotsWhoseCodesAreUnknownSaySoAndStayOff() {
        // On ROBOSAPIEN_V2, all six slot buttons are disabled, and the note names each Program_
        // label whose code is unknown.
        open("ROBOSAPIEN_V2");
        QVERIFY(tabShown("tabROBOSAPIEN_V2"));
        for (const char* button : {"cmdVisionSensor2", "cmdSonicSensor2", "cmdMaster2",
                                   "cmdClearVisionSensor2", "cmdClearSonicSensor2", "cmdClearMaster2"}) {
            QVERIFY2(!child(button)->isEnabled(), button);
        }
        auto* note = window_->transferTabs()->currentWidget()->findChild<QLabel*>("lblNoCodes");
        QVERIFY(note->isVisibleTo(window_.get()));
        for (const char* name :
             {"Program_Vision", "Program_Exit", "Program_Clear", "Program_Sound", "Program_Master"}) {
            QVERIFY2(note->text().contains(name), name);
        }
        QVERIFY(child("cmdToggleVision")->isVisibleTo(window_.get()));
        if (!screenshots().isEmpty()) {
            window_->grab().save(screenshots() + "/transfer-unknown-codes.png");
        }
        // Clicking a switched-off button sends nothing.
        loadScript(chain({"Roar"}));
        // A click on a disabled button emits no clicked signal. The window therefore stays idle,
        // and after the tower's 300 ms reporting delay no frame has arrived.
        QTest::mouseClick(child("cmdMaster2"), Qt::LeftButton);
        QVERIFY(!window_->busy());
        QTest::qWait(300);
        QVERIFY(frames().empty());
    }

    void robotsWithoutAMemoryShowTheirNote() {
        // The first half checks ROBORAPTOR_V1's own tab and help. The session is then torn down so
        // the code files and robot list can be edited before the next open().
        open("ROBORAPTOR_V1");
        QVERIFY(tabShown("tabROBORAPTOR_V1"));
        QVERIFY(!tabShown("tabGeneral"));
        QCOMPARE(window_->helpBoxByRobot()->documentName(), std::string("transfer-ROBORAPTOR_V1.rtf"));
        window_.reset();
        shop_.reset();
        session_.reset();

        // A robot the window has no tab for gets the General tab and the general help.
        for (const char* suffix : {"-codes.txt", "-lego-serial.txt", "-uirt.txt"}) {
            // TOYBOT_V1 gets copies of all three of ROBORAPTOR_V1's code files, plus a line in the
            // robot list. This makes it a usable robot that has no tab of its own.
            tree_->write(std::string("codes/TOYBOT_V1") + suffix,
                         tree_->read(std::string("codes/ROBORAPTOR_V1") + suffix));
        }
        tree_->write("codes/ROBOT-LIST.TXT",
                     tree_->read("codes/ROBOT-LIST.TXT") + "9, TOYBOT_V1, false, false\n");
        open("TOYBOT_V1");
        QVERIFY(tabShown("tabGeneral"));
        QCOMPARE(window_->transferTabs()->currentWidget()->objectName(), QString("tabGeneral"));
        // For every tab, it is visible exactly when its text is "General".
        for (int i = 0; i < window_->transferTabs()->count(); ++i) {
            QCOMPARE(window_->transferTabs()->isTabVisible(i),
                     window_->transferTabs()->tabText(i) == "General");
        }
        QCOMPARE(window_->helpBoxByRobot()->documentName(), std::string("transfer-general.rtf"));
    }

    void aSensorProgramSendsAtMostItsStepsThenLeaves() {
        // With ten blocks, the frames are reset, the left-sensor program code and six Burps. No
        // kProgramPlay follows, because the robot leaves the program by itself once it is full.
        open();
        // Ten blocks: six fill the left sensor's program, which the robot then leaves by itself.
        loadScript(chain(std::vector<std::string>(10, "Burp")));
        transfer("cmdLeftTouchSensor");
        QCOMPARE(codes(), (std::vector<uint32_t>{kReset, kProgramLeftSensor, kBurp, kBurp, kBurp, kBurp,
                                                 kBurp, kBurp}));
        QCOMPARE(window_->statusText(1), QString("Transfer done: 6 steps sent."));
        QVERIFY(!window_->progressBar()->isVisible());

        // Three blocks: three steps, then the exit.
        const size_t before = frames().size();
        loadScript(chain({"Burp", "Roar", "Burp"}));
        transfer("cmdLeftTouchSensor");
        const std::vector<uint32_t> all = codes();
        QCOMPARE(std::vector<uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                 (std::vector<uint32_t>{kReset, kProgramLeftSensor, kBurp, kRoar, kBurp, kProgramPlay}));
        // The robot's help came back after the transfer's own.
        QCOMPARE(window_->helpBoxByRobot()->documentName(), std::string("transfer-ROBOSAPIEN_V1.rtf"));
    }

    void waitsBecomeThreeSecondStopsOnARobotWithAProgramWait() {
        // Replaces the 20 characters of "ROBOSAPIEN_V1, false" with "ROBOSAPIEN_V1, true", before
        // open(), so the session is built from the edited list.
        std::string list = tree_->read("codes/ROBOT-LIST.TXT");
        list.replace(list.find("ROBOSAPIEN_V1, false"), 20, "ROBOSAPIEN_V1, true");
        tree_->write("codes/ROBOT-LIST.TXT", list);
        open();
        // Only the middle block carries a wait, of 7000 ms. In the expected frames it becomes
        // three kStop frames between the two Burps.
        loadScript(chain({"Burp", "Wait", "Burp"}, -1, {-1, 7000, -1}));
        transfer("cmdMaster");
        QCOMPARE(codes(),
                 (std::vector<uint32_t>{kReset, 0x90, kBurp, kStop, kStop, kStop, kBurp, kProgramPlay}));
        // Three seconds apart, shortened like every pause here.
        const auto sent = frames();
        // Frames 3 and 4 are the first two kStops. The lower bound allows for the 300 ms scaled
        // pause; the upper bound shows the full three seconds were not used.
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(sent[4].time - sent[3].time);
        QVERIFY2(gap.count() >= 250 && gap.count() < 2500, qPrintable(QString::number(gap.count())));
    }

    void abortEndsBeforeTheNextStepAndStillLeavesProgrammingMode() {
        // The threshold of 3 frames means reset, the left-sensor program code and the first Burp
        // have been sent, so the abort lands in the pause after step 1.
        open();
        loadScript(chain(std::vector<std::string>(5, "Burp")));
        // Abort pressed in the pause after the first step: what the window shows then is kept.
        bool busy = false;
        bool abortShown = false;
        bool buttonsOff = false;
        QString step;
        duringTransfer("cmdLeftTouchSensor", 3, [&] {
            busy = window_->busy();
            step = window_->progressBar()->isVisible() ? window_->progressBar()->format() : QString();
            abortShown = child("cmdAbortTransfer")->isVisible();
            buttonsOff = !child("cmdLeftTouchSensor")->isEnabled() && !child("cmdPlayScript")->isEnabled() &&
                         !child("cmdDownloadScript")->isEnabled();
            if (!screenshots().isEmpty()) {
                window_->grab().save(screenshots() + "/transfer-window.png");
            }
            click("cmdAbortTransfer");
        });
        QVERIFY(busy && abortShown && buttonsOff);
        QCOMPARE(step, QString("Step 1 of 5: Burp"));
        const std::vector<uint32_t> sent = codes();
        // Four frames means reset, program code, one Burp and kProgramPlay. Five allows for one
        // more Burp already sent when the abort took effect. Either way, the last frame leaves
        // programming mode.
        QVERIFY2(sent.size() == 4 || sent.size() == 5, qPrintable(QString::number(sent.size())));
        QCOMPARE(sent.back(), kProgramPlay);
        QVERIFY(!window_->busy());
        QVERIFY(child("cmdLeftTouchSensor")->isEnabled());
        QVERIFY(!child("cmdAbortTransfer")->isVisible());

        // The robot's Stop button stops the robot and aborts as well.
        const size_t before = frames().size();
        // The Stop shortcut during a right-sensor transfer must send kStop and end with
        // kProgramPlay. At most six frames are allowed after the mark.
        duringTransfer("cmdRightTouchSensor", before + 3, [&] { click("cmdStop"); });
        const std::vector<uint32_t> after = codes();
        QCOMPARE(after.back(), kProgramPlay);
        QVERIFY(std::find(after.begin() + static_cast<std::ptrdiff_t>(before), after.end(), kStop) !=
                after.end());
        QVERIFY(after.size() - before <= 6);
    }

    void clearAsksThenEmptiesTheSlot() {
        open();
        QString question;
        // The answer is arranged before the click that opens the box. Answering No must send
        // nothing.
        answerNextModal<QMessageBox>([&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        click("cmdLeftTouchClear");
        QCOMPARE(question,
                 QString("Are you sure you want to clear the current Left Touch Sensor \r\nprogram?"));
        QTest::qWait(300);
        QVERIFY(frames().empty());

        // Answering Yes clears the slot: reset, the left-sensor program code, then kProgramPlay
        // with no steps between them.
        answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QSignalSpy finished(window_.get(), &TfrmTransfer::transferFinished);
        click("cmdLeftTouchClear");
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        QTest::qWait(300);
        QCOMPARE(codes(), (std::vector<uint32_t>{kReset, kProgramLeftSensor, kProgramPlay}));
    }

    void anEmptyScriptIsNotTransferred() {
        // No script is loaded, so the shop's script is empty; the window must refuse with a
        // message and send no frame.
        open();
        QString message;
        answerNextModal<QMessageBox>([&message](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        click("cmdMaster");
        QCOMPARE(message,
                 QString("The current script is empty.  Please create a script before trying a transfer "
                         "operation."));
        QTest::qWait(300);
        QVERIFY(frames().empty());
    }

    void playStopAndResumeGoThroughTheSharedPlayControl() {
        open();
        // Every block waits 3000 ms. The pause comes through the session's play control directly,
        // not through a window button, and the window must still follow it.
        loadScript(chain({"Burp", "Roar"}, 3000));
        click("cmdPlayScript");
        QCOMPARE(shop_->playMode(), TfrmScriptShop::pmPlaying);
        QCOMPARE(window_->statusText(0), QString(" PLAYING"));
        QVERIFY(child("cmdStopScript")->isVisible());
        QVERIFY(!child("cmdPlayScript")->isVisible());
        session_->playControl().pauseTheScript();
        QCOMPARE(window_->statusText(0), QString(" PAUSED"));
        QVERIFY(child("cmdResumeScript")->isVisible());
        click("cmdResumeScript");
        QCOMPARE(shop_->playMode(), TfrmScriptShop::pmPlaying);
        click("cmdStopScript");
        QCOMPARE(shop_->playMode(), TfrmScriptShop::pmIdle);
        QCOMPARE(window_->statusText(0), QString(" IDLE"));
        QVERIFY(child("cmdPlayScript")->isVisible());
        QVERIFY(!child("cmdResumeScript")->isVisible());
    }

    void withoutABankTheTabSaysHowToSetOne() {
        // With no bank configured, the browser tab shows a page with this title.
        open();
        click("cmdDownloadScript");
        QCOMPARE(window_->helpAndBrowserTabs()->currentWidget(), static_cast<QWidget*>(window_->browser()));
        QWebEngineView* view = window_->browser()->view();
        QVERIFY(QTest::qWaitFor([&] { return view->title() == "Script bank not set"; }, 15000));
        // Nothing else is reachable.
        view->load(QUrl::fromLocalFile(QString::fromStdString(tree_->path("docs/welcome.html"))));
        QTest::qWait(1000);
        QCOMPARE(view->title(), QString("Script bank not set"));
    }

    void browseDownloadAndTheScriptIsInTheWorkshop() {
        serveBank();
        open();
        click("cmdDownloadScript");
        QWebEngineView* view = window_->browser()->view();
        QVERIFY(
            QTest::qWaitFor([&] { return view->title() == "Zentrove : Scripts for Robosapien V1"; }, 15000));
        QVERIFY(bank_->requests().back().startsWith(
            "GET /script_bank/browse_scripts.php?robot_id=ROBOSAPIEN_V1&r=0."));
        if (!screenshots().isEmpty()) {
            QTest::qWait(500);
            window_->grab().save(screenshots() + "/script-bank-tab.png");
        }
        clickElement(view, "script-wave-hello");
        QVERIFY(QTest::qWaitFor([&] { return view->title() == "Zentrove : Wave Hello"; }, 15000));
        shop_->hide(); // as the main window keeps it until its link is followed
        QSignalSpy downloaded(window_.get(), &TfrmTransfer::scriptDownloaded);
        clickElement(view, "download");
        QVERIFY(downloaded.wait(15000));
        const std::string file = downloadedFolder() + "wave-hello.rsm";
        // The signal's first argument is the full path of the saved script, which must also be the
        // shop's current file.
        QCOMPARE(downloaded.front().front().toString(), QString::fromStdString(file));
        QCOMPARE(shop_->currentScriptFile(), file);
        QCOMPARE(shop_->scriptDocument().getFirstCommandBlock()->commandName, std::string("Right_Arm_Up"));
        // After the download, the help tab (index 0) is current again.
        QCOMPARE(window_->helpAndBrowserTabs()->currentIndex(), 0);
        // The status says the script is in the Script Editor, and that window comes up to show it.
        QVERIFY(shop_->isVisible());
        // Only the script is left in the folder.
        int entries = 0;
        // Counts every entry in the download folder. Exactly one means no temporary or extra files
        // were left beside the script.
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(downloadedFolder())) {
            ++entries;
        }
        QCOMPARE(entries, 1);

        // Unchanged, it cannot go back to the bank.
        QString warning;
        answerNextModal<QMessageBox>([&warning](QMessageBox* box) {
            warning = box->text();
            box->accept();
        });
        // Uploading the downloaded script unchanged is refused with a message.
        click("cmdUploadScript");
        QCOMPARE(warning, QString("You cannot upload a script that you downloaded without modifying it."));
    }

    void aScriptShownAsAPageOpensAsTheDownloadedScript() {
        serveBank();
        // A bank page whose title is this token, with script text as its body, is taken as a
        // downloaded script and saved as downloaded.rsm.
        tree_->write("scriptbank/script_bank/result.html",
                     "<html><head><title>DOWNLOAD_RESULT_PAGE_TITLE</title></head><BODY>" +
                         chain({"Whistle", "Burp"}) + "</BODY></html>\n");
        open();
        QSignalSpy downloaded(window_.get(), &TfrmTransfer::scriptDownloaded);
        window_->browser()->view()->load(QUrl(bank_->rootAddress() + "script_bank/result.html"));
        QVERIFY(downloaded.wait(15000));
        QCOMPARE(shop_->currentScriptFile(), downloadedFolder() + "downloaded.rsm");
        QCOMPARE(shop_->scriptDocument().getFirstCommandBlock()->commandName, std::string("Whistle"));
        QString warning;
        answerNextModal<QMessageBox>([&warning](QMessageBox* box) {
            warning = box->text();
            box->accept();
        });
        click("cmdUploadScript");
        QCOMPARE(warning, QString("You cannot upload a script that you downloaded without modifying it."));
    }

    void hostileDownloadsAreRefusedAndChangeNothing() {
        serveBank();
        const std::string files = "scriptbank/script_bank/files/ROBOSAPIEN_V1/";
        // Each bad file tests one refusal: an unknown command, a name escaping the folder, 300 KiB
        // of padding against a 262144-byte limit, an HTML page, and blocks that point at each
        // other.
        tree_->write(files + "fly.rsm", chain({"Burp", "Fly_Away"}));
        tree_->write(files + "huge.rsm", chain({"Burp"}) + std::string(300 * 1024, ' '));
        tree_->write(files + "page.rsm",
                     "<html><head><title>Oops</title></head><body>Not here</body></html>\n");
        // Burp_0 and Roar_1 name each other as both north and south, so following the chain never
        // reaches an end.
        tree_->write(files + "loop.rsm", "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \r\n"
                                         "Burp_0, Burp, 25, 51, 125, 36, Roar_1, Roar_1, , , -1, \r\n"
                                         "Roar_1, Roar, 25, 87, 125, 36, Burp_0, Burp_0, , , -1, \r\n");
        open();
        loadScript(chain({"Roar", "Burp"}), "mine.rsm");
        const std::string current = shop_->currentScriptFile();
        // The shop's script is captured as text before any download, so each refusal can be
        // checked to have left it identical.
        const std::string before = implode(TScriptFile::toLines(shop_->scriptDocument(), false), "\n");
        QWebEngineView* view = window_->browser()->view();
        const std::vector<std::pair<std::string, QString>> cases{
            {"fly.rsm", "The robot has no command named: Fly_Away."},
            {"wave-hello.rsm?name=..%2F..%2F..%2Fevil.rsm", "names a folder"},
            {"huge.rsm", "262144 bytes"},
            {"page.rsm", "is not a script of this robot"},
            {"loop.rsm", "form a loop"},
        };
        for (const auto& [file, reason] : cases) {
            QString warning;
            // A fresh answer is arranged for each case, because each refusal opens its own box.
            answerNextModal<QMessageBox>([&warning](QMessageBox* box) {
                warning = box->text();
                box->accept();
            });
            QSignalSpy refused(window_.get(), &TfrmTransfer::downloadRefused);
            view->load(QUrl(bank_->rootAddress() + "script_bank/files/ROBOSAPIEN_V1/" +
                            QString::fromStdString(file)));
            QVERIFY2(refused.wait(15000), file.c_str());
            QVERIFY2(refused.front().front().toString().contains(reason),
                     qPrintable(refused.front().front().toString()));
            // The message box can appear after the signal, so its text is awaited separately.
            QVERIFY(QTest::qWaitFor([&] { return !warning.isEmpty(); }, 5000));
            QVERIFY(
                warning.startsWith("The script from the script bank was refused; the Script Editor keeps its "
                                   "script."));
            QCOMPARE(shop_->currentScriptFile(), current);
            QCOMPARE(implode(TScriptFile::toLines(shop_->scriptDocument(), false), "\n"), before);
            // The download folder may not exist yet; if it does, nothing may have been written
            // into it.
            if (fs::exists(downloadedFolder())) {
                QVERIFY2(fs::is_empty(downloadedFolder()), file.c_str());
            }
        }
        // Nothing anywhere in the installation took the name the bank asked for.
        for (const auto& entry : fs::recursive_directory_iterator(tree_->root())) {
            QVERIFY2(entry.path().filename() != "evil.rsm", entry.path().c_str());
        }
        // Pages outside the bank are not visited at all.
        TScriptBankServer elsewhere(QString::fromStdString(tree_->path("scriptbank")));
        QVERIFY(elsewhere.listen());
        view->load(QUrl(elsewhere.rootAddress()));
        QTest::qWait(1000);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void theUploadFormGetsTheCurrentScript() {
        serveBank();
        open();
        QString warning;
        answerNextModal<QMessageBox>([&warning](QMessageBox* box) {
            warning = box->text();
            box->accept();
        });
        click("cmdUploadScript");
        // With no script loaded, the upload is refused before any page is opened.
        QCOMPARE(warning, QString("You cannot upload an empty script."));

        loadScript(chain({"Burp", "Whistle", "Roar"}), "my dance.rsm");
        click("cmdUploadScript");
        QWebEngineView* view = window_->browser()->view();
        QVERIFY(QTest::qWaitFor([&] { return view->title() == "Zentrove : Upload A Script"; }, 15000));
        // The name reaches the bank without its .rsm extension, with the space encoded as %20.
        QVERIFY(bank_->requests().back().contains("&performance=default&filename=my%20dance"));
        // A text box gives its lines with LF alone; the form sends them with CR LF again.
        const QString expected = QString::fromStdString(
            implode(TScriptFile::toLines(shop_->scriptDocument(), false), "\n") + "\n");
        QVERIFY(QTest::qWaitFor(
            [&] { return runScript(view, "document.getElementById('script').value").toString() == expected; },
            10000));
        QCOMPARE(runScript(view, "document.getElementById('robot_id').value").toString(),
                 QString("ROBOSAPIEN_V1"));
        QCOMPARE(window_->statusText(1),
                 QString("The upload form holds the current script: name it and send it."));
        // Sent from the page, it reaches the bank.
        runScript(view, "document.getElementById('title').value = 'My dance';");
        clickElement(view, "submit");
        QVERIFY(QTest::qWaitFor([&] { return !bank_->uploads().isEmpty(); }, 15000));
        QVERIFY(bank_->uploads().front().contains("robot_id=ROBOSAPIEN_V1"));
        QVERIFY(QTest::qWaitFor([&] { return view->title() == "Zentrove : Script Received"; }, 15000));
    }
};

int main(int argc, char** argv) {
    // The emulated devices' preload library must reach this process only: the browser's helper
    // processes stall under it.
    ::unsetenv("LD_PRELOAD");
    // QApplication is required because the tests drive widgets and web views. qExec runs
    // initTestCase, then init, each test and cleanup in turn, then cleanupTestCase.
    QApplication application(argc, argv);
    TransferWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TransferWindowTest.moc"
