/*
 * Keeps the program's link to one Wii remote on top of the HID controller. checkDevices and
 * chooseRemote pick the remote's path, and processReports hands each queued report to showRead,
 * which routes read replies, acknowledgements, status and data reports to their handlers. Output
 * goes through writeReport, which does nothing without a chosen remote. pendingRead_ and
 * pendingWrites_ mark the link's own requests so only their answers count, modeReport_ is resent
 * after status reports, and lastReportTime, refreshed by status and data reports, drives
 * liveSensingTick's attached flags.
 */
#include "WiiMoteLink.h"

#include "Conversions.h"
#include "QuillonError.h"
#include "TextHelpers.h"
#include "Trace.h"
#include "WindowMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillon {

namespace {

constexpr uint32_t kAllLeds = 0x01010101;
constexpr uint32_t kLeds1And2 = 0x00000101;
constexpr uint32_t kLeds3And4 = 0x01010000;
constexpr uint8_t kModeButtonsAccel = 0x31;
constexpr uint8_t kModeButtons = 0x30;
constexpr uint8_t kModeFull = 0x37;
constexpr int32_t kSecondsSilentForAbsent = 2;
constexpr int kExtensionConnectedBit = 0x02;

std::string hexLine(const char* prefix, uint8_t id, const std::vector<int32_t>& rest) {
    char text[8];
    // Each piece is printed into the small buffer and appended; bytes are masked to their low
    // eight bits, so data 0x16 and 0x00 print as "16 00 ".
    std::snprintf(text, sizeof text, "%s %.2x  ", prefix, id);
    std::string line = text;
    for (const int32_t byte : rest) {
        std::snprintf(text, sizeof text, "%.2x ", static_cast<unsigned>(byte & 0xFF));
        line += text;
    }
    return line;
}

std::string errorLine(const std::string& what, const std::string& reason, int code) {
    char number[16];
    // The code is printed in hexadecimal, e.g. 31 gives "what: reason (1f)".
    std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(code));
    return what + ": " + reason + " (" + number + ")";
}

} // namespace

TWiiMoteLink::TWiiMoteLink(THidController& controller, TWiiMoteLinkObserver& observer)
    : lastReportTime(now()), controller_(controller), observer_(observer) {}

void TWiiMoteLink::start() {
    // Later calls do nothing, so the clock reset and the first device check happen once.
    if (started_) {
        return;
    }
    started_ = true;
    lastReportTime = clock();
    checkDevices();
}

void TWiiMoteLink::checkDevices() {
    const THidController::TChanges changes = controller_.refresh();
    for (const THidDeviceInfo& device : changes.arrived) {
        observer_.historyLine("Arrival of " + device.displayName());
        // With live sensing on, liveSensingTick decides attachment from report traffic; only
        // without it does an arriving remote count as attached at once.
        if (isStringInString(kRemoteName, device.displayName(), true) && !liveSensing) {
            setWiiMoteAttachedStatus(true);
        }
    }
    for (const THidDeviceInfo& device : changes.removed) {
        observer_.historyLine("Removal of " + device.displayName());
        // Lost devices are closed and dropped from reading_ before chooseRemote looks for a
        // replacement.
        deviceLost(device.path, false);
    }
    if (changes.any()) {
        observer_.devicesChanged();
        chooseRemote();
    }
}

void TWiiMoteLink::chooseRemote() {
    const auto& devices = controller_.devices();
    const bool stillThere = std::any_of(devices.begin(), devices.end(),
                                        [&](const THidDeviceInfo& d) { return d.path == wiiMoteDevice_; });
    // The current remote is kept as long as its path is still listed.
    if (!wiiMoteDevice_.empty() && stillThere) {
        return;
    }
    // Every remote is tried; the last one that opens is kept.
    std::string chosen;
    for (const THidDeviceInfo& device : devices) {
        if (!StartsWith(device.product, kRemoteNamePrefix, true)) {
            continue;
        }
        std::string reason;
        if (!controller_.open(device.path, reason)) {
            observer_.historyLine("Cannot open " + device.displayName() + " (" + device.path +
                                  "): " + reason);
            continue;
        }
        // A remote opened earlier in this loop is closed when a later one opens, unless the
        // diagnostic reader uses it.
        if (!chosen.empty() && !isReading(chosen)) {
            controller_.close(chosen);
        }
        chosen = device.path;
    }
    if (chosen.empty()) {
        return;
    }
    wiiMoteDevice_ = chosen;
    trace("wii", "Wii remote at " + chosen);
    // The remote answers with a status report, which marks it present and brings back the reporting
    // mode the program had set.
    writeReport("requestStatus", {kWiiOutStatusRequest, static_cast<uint8_t>(rumbleOn ? 1 : 0)});
    // A remote that comes back within the live sensing's two seconds still counts as attached.
    if (wiiMoteAttached && !calibrationLoaded) {
        readCalibration();
    }
}

