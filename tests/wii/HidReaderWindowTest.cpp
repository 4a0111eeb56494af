/*
 * Drives the HID reader window against an emulated Wii remote through Qt Test. init builds a fresh
 * temporary tree, remote, robot list, session and window for each test, and cleanup tears them
 * down in reverse order. Each test works the window through its named child widgets, then checks
 * what the emulated remote received or what the window's history list shows. The shuttingDown_
 * flag is read by the window through a lambda and decides whether closing is refused.
 */
#include "DevReader.h"
#include "EmulatedWiiRemote.h"
#include "Info.h"
#include "QuillonSession.h"
#include "RobotList.h"
#include "TempTree.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

class HidReaderWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<EmulatedWiiRemote> remote_;
    std::unique_ptr<TRobotList> robots_;
    std::unique_ptr<TQuillonSession> session_;
    // Read by the window through the lambda given in init. While it is false, close() is refused
    // and the window only minimises.
    bool shuttingDown_ = false;
    std::unique_ptr<TfrmHIDReader> window_;

    // Looks a child widget up by its Qt object name and type. findChild gives null when no such
    // child exists.
    template <typename T> T* child(const char* name) const { return window_->findChild<T*>(name); }

    // Matches by substring, so an entry passes when it merely contains the text. It scans every
    // row, so the cost grows with the history length.
    bool historyHas(const QString& text) const {
        for (int i = 0; i < window_->lstHistory()->count(); ++i) {
            if (window_->lstHistory()->item(i)->text().contains(text)) {
                return true;
            }
        }
        return false;
    }

