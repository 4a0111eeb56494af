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
