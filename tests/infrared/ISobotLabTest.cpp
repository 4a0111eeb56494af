/*
 * Drives the i-SOBOT lab window through real mouse and key events, then checks both its boxes and
 * the codes an emulated LEGO serial tower decodes from what was sent. The tower, command table,
 * serial device and transmit object are built once in initTestCase and released in reverse order
 * in cleanupTestCase. Each test gets a fresh window from init, and cleanup waits for the device to
 * go idle so that no send spills into the next test's frame count. Tests note the tower's frame
 * count before acting and compare only the frames decoded after it.
 */
#include "ISobotLab.h"
#include "AppPaths.h"
#include "EmulatedLegoTower.h"
#include "EmulatedUsbUirt.h"
#include "ExceptionDialog.h"
#include "LegoSerialTower.h"
#include "ModalAnswerer.h"
#include "RobosapienCommands.h"
#include "TransmitObject.h"
#include "UIRT.h"
#include "UirtDriverLibrary.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// Read bit 0 first, its ones sit at bits 7, 11, 15, 18, 23 and 24 to 26, so as a code it is
// 0x7848880, the value the tests below expect the tower to decode.
const QString kInitialString = "00000001000100010010000111100000";

// What the boxes read from box 0 on, "_" for an empty one.
QString emptyBoxes(int count) {
    return QString(count, '_');
}

// A code as the boxes hold it: bit 0 first.
QString binaryOf(uint32_t code) {
    QString binary;
    // Box i takes bit i, so binaryOf(0xFFF) is twelve ones followed by twenty zeros.
    for (int bit = 0; bit < 32; ++bit) {
        binary += ((code >> bit) & 1u) != 0 ? '1' : '0';
    }
    return binary;
}

// The inverse of binaryOf for strings with separators: a character other than 0 or 1 is skipped
// without using up a bit, so "00000001 00010010 ..." with its spaces still reads as 32 bits, and a
// lone bit 7 gives 128.
uint32_t codeOf(const QString& binary) {
    uint32_t code = 0;
    int bit = 0;
    for (const QChar c : binary) {
        if (c == '0' || c == '1') {
            code |= static_cast<uint32_t>(c == '1') << bit++;
        }
    }
    return code;
}

// The tower draws at most 30 bits; the two top ones never reach the robot.
uint32_t onTheAir(uint32_t code) {
    // Clears bits 30 and 31, so 0xFFFFFFFF becomes 0x3FFFFFFF, as the 32-ones row of
    // theCodeTheTowerReceives expects.
    return code & 0x3FFFFFFFu;
}

// The message of a message box or of the error report.
std::optional<QString> shownText(QDialog* modal) {
    // The error report keeps its message in a plain text edit; any other modal goes to
    // ModalRecorder's message box reader.
    if (auto* report = qobject_cast<TExceptionDialog*>(modal)) {
        return report->messageText()->toPlainText();
    }
    return ModalRecorder::messageBoxText(modal);
}

} // namespace

// The i-SOBOT lab sending through a LEGO tower emulated on /dev/ttyS2, which decodes what reaches
// the robot; and, without a tower, saying that it cannot send.
class ISobotLabTest : public QObject {
    Q_OBJECT

private:
    // Created once for the whole run. transmit_ is built over device_ and commands_, and device_
    // sends through the emulated tower, so cleanupTestCase releases them in the reverse order.
    std::unique_ptr<EmulatedLegoTower> tower_;
    std::unique_ptr<TRobosapienCommands> commands_;
    std::unique_ptr<TLegoSerialTower> device_;
    std::unique_ptr<TTransmitObject> transmit_;
    // Replaced by init for each test and released by cleanup, so every test starts from the
    // window's first showing.
    std::unique_ptr<TfrmISOBOTLab> lab_;

