#pragma once

#include "Statistics.h"
#include "TimeHelpers.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

// One accelerometer reading of the Wii remote and, when attached, the Nunchuk.
struct TWiiDataSample {
    TDateTime time = 0.0; // time of day only
    int32_t wiiMoteX = 0;
    int32_t wiiMoteY = 0;
    int32_t wiiMoteZ = 0;
    int32_t nunchakuX = 0;
    int32_t nunchakuY = 0;
    int32_t nunchakuZ = 0;
    int32_t joystickX = 0;
    int32_t joystickY = 0;
    int32_t nunchakuButtons = 0;
};

// The remote's accelerometer calibration as read from its memory: zero-g X, Y, Z and their low bits,
// one-g X, Y, Z and their low bits, then byte 8 × 16 + byte 9.
struct TWiiCalibration {
    std::array<int32_t, 8> values{};
    uint16_t lastWord = 0;
};

// Axis identifiers used throughout the Wii remote code.
enum TWiiValueId : int { wvWiiMoteX = 0, wvWiiMoteY, wvWiiMoteZ, wvNunchakuX, wvNunchakuY, wvNunchakuZ };
inline constexpr int kWiiAxisCount = 6;
inline constexpr int kPointsPerAxis = 1000;

using TXYZ_ary_d = std::array<TDynamicDoubleArray, 3>;
using TXYZ_ary_i = std::array<std::vector<int32_t>, 3>;
// A run of strong motion: first and last index.
using TPeakTrough = std::pair<int32_t, int32_t>;
using TDynamicPeakTroughArray = std::vector<TPeakTrough>;
using TXYZ_ary_PeakTrough = std::array<TDynamicPeakTroughArray, 3>;

// Intermediate data of one device (remote or Nunchuk), axes X, Y, Z.
struct TWorkVariables {
    TXYZ_ary_d raw;      // centred and scaled
    TXYZ_ary_d smoothed; // their moving averages
    TXYZ_ary_PeakTrough peakTroughs;
    TXYZ_ary_i spikes;
    std::array<int32_t, 3> spikeCounts{};
    std::array<double, 3> means{};
    std::array<double, 3> stdDevs{};
    std::array<double, 3> centres{};
};

// A gesture transformed into the classifier's feature vector.
struct TWiiDataConformed {
    int32_t numPoints = 0;
    TXYZ_ary_d wiiMoteOut;
    TXYZ_ary_d nunchakuOut;
    uint8_t dominantAxis = 0;
    double dominantRange = 0.0;
    uint8_t leastAxis = 0;
    double leastRange = 0.0;
    bool valid = false;
    double lowCutoff = 0.0;
    double highCutoff = 0.0;
    TWorkVariables wiiMoteWork;
    TWorkVariables nunchakuWork;
};

struct TWiiAxisRange {
    int id = 0;
    double range = 0.0;
};

// How the gesture's spikes map onto the output points.
struct TTransformationParameters {
    int32_t startNdx = 0;
    int32_t padCount = 0;
    double warpRatio = 1.0;
    double lowCutoff = 0.0;
    double highCutoff = 0.0;
};

double getWiiDataValue(const TWiiDataSample& sample, int id);

// The samples of one gesture recording: a fixed buffer, four gesture markers set by the gesture
// detector, and the feature extraction.
class TWiiDataSamples {
public:
    static constexpr int kCapacity = 1000;

    TWiiDataSamples();

    void add(const TWiiDataSample& sample);
    // At most kCapacity - 1 samples are held.
    bool isFull() const { return count_ >= kCapacity - 1; }
    void clear() { count_ = 0; }
    int count() const { return count_; }

    const TWiiDataSample& getDataSample(int i) const;
    const TWiiDataSample& getLastSample() const;
    // Scanning from the newest sample back, the first one older than t; -1 when none is.
    int findOlderSample(TDateTime t) const;

    void setGestureStart_EventStart(TDateTime t) { setMarker(0, t); }
    void setGestureStart_EventEnd(TDateTime t) { setMarker(1, t); }
    void setGestureEnd_EventStart(TDateTime t) { setMarker(2, t); }
    void setGestureEnd_EventEnd(TDateTime t) { setMarker(3, t); }
    // Markers by index, for recordings whose gesture is known to span them (a held button).
    void setGestureMarkerIndices(int32_t start, int32_t end);
    const std::array<int32_t, 4>& markerIndices() const { return markerIndices_; }
    const std::array<TDateTime, 4>& markerTimes() const { return markerTimes_; }

    // Axis id of samples start to end inclusive; end -1 means the last sample.
    TDynamicDoubleArray getLinearDataSampleArray(int id, int start, int end = -1) const;
    std::array<double, kWiiAxisCount> getRange() const;
    std::array<double, kWiiAxisCount> getMin() const;
    std::array<double, kWiiAxisCount> getMax() const;
    std::vector<TWiiAxisRange> rangesToArray() const;
    // Ties go to the lowest id.
    int whoHasMaxRange(double& range) const;
    int whoHasMinRange(double& range) const;
    // (minimum, maximum) for each axis id 0 to 5.
    std::array<double, 2 * kWiiAxisCount> getLowHighValues() const;
    double getStdDev(int id) const;
    std::array<double, kWiiAxisCount> getAllStdDevs(int start, int end) const;

    // The calibration is accepted for the callers' sake and not used. With raiseErrors false an
    // error leaves conformed.valid false with the smoothed data as outputs.
    void getTransformedData(const TWiiCalibration& calibration, bool raiseErrors,
                            TWiiDataConformed& conformed, bool useGestureMarkers) const;

    void SaveToFile(const std::string& path) const;

private:
    void setMarker(int which, TDateTime t);
    void transform(TWiiDataConformed& conformed, bool useGestureMarkers) const;

    std::vector<TWiiDataSample> samples_;
    int count_ = 0;
    std::array<TDateTime, 4> markerTimes_{};
    std::array<int32_t, 4> markerIndices_{};
};

// The feature extraction's steps, public for their tests.
TDynamicPeakTroughArray buildPeakTroughArray(const TDynamicDoubleArray& values, double high, double low);
void buildSpikeArray(const TDynamicPeakTroughArray& runs, bool& first, std::vector<int32_t>& spikes,
                     int32_t& spikeCount, int32_t& maxPos, int32_t& minPos);
void calculateConformanceParameters(TWorkVariables& wiiMoteWork, TWorkVariables& nunchakuWork,
                                    TTransformationParameters& params, double band, int points);
TDynamicDoubleArray doOneTransformation(const TDynamicDoubleArray& source, int points,
                                        const TTransformationParameters& params);

double getConformedStdDev(const TWiiDataConformed& conformed, int id);
int getNumExpectedInputsInTransformedPattern();
int getNumInputsInTransformedPattern(const TWiiDataConformed& conformed);
bool isValidConformedData(const std::string& caller, const TWiiDataConformed& conformed,
                          std::string& message);
// The six output blocks one after the other: remote X, Y, Z, Nunchuk X, Y, Z.
TDynamicDoubleArray getAllConformedData(const TWiiDataConformed& conformed);

} // namespace quillon
