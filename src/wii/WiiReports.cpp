#include "WiiReports.h"

namespace quillon {

namespace {

constexpr size_t kFirstExtensionByte = 15;
constexpr size_t kExtensionBytes = 6;

} // namespace

uint16_t wiiButtonWord(const TWiiReportData& data) {
    if (data.size() < 2) {
        return 0;
    }
    return static_cast<uint16_t>(((data[0] & 0xFF) << 8) | (data[1] & 0xFF));
}

int32_t decodeNunchakuByte(int32_t raw) {
    return (((raw & 0xFF) ^ 0x17) + 0x17) & 0xFF;
}

bool fillSampleFromReport(uint8_t reportId, const TWiiReportData& data, bool nunchakuAttached,
                          TDateTime timeOfDay, TWiiDataSample& sample) {
    sample = TWiiDataSample{};
    const bool dataReport = reportId == kWiiReportButtons || reportId == kWiiReportButtonsAccel ||
                            reportId == kWiiReportReadData || reportId == kWiiReportFull;
    if (!dataReport || data.size() <= 2) {
        return false;
    }
    sample.time = timeOfDay;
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