    // Looks a control up by object name; a name that is not found aborts the run with qFatal
    // naming it, rather than letting the test dereference null.
    template <class Control> Control* control(const QString& name) const {
        auto* found = lab_->findChild<Control*>(name);
        if (found == nullptr) {
            qFatal("no control %s", qPrintable(name));
        }
        return found;
    }
    void click(const QString& name) const {
        QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
    }
    void type(const QString& box, const QString& text) const {
        auto* edit = control<QLineEdit>(box);
        // Ctrl+A selects whatever the box holds, so the typed text replaces it; the comparison
        // then checks that the box ends up holding exactly that text.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QCOMPARE(edit->text(), text);
    }
    // Loading writes only as many boxes as the string has digits, so later boxes keep what they
    // held; theHistoryAndSavedLists relies on this when "1111" overwrites boxes 0 to 3 only.
    void load(const QString& binary) const {
        type("txtBinaryString", binary);
        click("cmdLoadBinaryString");
    }
    void clickEntry(const QString& list, int row) const {
        auto* entries = control<QListWidget>(list);
        // Clicks the centre of the row inside the viewport, so the list reacts as it would to a
        // user's click, which is what loads and sends the entry.
        QTest::mouseClick(entries->viewport(), Qt::LeftButton, {},
                          entries->visualItemRect(entries->item(row)).center());
    }
    QString boxes() const {
        QString text;
        for (int i = 0; i < TfrmISOBOTLab::kBitCount; ++i) {
            const QString box = lab_->bitBox(i)->text();
            // An empty box reads as "_" so that each box stays one character wide and positions in
            // the result match box numbers.
            text += box.isEmpty() ? QString("_") : box;
        }
        return text;
    }
    QStringList entries(const QString& list) const {
        QStringList texts;
        for (int i = 0; i < control<QListWidget>(list)->count(); ++i) {
            texts << control<QListWidget>(list)->item(i)->text();
        }
        return texts;
    }
    // The codes the tower has decoded since `before`, once the sender has nothing left to send.
    std::vector<uint32_t> sentSince(size_t before) const {
        // Waits for the sender to go idle, then up to 1 s for at least one new frame. Both results
        // are ignored, so a missing frame shows up as a mismatch in the caller's comparison of the
        // actual list.
        [[maybe_unused]] const bool idle = device_->waitUntilIdle(5s);
        [[maybe_unused]] const bool decoded = tower_->waitForFrames(before + 1, 1s);
        std::vector<uint32_t> codes;
        const std::vector<ReceivedFrame> frames = tower_->frames();
        // Returns only the frames after `before`, the count taken just ahead of the click.
        for (size_t i = before; i < frames.size(); ++i) {
            codes.push_back(frames[i].code);
        }
        return codes;
    }

private slots:
    void initTestCase() {
        // Paths resolve against the build's bin folder, so robotCodesPath() finds the code files
        // there.
        setExePathOverrideForTests(QUILLON_BIN_DIR);
        // The emulated tower must exist on /dev/ttyS2 before initDevice is asked to find one.
        tower_ = std::make_unique<EmulatedLegoTower>("/dev/ttyS2");
        QVERIFY(TLegoSerialTower::initDevice());
        commands_ = std::make_unique<TRobosapienCommands>("ROBOSAPIEN_V1",
                                                          robotCodesPath() + "ROBOSAPIEN_V1-codes.txt");
        device_ = std::make_unique<TLegoSerialTower>("ROBOSAPIEN_V1");
        transmit_ = std::make_unique<TTransmitObject>(device_.get(), *commands_);
    }

    void cleanupTestCase() {
        // Released in the reverse order of creation: transmit_ was built over device_, and the
        // device goes before the emulated tower it talks to.
        transmit_.reset();
        device_.reset();
        tower_.reset();
        setExePathOverrideForTests({});
    }

    void init() {
        lab_ = std::make_unique<TfrmISOBOTLab>(*transmit_);
        lab_->show();
    }

    void cleanup() {
        lab_.reset();
        // Waiting here keeps a send started by this test from arriving during the next test's
        // frame count.
        QVERIFY(device_->waitUntilIdle(5s));
    }

