#pragma once

#include "HidController.h"
#include "TimeHelpers.h"
#include "WiiData.h"
#include "WiiReports.h"

#include <functional>
#include <optional>
#include <string>

namespace quillon {

class TMessageTarget;

// What the link tells the window (or the command-line tool) that shows it. Owner's thread.
class TWiiMoteLinkObserver {
public:
    virtual ~TWiiMoteLinkObserver() = default;
    // A line for the history of reports read and written.
    virtual void historyLine(const std::string& line) = 0;
    // wiiMoteAttached or nunchakuAttached changed.
    virtual void attachmentChanged() {}
    // The device list changed.
    virtual void devicesChanged() {}
    // The LED flash timer is to run (333 ms, calling ledTimerTick) or to stop.
    virtual void ledTimerChanged(bool /*running*/) {}
    // An error while handling a report; the link goes on with the next one.
    virtual void reportError(const std::string& message) = 0;
};

// The program's link to a Wii remote: finds it among the HID devices, reads its reports, writes the
// reports that set LEDs, rumble, the reporting mode and the Nunchuk, senses whether remote and
// Nunchuk are there and keeps the samples of a gesture being recorded.
//
// The kernel's hid-wiimote driver may hold the same remote: it sets its own reporting mode after
// every status report (0x20), and reads and writes the remote's memory on its own. So the link sends
// its mode again after each status report, and takes read replies and write acknowledgements only
// when they answer a request of its own.
//
// Owner's thread only; the HID controller's read threads reach it through processReports().
class TWiiMoteLink {
public:
    static constexpr const char* kRemoteNamePrefix = "Nintendo RVL";
    static constexpr const char* kRemoteName = "Nintendo RVL-CNT";

    TWiiMoteLink(THidController& controller, TWiiMoteLinkObserver& observer);

    // First activation: enumerate and start sensing.
    void start();
    // The device check (about once a second): enumerates again, reports arrivals and removals, opens
    // a remote that came and lets go of one that left.
    void checkDevices();
    // Handles the reports the read threads queued (after the controller's wake-up call).
    void processReports();
    // The live-sensing timer's tick (once a second).
    void liveSensingTick();
    // The LED flash timer's tick.
    void ledTimerTick();

    // Output reports.
    void setLeds(uint32_t packedLeds);
    void setLeds(bool led1, bool led2, bool led3, bool led4);
    bool setRumble(bool on);
    void setMotion(bool on);
    void setAllReportsOn(bool on);
    bool initializeNunchaku();
    void readCalibration();
    void flashLEDs(uint32_t patternA, uint32_t patternB, int interval);
    void allLEDsOn();
    void blinkAllLEDs(int interval);
    void blinkPairedLEDs(int interval);
    // Writes a report to the remote under a name: the name is remembered first; without a remote
    // nothing else happens. False when the write fails (the history says why).
    bool writeReport(const std::string& name, const TWiiOutputReport& report);
    // Writes a report to any open device (the diagnostic writer).
    bool writeRaw(const std::string& path, const TWiiOutputReport& report);

    void setWiiMoteAttachedStatus(bool attached);
    void setNunchakuAttachedStatus(bool attached);

    // One input report (ID and data bytes).
    void showRead(uint8_t reportId, const TWiiReportData& data);
    // Reports of another device (the diagnostic "Read" button) go through showRead as well.
    bool setReading(const std::string& path, bool on, std::string& reason);
    bool isReading(const std::string& path) const;

    // The remote's node, empty without one.
    const std::string& wiiMoteDevice() const { return wiiMoteDevice_; }
    THidController& controller() { return controller_; }

    TWiiDataSamples samples;
    bool recording = false;
    TDateTime lastReportTime;
    std::string lastReportName;
    bool rumbleOn = false;
    bool wiiMoteAttached = false;
    bool nunchakuAttached = false;
    bool liveSensing = true;
    TWiiCalibration calibration;
    bool calibrationLoaded = false;
    TMessageTarget* wiiMapEditor = nullptr;
    // Every report read and written goes to the history.
    bool showReports = false;
    // While the program shuts down, reports are left alone.
    bool shuttingDown = false;
    // Where data reports go before their sample is kept (the Wii map's event detection); it may
    // change the sample.
    std::function<void(uint8_t reportId, const TWiiReportData& data, TWiiDataSample& sample)>
        dataReportHandler;
    // The clock (tests set their own).
    std::function<TDateTime()> clock = [] {
        return now();
    };

private:
    void chooseRemote();
    void deviceLost(const std::string& path, bool unplugged);
    void statusReport(const TWiiReportData& data);
    void readReply(const TWiiReportData& data);
    void acknowledgement(const TWiiReportData& data);
    void dataReport(uint8_t reportId, const TWiiReportData& data);

    THidController& controller_;
    TWiiMoteLinkObserver& observer_;
    std::string wiiMoteDevice_;
    std::vector<std::string> reading_;
    bool started_ = false;
    // LED flashing: which pattern the next tick sends.
    bool ledPhase_ = false;
    uint32_t ledPatternA_ = 0;
    uint32_t ledPatternB_ = 0;
    // The last reporting mode set, sent again after each status report.
    std::optional<TWiiOutputReport> modeReport_;
    // The address of the link's own read that waits for its reply.
    std::optional<uint16_t> pendingRead_;
    // Memory writes of the link's own that wait for their acknowledgement.
    int pendingWrites_ = 0;
};

} // namespace quillon
