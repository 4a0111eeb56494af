/*
 * Tests TWiiMoteLink against emulated Wii remotes, with the link running on the test's own thread.
 * The fixture's THidController gets a wake-up callback that bumps a counter under a mutex and
 * notifies a condition variable. pump() handles reports on the test thread and waits at most 20 ms
 * per round for that wake-up, until a predicate holds or a deadline passes. The fixture is also
 * the link's observer and collects history lines and errors for the assertions. Device checks,
 * live-sensing ticks and LED timer ticks are driven by hand, and each test checks what the link
 * wrote through the emulated remote's log of written reports.
 */
#include "WiiMoteLink.h"
#include "EmulatedWiiRemote.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

using Report = EmulatedWiiRemote::Report;

// One post as the tests compare it; the lParam is not kept.
struct PostedMessage {
    uint32_t message;
    uint32_t wParam;
};

class RecordingTarget : public TMessageTarget {
public:
    // Records every post in arrival order, so tests can check both the kind and the order of
    // status messages.
    void post(uint32_t message, uint32_t wParam, uint32_t) override { messages.push_back({message, wParam}); }
    std::vector<PostedMessage> messages;
};

// The link on the test's thread, as a window would run it: reports are handled when the read
// threads' wake-up call comes, the device check and the live sensing when the test ticks them.
class WiiMoteLinkTest : public ::testing::Test, public TWiiMoteLinkObserver {
protected:
    void historyLine(const std::string& line) override { history.push_back(line); }
    void reportError(const std::string& message) override { errors.push_back(message); }

    // Each remote lives in its own unique_ptr, so the returned reference stays valid when later
    // calls grow the vector. The default name is the one the link is expected to pick out.
    EmulatedWiiRemote& plugRemote(int number, const std::string& name = "Nintendo RVL-CNT-01") {
        remotes.push_back(std::make_unique<EmulatedWiiRemote>(number, name));
        return *remotes.back();
    }

    // Handles reports as they come until done() holds.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3000ms) {
        // The deadline is fixed once, so a predicate that never holds makes pump() return false
        // after timeout rather than loop forever.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Reports are processed before done() is checked, so reports already queued can
            // satisfy the predicate without any waiting.
            link.processReports();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            // The predicate form of wait_for also catches a wake-up that came before the wait
            // began. The 20 ms bound keeps the loop going even when no wake-up comes. Resetting
            // the counter under the lock means the next round waits only for new wake-ups.
            std::unique_lock lock(wakeMutex);
            woken.wait_for(lock, 20ms, [&] { return wakeUps > 0; });
            wakeUps = 0;
        }
    }

    // Matches a substring of any history line, so tests need not spell out whole lines.
    bool historyHas(const std::string& text) const {
        return std::any_of(history.begin(), history.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // A remote found, attached (its status answer counted as a report) and its calibration read.
    EmulatedWiiRemote& attachedRemote() {
        EmulatedWiiRemote& remote = plugRemote(0);
        // The order matters: start() opens the device, the status answer counts as a report, and
        // only then does a live-sensing tick mark the remote attached, which starts the
        // calibration read.
        link.start();
        EXPECT_EQ(link.wiiMoteDevice(), remote.node());
        EXPECT_TRUE(pump([&] { return remote.reportsSent() >= 1; }));
        link.liveSensingTick();
        EXPECT_TRUE(pump([&] { return link.calibrationLoaded; }));
        return remote;
    }

    // Members are destroyed in reverse order of declaration, so the remotes declared first outlive
    // the controller and the link.
    std::vector<std::unique_ptr<EmulatedWiiRemote>> remotes; // outlive the controller's open devices
    std::mutex wakeMutex;
    std::condition_variable woken;
    int wakeUps = 0;
    // This callback is called from the read threads, so it changes wakeUps only while holding
    // wakeMutex.
    THidController controller{[this] {
        const std::lock_guard lock(wakeMutex);
        ++wakeUps;
        woken.notify_all();
    }};
    // Declared after the controller it is built on, so it is destroyed before that controller.
    TWiiMoteLink link{controller, *this};
    std::vector<std::string> history;
    std::vector<std::string> errors;
};

// n is clamped to the report's size, so asking for 7 bytes of a 5-byte report returns all 5
// instead of reading past the end.
Report prefix(const Report& report, size_t n) {
    return Report(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(std::min(n, report.size())));
}

} // namespace

