/*
 * Exercises the script workshop end to end through QtTest. The tests cover picking commands into a
 * chain of blocks, dragging and docking, the trash can, parameter dialogs, saving and loading
 * scripts with their voice phrases, undo and redo, playing against an emulated tower, and triggers
 * from other instances. init only copies the shipped data into a fresh temporary tree. open then
 * builds the robot list, the session, its play thread and the workshop window and waits for
 * start-up, and cleanup destroys them in reverse. Helpers read block positions from their controls
 * and follow southLink from the start block to list the chain that plays.
 */
#include "AdditionalCommandParameters.h"
#include "AppPaths.h"
#include "BitBtnExtended.h"
#include "BlockCanvas.h"
#include "CommandPicker.h"
#include "CommandTabHost.h"
#include "EmulatedLegoTower.h"
#include "ErrorOf.h"
#include "FileHelpers.h"
#include "FrameCommands.h"
#include "ImageExtended.h"
#include "IniFile.h"
#include "InstanceMessenger.h"
#include "ModalAnswerer.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "RecordingBus.h"
#include "RobotList.h"
#include "ScriptShop.h"
#include "SharedConstants.h"
#include "TempTree.h"
#include "WorkshopHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtTest>

#include <filesystem>

using namespace quillon;
using namespace quillon::testbed;
using quillon::testbed::errorOf;

namespace fs = std::filesystem;

namespace {

// A minimal host that never reports shutting down, ignores requests for the main screen, and keeps
// the last video topic asked for, so a test can check the help button.
struct TestHost : TWorkshopHost {
    bool isShuttingDown() const override { return false; }
    void showMainScreen() override {}
    void showVideoHelp(const std::string& topic) override { videoTopic = topic; }
    std::string videoTopic;
};

// Types a path into a file dialog's name box and accepts it, as a user would.
void chooseFile(QFileDialog* dialog, const std::string& path) {
    // Finds the dialog's name box by its object name, fileNameEdit, and fails the test when the
    // box is not there.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name != nullptr);
    name->setText(QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
}

// Where a block's control is, as (left, top).
QPoint at(const TImageExtended* control) {
    // The position is relative to the control's parent, so it is compared with other blocks on the
    // same work area.
    return control->pos();
}

} // namespace

// The workshop on a throw-away installation for a Robosapien V1, with a LEGO tower on /dev/ttyS2
// when a test asks for one.
class WorkshopTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<TRobotList> robots_;
    // A plain member, so it outlives the session, which is given its address in open.
    TRecordingBus bus_;
    std::unique_ptr<TQuillonSession> session_;
    // Lives as long as the test object, so videoTopic keeps its value across a whole test.
    TestHost host_;
    std::unique_ptr<TfrmScriptShop> shop_;
    std::unique_ptr<EmulatedLegoTower> tower_; // outlives the session that talks to it

    // Creates a new robot list and session on every call. A test can therefore open again with
    // another robot once it has reset shop_ and session_.
    void open(const QStringList& arguments = {"-NOUSB"}, const std::string& robot = "ROBOSAPIEN_V1") {
        robots_ = std::make_unique<TRobotList>();
        TDynamicStringArray args;
        for (const QString& argument : arguments) {
            args.push_back(argument.toStdString());
        }
        session_ = std::make_unique<TQuillonSession>(*robots_, robot, args, &bus_, 4242);
        session_->startPlayThread();
        shop_ = std::make_unique<TfrmScriptShop>(*session_, host_);
        shop_->show();
        QVERIFY(QTest::qWaitFor([&] { return shop_->startedUp(); }, 5000));
    }

    TImageExtended* block(const std::string& id) const {
        // Returns null when no control carries that id, which the tests use to check deletions.
        return shop_->canvas()->findCommandBlockControlByName(id);
    }
    TCommandBlock& document(const std::string& id) const {
        return shop_->scriptDocument().findByIDOrDie(id, "test");
    }