void TWiiMoteLink::deviceLost(const std::string& path, bool unplugged) {
    // The path leaves the diagnostic list too, so its later reports are no longer taken.
    reading_.erase(std::remove(reading_.begin(), reading_.end(), path), reading_.end());
    controller_.close(path);
    if (path != wiiMoteDevice_) {
        return;
    }
    wiiMoteDevice_.clear();
    // Replies and acknowledgements still owed by the old remote are forgotten, so a new remote's
    // answers are not taken for them.
    pendingRead_.reset();
    pendingWrites_ = 0;
    // Another remote may come back in its place.
    calibrationLoaded = false;
    if (unplugged) {
        debugMessage("Device unplugged.");
    }
}

void TWiiMoteLink::processReports() {
    for (THidInputReport& report : controller_.takeReports()) {
        // Reports of other devices are skipped unless the diagnostic reader asked for them.
        const bool ours = report.path == wiiMoteDevice_ || isReading(report.path);
        if (!ours) {
            continue;
        }
        if (report.failed) {
            observer_.historyLine(errorLine("READ ERROR", report.errorText, report.errorCode));
            deviceLost(report.path, true);
            continue;
        }
        if (report.bytes.empty()) {
            continue;
        }
        // Byte 0 is the report ID; the data handed on starts after it.
        const TWiiReportData data(report.bytes.begin() + 1, report.bytes.end());
        try {
            // Errors from a malformed reply, such as calibrationFromReply's, go to the observer
            // and the loop goes on with the next report.
            showRead(report.bytes[0], data);
        } catch (const EQuillonError& error) {
            observer_.reportError(error.what());
        }
    }
}

void TWiiMoteLink::showRead(uint8_t reportId, const TWiiReportData& data) {
    if (shuttingDown) {
        return;
    }
    // Acknowledgements are always logged, other reports only while showReports is on.
    if (showReports || reportId == kWiiReportAcknowledge) {
        observer_.historyLine(hexLine("R", reportId, data));
    }
    switch (reportId) {
    case kWiiReportReadData:
        readReply(data);
        break;
    case kWiiReportAcknowledge:
        acknowledgement(data);
        break;
    default:
        // Only status and data reports count as signs of life; read replies and acknowledgements
        // leave lastReportTime as it is.
        lastReportTime = clock();
        if (reportId == kWiiReportStatus) {
            statusReport(data);
        }
        dataReport(reportId, data);
        break;
    }
}

void TWiiMoteLink::statusReport(const TWiiReportData& data) {
    // A status report ends the remote's data reports, and the kernel's driver answers it with its own
    // mode: ours goes out again.
    if (modeReport_) {
        writeReport("setMotion", *modeReport_);
    }
    // Byte 2 of the status data holds the flags, and 0x02 set means an extension is plugged in; a
    // report too short to have it counts as no extension.
    const bool extension = data.size() > 2 && (data[2] & kExtensionConnectedBit) != 0;
    if (!extension && nunchakuAttached) {
        setNunchakuAttachedStatus(false);
    } else if (extension && nunchakuAttached) {
        // Plugged in again, or initialised by the kernel's driver its own way in between.
        initializeNunchaku();
    }
}

void TWiiMoteLink::readReply(const TWiiReportData& data) {
    // The reply's low 16 address bits must equal the address the link asked for; with no read
    // pending every reply is ignored.
    if (!pendingRead_ || readReplyAddress(data) != *pendingRead_) {
        return; // another program's read (the kernel's driver polls the Nunchuk)
    }
    pendingRead_.reset();
    calibration = calibrationFromReply(data);
    calibrationLoaded = true;
}