TEST_F(WiiMoteLinkTest, FindsTheRemoteAndReadsItsCalibration) {
    // Node 1 is listed and logged as an arrival but must not be chosen, which the hidraw0
    // assertion below checks.
    plugRemote(1, "nintendo rvl-cnt-01"); // listed, but not named as a remote names itself
    EmulatedWiiRemote& remote = plugRemote(0);
    RecordingTarget editor;
    link.wiiMapEditor = &editor;
    link.showReports = true;
    link.start();
    EXPECT_TRUE(historyHas("Arrival of Nintendo RVL-CNT-01 (Serial=00:1f:32:aa:bb:00)"))
        << ::testing::PrintToString(history);
    EXPECT_TRUE(historyHas("Arrival of nintendo rvl-cnt-01 (Serial=00:1f:32:aa:bb:01)"));
    ASSERT_EQ(link.wiiMoteDevice(), "/dev/hidraw0");
    // Both plugged devices stay open in the controller even though only one is used as the remote.
    ASSERT_EQ(controller.devices().size(), 2u);

    // A status request on opening; its answer is the first report, so the remote counts as present.
    EXPECT_EQ(remote.waitForWritten([](const Report& r) { return r[0] == 0x15; }, 2000ms),
              (Report{0x15, 0x00}));
    ASSERT_TRUE(pump([&] { return remote.reportsSent() >= 1; }));
    link.liveSensingTick();
    EXPECT_TRUE(link.wiiMoteAttached);
    ASSERT_FALSE(editor.messages.empty());
    EXPECT_EQ(editor.messages[0].message, WM_WIIMOTE_ATTACHMENT_STATUS);
    EXPECT_EQ(editor.messages[0].wParam, 1u);

    // Attaching reads the calibration; the first Nunchuk probe finds no Nunchuk.
    const Report read = remote.waitForWritten([](const Report& r) { return r[0] == 0x17; }, 2000ms);
    EXPECT_EQ(read, (Report{0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x0a}));
    ASSERT_TRUE(pump([&] { return link.calibrationLoaded; })) << ::testing::PrintToString(history);
    const auto& c = EmulatedWiiRemote::kCalibration;
    EXPECT_EQ(link.calibration.values,
              (std::array<int32_t, 8>{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]}));
    // The last word is built from the ninth and tenth calibration entries; for example, 3 and 5
    // give 3 * 16 + 5 = 53.
    EXPECT_EQ(link.calibration.lastWord, c[8] * 16 + c[9]);
    EXPECT_TRUE(pump([&] { return historyHas("R 22  00 00 16 07"); }));
    EXPECT_FALSE(link.nunchakuAttached);
    // The streamed errors.front() is evaluated only when the assertion fails, which is exactly
    // when errors is non-empty.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(WiiMoteLinkTest, LedsRumbleAndTheNunchuksInitialisation) {
    EmulatedWiiRemote& remote = attachedRemote();
    remote.clearWritten();
    // The four flags become a bit each, from the lowest up: first and fourth on gives 0b1001.
    link.setLeds(true, false, false, true);
    EXPECT_TRUE(remote.waitUntil([&] { return remote.leds() == 0b1001; }, 2000ms));
    link.setRumble(true);
    link.setLeds(0x01000001);
    // The whole written report must match, so rumble switched on just before must still be carried
    // in the LED write.
    EXPECT_EQ(remote.waitForWritten(
                  [](const Report& r) {
                      return r == Report{0x11, 0x91};
                  },
                  2000ms),
              (Report{0x11, 0x91}));
    EXPECT_TRUE(remote.rumble());
    link.initializeNunchaku();
    const Report init = remote.waitForWritten([](const Report& r) { return r[0] == 0x16; }, 2000ms);
    // Only the first seven bytes are compared, since the rest of the written report is not checked
    // here.
    EXPECT_EQ(prefix(init, 7), (Report{0x16, 0x05, 0xa4, 0x00, 0x40, 0x01, 0x00}));
    EXPECT_EQ(link.lastReportName, "initializeNunchaku");
    link.setRumble(false);
    EXPECT_TRUE(remote.waitUntil([&] { return !remote.rumble(); }, 2000ms));

    // The flash timer's first tick shows pattern B.
    link.flashLEDs(0x01010101, 0x00000100, 333);
    // The ticks alternate patterns: the first shows B (0x00000100, seen as 0b0010) and the second
    // shows A (0x01010101, seen as 0b1111).
    link.ledTimerTick();
    EXPECT_TRUE(remote.waitUntil([&] { return remote.leds() == 0b0010; }, 2000ms));
    link.ledTimerTick();
    EXPECT_TRUE(remote.waitUntil([&] { return remote.leds() == 0b1111; }, 2000ms));
    EXPECT_EQ(link.lastReportName, "setLEDs");
}