    // Clicks a command's button in its group's picker window.
    void pick(const char* group, const char* command) {
        // The picker is shown first, so the click lands on a visible button.
        TfrmCommandPicker* picker = shop_->picker(group);
        picker->show();
        auto* button = picker->findChild<TBitBtnExtended*>(command);
        QVERIFY2(button != nullptr, command);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Drags a block with the left button so that its top-left corner ends at `to`, in steps.
    void drag(TImageExtended* control, QPoint to) {
        // Grips the block 5 pixels in from its corner and sends four move events with the left
        // button held, so the drag passes through intermediate positions before the release.
        const QPoint grip(5, 5);
        QTest::mousePress(control, Qt::LeftButton, {}, grip);
        for (int step = 1; step <= 4; ++step) {
            // Each step aims at a share of the remaining way from the block's current position,
            // and step 4 always aims at `to` itself. For example, if the block follows the mouse
            // from x 0 to x 100, the targets are 25, then 25 + 75*2/4 = 62, then 62 + 38*3/4 = 90,
            // then 100.
            const QPoint target = control->pos() + (to - control->pos()) * step / 4;
            // Turns the target top-left into a mouse position inside the control, keeping the grip
            // offset.
            const QPoint local = grip + target - control->pos();
            QMouseEvent move(QEvent::MouseMove, local, control->mapToGlobal(local), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(control, &move);
        }
        QTest::mouseRelease(control, Qt::LeftButton, {}, grip);
    }

    std::vector<std::string> playingChain() const {
        std::vector<std::string> chain;
        // Walks southLink from the start block. The cap of 50 links stops a chain that loops from
        // hanging the test.
        for (std::string id = document("start").southLink; !id.empty() && chain.size() < 50;
             id = document(id).southLink) {
            chain.push_back(id);
        }
        return chain;
    }

private slots:
    void init() {
        // Stops short of opening the workshop, so a test can first write settings, as the
        // diagnostics test does, or choose the robot.
        tree_ = std::make_unique<TempTree>();
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help", "docs", "video"});
    }

    void cleanup() {
        // Destroys in reverse creation order: the workshop before the session it was built on,
        // then the tower when a test created one.
        shop_.reset();
        session_.reset();
        tower_.reset();
        robots_.reset();
        tree_.reset();
    }

    void pickersHaveTheGroupsSizesAndPhrases() {
        open();
        const TRobosapienCommands& database = session_->commandDatabase();
        for (int i = 0; i < database.getCommandGroupCount(); ++i) {
            const TCommandGroupDetails& group = database.getCommandGroupDetailsByIndex(i);
            TfrmCommandPicker* picker = shop_->picker(group.groupName);
            QVERIFY(picker != nullptr);
            // Each picker is 310 pixels per column wide, and 26 pixels per command of its tallest
            // column plus 40 high. For example, 4 columns give 1240 pixels.
            QCOMPARE(picker->width(), group.numberOfColumns * 310);
            QCOMPARE(picker->height(), group.maxColumnCommandCount * 26 + 40);
        }
        // Buttons stack down their column; the essential flag shows as " *".
        auto* column2 = shop_->picker("Moves")->findChild<QWidget*>("pnlColumn2");
        // Only the direct children of the column panel count, so they are the buttons in their
        // stacking order.
        const auto buttons = column2->findChildren<TBitBtnExtended*>(Qt::FindDirectChildrenOnly);
        QVERIFY(buttons.size() >= 3);
        QCOMPARE(buttons[2]->y(), 46);
        QCOMPARE(shop_->picker("Moves")->findChild<TBitBtnExtended*>("Walk_Forward")->printedText(),
                 std::string("WALK FORWARD | GO FORWARD *"));
        QCOMPARE(shop_->picker("Special")->findChild<TBitBtnExtended*>("Wait_For_Trigger")->printedText(),
                 std::string("WAIT FOR TRIGGER | WAIT FOR THE SIGNAL"));
        QTest::mouseClick(shop_->findChild<QPushButton*>("cmdVideoHelp"), Qt::LeftButton);
        QCOMPARE(host_.videoTopic, std::string("quillon-4-script-editing-basics.wmv"));
        // Closing only hides the window while the program runs.
        shop_->close();
        QVERIFY(!shop_->isVisible());
        // Closing only hid the window: it still counts as started up, and show brings back the
        // same window.
        QVERIFY(shop_->startedUp());
        shop_->show();
        // The group buttons open their pickers.
        shop_->picker("Arms")->hide();
        QTest::mouseClick(shop_->findChild<TBitBtnExtended*>("buttArms"), Qt::LeftButton);
        QVERIFY(shop_->picker("Arms")->isVisible());
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            shop_->picker("Moves")->show();
            shop_->picker("Moves")->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/picker.png");
        }
    }

    void badGroupsStopTheBuildWithTheirMessages() {
        // A database read straight from the copied codes file, without a session, so bad group
        // settings can be handed to the builders.
        TRobosapienCommands database("TOY", tree_->path("codes/ROBOSAPIEN_V1-codes.txt"));
        TCommandGroupDetails& group = database.getCommandGroupByName("Moves");
        QWidget parent;
        // Two headers for the Moves group are refused by the picker builder.
        group.columnHeaders = {"Walk", "Turn"};
        QCOMPARE(QString::fromStdString(errorOf([&] { buildCommandPickerFrame(database, group, &parent); })),
                 QString("(TfrmScriptShop.buildCommandPickerForm) Invalid number of headers: 2."));
        TFrameCommands frame(&parent);
        // Column 4 is refused by the frame's column check, with a message naming it.
        QCOMPARE(QString::fromStdString(errorOf(
                     [&] { frame.addCommand(database.getCommandByName("Stop"), 4, "x.bmp", 300, 23); })),
                 QString("(TFrameCommands.validateColumnNumber) Invalid column number: 4."));
    }

    void commandsGoToTheEndOfThePlayingChain() {
        open();
        pick("Moves", "Walk_Forward");
        pick("Sounds", "Burp");
        TImageExtended* first = block("Walk_Forward_0");
        TImageExtended* second = block("Burp_1");
        QVERIFY(first != nullptr && second != nullptr);
        const TImageExtended* start = block("start");
        // The first picked block docks 25 pixels from the left, directly under the start block,
        // and the second directly under the first.
        QCOMPARE(at(first), QPoint(25, 15 + start->height()));
        QCOMPARE(at(second), QPoint(25, first->y() + first->height()));
        QCOMPARE(playingChain(), (std::vector<std::string>{"Walk_Forward_0", "Burp_1"}));
        QCOMPARE(document("Walk_Forward_0").modifiedWaitTime, 3000);
        QCOMPARE(first->toolTip(), QString("Wait time: 3000"));
        // Picking a command marks the script as modified.
        QVERIFY(shop_->isScriptModified());
    }

    void draggingDocksInsertsAndFloats() {
        open();
        pick("Moves", "Walk_Forward");
        pick("Moves", "Turn_Right");
        pick("Arms", "Right_Arm_Up");
        TImageExtended* walk = block("Walk_Forward_0");
        TImageExtended* turn = block("Turn_Right_1");
        TImageExtended* arm = block("Right_Arm_Up_2");
        QVERIFY(arm != nullptr);

        // Picked up and dropped where no tip touches anything: it floats and no longer plays.
        drag(arm, QPoint(300, 300));
        // The floating block stays exactly where it was dropped and has no north link.
        QCOMPARE(at(arm), QPoint(300, 300));
        QCOMPARE(playingChain(), (std::vector<std::string>{"Walk_Forward_0", "Turn_Right_1"}));
        QVERIFY(document("Right_Arm_Up_2").northLink.empty());

        // Dropped on the joint between Walk and Turn: inserted, the followers pulled down without a gap.
        drag(arm, QPoint(walk->x() + 10, walk->y() + walk->height() - 2));
        QCOMPARE(playingChain(),
                 (std::vector<std::string>{"Walk_Forward_0", "Right_Arm_Up_2", "Turn_Right_1"}));
        QCOMPARE(at(arm), QPoint(walk->x(), walk->y() + walk->height()));
        QCOMPARE(at(turn), QPoint(walk->x(), arm->y() + arm->height()));

        // Picking up Walk takes the whole chain below it along.
        drag(walk, QPoint(200, 250));
        // Walk was the first block under start, so dragging it away leaves nothing under start and
        // nothing plays.
        QVERIFY(playingChain().empty());
        QCOMPARE(at(arm), QPoint(200, 250 + walk->height()));
        QCOMPARE(at(turn), QPoint(200, 250 + walk->height() + arm->height()));
        // And docking it back under the start block makes it play again.
        drag(walk, QPoint(30, block("start")->y() + block("start")->height()));
        QCOMPARE(playingChain(),
                 (std::vector<std::string>{"Walk_Forward_0", "Right_Arm_Up_2", "Turn_Right_1"}));
        // Dropped at x 30, Walk snaps back to x 25, the column under the start block.
        QCOMPARE(at(walk), QPoint(25, block("start")->y() + block("start")->height()));
    }

    // The drag, docking and focus details are for whoever works on the program, not for its users.
    void dragDetailsShowOnlyWhenDiagnosticsAreOn_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("shown");
        QTest::newRow("out of the box") << QString() << false;
        QTest::newRow("switched off") << QString("0") << false;
        QTest::newRow("switched on") << QString("1") << true;
    }
    void dragDetailsShowOnlyWhenDiagnosticsAreOn() {
        QFETCH(QString, setting);
        QFETCH(bool, shown);
        // An empty setting leaves the settings file as shipped. The other rows write the
        // diagnostics key before open creates the session and the workshop.
        if (!setting.isEmpty()) {
            TIniFile(IniFileName("quillon"))
                .writeString(SECTION_MAIN_CONFIGURATION, KEY_DIAGNOSTICS, setting.toStdString());
        }
        open();
        pick("Moves", "Walk_Forward");
        drag(block("Walk_Forward_0"), QPoint(300, 300));
        QCOMPARE(shop_->statusText(1).contains("HScroll = "), shown);
        QCOMPARE(shop_->statusText(0) == "No docking target.", shown);
        // A synthetic focus-out on the work area triggers the third status message.
        QFocusEvent leaving(QEvent::FocusOut);
        QApplication::sendEvent(shop_->canvas()->workArea(), &leaving);
        QCOMPARE(shop_->statusText(2) == "Leaving Work Area.", shown);
    }