    void theFirstShowing() {
        QCOMPARE(lab_->windowTitle(), QString("i-SOBOT Lab"));
        QVERIFY(!control<QLabel>("lblNoTower")->isVisible());
        // On the first showing only box 0 is filled; the other 31 boxes are empty.
        QCOMPARE(boxes(), "0" + emptyBoxes(31));
        const QLineEdit* first = lab_->bitBox(0);
        for (int i = 1; i < TfrmISOBOTLab::kBitCount; ++i) {
            // The boxes sit in one row, each the size of the first box, with two pixels between
            // them.
            QCOMPARE(lab_->bitBox(i)->geometry(), QRect(first->x() + i * (first->width() + 2), first->y(),
                                                        first->width(), first->height()));
            // Red text marks byte 2 (boxes 8 to 15) and bit package B (boxes 24 to 26), the ranges
            // the rotation controls change.
            const bool red = (i >= 8 && i <= 15) || (i >= 24 && i <= 26);
            QCOMPARE(lab_->bitBox(i)->palette().color(QPalette::Text) == QColor(Qt::red), red);
        }
        QCOMPARE(control<QLineEdit>("txtBinaryString")->text(), kInitialString);
        QCOMPARE(control<QLineEdit>("txtRepeatCount")->text(), QString("1"));
        QCOMPARE(control<QLineEdit>("txtDurationMS")->text(), QString("5000"));
        QVERIFY(control<QCheckBox>("chkAutoTransmit")->isChecked());
        // Boxes that were never filled are no number.
        const size_t before = tower_->frames().size();
        // An empty box makes Transmit report the blank value instead of sending, and the frame
        // count staying at `before` confirms that nothing went out.
        ModalRecorder shown(shownText);
        click("cmdTransmit");
        QCOMPARE(shown.seen, QStringList{"'' is not a valid integer value."});
        QVERIFY(device_->waitUntilIdle(5s));
        QCOMPARE(tower_->frames().size(), before);
        // Only with QUILLON_SCREENSHOTS set: the window gets two history entries and one send, so
        // the saved picture shows it in use.
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            load(kInitialString);
            click("cmdGetBinaryString");
            load("1111");
            click("cmdGetBinaryString");
            click("cmdTransmit");
            lab_->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/isobot-lab.png");
        }
    }

    void loadingABinaryString_data() {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("shown");
        // Spaces are skipped and use no box; the first digit goes to box 0.
        QTest::newRow("box 0 first, blanks skipped") << "0000 0001"
                                                     << "00000001" + emptyBoxes(24) << QStringList();
        QTest::newRow("the initial string") << kInitialString << kInitialString << QStringList();
        // Leading and trailing blanks are dropped as well.
        QTest::newRow("trimmed") << "  1 1 0  "
                                 << "110" + emptyBoxes(29) << QStringList();
        // Digits before the bad character are kept, the boxes after them stay empty, and one
        // message is shown.
        QTest::newRow("a bad character stops the walk")
            << "01x1"
            << "01" + emptyBoxes(30) << QStringList{"Invalid character in binary string, not 0 or 1."};
        // All 32 boxes fill with ones, and the 33rd digit, which has no box, raises the error
        // below.
        QTest::newRow("a 33rd digit")
            << QString(33, '1') << QString(32, '1')
            << QStringList{"(TfrmISOBOTLab.cmdLoadBinaryStringClick) editNdx is too high."};
    }

    void loadingABinaryString() {
        QFETCH(QString, binary);
        QFETCH(QString, expected);
        QFETCH(QStringList, shown);
        // messages.seen is compared with the row's expected texts; an empty list means no modal
        // may appear.
        ModalRecorder messages(shownText);
        load(binary);
        QCOMPARE(boxes(), expected);
        QCOMPARE(messages.seen, shown);
    }

    void rotations_data() {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<bool>("autoTransmit");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("transmits");
        const QString zeros(32, '0');
        // Byte 2 is boxes 8 to 15 read with box 8 as the top bit; it never transmits by itself.
        QTest::newRow("byte 2 up") << kInitialString << true << "udRotateByte2Up"
                                   << "00000001 00010010 00100001 11100000" << false;
        // 255 plus one wraps to 0, so all 32 boxes end up zero.
        QTest::newRow("byte 2 up from 255 wraps")
            << "00000000 11111111" + zeros.left(16) << true << "udRotateByte2Up" << zeros << false;
        QTest::newRow("byte 2 down from 0 wraps") << zeros << true << "udRotateByte2Down"
                                                  << "00000000 11111111 00000000 00000000" << false;
        QTest::newRow("byte 2 clear") << kInitialString << true << "cmdClearRotateByte2"
                                      << "00000001 00000000 00100001 11100000" << false;
        // Bit package B is boxes 24 to 26, box 24 the top bit; AutoTransmit sends each change.
        QTest::newRow("package B up from 7 wraps, sent") << kInitialString << true << "udRotateBitPackageBUp"
                                                         << "00000001 00010001 00100001 00000000" << true;
        // 111 down becomes 110. With AutoTransmit off the boxes change, but nothing is sent until
        // Transmit is clicked.
        QTest::newRow("package B down, AutoTransmit off")
            << kInitialString << false << "udRotateBitPackageBDown"
            << "00000001 00010001 00100001 11000000" << false;
        QTest::newRow("package B down from 0 wraps, sent") << zeros << true << "udRotateBitPackageBDown"
                                                           << "00000000 00000000 00000000 11100000" << true;
        QTest::newRow("package B up, AutoTransmit off") << zeros << false << "udRotateBitPackageBUp"
                                                        << "00000000 00000000 00000000 00100000" << false;
        QTest::newRow("package B clear, sent") << kInitialString << true << "cmdClearRotateBitPackageB"
                                               << "00000001 00010001 00100001 00000000" << true;
        QTest::newRow("package B clear, AutoTransmit off")
            << kInitialString << false << "cmdClearRotateBitPackageB"
            << "00000001 00010001 00100001 00000000" << false;
    }

    void rotations() {
        QFETCH(QString, binary);
        QFETCH(bool, autoTransmit);
        QFETCH(QString, control);
        QFETCH(QString, expected);
        QFETCH(bool, transmits);
        load(binary);
        // `this->` is needed because the local QString named control hides the member template.
        if (this->control<QCheckBox>("chkAutoTransmit")->isChecked() != autoTransmit) {
            click("chkAutoTransmit");
        }
        // Counted before the click, so only frames caused by the rotation or by Transmit are
        // compared.
        const size_t before = tower_->frames().size();
        click(control);
        QCOMPARE(boxes(), QString(expected).remove(' '));
        // The expected code is read from the expected boxes and cut to the 30 bits the tower
        // sends.
        const uint32_t code = onTheAir(codeOf(expected));
        if (transmits) {
            QCOMPARE(sentSince(before), std::vector<uint32_t>{code});
        } else {
            // Sent in order: what Transmit sends now comes first if the rotation sent nothing.
            click("cmdTransmit");
            QCOMPARE(sentSince(before), std::vector<uint32_t>{code});
        }
    }

    void theCodeTheTowerReceives_data() {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("repeatCount");
        QTest::addColumn<uint>("code");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<int>("frames");
        // A lone bit 7 is code 128 and goes out as 8 bits.
        QTest::newRow("bit 7") << "0000 0001" + QString(24, '0') << "1" << 128u << 8 << 1;
        // Wider codes go out in more bits: 0xFFF in 12, 0x1234 in 22 and the initial string's
        // 0x7848880 in 30.
        QTest::newRow("12 bits") << binaryOf(0xFFF) << "1" << 0xFFFu << 12 << 1;
        QTest::newRow("22 bits") << binaryOf(0x1234) << "1" << 0x1234u << 22 << 1;
        QTest::newRow("the initial string, 30 bits") << kInitialString << "1" << 0x7848880u << 30 << 1;
        // Thirty-two ones lose bits 30 and 31 on the air.
        QTest::newRow("bits 30 and 31 stay off the air") << QString(32, '1') << "1" << 0x3FFFFFFFu << 30 << 1;
        // The blanks around 3 are accepted, and the code is decoded three times.
        QTest::newRow("repeat count 3") << "0000 0001" + QString(24, '0') << " 3 " << 128u << 8 << 3;
    }

    void theCodeTheTowerReceives() {
        QFETCH(QString, binary);
        QFETCH(QString, repeatCount);
        QFETCH(uint, code);
        QFETCH(int, bitCount);
        QFETCH(int, frames);
        load(binary);
        type("txtRepeatCount", repeatCount);
        const size_t before = tower_->frames().size();
        click("cmdTransmit");
        // sentSince waits for only one new frame, so this first waits up to 5 s for every repeat.
        QVERIFY(tower_->waitForFrames(before + static_cast<size_t>(frames), 5s));
        QCOMPARE(sentSince(before), std::vector<uint32_t>(static_cast<size_t>(frames), code));
        // The width is checked on the last frame received.
        QCOMPARE(tower_->frames().back().bitCount, bitCount);
        QVERIFY(control<QStatusBar>("statusBar")->currentMessage().startsWith("Sent 0x"));
    }

    void theHistoryAndSavedLists() {
        // Bytes apart, empty boxes adding nothing.
        click("cmdGetBinaryString");
        // Box 0's "0" followed by the three separators between bytes; the 31 empty boxes add
        // nothing.
        QCOMPARE(control<QLineEdit>("txtBinaryString")->text(), QString("0   "));
        QCOMPARE(entries("lstHistory"), QStringList{"0   "});
        click("cmdClearHistory");
        QVERIFY(entries("lstHistory").isEmpty());
        load(kInitialString);
        click("cmdGetBinaryString");
        // Only boxes 0 to 3 change, so the second string keeps the other 28 digits of the initial
        // string.
        load("1111");
        click("cmdGetBinaryString");
        const QString first = "00000001 00010001 00100001 11100000";
        const QString second = "11110001 00010001 00100001 11100000";
        QCOMPARE(control<QLineEdit>("txtBinaryString")->text(), second);
        // Each Get appends its string to the history, in order.
        QCOMPARE(entries("lstHistory"), (QStringList{first, second}));

        // A clicked entry is loaded and sent.
        size_t before = tower_->frames().size();
        clickEntry("lstHistory", 0);
        QCOMPARE(boxes(), kInitialString);
        QCOMPARE(sentSince(before), std::vector<uint32_t>{0x7848880u});
        // Saves the history entry just clicked, which here is the first one.
        click("cmdSaveSelectedHistoryItem");
        QCOMPARE(entries("lstSaved"), QStringList{first});
        load("1111");
        before = tower_->frames().size();
        // The boxes were changed by load("1111") first, so finding kInitialString again shows that
        // the saved entry was loaded.
        clickEntry("lstSaved", 0);
        QCOMPARE(boxes(), kInitialString);
        QCOMPARE(sentSince(before), std::vector<uint32_t>{0x7848880u});

        click("cmdToClipboard");
        // History entries are joined with a newline, with none at the end.
        QCOMPARE(QApplication::clipboard()->text(), first + "\n" + second);
        QTemporaryDir folder;
        const QString file = folder.filePath("codes.txt");
        // The CRLF line ends in the file do not reach the entries, while the inner space does.
        std::ofstream(file.toStdString()) << "0101\r\n1010 0000\r\n";
        // The file dialog is modal, so its answer is queued before the click opens it: the path
        // goes into its file name box and Return accepts it.
        answerNextModal<QFileDialog>([file](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            name->setText(file);
            QTest::keyClick(name, Qt::Key_Return);
        });
        // Loading replaces the history; the two entries from above are gone.
        click("cmdLoadHistoryFile");
        QCOMPARE(entries("lstHistory"), (QStringList{"0101", "1010 0000"}));
        click("cmdClearHistory");
        click("cmdClearSaved");
        QVERIFY(entries("lstHistory").isEmpty() && entries("lstSaved").isEmpty());
    }

    void withoutATowerTheLabSaysSo_data() {
        QTest::addColumn<bool>("usbUirt");
        QTest::addColumn<QString>("notice");
        QTest::newRow("USB-UIRT")
            << true
            << "Raw codes go out only through a LEGO serial tower. The transmitter in use (UIRT: "
               "USB) cannot send them, so Transmit sends nothing.";
        QTest::newRow("no transmitter")
            << false
            << "Raw codes go out only through a LEGO serial tower. No infrared transmitter "
               "was found, so Transmit sends nothing.";
    }

    void withoutATowerTheLabSaysSo() {
        QFETCH(bool, usbUirt);
        QFETCH(QString, notice);
        // Without usbUirt the device stays null, so the lab is built over a transmit object with
        // no transmitter.
        std::optional<EmulatedUsbUirt> uirt;
        TUirtDriverLibrary library;
        std::unique_ptr<TUIRT> device;
        if (usbUirt) {
            // A USB-UIRT emulated on /dev/ttyUSB0 and detected through the driver library; if
            // detection fails, the library's reason is printed.
            uirt.emplace("/dev/ttyUSB0");
            QVERIFY2(TUIRT::initDevice(library), library.reason().c_str());
            device = std::make_unique<TUIRT>("ROBOSAPIEN_V1", library);
        }
        TTransmitObject transmit(device.get(), *commands_);
        lab_ = std::make_unique<TfrmISOBOTLab>(transmit);
        lab_->show();
        // The notice appears in both cases; the tower from initTestCase still exists, but this
        // transmit object does not use it.
        QVERIFY(control<QLabel>("lblNoTower")->isVisible());
        QCOMPARE(control<QLabel>("lblNoTower")->text(), notice);
        const size_t before = tower_->frames().size();
        load(kInitialString);
        click("cmdTransmit");
        // The status bar names the code that would have gone out; 0x07848880 is 126126208 in
        // decimal.
        QCOMPARE(control<QStatusBar>("statusBar")->currentMessage(),
                 QString("Not sent: 0x07848880 (126126208) needs a LEGO serial tower."));
        if (device != nullptr) {
            QVERIFY(device->waitUntilIdle(5s));
        }
        // A short pause gives a late frame time to arrive before the checks that none reached the
        // UIRT or the tower.
        QTest::qWait(300);
        QVERIFY(!uirt || uirt->frames().empty());
        QCOMPARE(tower_->frames().size(), before);
        if (usbUirt && qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            lab_->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/isobot-lab-usb-uirt.png");
        }
        // Released here, while the local transmit object and device it was built over are still
        // alive.
        lab_.reset();
    }
};

QTEST_MAIN(ISobotLabTest)
#include "ISobotLabTest.moc"