void TWiiMoteLink::acknowledgement(const TWiiReportData& data) {
    // Only the link's own memory writes count: the Nunchuk's initialisation is the only one it makes.
    if (data.size() < 4 || data[2] != kWiiOutWriteMemory || pendingWrites_ == 0) {
        return;
    }
    --pendingWrites_;
    // Byte 2 names the acknowledged output report and byte 3 holds its result, 0 for success.
    const int32_t code = data[3];
    if (code == 0) {
        if (!nunchakuAttached) {
            setNunchakuAttachedStatus(true);
        }
        return;
    }
    debugMessage("(TfrmHIDReader.ShowRead) Error returned from last memory write attempt: " + SStr(code));
    if (nunchakuAttached) {
        setNunchakuAttachedStatus(false);
    }
}

void TWiiMoteLink::dataReport(uint8_t reportId, const TWiiReportData& data) {
    TWiiDataSample sample;
    const TDateTime moment = clock();
    // The fractional part of the clock is the time of day, e.g. 45000.75 gives 0.75, six in the
    // evening.
    fillSampleFromReport(reportId, data, nunchakuAttached, moment - std::floor(moment), sample);
    if (dataReportHandler) {
        dataReportHandler(reportId, data, sample);
    }
    // Only 0x31 and 0x37 reports, which carry the accelerometer, are recorded, and nothing is
    // added once samples is full.
    if (recording && (reportId == kWiiReportButtonsAccel || reportId == kWiiReportFull) &&
        !samples.isFull()) {
        samples.add(sample);
    }
}