    // Every example a robot comes with draws as the user's own script would: no block hides another.
    void theShippedExamplesDrawWithoutOverlaps() {
        // Counts examples across all four robots; exactly 12 must be drawn, so an empty or missing
        // folder fails the test.
        int examples = 0;
        for (const char* robot : {"ROBOSAPIEN_V1", "ROBOSAPIEN_V2", "ROBORAPTOR_V1", "ROBOREPTILE_V1"}) {
            // The previous robot's workshop and session are reset at the end of each loop pass,
            // before the next open.
            open({"-NOUSB"}, robot);
            const QDir folder(QString(QUILLON_BIN_DIR) + "/examples/" + robot);
            for (const QString& name : folder.entryList({"*.rsm"}, QDir::Files)) {
                shop_->LoadScript(folder.filePath(name).toStdString());
                QList<QRect> drawn;
                for (const TImageExtended* control :
                     shop_->canvas()->workArea()->findChildren<TImageExtended*>()) {
                    // Only controls visible within the work area take part in the overlap check.
                    if (control->isVisibleTo(shop_->canvas()->workArea())) {
                        drawn << control->geometry();
                    }
                }
                // At least three blocks must be drawn, so an example that puts nothing on the
                // canvas does not pass as overlap-free.
                QVERIFY2(drawn.size() > 2, qPrintable(name));
                // Every pair of drawn rectangles is checked once.
                for (qsizetype i = 0; i < drawn.size(); ++i) {
                    for (qsizetype j = i + 1; j < drawn.size(); ++j) {
                        QVERIFY2(!drawn[i].intersects(drawn[j]),
                                 qPrintable(QString("%1 %2: blocks at y %3 and %4")
                                                .arg(robot, name)
                                                .arg(drawn[i].y())
                                                .arg(drawn[j].y())));
                    }
                }
                ++examples;
            }
            shop_.reset();
            session_.reset();
        }
        QCOMPARE(examples, 12);
    }

