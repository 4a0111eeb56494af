// The RAW File Player window, offscreen, with the speech engine's wave file call made by the fake speech
// server (which writes nothing) or by the real one beside the program.
#include "RawFilePlayerMain.h"

#include "ErrorOf.h"
#include "FakeSpeechServerControl.h"
#include "RecoThread.h"
#include "TempTree.h"
#include "TextHelpers.h"
#include "WaveBytes.h"
#include "WaveStuff.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <ctime>
#include <utime.h>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::testbed::errorOf;
using quillon::testbed::sampleBytes;
using quillon::testbed::TempTree;
using quillon::testbed::TFakeSpeechServer;

namespace {

// Sets a file's modification time to a local date and time.
void setModified(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    // tm_year counts from 1900 and tm_mon from 0, so 2021-03-04 becomes 121 and 2. tm_isdst -1
    // lets mktime decide daylight saving, so the local time the window shows matches the one
    // given.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    // Access and modification time both get the same value.
    const utimbuf times{std::mktime(&local), std::mktime(&local)};
    // QVERIFY returns from this helper only, so a failure is recorded but the test goes on.
    QVERIFY(::utime(path.c_str(), &times) == 0);
}

// Item texts in row order, so whole lists can be compared with QCOMPARE.
QStringList lines(const QListWidget& list) {
    QStringList result;
    for (int i = 0; i < list.count(); ++i) {
        result << list.item(i)->text();
    }
    return result;
}

// Half a second of a rising tone, as the recorder saves it: 8000 samples per second, no header.
std::string recording() {
    // 4000 samples at 8000 per second is half a second. sin(i*i/4000) turns faster as i grows, so
    // the pitch rises, and the amplitude 8000 fits in int16_t.
    std::vector<int16_t> samples(4000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i * i) / 4000.0));
    }
    return sampleBytes(samples);
}

} // namespace

class RawFilePlayerTest : public QObject {
    Q_OBJECT

private slots:
    // Each test begins with its own temporary tree and an empty play record.
    void init() {
        tree = std::make_unique<TempTree>();
        played.clear();
    }
    void cleanup() {
        // The window, made over the thread, goes first; the tree holding their files goes last.
        window.reset();
        thread.reset();
        tree.reset();
    }

    // Only .raw files, in either case, are listed, each as its date and time followed by its name.
    // The order is not by date: turn.raw from 2023 lands between the two older ones.
    void activationAndRefreshListTheRecordingsWithTheirDates() {
        openWith(TFakeSpeechServer::folder());
        tree->write(tree->userPath("sphinx/walk.raw"), recording());
        tree->write(tree->userPath("sphinx/Stop.RAW"), recording());
        tree->write(tree->userPath("sphinx/walk.wav"), "");
        tree->write(tree->userPath("sphinx/notes.txt"), "");
        setModified(tree->userPath("sphinx/walk.raw"), 2021, 3, 4, 5, 6, 7);
        setModified(tree->userPath("sphinx/Stop.RAW"), 2022, 12, 31, 23, 59, 58);
        window->show();
        window->activateWindow();
        // The test's name says activation lists the files, so the list is read only once the
        // window is active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(window->windowTitle(), QString("RAW File Player"));
        QCOMPARE(lines(*window->lstRawFiles()),
                 QStringList({"2022-12-31 23:59:58 Stop.RAW", "2021-03-04 05:06:07 walk.raw"}));

        tree->write(tree->userPath("sphinx/turn.raw"), recording());
        setModified(tree->userPath("sphinx/turn.raw"), 2023, 1, 2, 3, 4, 5);
        QTest::mouseClick(window->cmdRefreshFileList(), Qt::LeftButton);
        QCOMPARE(lines(*window->lstRawFiles()),
                 QStringList({"2022-12-31 23:59:58 Stop.RAW", "2023-01-02 03:04:05 turn.raw",
                              "2021-03-04 05:06:07 walk.raw"}));
    }

    // A blank in the file name makes the entry unsplittable, so the double click throws and
    // nothing is played.
    void aNameWithABlankCannotBeSplit() {
        openWith(TFakeSpeechServer::folder());
        tree->write(tree->userPath("sphinx/my voice.raw"), recording());
        window->refreshFileList();
        window->lstRawFiles()->setCurrentRow(0);
        QCOMPARE(errorOf([&] { window->lstRawFilesDblClick(); }),
                 std::string("(TfrmRawFilePlayer.lstRawFilesDblClick) Error splitting list entry."));
        QVERIFY(played.empty());
    }

    void aWaveFileTheEngineDidNotWriteIsMissing() {
        TFakeSpeechServer fake;
        openWith(TFakeSpeechServer::folder());
        tree->write(tree->userPath("sphinx/walk.raw"), recording());
        window->refreshFileList();
        window->lstRawFiles()->setCurrentRow(0);
        const std::string wave = tree->userPath("sphinx/walk.wav");
        QCOMPARE(errorOf([&] { window->lstRawFilesDblClick(); }),
                 "(TfrmRawFilePlayer.playTheSound) Missing sound file: " + std::string(CRLF) + "  " + wave +
                     ".");
        // The fake's wave call writes nothing, so the player reports the expected .wav as missing.
        // The log shows the engine was still asked to write it at that path.
        QVERIFY(fake.log().find("createWaveFile(" + wave + ",4000,8000);") != std::string::npos);
        QVERIFY(played.empty());
    }

    void aDoubleClickedRecordingIsWrittenAsAWaveFileBesideItAndPlayed() {
        openWith(QUILLON_BIN_DIR "/sphinx/");
        // The real server can take long to start; its failure text explains a time-out.
        QVERIFY2(thread->waitForReady(60s), thread->failure().c_str());
        tree->write(tree->userPath("sphinx/walk.raw"), recording());
        window->show();
        window->refreshFileList();
        QListWidget& list = *window->lstRawFiles();
        QCOMPARE(list.count(), 1);
        const QRect entry = list.visualItemRect(list.item(0));
        // The window is shown so the row has a visible rectangle; the single click selects it
        // before the double click plays it.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, entry.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, entry.center());
        const std::string wave = tree->userPath("sphinx/walk.wav");
        QCOMPARE(played, std::vector<std::string>({wave}));
        TWaveFile written;
        std::string errorText;
        QVERIFY2(written.LoadWaveFile(wave, errorText), errorText.c_str());
        QCOMPARE(written.samplesPerSecond(), 8000U);
        QCOMPARE(written.channels(), uint16_t(1));
        // The wave's data must be the raw recording's bytes, unchanged.
        const std::string bytes(written.getBytesAsChars().begin(), written.getBytesAsChars().end());
        QVERIFY(bytes == recording());
    }

private:
    void openWith(const std::string& speechFolder) {
        thread = std::make_unique<TRecoThread>(false, speechFolder);
        // Each played file name lands in played, which the tests compare instead of hearing sound.
        window = std::make_unique<TfrmRawFilePlayer>(
            *thread, [this](const std::string& fileName) { played.push_back(fileName); });
    }

    std::unique_ptr<TempTree> tree;
    std::unique_ptr<TRecoThread> thread;
    std::unique_ptr<TfrmRawFilePlayer> window;
    std::vector<std::string> played;
};

QTEST_MAIN(RawFilePlayerTest)
#include "RawFilePlayerTest.moc"