void TWiiMoteLink::liveSensingTick() {
    if (!liveSensing) {
        return;
    }
    // The difference times 86,400 is in seconds, rounded half to even: 1.4 s gives 1 and the
    // remote counts as present; 2.5 s gives 2 and it counts as absent.
    const auto silent = checkedInt32(roundHalfEven((clock() - lastReportTime) * 86'400.0));
    if (silent < kSecondsSilentForAbsent) {
        if (!wiiMoteAttached) {
            setWiiMoteAttachedStatus(true);
        }
        if (!nunchakuAttached) {
            // While reports keep coming, a missing Nunchuk is asked for again on each tick; the
            // write's acknowledgement sets it attached.
            initializeNunchaku();
        }
        return;
    }
    // Each flag is cleared only when set, so observers hear of each change once.
    if (nunchakuAttached) {
        setNunchakuAttachedStatus(false);
    }
    if (wiiMoteAttached) {
        setWiiMoteAttachedStatus(false);
    }
}

void TWiiMoteLink::ledTimerTick() {
    if (!wiiMoteAttached) {
        return;
    }
    // The first tick after flashLEDs sends pattern B, since ledPhase_ starts false; blinkAllLEDs
    // thus starts with all LEDs off.
    setLeds(ledPhase_ ? ledPatternA_ : ledPatternB_);
    ledPhase_ = !ledPhase_;
}

bool TWiiMoteLink::writeReport(const std::string& name, const TWiiOutputReport& report) {
    lastReportName = name;
    if (wiiMoteDevice_.empty()) {
        return false;
    }
    std::string reason;
    int code = 0;
    if (!controller_.write(wiiMoteDevice_, report, reason, code)) {
        observer_.historyLine(errorLine("(" + name + ") WRITE ERROR", reason, code));
        return false;
    }
    if (showReports) {
        observer_.historyLine(hexLine("W", report[0], TWiiReportData(report.begin() + 1, report.end())));
    }
    return true;
}

bool TWiiMoteLink::writeRaw(const std::string& path, const TWiiOutputReport& report) {
    std::string reason;
    // The device is opened on demand when it is not open yet.
    if (!controller_.isOpen(path) && !controller_.open(path, reason)) {
        observer_.historyLine(errorLine("WRITE ERROR", reason, 0));
        return false;
    }
    int code = 0;
    if (!controller_.write(path, report, reason, code)) {
        observer_.historyLine(errorLine("WRITE ERROR", reason, code));
        return false;
    }
    observer_.historyLine(hexLine("W", report[0], TWiiReportData(report.begin() + 1, report.end())));
    // The address is report bytes 3 and 4, the low 16 bits of the three address bytes, which is
    // what readReplyAddress returns for the reply.
    if (report[0] == kWiiOutReadMemory && report.size() >= 5 && path == wiiMoteDevice_) {
        // A read sent by hand is the link's own: its reply is taken.
        pendingRead_ = static_cast<uint16_t>((report[3] << 8) | report[4]);
    }
    return true;
}

void TWiiMoteLink::setLeds(uint32_t packedLeds) {
    writeReport("setLEDs", ledsReport(packedLeds, rumbleOn));
}

void TWiiMoteLink::setLeds(bool led1, bool led2, bool led3, bool led4) {
    // LED n goes to byte n-1, e.g. LEDs 1 and 3 give 0x00010001.
    setLeds((led1 ? 0x01U : 0U) | (led2 ? 0x0100U : 0U) | (led3 ? 0x010000U : 0U) |
            (led4 ? 0x01000000U : 0U));
}

bool TWiiMoteLink::setRumble(bool on) {
    writeReport("setRumble", rumbleReport(on));
    // The flag is set even when the write fails, and later reports carry it in their rumble bit.
    rumbleOn = on;
    return rumbleOn;
}

void TWiiMoteLink::setMotion(bool on) {
    // The report is kept so that statusReport can send it again.
    modeReport_ = reportingModeReport(on ? kModeButtonsAccel : kModeButtons);
    writeReport("setMotion", *modeReport_);
}

void TWiiMoteLink::setAllReportsOn(bool on) {
    // The argument goes into bit 0 of the mode, which 0x37 has set already.
    modeReport_ = reportingModeReport(static_cast<uint8_t>(kModeFull | (on ? 1 : 0)));
    writeReport("setMotion", *modeReport_);
}

bool TWiiMoteLink::initializeNunchaku() {
    // Returns true whatever the write does; only a write that went out counts as awaiting
    // acknowledgement.
    if (writeReport("initializeNunchaku", writeMemoryReport(kNunchakuInitAddress, 0x00, true, rumbleOn))) {
        ++pendingWrites_;
    }
    return true;
}

void TWiiMoteLink::readCalibration() {
    if (writeReport("readCalibration",
                    readMemoryReport(kWiiCalibrationAddress, kWiiCalibrationBytes, false, rumbleOn))) {
        // Only a request that went out waits for a reply, matched on the low 16 bits, here 0x0016.
        pendingRead_ = static_cast<uint16_t>(kWiiCalibrationAddress);
    }
}

void TWiiMoteLink::flashLEDs(uint32_t patternA, uint32_t patternB, int) {
    ledPhase_ = false;
    ledPatternA_ = patternA;
    ledPatternB_ = patternB;
    // The owner runs the timer, and each tick calls ledTimerTick.
    observer_.ledTimerChanged(true);
}

void TWiiMoteLink::allLEDsOn() {
    setLeds(kAllLeds);
}

void TWiiMoteLink::blinkAllLEDs(int interval) {
    flashLEDs(kAllLeds, 0, interval);
}

void TWiiMoteLink::blinkPairedLEDs(int interval) {
    flashLEDs(kLeds1And2, kLeds3And4, interval);
}

void TWiiMoteLink::setWiiMoteAttachedStatus(bool attached) {
    wiiMoteAttached = attached;
    observer_.attachmentChanged();
    // The map editor, when set, gets the new state as the message's first parameter, 1 or 0.
    if (wiiMapEditor != nullptr) {
        wiiMapEditor->post(WM_WIIMOTE_ATTACHMENT_STATUS, attached ? 1 : 0, 0);
    }
    // A pending read means a request is already out, so none is sent twice.
    if (attached && !calibrationLoaded && !pendingRead_) {
        readCalibration();
    }
}

void TWiiMoteLink::setNunchakuAttachedStatus(bool attached) {
    nunchakuAttached = attached;
    observer_.attachmentChanged();
    if (wiiMapEditor != nullptr) {
        wiiMapEditor->post(WM_NUNCHAKU_ATTACHMENT_STATUS, attached ? 1 : 0, 0);
    }
}

bool TWiiMoteLink::setReading(const std::string& path, bool on, std::string& reason) {
    if (!on) {
        reading_.erase(std::remove(reading_.begin(), reading_.end(), path), reading_.end());
        // The remote's own path stays open, since the link still reads from it.
        if (path != wiiMoteDevice_) {
            controller_.close(path);
        }
        return true;
    }
    // Opening comes first; a path is listed only once even when switched on twice.
    if (!controller_.open(path, reason)) {
        return false;
    }
    if (!isReading(path)) {
        reading_.push_back(path);
    }
    return true;
}

bool TWiiMoteLink::isReading(const std::string& path) const {
    return std::find(reading_.begin(), reading_.end(), path) != reading_.end();
}

} // namespace quillon