    // A group of four columns (the Robosapien's Moves) on a tab narrower than they are (voice control's):
    // the tab scrolls sideways to its last column instead of cutting it off.
    void aTabNarrowerThanItsColumnsScrollsToTheLastOne() {
        open();
        QTabWidget tabs;
        // 700 pixels is narrower than the four columns of 310 pixels, or 1240, that the group
        // needs.
        tabs.resize(700, 300);
        QWidget* holder = addScrollingCommandTab(tabs, "Moves", "Moves");
        const TRobosapienCommands& database = session_->commandDatabase();
        holder->layout()->addWidget(
            buildCommandPickerFrame(database, database.getCommandGroupByName("Moves"), holder));
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        auto* scroller = tabs.findChild<QScrollArea*>();
        QVERIFY(scroller->horizontalScrollBar()->maximum() > 0);
        auto* last = holder->findChild<TBitBtnExtended*>("Lean_Forward");
        QVERIFY(last != nullptr);
        scroller->ensureWidgetVisible(last);
        // After ensureWidgetVisible, the button's rectangle in viewport coordinates must lie
        // entirely inside the viewport.
        const QRect shown(last->mapTo(scroller->viewport(), QPoint(0, 0)), last->size());
        QVERIFY2(scroller->viewport()->rect().contains(shown),
                 qPrintable(QString("button at x %1, viewport %2 wide")
                                .arg(shown.x())
                                .arg(scroller->viewport()->width())));
    }

    void equalOverlapsGoToTheFirstChild() {
        open();
        pick("Moves", "Walk_Forward");
        pick("Moves", "Turn_Right");
        pick("Moves", "Turn_Left");
        TImageExtended* left = block("Walk_Forward_0");
        TImageExtended* right = block("Turn_Right_1");
        TImageExtended* dropped = block("Turn_Left_2");
        drag(left, QPoint(300, 300));
        // Side by side, sharing one column of pixels; the dropped block's tip lies half on each.
        drag(right, QPoint(300 + left->width() - 1, 300));
        // The tip is centred on the shared pixel column, 2 pixels above the blocks' bottom edge.
        // For a width of 125, x is 300 + 62 = 362.
        const QRect dropAt(QPoint(300 + (left->width() - 1) / 2, 300 + left->height() - 2), dropped->size());
        // Checks the setup before the drop: the two overlaps are equal and non-zero, so only the
        // tie rule can decide.
        QCOMPARE(calcNorthTipOverlap(dropAt, left->geometry()),
                 calcNorthTipOverlap(dropAt, right->geometry()));
        QVERIFY(calcNorthTipOverlap(dropAt, left->geometry()) > 0);
        drag(dropped, dropAt.topLeft());
        // Both candidates hold the same share of the tip; the earlier child on the work area wins.
        const auto children =
            shop_->canvas()->workArea()->findChildren<TImageExtended*>(Qt::FindDirectChildrenOnly);
        // Left was created first, so it comes before right among the work area's children.
        QVERIFY(children.indexOf(left) < children.indexOf(right));
        QCOMPARE(document("Turn_Left_2").northLink, std::string("Walk_Forward_0"));
    }

