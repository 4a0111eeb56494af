/*
 * Builds the remote's output reports as byte vectors and decodes its input reports. Each writer
 * puts the report ID first and a flags byte with the rumble bit after it; the memory reports add a
 * three-byte address. On the input side, readReplyAddress and calibrationFromReply check a
 * read-memory reply. fillSampleFromReport turns a data report into a sample, decoding the Nunchuk
 * bytes.
 */
#include "WiiReports.h"

#include "Conversions.h"
#include "QuillonError.h"

namespace quillon {

namespace {

constexpr size_t kFirstExtensionByte = 15;
constexpr size_t kExtensionBytes = 6;
constexpr uint8_t kRumbleBit = 0x01;
constexpr uint8_t kRegisterSpace = 0x04;
constexpr size_t kMemoryDataBytes = 16;
constexpr size_t kFirstReplyDataByte = 5;
const std::string kShowRead = "(TfrmHIDReader.ShowRead) ";

void appendAddress(TWiiOutputReport& report, uint32_t address) {
    // High byte first; address bits above 24 are dropped, e.g. 0xA40040 gives A4 00 40.
    report.push_back(static_cast<uint8_t>(address >> 16));
    report.push_back(static_cast<uint8_t>(address >> 8));
    report.push_back(static_cast<uint8_t>(address));
}

} // namespace

TWiiOutputReport ledsReport(uint32_t packedLeds, bool rumble) {
    uint8_t flags = rumble ? kRumbleBit : 0;
    for (int led = 0; led < 4; ++led) {
        // Any non-zero byte n-1 lights LED n through flag bit n+3: 0x00000101 gives 0x30, or 0x31
        // with rumble.
        if (((packedLeds >> (8 * led)) & 0xFF) != 0) {
            flags |= static_cast<uint8_t>(0x10 << led);
        }
    }
    return {kWiiOutLeds, flags};
}

TWiiOutputReport rumbleReport(bool on) {
    return {kWiiOutRumble, static_cast<uint8_t>(on ? kRumbleBit : 0)};
}

TWiiOutputReport reportingModeReport(uint8_t mode) {
    return {kWiiOutReportingMode, 0x00, mode};
}

TWiiOutputReport writeMemoryReport(uint32_t address, uint8_t value, bool registerSpace, bool rumble) {
    // Bit 0x04 selects register space instead of the remote's memory.
    TWiiOutputReport report{kWiiOutWriteMemory, static_cast<uint8_t>((registerSpace ? kRegisterSpace : 0) |
                                                                     (rumble ? kRumbleBit : 0))};
    appendAddress(report, address);
    // Size 1, the value, then fifteen zeros fill the 16 data bytes, 22 bytes in all.
    report.push_back(1);
    report.push_back(value);
    report.resize(report.size() + kMemoryDataBytes - 1, 0);
    return report;
}

TWiiOutputReport readMemoryReport(uint32_t address, uint16_t size, bool registerSpace, bool rumble) {
    TWiiOutputReport report{kWiiOutReadMemory, static_cast<uint8_t>((registerSpace ? kRegisterSpace : 0) |
                                                                    (rumble ? kRumbleBit : 0))};
    appendAddress(report, address);
    // The size goes high byte first, e.g. 10 gives 00 0A.
    report.push_back(static_cast<uint8_t>(size >> 8));
    report.push_back(static_cast<uint8_t>(size));
    return report;
}

uint16_t readReplyAddress(const TWiiReportData& data) {
    // Reply data: bytes 0 and 1 buttons, 2 size and error, 3 and 4 the address's low bytes; a
    // shorter reply gives 0.
    return data.size() < kFirstReplyDataByte
               ? 0
               : static_cast<uint16_t>(((data[3] & 0xFF) << 8) | (data[4] & 0xFF));
}

TWiiCalibration calibrationFromReply(const TWiiReportData& data) {
    if (data.size() < kFirstReplyDataByte) {
        throw EQuillonError(kShowRead + "The read data report is too short: " +
                            SStr(static_cast<int64_t>(data.size())) + " bytes.");
    }
    // The high nibble holds the byte count minus one, so a ten-byte reply carries 9 there.
    const int count = ((data[2] >> 4) & 0x0F) + 1;
    if (count != kWiiCalibrationBytes) {
        throw EQuillonError(kShowRead + "The number of bytes returned by the read data report(" +
                            SStr(count) + " does not equal the number of bytes requested(" +
                            SStr(kWiiCalibrationBytes) + ".");
    }
    // The low nibble is the error code; 7 and 8 get their own messages.
    const int error = data[2] & 0x0F;
    if (error == 7) {
        throw EQuillonError(kShowRead + "Attempt to read from a write only memory area.");
    }
    if (error == 8) {
        throw EQuillonError(kShowRead + "Attempt to read from an invalid memory area.");
    }
    if (error != 0) {
        throw EQuillonError(kShowRead + "Unknown memory read error code: " + SStr(error));
    }
    // The offset as the remote's first readers computed it (high byte times 16); for the
    // calibration's address, 0x0016, it is the true one.
    if (data[3] * 16 + data[4] != static_cast<int32_t>(kWiiCalibrationAddress)) {
        throw EQuillonError(kShowRead + "calibration memory data found at incorrect memory offset.");
    }
    // The length check follows the header checks, so a reply with a valid header but fewer than 15
    // data bytes raises here.
    if (data.size() < kFirstReplyDataByte + kWiiCalibrationBytes) {
        throw EQuillonError(kShowRead + "The read data report is too short: " +
                            SStr(static_cast<int64_t>(data.size())) + " bytes.");
    }
    TWiiCalibration calibration;
    for (size_t i = 0; i < calibration.values.size(); ++i) {
        // Calibration bytes start at data byte 5.
        calibration.values[i] = data[kFirstReplyDataByte + i];
    }
    calibration.lastWord =
        static_cast<uint16_t>(data[kFirstReplyDataByte + 8] * 16 + data[kFirstReplyDataByte + 9]);
    return calibration;
}

uint16_t wiiButtonWord(const TWiiReportData& data) {
    if (data.size() < 2) {
        return 0;
    }
    return static_cast<uint16_t>(((data[0] & 0xFF) << 8) | (data[1] & 0xFF));
}

int32_t decodeNunchakuByte(int32_t raw) {
    // XOR with 0x17, add 0x17 and keep the low byte: raw 0x00 gives 0x2E, and raw 0xF0 gives 0xE7
    // + 0x17 = 0xFE.
    return (((raw & 0xFF) ^ 0x17) + 0x17) & 0xFF;
}

bool fillSampleFromReport(uint8_t reportId, const TWiiReportData& data, bool nunchakuAttached,
                          TDateTime timeOfDay, TWiiDataSample& sample) {
    // The sample is cleared first, so a false return leaves it empty.
    sample = TWiiDataSample{};
    const bool dataReport = reportId == kWiiReportButtons || reportId == kWiiReportButtonsAccel ||
                            reportId == kWiiReportReadData || reportId == kWiiReportFull;
    if (!dataReport || data.size() <= 2) {
        return false;
    }
    sample.time = timeOfDay;
    // The axes need five data bytes; a three- or four-byte report keeps them at their cleared
    // values.
    if (data.size() >= 5) {
        sample.wiiMoteX = data[2];
        sample.wiiMoteY = data[3];
        sample.wiiMoteZ = data[4];
    }
    if (reportId == kWiiReportFull && nunchakuAttached &&
        data.size() >= kFirstExtensionByte + kExtensionBytes) {
        const auto decoded = [&](size_t i) {
            return decodeNunchakuByte(data[kFirstExtensionByte + i]);
        };
        sample.joystickX = decoded(0);
        sample.joystickY = decoded(1);
        sample.nunchakuX = decoded(2);
        sample.nunchakuY = decoded(3);
        sample.nunchakuZ = decoded(4);
        sample.nunchakuButtons = decoded(5);
    }
    return true;
}

} // namespace quillon
