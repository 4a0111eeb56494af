#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon::testbed {

class DeviceTestbed;

// A Wii remote (057e:0306 "Nintendo RVL-CNT-01") paired over Bluetooth, as a hidraw node in the
// shared DeviceTestbed: enumeration sees the Bluetooth HID device with its name and address, and
// the code under test opens /dev/hidrawN through hidapi and reads and writes reports.
//
// The remote answers as the real one does:
//  - 0x11 sets its LEDs, 0x13 its rumble motor (bit 0 of every output report's first byte too);
//  - 0x12 sets the reporting mode (0x30, 0x31, 0x37); while streaming() it sends a report in that
//    mode every 10 ms, else one whenever the test changes the buttons or the accelerometer;
//  - 0x15 asks for a status report (0x20); every status report ends the data reports until the next
//    0x12, as on the device;
//  - 0x16 writes a register: 0x00 to 0xA40040 starts the Nunchuk's zero-key scrambling, 0x55 to
//    0xA400F0 then 0x00 to 0xA400FB its plain mode; every write is acknowledged (0x22, error 7 when
//    no extension is plugged in);
//  - 0x17 reads memory: the accelerometer calibration at 0x0016 (0x21 replies), error 8 elsewhere.
// Each input report reaches the reader as one read, as hidraw delivers them.
//
// The code under test must run in the test's process, under umockdev-wrapper.
class EmulatedWiiRemote {
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::vector<std::uint8_t>;

    static constexpr std::array<std::uint8_t, 10> kCalibration{0x80, 0x81, 0x7f, 0x00, 0x9a,
                                                               0x9b, 0x99, 0x00, 0x40, 0x3b};

    // /dev/hidraw<number>; the product name as the remote reports it.
    explicit EmulatedWiiRemote(int number = 0, std::string name = "Nintendo RVL-CNT-01",
                               std::uint16_t productId = 0x0306);
    EmulatedWiiRemote(const EmulatedWiiRemote&) = delete;
    EmulatedWiiRemote& operator=(const EmulatedWiiRemote&) = delete;
    ~EmulatedWiiRemote();

    const std::string& node() const { return node_; }

    // Output reports the code under test wrote, in order.
    std::vector<Report> written() const;
    void clearWritten();
    // Waits until a written report satisfies `match`; returns it (empty on timeout).
    Report waitForWritten(const std::function<bool(const Report&)>& match,
                          std::chrono::milliseconds timeout) const;
    // Waits until `done` holds; it may call the accessors below.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

    // The remote's state as the code under test set it.
    int leds() const; // bits 0-3: LEDs 1-4
    bool rumble() const;
    int mode() const; // 0 while no data reports flow
    enum class Scrambling { none, zeroKey, plain };
    Scrambling nunchukScrambling() const;

    // What the remote senses.
    void setButtons(std::uint16_t buttons);
    void setAccelerometer(int x, int y, int z);
    void setNunchuk(int joystickX, int joystickY, int x, int y, int z, int buttons);
    // Plugs the Nunchuk in or out: the remote sends a status report (and stops its data reports).
    void plugNunchuk(bool plugged);
    void setStreaming(bool on);
    // Any input report, as another program's request (the kernel's driver) would bring it.
    void sendReport(Report report);
    // Reports sent so far (input reports, in order).
    int reportsSent() const;
    // Off: memory reads go unanswered, for a test that answers them itself with sendReport().
    void setAnswersReads(bool on);

    // Takes the remote away: its node hangs up and its devices leave sysfs. Idempotent.
    void unplug();

private:
    struct Link;
    friend struct WiiRemoteHooks;

    void onWrite(const Report& report);
    void queueLocked(Report report);
    Report statusReportLocked() const;
    Report dataReportLocked() const;
    void serviceLoop();
    void deliver(const Report& report);

    std::string node_;
    std::vector<std::string> sysfsDevices_;
    std::shared_ptr<DeviceTestbed> testbed_;
    std::shared_ptr<Link> link_;
    void* handler_ = nullptr;
    int fifoFd_ = -1;

    mutable std::mutex mutex_; // guards everything below
    mutable std::condition_variable changed_;
    std::vector<Report> written_;
    std::deque<Report> outgoing_;
    int reportsSent_ = 0;
    int leds_ = 0;
    bool rumble_ = false;
    int mode_ = 0;
    bool streaming_ = false;
    std::uint16_t buttons_ = 0;
    std::array<int, 3> accel_{0x80, 0x80, 0x9a};
    std::array<int, 6> nunchuk_{0x80, 0x80, 0x80, 0x80, 0xb3, 0x03};
    bool nunchukPlugged_ = false;
    Scrambling scrambling_ = Scrambling::none;
    bool plainHalfDone_ = false;
    bool answersReads_ = true;
    bool stopping_ = false;
    bool unplugged_ = false;
    std::thread service_;
};

} // namespace quillon::testbed