    void aChainDraggedPastTheTopScrollsTheViewUp() {
        open();
        pick("Moves", "Walk_Forward");
        pick("Moves", "Turn_Right");
        TImageExtended* walk = block("Walk_Forward_0");
        // Dropping a block at y 1500 gives the vertical scroll bar room to scroll.
        drag(block("Turn_Right_1"), QPoint(300, 1500)); // makes the work area tall
        QScrollBar* vertical = shop_->canvas()->verticalScrollBar();
        // The wheel scrolls it down.
        for (int i = 0; i < 10; ++i) {
            // Each event carries an angle delta of -120, which is one wheel notch downward.
            QWheelEvent down(QPointF(50, 50), shop_->canvas()->viewport()->mapToGlobal(QPointF(50, 50)),
                             QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                             false);
            QApplication::sendEvent(shop_->canvas()->viewport(), &down);
        }
        const int scrolled = vertical->value();
        QVERIFY(scrolled > 100);
        // Hold Walk above the visible top: every 100 ms the view goes up 10 pixels and the chain with it.
        const QPoint grip(5, 5);
        QTest::mousePress(walk, Qt::LeftButton, {}, grip);
        // Moves the mouse so that Walk's top would sit 20 pixels above the visible top. scrolled -
        // 20 is that y on the work area, and subtracting Walk's y makes it local to the control.
        const QPoint local = grip + QPoint(0, scrolled - 20 - walk->y());
        QMouseEvent move(QEvent::MouseMove, local, walk->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(walk, &move);
        // Walk's position within the viewport at the moment it is held; it must not change while
        // the view scrolls.
        const int heldAt = walk->y() - vertical->value();
        QTest::qWait(550);
        // 550 ms at one step per 100 ms gives about five steps, and the range of 2 to 7 allows for
        // timer slack.
        const int steps = (scrolled - vertical->value()) / 10;
        QVERIFY2(steps >= 2 && steps <= 7, qPrintable(QString::number(steps)));
        // Every step moves exactly 10 pixels.
        QCOMPARE((scrolled - vertical->value()) % 10, 0);
        QCOMPARE(walk->y() - vertical->value(), heldAt); // still under the mouse
        QTest::mouseRelease(walk, Qt::LeftButton, {}, grip);
    }

    void theTrashCanDeletesChainsAfterAsking() {
        open();
        pick("Moves", "Walk_Forward");
        pick("Moves", "Turn_Right");
        pick("Moves", "Turn_Left");
        // The point used for every drop onto the trash can, 20 pixels left of and 20 pixels below
        // the trash block's corner.
        const QPoint trash = block("trash")->pos() + QPoint(-20, 20);

        // One block: deleted without a question.
        drag(block("Turn_Left_2"), trash);
        QVERIFY(block("Turn_Left_2") == nullptr);
        QVERIFY(shop_->scriptDocument().findByIDOrNil("Turn_Left_2") == nullptr);
        // Deleting the last block clears its predecessor's southLink.
        QCOMPARE(document("Turn_Right_1").southLink, std::string());

        // A chain of two: asked first; No leaves it where it was dropped, detached.
        QString question;
        answerNextModal<QMessageBox>([&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        drag(block("Walk_Forward_0"), trash);
        QCOMPARE(question, QString("Delete multiple command blocks?"));
        QVERIFY(block("Walk_Forward_0") != nullptr);
        // After No, the chain stays where it was dropped, with no link to start.
        QCOMPARE(at(block("Walk_Forward_0")), trash);
        QVERIFY(playingChain().empty());
        answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        drag(block("Walk_Forward_0"), trash + QPoint(0, 5));
        QVERIFY(block("Walk_Forward_0") == nullptr && block("Turn_Right_1") == nullptr);
        // Deleting the chain also clears the selection.
        QCOMPARE(shop_->canvas()->selectedBlockName(), std::string());

        // While playing the trash can is hidden and a chain dropped there just floats.
        pick("Sounds", "Burp");
        // Starting play hides the trash can, and stopping shows it again.
        shop_->startPlayingTheScript(1);
        QVERIFY(!block("trash")->isVisible());
        drag(block("Burp_3"), trash);
        QVERIFY(block("Burp_3") != nullptr);
        shop_->stopPlayingTheScript();
        QVERIFY(block("trash")->isVisible());
    }

    void blockParametersAreEditedByRightClick() {
        open();
        pick("Moves", "Walk_Forward");
        TImageExtended* walk = block("Walk_Forward_0");
        // The dialog is modal, so its checks run inside the handler. The handler for the error box
        // is armed before the first accept, which refuses the text "soon".
        answerNextModal<TfrmAdditionalCommandParameters>([](TfrmAdditionalCommandParameters* dialog) {
            QCOMPARE(dialog->waitTimeBox()->currentText(), QString("3000"));
            QVERIFY(!dialog->scriptFilesBox()->isVisible()); // not a trigger command
            // Not a number: refused in the dialog, which stays open.
            dialog->waitTimeBox()->setCurrentText("soon");
            answerNextModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
            dialog->accept();
            // Gives the refused accept time to show and dismiss its message; the dialog must still
            // be open afterwards.
            QTest::qWait(300);
            QVERIFY(dialog->isVisible());
            dialog->waitTimeBox()->setCurrentText("2500");
            if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
                dialog->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/block-parameters.png");
            }
            dialog->accept();
        });
        QTest::mouseClick(walk, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(document("Walk_Forward_0").modifiedWaitTime, 2500);
        QCOMPARE(walk->toolTip(), QString("Wait time: 2500"));

        // A trigger for another robot lists that robot's scripts and keeps the choice.
        const TDataLayout& layout = session_->layout();
        // Creates the other robot's script folder with one empty script, so the trigger's list
        // holds exactly one file.
        forceDirectories(layout.buildScriptFilespec("ROBOSAPIEN_V2", ""));
        StringToFile("", layout.buildScriptFilespec("ROBOSAPIEN_V2", "dance.rsm"));
        pick("Special", "Trigger_Robosapien_V2");
        TImageExtended* trigger = block("Trigger_Robosapien_V2_1");
        QVERIFY(trigger != nullptr);
        answerNextModal<TfrmAdditionalCommandParameters>([](TfrmAdditionalCommandParameters* dialog) {
            QVERIFY(dialog->scriptFilesBox()->isVisible());
            QCOMPARE(dialog->scriptFilesBox()->count(), 1);
            dialog->scriptFilesBox()->setCurrentIndex(0);
            dialog->accept();
        });
        QTest::mouseClick(trigger, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(document("Trigger_Robosapien_V2_1").triggerScript, std::string("dance.rsm"));
    }

    void savingAndLoadingKeepTheScriptAndItsPhrase() {
        open();
        pick("Moves", "Walk_Forward");
        pick("Sounds", "Burp");
        shop_->loopBox()->setChecked(true);
        // After the save, the box shows only the outer spaces removed, and the voice table finds
        // the script under "DANCE NOW".
        shop_->voicePhraseBox()->setText("  Dance, now! ");
        // Save As into another folder: the file still goes to the robot's script folder.
        answerNextModal<QFileDialog>(
            [this](QFileDialog* dialog) { chooseFile(dialog, tree_->userPath("elsewhere.txt")); });
        QVERIFY(shop_->saveScriptWithDialog());
        const std::string file = session_->layout().buildScriptFilespec("ROBOSAPIEN_V1", "elsewhere.rsm");
        QCOMPARE(shop_->currentScriptFile(), file);
        const TDynamicStringArray lines = readTextLines(file);
        QCOMPARE(lines.size(), size_t(3));
        // The first line holds the script settings, with loop=true from the checked box.
        QCOMPARE(lines[0], std::string("VRX_SCRIPT_SETTINGS, loop=true, -1, -1, -1, -1, , , , , -1, "));
        // Each block line starts with its id, its command and x 25; Walk's line links start to
        // Burp_1 and holds the wait time of 3000.
        QVERIFY(StartsWith(lines[1], "Walk_Forward_0, Walk_Forward, 25, ", true));
        QVERIFY(lines[1].find(", start, Burp_1, , , 3000, ") != std::string::npos);
        QVERIFY(!shop_->isScriptModified());
        QCOMPARE(shop_->voicePhraseBox()->text(), QString("Dance, now!"));
        QCOMPARE(session_->voiceToScript().findByVoiceCommand("DANCE NOW"), std::string("elsewhere.rsm"));
        QVERIFY(fileExists(session_->voiceToScriptFileName()));

        // Typing in the phrase box alone makes it modified; Save writes the same file, keeping a backup,
        // and the phrases too, keeping theirs and a phrase another instance saved meanwhile.
        shop_->voicePhraseBox()->setText("dance");
        QVERIFY(shop_->isScriptModified());
        const std::string before = loadStringFromFile(file);
        const std::string phrases = session_->voiceToScriptFileName();
        // Stands in for another instance adding a phrase to the file. Saving must keep this phrase
        // as well as writing its own.
        StringToFile(loadStringFromFile(phrases) + "\r\n\"wave\",\"WAVE\",wave.rsm\r\n", phrases);
        const std::string phrasesBefore = loadStringFromFile(phrases);
        shop_->saveScript();
        // The script's previous text is kept as .~rsm.
        QCOMPARE(loadStringFromFile(changeFileExt(file, ".~rsm")), before);
        QVERIFY(fileExists(changeFileExt(phrases, ".~txt")));
        QCOMPARE(loadStringFromFile(changeFileExt(phrases, ".~txt")), phrasesBefore);
        QCOMPARE(session_->voiceToScript().findByVoiceCommand("wave"), std::string("wave.rsm"));
        QVERIFY(loadStringFromFile(phrases).find("wave.rsm") != std::string::npos);
        QCOMPARE(session_->voiceToScript().findByVoiceCommand("dance"), std::string("elsewhere.rsm"));
        QVERIFY(!shop_->isScriptModified());

        // Load it back into a fresh workshop: same blocks, links, loop and phrase.
        auto saved = shop_->scriptDocument().Clone();
        shop_->newScript();
        QVERIFY(shop_->scriptDocument().isEmptyScript());
        QCOMPARE(shop_->voicePhraseBox()->text(), QString());
        // Unchecked on purpose, so a checked box after loading proves that the loop setting came
        // from the file.
        shop_->loopBox()->setChecked(false);
        answerNextModal<QFileDialog>([file](QFileDialog* dialog) { chooseFile(dialog, file); });
        shop_->loadScriptWithDialog();
        auto loaded = shop_->scriptDocument().Clone();
        QVERIFY(loaded->Equals(saved.get()));
        QVERIFY(shop_->loopBox()->isChecked());
        QCOMPARE(shop_->voicePhraseBox()->text(), QString("dance"));
        QCOMPARE(playingChain(), (std::vector<std::string>{"Walk_Forward_0", "Burp_1"}));
        QVERIFY(!shop_->isScriptModified());

        QCOMPARE(QString::fromStdString(errorOf([&] { shop_->LoadScript("/nowhere/none.rsm"); })),
                 QString("(TfrmScriptShop.LoadScript) there is no script file named: \r\n/nowhere/none.rsm"));
    }

    void aScriptThatFailsToLoadChangesNothingAndSaveKeepsEveryBlock() {
        open();
        pick("Moves", "Walk_Forward");
        pick("Moves", "Turn_Right");
        pick("Sounds", "Burp");
        const std::string good = session_->layout().buildScriptFilespec("ROBOSAPIEN_V1", "good.rsm");
        shop_->SaveScript(good);
        const std::string saved = loadStringFromFile(good);
        const std::string bad = session_->layout().buildScriptFilespec("ROBOSAPIEN_V1", "bad.rsm");
        // The second line names the command Moonwalk and links it under Walk; loading this file is
        // expected to fail at that line.
        const std::string badText = "Walk_Forward_0, Walk_Forward, 25, 65, 300, 23, start, M_1, , , 100, \r\n"
                                    "M_1, Moonwalk, 25, 88, 300, 23, Walk_Forward_0, , , , 100, \r\n";
        StringToFile(badText, bad);

        answerNextModal<QFileDialog>([bad](QFileDialog* dialog) { chooseFile(dialog, bad); });
        // The failure comes out of loadScriptWithDialog as an error caught by errorOf, and it
        // leaves the workshop as it was.
        const std::string message = errorOf([&] { shop_->loadScriptWithDialog(); });
        QVERIFY2(StartsWith(message, "(TScriptFile.load) Line 2 of the script file " + bad + ":", true),
                 message.c_str());
        // The script on the work area, its file name and its state are those from before.
        QCOMPARE(shop_->currentScriptFile(), good);
        QCOMPARE(playingChain(), (std::vector<std::string>{"Walk_Forward_0", "Turn_Right_1", "Burp_2"}));
        QVERIFY(block("Turn_Right_1") != nullptr && block("Burp_2") != nullptr);
        QVERIFY(!shop_->isScriptModified());
        // Save writes every block to the script's own file; the broken file is left alone.
        shop_->saveScript();
        // The saved text matches the earlier save exactly, so no block was lost.
        QCOMPARE(loadStringFromFile(good), saved);
        QCOMPARE(loadStringFromFile(bad), badText);
    }

    void undoWaitsUntilPlayingStopsAndKeepsTheLoopSetting() {
        open();
        const std::string file = session_->layout().buildScriptFilespec("ROBOSAPIEN_V1", "looped.rsm");
        // A one-block script saved with loop=true, to check that undo brings back the loop
        // setting.
        StringToFile("VRX_SCRIPT_SETTINGS, loop=true, -1, -1, -1, -1, , , , , -1, \r\n"
                     "Burp_1, Burp, 25, 65, 300, 23, start, , , , 5000, \r\n",
                     file);
        shop_->LoadScript(file);
        QVERIFY(shop_->loopBox()->isChecked());
        QVERIFY(!shop_->isScriptModified());
        // The counter goes past the identifiers the script already has.
        pick("Sounds", "Burp");
        // The new block's number, 2, comes after the Burp_1 already in the file.
        QCOMPARE(playingChain(), (std::vector<std::string>{"Burp_1", "Burp_2"}));
        QVERIFY(shop_->isScriptModified());

        shop_->picker("Sounds")->hide();
        // Key presses go to the active window, so the picker is hidden and the workshop activated
        // first.
        shop_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shop_.get()));
        shop_->startPlayingTheScript(1);
        QVERIFY(QTest::qWaitFor([&] { return shop_->canvas()->highlightedBlockName() == "Burp_1"; }, 3000));
        // While the engine walks the script, undo leaves it alone.
        QVERIFY(!shop_->undoAction()->isEnabled());
        // Ctrl+Z during play removes nothing, and play goes on.
        QTest::keyClick(shop_.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(block("Burp_2") != nullptr);
        QCOMPARE(shop_->playMode(), TfrmScriptShop::pmPlaying);
        shop_->stopPlayingTheScript();
        QVERIFY(shop_->undoAction()->isEnabled());
        // Undone back to the loaded script: unmodified, and still looping.
        QTest::keyClick(shop_.get(), Qt::Key_Z, Qt::ControlModifier);
        // Undoing the pick returns the document to its loaded state, so the script counts as
        // unmodified again.
        QVERIFY(block("Burp_2") == nullptr);
        QVERIFY(shop_->loopBox()->isChecked());
        QVERIFY(!shop_->isScriptModified());
    }

    void playingHighlightsEachBlockAndStopsTheRobot() {
        // Unlike the other tests, this one creates the tower before open, so the frames sent
        // during play are decoded.
        tower_ = std::make_unique<EmulatedLegoTower>("/dev/ttyS2");
        EmulatedLegoTower& tower = *tower_;
        open();
        pick("Moves", "Walk_Forward");
        pick("Moves", "Turn_Right");
        // Waits are cut to 300 ms each, so the run finishes well within the 5-second wait.
        document("Walk_Forward_0").modifiedWaitTime = 300;
        document("Turn_Right_1").modifiedWaitTime = 300;
        std::vector<std::string> highlighted;
        QTimer watch;
        // Polls every 5 ms and records each newly highlighted block once, which gives the order of
        // play.
        connect(&watch, &QTimer::timeout, &watch, [&] {
            const std::string name = shop_->canvas()->highlightedBlockName();
            if (!name.empty() && (highlighted.empty() || highlighted.back() != name)) {
                highlighted.push_back(name);
            }
        });
        watch.start(5);
        QTest::mouseClick(shop_->findChild<QPushButton*>("cmdPlay"), Qt::LeftButton);
        QCOMPARE(shop_->playMode(), TfrmScriptShop::pmPlaying);
        QCOMPARE(shop_->statusText(0), QString(" PLAYING"));
        QVERIFY(shop_->findChild<QPushButton*>("cmdStopPlay")->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return shop_->playMode() == TfrmScriptShop::pmIdle; }, 5000));
        QCOMPARE(QString::fromStdString(implode(highlighted, " ")), QString("Walk_Forward_0 Turn_Right_1"));
        QCOMPARE(shop_->statusText(0), QString(" IDLE"));
        {
            const std::lock_guard lock(bus_.mutex);
            // The lock guards the bus's list against the session's thread while the first message
            // is read.
            QCOMPARE(QString::fromStdString(bus_.sent.front().name), QString(MSG_START_PLAY));
        }
        // Walk, Turn, then the stop the workshop sends at the end.
        QVERIFY(tower.waitForFrames(3, std::chrono::seconds(3)));
        // At least three frames: Walk's, Turn's and the closing stop, in that order.
        const auto frames = tower.frames();
        QCOMPARE(frames[0].code, 134u);
        QCOMPARE(frames.back().code, 142u);
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            pick("Arms", "Right_Arm_Up");
            pick("Sounds", "Burp");
            shop_->picker("Arms")->hide();
            shop_->picker("Sounds")->hide();
            shop_->canvas()->highlightBlock(block("Turn_Right_1"));
            shop_->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/workshop.png");
        }

        // After the user's own "STOP" no second stop goes out.
        const size_t sent = tower.frames().size();
        // The frame count is taken before this run. After the user's STOP, exactly one more frame
        // must arrive, and a further 400 ms must bring no second one.
        shop_->startPlayingTheScript(1);
        session_->liveCommands().play("STOP");
        QVERIFY(QTest::qWaitFor([&] { return shop_->playMode() == TfrmScriptShop::pmIdle; }, 5000));
        QVERIFY(tower.waitForFrames(sent + 1, std::chrono::seconds(3)));
        QTest::qWait(400);
        QCOMPARE(tower.frames().size(), sent + 1);
    }

