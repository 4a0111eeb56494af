/*
 * Calibration mode: presses light the matching button boxes, and releases play help videos, scroll
 * tips or start measurements. Releasing C records the remote at rest until the at-rest timer calls
 * atRestTestDone, which stores each axis's low and high and a detection deviation. Releasing Z,
 * allowed only after that test passed, records a gesture that gestureEnd checks axis by axis
 * before storing the means and a gesture deviation. Both results go to the quillon configuration
 * file and straight into the Wii map.
 */
#include "WiiMoteEventHandler_calibrate.h"

#include "AppPaths.h"
#include "Conversions.h"
#include "IniFile.h"
#include "QuillonError.h"
#include "SharedConstants.h"
#include "WiiInput.h"
#include "WiiMap.h"
#include "WiiMoteLink.h"

#include <algorithm>

namespace quillon {

namespace {

// The codes this mode accepts; any other code makes buttonDown and buttonUp throw before touching
// a box.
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
    observer().setCalibrateButtonBox(code, true);
}

void TWiiMoteEventHandler_calibrate::buttonUp(uint32_t code) {
    if (!knownCode(code)) {
        throw EQuillonError(
            "(TfrmWiiMapEditor_calibrate.WMWiiMoteButtonUpEvent) Unknown button code received: " +
            SStr(static_cast<int32_t>(code)));
    }
    observer().setCalibrateButtonBox(code, false);
    // The box is cleared before the code's action; codes without a case below only update the box.
    switch (code) {
    case wbButton2:
        observer().playVideo("quillon-4-movement-check.wmv", TWiiVideoPlace::calibrateBrowser);
        break;
    case wbButton1:
        observer().playVideo("quillon-4-atrest-check.wmv", TWiiVideoPlace::calibrateBrowser);
        break;
    case wbButtonB:
        observer().playVideo("about:blank", TWiiVideoPlace::calibrateBrowser);
        break;
    case wbButtonMinus:
        observer().scrollTips(true);
        break;
    case wbButtonPlus:
        observer().scrollTips(false);
        break;
    case wbNunchakuC:
        wiiStartRecording();
        // The recording runs until the observer's at-rest timer ends it through atRestTestDone.
        observer().startAtRestTimer();
        break;
    case wbNunchakuZ:
        // Refused until atRestTestDone has run on this handler; atRestPassed_ is never reset, so
        // one pass allows any number of movement checks.
        if (atRestPassed_) {
            wiiStartRecording();
        } else {
            observer().showMessage("Please do the \"At Rest\" calibration test first.");
        }
        break;
    default:
        break;
    }
}

void TWiiMoteEventHandler_calibrate::atRestTestDone() {
    wiiStopRecording();
    const TWiiDataSamples& samples = input_.link().samples;
    // Lows and highs interleave per axis: axis 1, the remote's Y, has its low at lowHigh[2] and
    // its high at lowHigh[3], written under kAtRestLowKeys[1] and kAtRestHighKeys[1].
    const std::array<double, 2 * kWiiAxisCount> lowHigh = samples.getLowHighValues();
    double range = 0.0;
    // The deviation stored is that of the axis whoHasMaxRange picks as having the widest range in
    // the samples.
    const double s = samples.getStdDev(samples.whoHasMaxRange(range));
    TIniFile ini(IniFileName("quillon"));
    ini.writeFloat(SECTION_WIIMOTE, KEY_ATREST_DETECTION_STDDEV, s);
    for (size_t axis = 0; axis < kWiiAxisCount; ++axis) {
        ini.writeFloat(SECTION_WIIMOTE, kAtRestLowKeys[axis], lowHigh[2 * axis]);
        ini.writeFloat(SECTION_WIIMOTE, kAtRestHighKeys[axis], lowHigh[2 * axis + 1]);
    }
    std::array<double, 6> wii{};
    std::array<double, 6> nunchaku{};
    // The first six values are the remote's three low and high pairs, the rest the Nunchuk's, in
    // the same interleaved order.
    std::copy(lowHigh.begin(), lowHigh.begin() + 6, wii.begin());
    std::copy(lowHigh.begin() + 6, lowHigh.end(), nunchaku.begin());
    input_.wiiMap().setAtRestDetectionParameters(wii, nunchaku, s);
    atRestPassed_ = true;
    observer().setAtRestPassed();
}

void TWiiMoteEventHandler_calibrate::gestureEnd(bool bufferFull) {
    wiiStopRecording();
    // A full buffer is taken as no movement: nothing is measured, stored or marked as passed.
    if (bufferFull) {
        observer().showMessage("No movement detected, is your WiiMote working correctly?");
        return;
    }
    TWiiMoteLink& link = input_.link();
    TWiiDataConformed& conformed = input_.lastConformed();
    conformed = TWiiDataConformed{};
    // The transform's work values give the spike counts checked and the means stored below.
    link.samples.getTransformedData(link.calibration, false, conformed, true);
    bool passed = true;
    // Every axis is shown good or not, even after one has failed; axes 0 to 2 read the remote's
    // work values and 3 to 5 the Nunchuk's, so axis 4 checks nunchakuWork.spikeCounts[1].
    for (int axis = 0; axis < kWiiAxisCount; ++axis) {
        const TWorkVariables& work = axis < 3 ? conformed.wiiMoteWork : conformed.nunchakuWork;
        const bool good = work.spikeCounts[static_cast<size_t>(axis % 3)] > 0;
        observer().setAxisGood(axis, good);
        passed = passed && good;
    }
    // When any axis lacks spikes, nothing is written and movementPassed_ keeps its value.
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
        // kMeanKeys has the same order as the at-rest keys, so the Nunchuk's means go under
        // entries 3 to 5.
        ini.writeFloat(SECTION_WIIMOTE, kMeanKeys[i], wiiMeans[i]);
        ini.writeFloat(SECTION_WIIMOTE, kMeanKeys[i + 3], nunchakuMeans[i]);
    }
    input_.wiiMap().setGestureRecognitionParameters(wiiMeans, nunchakuMeans, g);
    movementPassed_ = true;
    observer().setMovementPassed();
    observer().adjustTabsByCurrentConfiguration();
}

} // namespace quillon