TEST_F(WiiMoteLinkTest, LiveDataFromRemoteAndNunchukFillTheRecording) {
    EmulatedWiiRemote& remote = attachedRemote();
    link.setAllReportsOn(false);
    EXPECT_EQ(remote.waitForWritten([](const Report& r) { return r[0] == 0x12; }, 2000ms),
              (Report{0x12, 0x00, 0x37}));
    ASSERT_TRUE(remote.waitUntil([&] { return remote.mode() == 0x37; }, 2000ms));

    // The Nunchuk is plugged in: the remote says so in a status report, the link sets its mode again
    // and the next probe initialises the Nunchuk.
    remote.plugNunchuk(true);
    // The written log is cleared so that later checks see only what the link sends after the
    // Nunchuk appears.
    remote.clearWritten();
    ASSERT_TRUE(pump([&] { return remote.mode() == 0x37; }));
    link.liveSensingTick();
    ASSERT_TRUE(pump([&] { return link.nunchakuAttached; }));
    EXPECT_EQ(remote.nunchukScrambling(), EmulatedWiiRemote::Scrambling::zeroKey);

    remote.setAccelerometer(0x70, 0x85, 0x9c);
    remote.setNunchuk(0x80, 0x7d, 0x6a, 0x90, 0xb2, 0x02); // C up, Z down
    // Samples are cleared and recording turned on before streaming starts, so the count covers
    // only this stream.
    link.samples.clear();
    link.recording = true;
    remote.setStreaming(true);
    ASSERT_TRUE(pump([&] { return link.samples.count() >= 20; }));
    remote.setStreaming(false);
    link.recording = false;
    const TWiiDataSample& last = link.samples.getLastSample();
    EXPECT_EQ(last.wiiMoteX, 0x70);
    EXPECT_EQ(last.wiiMoteY, 0x85);
    EXPECT_EQ(last.wiiMoteZ, 0x9c);
    EXPECT_EQ(last.joystickX, 0x80);
    EXPECT_EQ(last.joystickY, 0x7d);
    EXPECT_EQ(last.nunchakuX, 0x6a);
    EXPECT_EQ(last.nunchakuZ, 0xb2);
    EXPECT_EQ(last.nunchakuButtons, 0x02);
    EXPECT_GT(last.time, 0.0);
    EXPECT_LT(last.time, 1.0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(WiiMoteLinkTest, TheKernelsRequestsInBetweenLeaveTheLinkAlone) {
    EmulatedWiiRemote& remote = attachedRemote();
    link.setMotion(true);
    ASSERT_TRUE(remote.waitUntil([&] { return remote.mode() == 0x31; }, 2000ms));
    remote.clearWritten();
    // The kernel's driver asks for a status report and reads the extension's type: the status report
    // stops the data reports, the link sets its mode again; the reply to the kernel's read and the
    // acknowledgement of the kernel's write are not the link's.
    remote.sendReport({0x20, 0x00, 0x00, 0x10, 0x00, 0x00, 0xc0});
    remote.sendReport({0x21, 0x00, 0x00, 0x50, 0x00, 0xfa, 0x00, 0x00, 0xa4, 0x20, 0x00, 0x00});
    remote.sendReport({0x22, 0x00, 0x00, 0x16, 0x00});
    ASSERT_TRUE(pump([&] { return remote.mode() == 0x31; }));
    // Because the log was cleared just before, the first report the link writes afterwards must be
    // the mode report.
    EXPECT_EQ(remote.written().front(), (Report{0x12, 0x00, 0x31}));
    ASSERT_TRUE(pump([&] { return historyHas("R 22  00 00 16 00"); }));
    EXPECT_FALSE(link.nunchakuAttached);
    EXPECT_TRUE(errors.empty()) << errors.front();

    remote.setAccelerometer(0x81, 0x82, 0x83);
    link.samples.clear();
    link.recording = true;
    remote.setStreaming(true);
    EXPECT_TRUE(pump([&] { return link.samples.count() >= 5; }));
    EXPECT_EQ(link.samples.getLastSample().wiiMoteZ, 0x83);
}

TEST_F(WiiMoteLinkTest, CalibrationRepliesThatDoNotFit) {
    EmulatedWiiRemote& remote = plugRemote(0);
    // With automatic answers turned off, every calibration reply in the loop below is supplied by
    // hand.
    remote.setAnswersReads(false);
    link.start();
    ASSERT_TRUE(pump([&] { return remote.reportsSent() >= 1; }));
    struct Case {
        Report reply;
        std::string error;
    };
    const Case cases[] = {
        {{0x21, 0, 0, 0xf0, 0x00, 0x16},
         "(TfrmHIDReader.ShowRead) The number of bytes returned by the read data "
         "report(16 does not equal the number of bytes requested(10."},
        {{0x21, 0, 0, 0x98, 0x00, 0x16},
         "(TfrmHIDReader.ShowRead) Attempt to read from an invalid memory area."},
        {{0x21, 0, 0, 0x97, 0x00, 0x16},
         "(TfrmHIDReader.ShowRead) Attempt to read from a write only memory area."},
        {{0x21, 0, 0, 0x93, 0x00, 0x16}, "(TfrmHIDReader.ShowRead) Unknown memory read error code: 3"},
    };
    for (const Case& c : cases) {
        // Errors are cleared on each pass, so front() is this case's message.
        errors.clear();
        link.readCalibration();
        // The loop waits for the read request first, so each reply answers a read that is still
        // pending.
        ASSERT_FALSE(remote.waitForWritten([](const Report& r) { return r[0] == 0x17; }, 2000ms).empty());
        Report reply = c.reply;
        // Each reply is zero-padded to 22 bytes, so only its leading bytes vary between cases.
        reply.resize(22, 0);
        remote.sendReport(reply);
        ASSERT_TRUE(pump([&] { return !errors.empty(); })) << c.error;
        EXPECT_EQ(errors.front(), c.error);
        EXPECT_FALSE(link.calibrationLoaded);
    }
}

TEST_F(WiiMoteLinkTest, ARemoteThatLeavesAndComesBack) {
    EmulatedWiiRemote& remote = attachedRemote();
    link.setAllReportsOn(true);
    ASSERT_TRUE(remote.waitUntil([&] { return remote.mode() == 0x37; }, 2000ms));
    remote.unplug();
    ASSERT_TRUE(pump([&] { return link.wiiMoteDevice().empty(); }));
    EXPECT_TRUE(historyHas("READ ERROR: "));
    // Removal is logged only once checkDevices() runs, not when the read error is seen.
    link.checkDevices();
    EXPECT_TRUE(historyHas("Removal of Nintendo RVL-CNT-01 (Serial=00:1f:32:aa:bb:00)"));
    EXPECT_TRUE(controller.devices().empty());

    // Back under another node, as the kernel numbers it anew: found at the next check, its mode set
    // again after its status answer.
    EmulatedWiiRemote& back = plugRemote(1);
    link.checkDevices();
    EXPECT_TRUE(historyHas("Arrival of Nintendo RVL-CNT-01 (Serial=00:1f:32:aa:bb:01)"));
    ASSERT_EQ(link.wiiMoteDevice(), back.node());
    EXPECT_TRUE(pump([&] { return back.mode() == 0x37; }));
    EXPECT_TRUE(pump([&] { return link.calibrationLoaded; }));
}

TEST_F(WiiMoteLinkTest, TwoSilentSecondsDetachNunchukThenRemote) {
    TDateTime fakeNow = 45000.5;
    // The link's clock counts days, so adding n / 86'400 moves it on by n seconds.
    link.clock = [&] {
        return fakeNow;
    };
    RecordingTarget editor;
    link.wiiMapEditor = &editor;
    link.start();
    // Silence is measured from this time, which matches the starting clock value.
    link.lastReportTime = fakeNow;
    link.setWiiMoteAttachedStatus(true);
    link.setNunchakuAttachedStatus(true);
    // Messages posted while setting the statuses are dropped, so only the detach messages remain
    // to be checked.
    editor.messages.clear();
    fakeNow += 1.4 / 86'400; // rounds to 1 s: still there
    link.liveSensingTick();
    EXPECT_TRUE(editor.messages.empty());
    fakeNow += 0.2 / 86'400; // 1.6 s rounds to 2
    link.liveSensingTick();
    EXPECT_FALSE(link.wiiMoteAttached);
    EXPECT_FALSE(link.nunchakuAttached);
    ASSERT_EQ(editor.messages.size(), 2u);
    // The Nunchuk's detach is posted first, and the remote's follows.
    EXPECT_EQ(editor.messages[0].message, WM_NUNCHAKU_ATTACHMENT_STATUS);
    EXPECT_EQ(editor.messages[0].wParam, 0u);
    EXPECT_EQ(editor.messages[1].message, WM_WIIMOTE_ATTACHMENT_STATUS);
    EXPECT_EQ(editor.messages[1].wParam, 0u);
}