    void triggersFromOtherInstances() {
        open();
        // Trigger messages pack a version into the upper 16 bits and the robot id into the lower
        // 16. robotID + 1 addresses another robot, and version 2 is another message version.
        const int32_t robotID = session_->messenger().ownRobotID();
        StringToFile("VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \r\n"
                     "Burp_0, Burp, 25, 51, 125, 36, start, , , , 5000, \r\n",
                     session_->layout().buildScriptFilespec("ROBOSAPIEN_V1", "wave.rsm"));
        // Registers wave.rsm as this robot's trigger script before any message arrives.
        session_->passParameters().setTriggerScript("ROBOSAPIEN_V1", "wave.rsm");
        // Another robot's trigger, or another message version: ignored.
        session_->messenger().receive(MSG_TRIGGER_ROBOT, (1u << 16) | static_cast<uint32_t>(robotID + 1), 1);
        session_->messenger().receive(MSG_TRIGGER_ROBOT, (2u << 16) | static_cast<uint32_t>(robotID), 1);
        QTest::qWait(200);
        // Neither ignored message loaded anything.
        QVERIFY(shop_->scriptDocument().isEmptyScript());
        // Ours with a script: loaded and played.
        session_->messenger().receive(MSG_TRIGGER_ROBOT, (1u << 16) | static_cast<uint32_t>(robotID), 1);
        // With a final argument of 1, the trigger loads the registered script and starts playing
        // it.
        QVERIFY(QTest::qWaitFor([&] { return block("Burp_0") != nullptr; }, 3000));
        QCOMPARE(shop_->playMode(), TfrmScriptShop::pmPlaying);
        QVERIFY(QTest::qWaitFor([&] { return shop_->canvas()->highlightedBlockName() == "Burp_0"; }, 3000));
        shop_->stopPlayingTheScript();
        // The stop command Stop sends is a live command: let it go out before the next run starts,
        // or it would end that run.
        QTest::qWait(500);

        // Without a script: a block waiting for the trigger is released.
        shop_->newScript();
        pick("Special", "Wait_For_Trigger");
        pick("Sounds", "Burp");
        shop_->startPlayingTheScript(1);
        QVERIFY(QTest::qWaitFor(
            [&] { return shop_->canvas()->highlightedBlockName() == "Wait_For_Trigger_0"; }, 3000));
        // After 300 ms more the wait block is still highlighted, so it does not pass on its own.
        QTest::qWait(300);
        QCOMPARE(shop_->canvas()->highlightedBlockName(), std::string("Wait_For_Trigger_0"));
        // A trigger with a final argument of 0 carries no script and only releases the waiting
        // block.
        session_->messenger().receive(MSG_TRIGGER_ROBOT, (1u << 16) | static_cast<uint32_t>(robotID), 0);
        QVERIFY(QTest::qWaitFor([&] { return shop_->canvas()->highlightedBlockName() == "Burp_1"; }, 3000));
        shop_->stopPlayingTheScript();
    }

