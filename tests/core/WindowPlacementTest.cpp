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
};

QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
