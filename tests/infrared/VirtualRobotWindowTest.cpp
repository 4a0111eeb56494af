// The Virtual Robot window on a real session: scripts played by the real engine through the
// virtual robot's sender thread, shown as the robot decodes them.

#include "InfraredDevice.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "RobotList.h"
#include "ScriptPlayControl.h"
#include "TempTree.h"
#include "VirtualRobot.h"
#include "VirtualRobotView.h"
#include "WindowMessages.h"

#include <QListWidget>
#include <QtTest>

#include <cmath>

using namespace quillon;
using namespace quillon::testbed;

namespace {

// The main thread's part of playing: the engine's messages go to the play control, as the main
// window hands them on.
class PlayMessages : public QObject, public TMessageTarget {
public:
    explicit PlayMessages(TQuillonSession& session) : session_(session) {
        session_.playThread().setWorkshopWindow(this);
    }
    ~PlayMessages() override { session_.playThread().setWorkshopWindow(nullptr); }

    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override {
        QMetaObject::invokeMethod(
            this,
            [this, message, wParam, lParam] {
                session_.playControl().handleMessage(message, wParam, lParam);
            },
            Qt::QueuedConnection);
    }

private:
    TQuillonSession& session_;
};

struct Step {
    const char* command;
    int waitMs;
};

} // namespace

class VirtualRobotWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aScriptShowsItsCommandsInOrderWithItsTiming() {
        TempTree tree;
        tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
        const TRobotList robots;
        TQuillonSession session(robots, "ROBOSAPIEN_V1", {"-NOUSB"}, nullptr, 4242,
                                TDeviceChoice::virtualRobot);
        QVERIFY(session.virtualRobot() != nullptr);
        PlayMessages messages(session);
        session.startPlayThread();
        TfrmVirtualRobot window(*session.virtualRobot(), session.commandDatabase(), "ROBOSAPIEN_V1");
        window.show();

        // Waits no shorter than the commands' own, so that the engine sends no stop in between.
        const Step steps[] = {{"Walk_Forward", 800}, {"Right_Arm_Up", 1300}, {"Turn_Left", 700}};
        std::string script;
        for (size_t i = 0; i < std::size(steps); ++i) {
            const std::string id = "S" + std::to_string(i);
            const std::string previous = i == 0 ? "start" : "S" + std::to_string(i - 1);
            const std::string next = i + 1 < std::size(steps) ? "S" + std::to_string(i + 1) : "";
            script += id + ", " + steps[i].command + ", 25, " + std::to_string(65 + 23 * i) + ", 300, 23, " +
                      previous + ", " + next + ", , , " + std::to_string(steps[i].waitMs) + ", \r\n";
        }
        tree.write(tree.userPath("walk-and-wave.rsm"), script);
        session.playControl().loadScript(tree.userPath("walk-and-wave.rsm"));
        session.playControl().startPlayingTheScript();

        QListWidget* timeline = window.timeline();
        // Half way through, while the arm goes up.
        QVERIFY(QTest::qWaitFor([&] { return timeline->count() >= 2; }, 5000));
        QTest::qWait(300);
        QCOMPARE(window.view()->title(), QString("Right Arm Up"));
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            window.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/virtual-robot.png");
        }
        // The script's commands, then the stop that ends playing.
        QVERIFY(QTest::qWaitFor([&] { return timeline->count() >= 4; }, 8000));
        QTest::qWait(300);
        QStringList names;
        for (int i = 0; i < timeline->count(); ++i) {
            names << timeline->item(i)->data(TfrmVirtualRobot::kCommandRole).toString();
        }
        QCOMPARE(names, QStringList({"Walk_Forward", "Right_Arm_Up", "Turn_Left", "Stop"}));
        // Each command came after the one before it had its wait; a command that repeats until the
        // next one keeps its last frame's gap, so the next can come up to a frame and a gap later.
        for (size_t i = 1; i < 4; ++i) {
            const qint64 interval =
                timeline->item(static_cast<int>(i))->data(TfrmVirtualRobot::kElapsedRole).toLongLong() -
                timeline->item(static_cast<int>(i - 1))->data(TfrmVirtualRobot::kElapsedRole).toLongLong();
            const int wait = steps[i - 1].waitMs;
            QVERIFY2(
                interval >= wait - 20 && interval <= wait + 300,
                qPrintable(
                    QString("%1 ms after the previous command, its wait was %2 ms").arg(interval).arg(wait)));
        }
        QCOMPARE(window.view()->title(), QString("Stop"));
    }

    void commandsMoveTheirOwnParts() {
        using TMove = TVirtualRobotView::TMove;
        const auto motion = &TVirtualRobotView::motionOf;
        QCOMPARE(motion("Walk_Backward").move, TMove::walkBackward);
        QCOMPARE(motion("Walk_Forward_Mode_1").move, TMove::walkForward);
        QCOMPARE(motion("Right_Turn_Step").move, TMove::turnRight);
        QCOMPARE(motion("Turn_Left").move, TMove::turnLeft);
        QCOMPARE(motion("Right_Arm_Up").rightArm, 170.0);
        QVERIFY(std::isnan(motion("Right_Arm_Up").leftArm));
        QCOMPARE(motion("Both_Arms_Down_Left").leftArm, 35.0);
        QCOMPARE(motion("Both_Arms_Down_Left").rightArm, 35.0);
        QCOMPARE(motion("Left_Arm_In").leftArm, 15.0);
        QCOMPARE(motion("Head_Counter_Clockwise").headTurn, -25.0);
        QCOMPARE(motion("Head_Up_Right").headNod, -15.0);
        QCOMPARE(motion("Left_Kick").move, TMove::kick);
        QCOMPARE(motion("Left_Kick").side, -1);
        QCOMPARE(motion("High_Five").side, 1);
        QCOMPARE(motion("Right_Hand_Throw").move, TMove::swing);
        QCOMPARE(motion("Tail_Left").tail, -30.0);
        QCOMPARE(motion("Tilt_Body_Right").bodyTilt, 12.0);
        QCOMPARE(motion("Dance_Demo").move, TMove::dance);
        QCOMPARE(motion("Burp").move, TMove::speak);
        QCOMPARE(motion("Sleep").headNod, 25.0);
        QCOMPARE(TVirtualRobotView::shapeOfRobot("ROBORAPTOR_V1"), TVirtualRobotView::TShape::reptile);
        QCOMPARE(TVirtualRobotView::shapeOfRobot("ROBOSAPIEN_V2"), TVirtualRobotView::TShape::humanoid);
    }
};

QTEST_MAIN(VirtualRobotWindowTest)
#include "VirtualRobotWindowTest.moc"
