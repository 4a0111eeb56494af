#pragma once

#include "WiiData.h"

#include <cstdint>
#include <vector>

namespace quillon {

// The remote's input reports as the program reads them: the report ID, then data bytes (the ID
// removed), one integer per byte.
using TWiiReportData = std::vector<int32_t>;

inline constexpr uint8_t kWiiReportStatus = 0x20;
inline constexpr uint8_t kWiiReportReadData = 0x21;
inline constexpr uint8_t kWiiReportAcknowledge = 0x22;
inline constexpr uint8_t kWiiReportButtons = 0x30;
inline constexpr uint8_t kWiiReportButtonsAccel = 0x31;
inline constexpr uint8_t kWiiReportFull = 0x37; // buttons, accelerometer, 10 IR bytes, 6 extension bytes

// Output reports: the report ID, then its payload. Bit 0 of the first payload byte is the rumble
// motor on every report the remote takes.
using TWiiOutputReport = std::vector<uint8_t>;

inline constexpr uint8_t kWiiOutLeds = 0x11;
inline constexpr uint8_t kWiiOutReportingMode = 0x12;
inline constexpr uint8_t kWiiOutRumble = 0x13;
inline constexpr uint8_t kWiiOutStatusRequest = 0x15;
inline constexpr uint8_t kWiiOutWriteMemory = 0x16;
inline constexpr uint8_t kWiiOutReadMemory = 0x17;

// Where the remote keeps its accelerometer calibration, and how many bytes of it the program reads.
inline constexpr uint32_t kWiiCalibrationAddress = 0x0016;
inline constexpr int kWiiCalibrationBytes = 10;
// The Nunchuk register the zero-key initialisation writes.
inline constexpr uint32_t kNunchakuInitAddress = 0xA40040;

// Four LED flags packed one per byte (byte 0 LED 1 ... byte 3 LED 4, non-zero lit).
TWiiOutputReport ledsReport(uint32_t packedLeds, bool rumble);
TWiiOutputReport rumbleReport(bool on);
TWiiOutputReport reportingModeReport(uint8_t mode);
// One byte written to a register (the Nunchuk's) or to the remote's memory: 16 data bytes, the
// first used.
TWiiOutputReport writeMemoryReport(uint32_t address, uint8_t value, bool registerSpace, bool rumble);
TWiiOutputReport readMemoryReport(uint32_t address, uint16_t size, bool registerSpace, bool rumble);

// The calibration from a read-memory reply (data bytes after the ID) to the calibration read;
// raises when the reply is not a whole, error-free reply from the calibration's address.
TWiiCalibration calibrationFromReply(const TWiiReportData& data);
// The address a read-memory reply answers (its low 16 bits, all the reply carries).
uint16_t readReplyAddress(const TWiiReportData& data);

// Data byte 0 high, data byte 1 low; 0 when the report is shorter.
uint16_t wiiButtonWord(const TWiiReportData& data);

// A Nunchuk byte scrambled by the zero-key initialisation. The decoding overflows 8 bits for the raw
// values whose XOR with 0x17 is above 0xE8; those wrap round, so every reading stays a byte.
int32_t decodeNunchakuByte(int32_t raw);

// Fills a sample from a data report (0x30, 0x31, 0x21, 0x37 with more than two data bytes): the
// remote's axes from data bytes 2 to 4, and for 0x37 with a Nunchuk attached its decoded joystick,
// axes and buttons from bytes 15 to 20. False, with the sample cleared, for any other report.
bool fillSampleFromReport(uint8_t reportId, const TWiiReportData& data, bool nunchakuAttached,
                          TDateTime timeOfDay, TWiiDataSample& sample);

} // namespace quillon
