// Windows' places in the configuration file, on a real X server with a window manager that frames them
// (tests/support/with-window-manager), as on a user's desktop.

#include "WindowPlacement.h"
#include "IniFile.h"
#include "TempTree.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QtTest>

using namespace quillon;
using quillon::testbed::TempTree;

class WindowPlacementTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempTree> tree_;

    TIniFile ini() const { return TIniFile(tree_->configPath("placement.ini")); }

    // One start of a window: shown, then placed as the main window places itself once it runs, then
    // saved when it closes. Its frame's place while it was open.
    QRect start() {
        QMainWindow window;
        window.setObjectName("frmMain");
        window.resize(400, 300);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            return {};
        }
        LoadFormPosFromIniFile(window, ini(), false);
        // Placed once the window manager has framed it where it was asked to.
        QTest::qWait(500);
        const QRect frame = window.frameGeometry();
        TIniFile file = ini();
        SaveFormPosToIniFile(window, file);
        return frame;
    }

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    void init() { tree_ = std::make_unique<TempTree>(); }
    void cleanup() { tree_.reset(); }

    void aWindowComesBackWhereItsFrameWasAtEveryStart() {
        TIniFile file = ini();
        file.writeString("frmMain", "Top", "100");
        file.writeString("frmMain", "Left", "120");
        file.writeString("frmMain", "Height", "300");
        file.writeString("frmMain", "Width", "400");
        for (int run = 0; run < 3; ++run) {
            const QRect frame = start();
            QCOMPARE(frame.topLeft(), QPoint(120, 100));
            QCOMPARE(ini().readInteger("frmMain", "Top", 0), 100);
        }
    }

    void aPlaceOffTheScreensComesBackOnThePrimaryOne() {
        const struct {
            int left;
            int top;
        } places[] = {{9000, 9000}, {-5000, 200}, {200, -40}, {-30000, -30000}};
        for (const auto& place : places) {
            TIniFile file = ini();
            file.writeInteger("frmMain", "Top", place.top);
            file.writeInteger("frmMain", "Left", place.left);
            file.writeInteger("frmMain", "Height", 300);
            file.writeInteger("frmMain", "Width", 400);
            const QRect frame = start();
            QVERIFY2(available().contains(frame.topLeft()), qPrintable(QString("%1,%2 came to %3,%4")
                                                                           .arg(place.left)
                                                                           .arg(place.top)
                                                                           .arg(frame.left())
                                                                           .arg(frame.top())));
        }
    }

    // The Scripting Workshop (1000 x 680) and the virtual robot (780 x 480) on screens of several sizes,
    // under a window manager's frame: neither covers the other, and each stays on the screen.
    void twoWindowsSideBySideNeverCoverEachOther_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<bool>("narrowed");
        QTest::addColumn<int>("workWidth");
        QTest::newRow("wide screen") << QRect(0, 0, 1920, 1050) << false << 1000;
        QTest::newRow("1366 x 768 under a panel") << QRect(0, 0, 1366, 740) << true << 1000;
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1000) << true << 1280 - 340 - 2 * 8;
    }
    void twoWindowsSideBySideNeverCoverEachOther() {
        QFETCH(QRect, screen);
        QFETCH(bool, narrowed);
        QFETCH(int, workWidth);
        const QMargins frame(4, 22, 4, 4);
        const TSideBySide placed = sideBySide(screen, QSize(1000, 680), QSize(780, 480), 340, frame);
        QCOMPARE(placed.sideNarrowed, narrowed);
        QCOMPARE(placed.work.width(), workWidth);
        const QRect work = placed.work.marginsAdded(frame);
        const QRect side = placed.side.marginsAdded(frame);
        QVERIFY2(!work.intersects(side),
                 qPrintable(QString("work right %1, side left %2").arg(work.right()).arg(side.left())));
        QVERIFY(screen.contains(work) && screen.contains(side));
        QCOMPARE(work.left(), screen.left());
        QCOMPARE(side.right(), screen.right());
        if (narrowed) { // the robot then has the whole height, its timeline below it
            QCOMPARE(side.height(), screen.height());
        }
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
