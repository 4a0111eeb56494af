#include "WiiMoteEventHandler_calibrate.h"

#include "AppPaths.h"
#include "Conversions.h"
#include "IniFile.h"
#include "QuillonError.h"
#include "SharedConstants.h"
#include "WiiMap.h"
#include "WiiMoteLink.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr uint32_t kCalibrateCodes[] = {
    wbButton2,    wbButton1,     wbButtonB,    wbButtonA,  wbButtonMinus, wbButtonHome,
    wbButtonLeft, wbButtonRight, wbButtonDown, wbButtonUp, wbButtonPlus,  wbNunchakuC,
    wbNunchakuZ,  wbJoyXLeft,    wbJoyXRight,  wbJoyYUp,   wbJoyYDown};

bool knownCode(uint32_t code) {
    return std::find(std::begin(kCalibrateCodes), std::end(kCalibrateCodes), code) !=
           std::end(kCalibrateCodes);
}

// The at-rest low and high keys, remote X, Y, Z then Nunchuk X, Y, Z.
constexpr const char* kAtRestLowKeys[] = {
    KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_X,  KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_Y,
    KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_Z,  KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_X,
    KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_Y, KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_Z};
constexpr const char* kAtRestHighKeys[] = {
    KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_X,  KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_Y,
    KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_Z,  KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_X,
    KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_Y, KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_Z};
constexpr const char* kMeanKeys[] = {KEY_WIIMOTE_ACCELEROMETER_MEAN_X,  KEY_WIIMOTE_ACCELEROMETER_MEAN_Y,
                                     KEY_WIIMOTE_ACCELEROMETER_MEAN_Z,  KEY_NUNCHAKU_ACCELEROMETER_MEAN_X,
                                     KEY_NUNCHAKU_ACCELEROMETER_MEAN_Y, KEY_NUNCHAKU_ACCELEROMETER_MEAN_Z};

} // namespace

void TWiiMoteEventHandler_calibrate::buttonDown(uint32_t code) {
    if (!knownCode(code)) {
        throw EQuillonError(
            "(TfrmWiiMapEditor_calibrate.WMWiiMoteButtonDownEvent) Unknown button code received: " +
            SStr(static_cast<int32_t>(code)));
    }
    host_.setCalibrateButtonBox(code, true);
}

void TWiiMoteEventHandler_calibrate::buttonUp(uint32_t code) {
    if (!knownCode(code)) {
        throw EQuillonError(
            "(TfrmWiiMapEditor_calibrate.WMWiiMoteButtonUpEvent) Unknown button code received: " +
            SStr(static_cast<int32_t>(code)));
    }
    host_.setCalibrateButtonBox(code, false);
    switch (code) {
    case wbButton2:
        host_.playVideo("quillon-4-movement-check.wmv", TWiiVideoPlace::calibrateBrowser);
        break;
    case wbButton1:
        host_.playVideo("quillon-4-atrest-check.wmv", TWiiVideoPlace::calibrateBrowser);
        break;
    case wbButtonB:
        host_.playVideo("about:blank", TWiiVideoPlace::calibrateBrowser);
        break;
    case wbButtonMinus:
        host_.scrollTips(true);
        break;
    case wbButtonPlus:
        host_.scrollTips(false);
        break;
    case wbNunchakuC:
        wiiStartRecording();
        host_.startAtRestTimer();
        break;
    case wbNunchakuZ:
        if (atRestPassed_) {
            wiiStartRecording();
        } else {
            host_.showMessage("Please do the \"At Rest\" calibration test first.");
        }
        break;
    default:
        break;
    }
}

void TWiiMoteEventHandler_calibrate::atRestTestDone() {
    wiiStopRecording();
    const TWiiDataSamples& samples = host_.link().samples;
    const std::array<double, 2 * kWiiAxisCount> lowHigh = samples.getLowHighValues();
    double range = 0.0;
    const double s = samples.getStdDev(samples.whoHasMaxRange(range));
    TIniFile ini(IniFileName("quillon"));
    ini.writeFloat(SECTION_WIIMOTE, KEY_ATREST_DETECTION_STDDEV, s);
    for (size_t axis = 0; axis < kWiiAxisCount; ++axis) {
        ini.writeFloat(SECTION_WIIMOTE, kAtRestLowKeys[axis], lowHigh[2 * axis]);
        ini.writeFloat(SECTION_WIIMOTE, kAtRestHighKeys[axis], lowHigh[2 * axis + 1]);
    }
    std::array<double, 6> wii{};
    std::array<double, 6> nunchaku{};
    std::copy(lowHigh.begin(), lowHigh.begin() + 6, wii.begin());
    std::copy(lowHigh.begin() + 6, lowHigh.end(), nunchaku.begin());
    host_.wiiMap().setAtRestDetectionParameters(wii, nunchaku, s);
    atRestPassed_ = true;
    host_.setAtRestPassed();
}

void TWiiMoteEventHandler_calibrate::gestureEnd(bool bufferFull) {
    wiiStopRecording();
    if (bufferFull) {
        host_.showMessage("No movement detected, is your WiiMote working correctly?");
        return;
    }
    TWiiMoteLink& link = host_.link();
    TWiiDataConformed& conformed = host_.lastConformed();
    conformed = TWiiDataConformed{};
    link.samples.getTransformedData(link.calibration, false, conformed, true);
    bool passed = true;
    for (int axis = 0; axis < kWiiAxisCount; ++axis) {
        const TWorkVariables& work = axis < 3 ? conformed.wiiMoteWork : conformed.nunchakuWork;
        const bool good = work.spikeCounts[static_cast<size_t>(axis % 3)] > 0;
        host_.setAxisGood(axis, good);
        passed = passed && good;
    }
    if (!passed) {
        return;
    }
    const double g = getConformedStdDev(conformed, conformed.leastAxis);
    TIniFile ini(IniFileName("quillon"));
    ini.writeFloat(SECTION_WIIMOTE, KEY_GESTURE_DETECTION_STDDEV, g);
    std::array<double, 3> wiiMeans{};
    std::array<double, 3> nunchakuMeans{};
    for (size_t i = 0; i < 3; ++i) {
        wiiMeans[i] = conformed.wiiMoteWork.means[i];
        nunchakuMeans[i] = conformed.nunchakuWork.means[i];
        ini.writeFloat(SECTION_WIIMOTE, kMeanKeys[i], wiiMeans[i]);
        ini.writeFloat(SECTION_WIIMOTE, kMeanKeys[i + 3], nunchakuMeans[i]);
    }
    host_.wiiMap().setGestureRecognitionParameters(wiiMeans, nunchakuMeans, g);
    movementPassed_ = true;
    host_.setMovementPassed();
    host_.adjustTabsByCurrentConfiguration();
}

} // namespace quillon