    void undoAndRedoEveryEdit() {
        open();
        // Snapshots the canvas, so each step's state can be compared after undo and redo.
        const auto state = [&] {
            return shop_->canvas()->captureCanvas();
        };
        const auto empty = state();
        pick("Moves", "Walk_Forward");
        const auto oneBlock = state();
        pick("Moves", "Turn_Right");
        const auto twoBlocks = state();
        drag(block("Turn_Right_1"), QPoint(300, 300));
        const auto moved = state();
        answerNextModal<TfrmAdditionalCommandParameters>([](TfrmAdditionalCommandParameters* dialog) {
            dialog->waitTimeBox()->setCurrentText("750");
            dialog->accept();
        });
        QTest::mouseClick(block("Walk_Forward_0"), Qt::RightButton, {}, QPoint(5, 5));
        const auto changed = state();
        drag(block("Turn_Right_1"), block("trash")->pos());
        const auto deleted = state();
        // Five edits: two picks, a move, a parameter change and a deletion.
        QCOMPARE(shop_->undoStack()->count(), 5);

        const std::vector<TBlockCanvas::TState> history{empty, oneBlock, twoBlocks, moved, changed, deleted};
        // The keys go to the workshop window, as when the user works in it.
        shop_->picker("Moves")->hide();
        shop_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shop_.get()));
        // Undoes from the second-to-last state down to the first, checking each state on the way.
        for (int i = static_cast<int>(history.size()) - 2; i >= 0; --i) {
            QTest::keyClick(shop_.get(), Qt::Key_Z, Qt::ControlModifier);
            QVERIFY2(state() == history[static_cast<size_t>(i)], qPrintable(QString("undo to %1").arg(i)));
        }
        // Undone to the empty start, the script is unmodified.
        QVERIFY(!shop_->isScriptModified()); // back where the script started
        for (size_t i = 1; i < history.size(); ++i) {
            QTest::keyClick(shop_.get(), Qt::Key_Y, Qt::ControlModifier);
            QVERIFY2(state() == history[i], qPrintable(QString("redo to %1").arg(i)));
        }
        QCOMPARE(document("Walk_Forward_0").modifiedWaitTime, 750);
        QVERIFY(block("Turn_Right_1") == nullptr);
        // The undone blocks come back as working blocks.
        QTest::keyClick(shop_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(shop_.get(), Qt::Key_Z, Qt::ControlModifier);
        // The deleted block is back and still works as a block that can be docked.
        QVERIFY(block("Turn_Right_1") != nullptr);
        // Dropped 30 pixels below Walk's top at the chain's x, where it docks under Walk.
        drag(block("Turn_Right_1"), QPoint(25, block("Walk_Forward_0")->y() + 30));
        QCOMPARE(playingChain(), (std::vector<std::string>{"Walk_Forward_0", "Turn_Right_1"}));

        // The Delete key deletes the selected block's chain like the trash can.
        shop_->canvas()->highlightBlock(block("Turn_Right_1"));
        QTest::keyClick(shop_.get(), Qt::Key_Delete);
        QVERIFY(block("Turn_Right_1") == nullptr);
        // A new script asks about the modified one: Cancel keeps it as it was, Discard lets it go.
        QString question;
        // Cancel must keep the undo history as well as the script.
        const int undoSteps = shop_->undoStack()->count();
        answerNextModal<QMessageBox>([&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Cancel)->click();
        });
        shop_->newScript();
        QCOMPARE(question, QString("You have modified the current script.  Do you want to save it now?"));
        QVERIFY(block("Walk_Forward_0") != nullptr);
        QCOMPARE(shop_->undoStack()->count(), undoSteps);
        QVERIFY(shop_->isScriptModified());
        answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Discard)->click(); });
        shop_->newScript();
        QVERIFY(block("Walk_Forward_0") == nullptr);
        // Discard empties the undo stack along with the canvas.
        QCOMPARE(shop_->undoStack()->count(), 0);
    }
};

QTEST_MAIN(WorkshopTest)
#include "WorkshopTest.moc"