private slots:
    void init() {
        tree_ = std::make_unique<TempTree>();
        // Copies the codes and graphics folders from the build output into the temporary tree
        // before anything that may read them is built.
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
        // The remote exists before the session and window, so the window's device list can find it
        // at activation. The first test expects exactly one entry.
        remote_ = std::make_unique<EmulatedWiiRemote>(0);
        // Reset for each test because closingOnlyMinimisesUntilShutdown leaves it true.
        shuttingDown_ = false;
        robots_ = std::make_unique<TRobotList>();
        session_ = std::make_unique<TQuillonSession>(*robots_, "ROBOSAPIEN_V1", TDynamicStringArray{"-NOUSB"},
                                                     nullptr, 4242);
        // The lambda reads shuttingDown_ live, so a test can change the flag later without telling
        // the window.
        window_ = std::make_unique<TfrmHIDReader>(session_->wiiInput(), [this] { return shuttingDown_; });
        window_->show();
        QVERIFY(window_->activated());
    }

    void cleanup() {
        // Resets in reverse order of creation: the window goes before the session whose Wii input
        // it was given, and the session before the robot list it was built with.
        window_.reset();
        session_.reset();
        robots_.reset();
        remote_.reset();
        tree_.reset();
    }

    void findsTheRemoteAndTicksItsBoxes() {
        QCOMPARE(window_->lstDevices()->count(), 1);
        QCOMPARE(window_->lstDevices()->item(0)->text(), "Nintendo RVL-CNT-01 (Serial=00:1f:32:aa:bb:00)");
        QVERIFY(historyHas("Arrival of Nintendo RVL-CNT-01"));
        // The window's link has picked the same device node that the emulator exposes.
        QCOMPARE(window_->link().wiiMoteDevice(), remote_->node());
        // The live sensing's first tick after the remote's status answer.
        QTRY_VERIFY_WITH_TIMEOUT(child<QCheckBox>("chkWiiMoteAttached")->isChecked(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(window_->link().calibrationLoaded, 5000);
        QVERIFY(!child<QCheckBox>("chkNunchakuAttached")->isChecked());
        // Plugging the Nunchuk in after start-up checks that the live sensing notices a change,
        // not only the state found at first contact.
        remote_->plugNunchuk(true);
        QTRY_VERIFY_WITH_TIMEOUT(child<QCheckBox>("chkNunchakuAttached")->isChecked(), 5000);
    }

    void debugControlsAndTheRawWriter() {
        child<QCheckBox>("chkLED2")->setChecked(true);
        QTest::mouseClick(child<QPushButton>("cmdSetLEDs"), Qt::LeftButton);
        // waitUntil polls the emulator for up to two seconds. Ticking only LED 2 gives the bit
        // pattern 0b0010.
        QVERIFY(remote_->waitUntil([&] { return remote_->leds() == 0b0010; }, 2000ms));
        QTest::mouseClick(child<QPushButton>("cmdMotionOn"), Qt::LeftButton);
        // What the button asked for: the live sensing may set its own mode again at any moment after.
        const auto setsMotionMode = [](const EmulatedWiiRemote::Report& r) {
            return r.size() >= 3 && r[0] == 0x12 && r[2] == 0x31;
        };
        // The returned list is empty when nothing matched within the timeout. The predicate checks
        // for at least three bytes before it reads r[2].
        QVERIFY(!remote_->waitForWritten(setsMotionMode, 2000ms).empty());

        // The writer sends what its edits say, in hex, to the device chosen in the list.
        window_->lstDevices()->setCurrentRow(0);
        // Setting the current row alone is not enough. The click handler is what loads the chosen
        // device's output report length and shows the matching byte edits.
        window_->lstDevicesClick();
        QCOMPARE(window_->outputReportLength(), 22);
        // With a length of 22, byte edits 0 to 20 are shown and edit 21 is hidden.
        QVERIFY(window_->byteEdit(20)->isVisibleTo(window_.get()));
        QVERIFY(!window_->byteEdit(21)->isVisibleTo(window_.get()));
        child<QLineEdit>("edtReportID")->setText("11");
        window_->byteEdit(0)->setText("F0");
        // This is not hex. The assertions below show that the writer sends it as 00 and rewrites
        // the edit to match.
        window_->byteEdit(1)->setText("zz");
        QTest::mouseClick(child<QPushButton>("cmdWrite"), Qt::LeftButton);
        // Report 11 with first byte F0 lights all four LEDs on the emulator, which proves the
        // write reached the device.
        QVERIFY(remote_->waitUntil([&] { return remote_->leds() == 0b1111; }, 2000ms));
        QCOMPARE(window_->byteEdit(0)->text(), "f0");
        QCOMPARE(window_->byteEdit(1)->text(), "00");
        // A written line is W, the report ID, two spaces, then each byte in lower-case hex
        // followed by a space.
        QVERIFY(historyHas("W 11  f0 00 00 "));

        // Reports read show with "Show Reports" ticked.
        child<QCheckBox>("chkShowReports")->setChecked(true);
        remote_->setAccelerometer(0x90, 0x91, 0x92);
        // Changing the emulator's accelerometer brings a new report. With Show Reports ticked, it
        // is logged with the axis values 90 91 92 after two zero bytes.
        QTRY_VERIFY_WITH_TIMEOUT(historyHas("R 31  00 00 90 91 92 "), 5000);
        window_->saveHistory(tree_->userPath("history.txt"));
        // Each saved history line ends in CR LF.
        QVERIFY(QString::fromStdString(tree_->read(tree_->userPath("history.txt")))
                    .contains("R 31  00 00 90 91 92 \r\n"));
        QTest::mouseClick(child<QPushButton>("cmdClear"), Qt::LeftButton);
        QCOMPARE(window_->lstHistory()->count(), 0);
    }

    void theDeviceInformation() {
        THidDeviceInfo device;
        device.path = "/dev/hidraw3";
        device.vendorId = 0x057e;
        device.productId = 0x0306;
        device.release = 0x0600;
        device.product = "Nintendo RVL-CNT-01";
        device.serial = "00:1f:32:aa:bb:00";
        // No window is needed here, because the info form is built straight from a device record.
        // IDs print as four hex digits, so 0x057e shows as 057e.
        TfrmInfoForm info(device, 0, 22, 0);
        QCOMPARE(info.windowTitle(), "HID Device Info");
        const QString text = info.text();
        QVERIFY(text.contains("Product Name: Nintendo RVL-CNT-01\n"));
        QVERIFY(text.contains("Vendor ID: 057e\nProduct ID: 0306\nVersion: 0600\n"));
        QVERIFY(text.contains("Input Report Length: 0\nOutput Report Length: 15\n"));
    }

    void closingOnlyMinimisesUntilShutdown() {
        QTRY_VERIFY_WITH_TIMEOUT(window_->link().wiiMoteAttached, 5000);
        window_->link().setMotion(true);
        window_->link().setRumble(true);
        QVERIFY(remote_->waitUntil([&] { return remote_->rumble(); }, 2000ms));
        // While shuttingDown_ is false, close() returns false and the window minimises instead of
        // closing.
        QVERIFY(!window_->close());
        QVERIFY(window_->isMinimized());
        shuttingDown_ = true;
        // Clearing first makes written() hold only what close sends, so its three reports can be
        // checked by position.
        remote_->clearWritten();
        QVERIFY(window_->close());
        // Motion off, every report off (0x37 all the same), rumble off.
        QVERIFY(remote_->waitUntil([&] { return remote_->written().size() >= 3; }, 2000ms));
        const auto written = remote_->written();
        QCOMPARE(written[0], (EmulatedWiiRemote::Report{0x12, 0x00, 0x30}));
        QCOMPARE(written[1], (EmulatedWiiRemote::Report{0x12, 0x00, 0x37}));
        QCOMPARE(written[2], (EmulatedWiiRemote::Report{0x13, 0x00}));
    }
};

QTEST_MAIN(HidReaderWindowTest)
#include "HidReaderWindowTest.moc"
