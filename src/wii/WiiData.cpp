/*
 * Holds one gesture recording in a fixed buffer and turns it into the classifier's 6000-value
 * feature vector. Samples are added in order, the gesture detector sets four markers, and
 * getTransformedData runs transform on the marked span or the whole buffer. Each axis is centred
 * on its mean, divided by the dominant axis's standard deviation and smoothed. Runs beyond
 * ±kSpikeBand give spike positions, and the span from the first to the last spike across all six
 * axes is warped onto the middle half of kPointsPerAxis output points. The resampled points are
 * cubed and passed through sigmoid. getAllConformedData joins the six blocks, and SaveToFile
 * writes the buffer as text.
 */
#include "WiiData.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "QuillonError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillon {

namespace {

// Below this standard deviation on the dominant axis the gesture is treated as too still to scale,
// and transform raises.
constexpr double kMinDominantStdDev = 0.1;
constexpr int kMovingAverageWindow = 10;
// Compared against smoothed values after they are divided by the dominant standard deviation, so
// 0.75 means three quarters of that deviation.
constexpr double kSpikeBand = 0.75;
// Smallest smoothed source doOneTransformation accepts.
constexpr int kMinTransformationSource = 10;

// Rounds half to even before narrowing, so 2.5 gives 2 and 3.5 gives 4.
int32_t roundToInt(double value) {
    return checkedInt32(roundHalfEven(value));
}

// Fifteen significant digits keep the fractional day of a TDateTime in the text, and 40 bytes hold
// any %.15g double.
std::string formatTime(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace

// Only the six accelerometer fields have ids, so joystick and button values cannot be read through
// here; any other id raises.
double getWiiDataValue(const TWiiDataSample& sample, int id) {
    switch (id) {
    case wvWiiMoteX:
        return sample.wiiMoteX;
    case wvWiiMoteY:
        return sample.wiiMoteY;
    case wvWiiMoteZ:
        return sample.wiiMoteZ;
    case wvNunchakuX:
        return sample.nunchakuX;
    case wvNunchakuY:
        return sample.nunchakuY;
    case wvNunchakuZ:
        return sample.nunchakuZ;
    default:
        throw EQuillonError("(getWiiDataValue) Invalid value ID.");
    }
}

// The buffer is sized once, and add overwrites slots in place while count_ marks how many are in
// use.
TWiiDataSamples::TWiiDataSamples() : samples_(kCapacity) {}

// isFull is already true at kCapacity - 1, so the last slot is never written. A full buffer raises
// rather than dropping old samples.
void TWiiDataSamples::add(const TWiiDataSample& sample) {
    if (isFull()) {
        throw EQuillonError("(TWiiDataSamples.add) array is full.");
    }
    samples_[static_cast<size_t>(count_++)] = sample;
}

const TWiiDataSample& TWiiDataSamples::getDataSample(int i) const {
    if (i < 0) {
        throw EQuillonError("(TWiiDataSamples.getDataSample) Requested index is less than 0: " + SStr(i) +
                            ".");
    }
    if (i >= count_) {
        throw EQuillonError("(TWiiDataSamples.getDataSample) Requested index is equal to or greater than the "
                            "number of available samples: " +
                            SStr(i) + ".");
    }
    return samples_[static_cast<size_t>(i)];
}

const TWiiDataSample& TWiiDataSamples::getLastSample() const {
    if (count_ == 0) {
        throw EQuillonError("(TWiiDataSamples.getLastSample) The array is empty.");
    }
    return samples_[static_cast<size_t>(count_ - 1)];
}

// The comparison is strict, so a sample whose time equals t is skipped. An empty buffer returns
// -1.
int TWiiDataSamples::findOlderSample(TDateTime t) const {
    for (int i = count_ - 1; i >= 0; --i) {
        if (samples_[static_cast<size_t>(i)].time < t) {
            return i;
        }
    }
    return -1;
}

// The index stored is that of the newest sample at the time of the call (0 when empty), not the
// sample whose time is t.
void TWiiDataSamples::setMarker(int which, TDateTime t) {
    markerTimes_[static_cast<size_t>(which)] = t;
    markerIndices_[static_cast<size_t>(which)] = count_ > 0 ? count_ - 1 : 0;
}

// Markers 0 and 1 both take start, and 2 and 3 both take end. An index outside the held samples
// gets time 0.0 instead of raising.
void TWiiDataSamples::setGestureMarkerIndices(int32_t start, int32_t end) {
    markerIndices_ = {start, start, end, end};
    const auto timeAt = [this](int32_t i) {
        return i >= 0 && i < count_ ? samples_[static_cast<size_t>(i)].time : 0.0;
    };
    markerTimes_ = {timeAt(start), timeAt(start), timeAt(end), timeAt(end)};
}

// The -1 substitution happens before the checks, so on an empty buffer end becomes -1, fails end <
// start and raises.
TDynamicDoubleArray TWiiDataSamples::getLinearDataSampleArray(int id, int start, int end) const {
    if (end == -1) {
        end = count_ - 1;
    }
    if (start < 0) {
        throw EQuillonError(
            "(TWiiDataSamples.getLinearDataSampleArray) Start index is less than 0: " + SStr(start) + ".");
    }
    if (end >= count_) {
        throw EQuillonError(
            "(TWiiDataSamples.getLinearDataSampleArray) End index is equal to or greater than the "
            "number of available samples: " +
            SStr(end) + ".");
    }
    if (end < start) {
        throw EQuillonError("(TWiiDataSamples.getLinearDataSampleArray) End index(" + SStr(end) +
                            " is less than the startNdx: " + SStr(start) + ".");
    }
    TDynamicDoubleArray values;
    values.reserve(static_cast<size_t>(end - start + 1));
    for (int i = start; i <= end; ++i) {
        values.push_back(getWiiDataValue(samples_[static_cast<size_t>(i)], id));
    }
    return values;
}

// Each axis is seeded with the first sample, so the result is exact even when all readings are
// negative.
std::array<double, kWiiAxisCount> TWiiDataSamples::getMin() const {
    if (count_ == 0) {
        throw EQuillonError("(TWiiDataSamples.getMin) Cannot calculate min of an empty array.");
    }
    std::array<double, kWiiAxisCount> result{};
    for (int id = 0; id < kWiiAxisCount; ++id) {
        result[static_cast<size_t>(id)] = getWiiDataValue(samples_[0], id);
        for (int i = 1; i < count_; ++i) {
            result[static_cast<size_t>(id)] = std::min(result[static_cast<size_t>(id)],
                                                       getWiiDataValue(samples_[static_cast<size_t>(i)], id));
        }
    }
    return result;
}

std::array<double, kWiiAxisCount> TWiiDataSamples::getMax() const {
    if (count_ == 0) {
        throw EQuillonError("(TWiiDataSamples.getMax) Cannot calculate max of an empty array.");
    }
    std::array<double, kWiiAxisCount> result{};
    for (int id = 0; id < kWiiAxisCount; ++id) {
        result[static_cast<size_t>(id)] = getWiiDataValue(samples_[0], id);
        for (int i = 1; i < count_; ++i) {
            result[static_cast<size_t>(id)] = std::max(result[static_cast<size_t>(id)],
                                                       getWiiDataValue(samples_[static_cast<size_t>(i)], id));
        }
    }
    return result;
}

// Max minus min per axis over every held sample, not only the marked span; readings from 100 to
// 140 give 40.
std::array<double, kWiiAxisCount> TWiiDataSamples::getRange() const {
    if (count_ == 0) {
        throw EQuillonError("(TWiiDataSamples.getRange) Cannot calculate range of an empty array.");
    }
    const auto low = getMin();
    const auto high = getMax();
    std::array<double, kWiiAxisCount> result{};
    for (size_t id = 0; id < result.size(); ++id) {
        result[id] = high[id] - low[id];
    }
    return result;
}

std::vector<TWiiAxisRange> TWiiDataSamples::rangesToArray() const {
    const auto ranges = getRange();
    std::vector<TWiiAxisRange> result;
    for (int id = 0; id < kWiiAxisCount; ++id) {
        result.push_back({id, ranges[static_cast<size_t>(id)]});
    }
    return result;
}

// The comparison is strict, so an equal range later in the list never replaces the earlier one.
// front() is safe because getRange raises on an empty buffer, and otherwise the list has six
// entries.
int TWiiDataSamples::whoHasMaxRange(double& range) const {
    const auto ranges = rangesToArray();
    TWiiAxisRange best = ranges.front();
    for (const TWiiAxisRange& candidate : ranges) {
        if (candidate.range > best.range) {
            best = candidate;
        }
    }
    range = best.range;
    return best.id;
}

int TWiiDataSamples::whoHasMinRange(double& range) const {
    const auto ranges = rangesToArray();
    TWiiAxisRange best = ranges.front();
    for (const TWiiAxisRange& candidate : ranges) {
        if (candidate.range < best.range) {
            best = candidate;
        }
    }
    range = best.range;
    return best.id;
}

// Interleaved per axis: index 2·id holds the minimum and 2·id + 1 the maximum.
std::array<double, 2 * kWiiAxisCount> TWiiDataSamples::getLowHighValues() const {
    const auto low = getMin();
    const auto high = getMax();
    std::array<double, 2 * kWiiAxisCount> result{};
    for (size_t id = 0; id < low.size(); ++id) {
        result[2 * id] = low[id];
        result[2 * id + 1] = high[id];
    }
    return result;
}

double TWiiDataSamples::getStdDev(int id) const {
    const TDynamicDoubleArray values = getLinearDataSampleArray(id, 0, -1);
    return myStdDev(values, myMean(values));
}

std::array<double, kWiiAxisCount> TWiiDataSamples::getAllStdDevs(int start, int end) const {
    std::array<double, kWiiAxisCount> result{};
    for (int id = 0; id < kWiiAxisCount; ++id) {
        const TDynamicDoubleArray values = getLinearDataSampleArray(id, start, end);
        result[static_cast<size_t>(id)] = myStdDev(values, myMean(values));
    }
    return result;
}

// valid is cleared first so a failed transform never leaves a stale true. Only EQuillonError is
// caught, and with raiseErrors true it is rethrown unchanged.
void TWiiDataSamples::getTransformedData(const TWiiCalibration&, bool raiseErrors,
                                         TWiiDataConformed& conformed, bool useGestureMarkers) const {
    conformed.valid = false;
    try {
        transform(conformed, useGestureMarkers);
    } catch (const EQuillonError&) {
        if (raiseErrors) {
            throw;
        }
        // numPoints is the whole buffer's count even when markers narrowed the span. The smoothed
        // arrays are whatever transform had filled before it failed, possibly empty.
        conformed.numPoints = count_;
        conformed.wiiMoteOut = conformed.wiiMoteWork.smoothed;
        conformed.nunchakuOut = conformed.nunchakuWork.smoothed;
        conformed.valid = false;
    }
}

void TWiiDataSamples::transform(TWiiDataConformed& conformed, bool useGestureMarkers) const {
    // Markers 0 and 2 are the event starts of the gesture's start and end, and the range is
    // inclusive.
    const int start = useGestureMarkers ? markerIndices_[0] : 0;
    const int end = useGestureMarkers ? markerIndices_[2] : count_ - 1;
    // Both work records are reset so nothing from an earlier call survives a failure part-way
    // through.
    TWorkVariables* works[2] = {&conformed.wiiMoteWork, &conformed.nunchakuWork};
    for (TWorkVariables* work : works) {
        *work = TWorkVariables{};
    }
    for (int id = 0; id < kWiiAxisCount; ++id) {
        // id / 3 picks the device and id % 3 the axis, so id 4 fills the Nunchuk's Y.
        works[id / 3]->raw[static_cast<size_t>(id % 3)] = getLinearDataSampleArray(id, start, end);
    }
    for (TWorkVariables* work : works) {
        for (size_t axis = 0; axis < 3; ++axis) {
            // Mean and deviation are taken before centring and include zero readings.
            // getConformedStdDev later reports these unscaled deviations.
            const double mean = myMean(work->raw[axis]);
            work->means[axis] = mean;
            work->stdDevs[axis] = myStdDev(work->raw[axis], mean);
            work->centres[axis] = mean;
            // A zero reading (an absent Nunchuk) stays zero.
            for (double& value : work->raw[axis]) {
                if (value != 0.0) {
                    value -= work->centres[axis];
                }
            }
        }
    }

    double range = 0.0;
    // The dominant and least axes come from ranges over the whole buffer, while the data being
    // scaled is the marked span. The same range variable is reused for both results.
    conformed.dominantAxis = static_cast<uint8_t>(whoHasMaxRange(range));
    conformed.dominantRange = range;
    conformed.leastAxis = static_cast<uint8_t>(whoHasMinRange(range));
    conformed.leastRange = range;

    // Dividing every axis of both devices by this one deviation keeps their relative sizes. With s
    // = 20, a centred reading of 30 becomes 1.5, which lies beyond the 0.75 band.
    const double s = works[conformed.dominantAxis / 3]->stdDevs[conformed.dominantAxis % 3];
    if (s < kMinDominantStdDev) {
        throw EQuillonError(
            "(TWiiDataSamples.getTransformedData) The standard deviation of the dominant axis is too small.");
    }
    for (TWorkVariables* work : works) {
        for (size_t axis = 0; axis < 3; ++axis) {
            for (double& value : work->raw[axis]) {
                value /= s;
            }
            work->smoothed[axis] = movingAverage(work->raw[axis], kMovingAverageWindow);
        }
    }

    TTransformationParameters params;
    // Fills the cutoffs, warp ratio, start index and padding, and raises when the spikes cannot be
    // mapped.
    calculateConformanceParameters(conformed.wiiMoteWork, conformed.nunchakuWork, params, kSpikeBand,
                                   kPointsPerAxis);
    conformed.lowCutoff = params.lowCutoff;
    conformed.highCutoff = params.highCutoff;
    conformed.numPoints = kPointsPerAxis;
    // All six outputs use the same parameters, so the remote and Nunchuk stay aligned point for
    // point.
    for (size_t axis = 0; axis < 3; ++axis) {
        conformed.wiiMoteOut[axis] =
            doOneTransformation(conformed.wiiMoteWork.smoothed[axis], kPointsPerAxis, params);
        conformed.nunchakuOut[axis] =
            doOneTransformation(conformed.nunchakuWork.smoothed[axis], kPointsPerAxis, params);
    }
    conformed.valid = true;
}

// A run is a maximal stretch at or beyond either cutoff, so a peak followed directly by a trough
// forms one run. With cutoffs ±0.75, [0, 1, 1, 0, -1] gives runs (1, 2) and (4, 4).
TDynamicPeakTroughArray buildPeakTroughArray(const TDynamicDoubleArray& values, double high, double low) {
    TDynamicPeakTroughArray runs;
    bool open = false;
    int32_t runStart = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double value = values[i];
        if (value >= high || value <= low) {
            if (!open) {
                open = true;
                runStart = static_cast<int32_t>(i);
            }
        } else if (open) {
            runs.emplace_back(runStart, static_cast<int32_t>(i) - 1);
            open = false;
        }
    }
    // Closes a run that reaches the last value.
    if (open) {
        runs.emplace_back(runStart, static_cast<int32_t>(values.size()) - 1);
    }
    return runs;
}

// Each run's midpoint is one spike: (1, 2) gives 1.5, which rounds to 2, and (4, 4) gives 4.
// first, maxPos and minPos are shared by the caller across all six axes, so they span every device
// and axis.
void buildSpikeArray(const TDynamicPeakTroughArray& runs, bool& first, std::vector<int32_t>& spikes,
                     int32_t& spikeCount, int32_t& maxPos, int32_t& minPos) {
    for (const TPeakTrough& run : runs) {
        const int32_t position = roundToInt((run.second - run.first) / 2.0 + run.first);
        spikes.push_back(position);
        ++spikeCount;
        if (first) {
            first = false;
            maxPos = position;
            minPos = position;
        } else {
            maxPos = std::max(maxPos, position);
            minPos = std::min(minPos, position);
        }
    }
}

void calculateConformanceParameters(TWorkVariables& wiiMoteWork, TWorkVariables& nunchakuWork,
                                    TTransformationParameters& params, double band, int points) {
    // With 1000 points, q1 = 250, q3 = 750 and target = 501, the middle half the spikes are
    // stretched onto.
    const int32_t q1 = roundToInt(points * 0.25);
    const int32_t q3 = roundToInt(3.0 * points * 0.25);
    const int32_t target = q3 - q1 + 1;
    params.lowCutoff = -band;
    params.highCutoff = band;

    bool first = true;
    int32_t maxPos = 0;
    int32_t minPos = 0;
    for (TWorkVariables* work : {&wiiMoteWork, &nunchakuWork}) {
        for (size_t axis = 0; axis < 3; ++axis) {
            work->peakTroughs[axis] =
                buildPeakTroughArray(work->smoothed[axis], params.highCutoff, params.lowCutoff);
            work->spikes[axis].clear();
            work->spikeCounts[axis] = 0;
            buildSpikeArray(work->peakTroughs[axis], first, work->spikes[axis], work->spikeCounts[axis],
                            maxPos, minPos);
        }
    }

    const std::string where = "(TWiiDataSamples.calculateConformanceParameters) ";
    // With no spikes both positions stay 0, so this also rejects an empty pattern. One spike, or
    // several at the same position, fails here too.
    if (minPos == maxPos) {
        throw EQuillonError(where + "There must be at least 2 spikes in the original data pattern. .");
    }
    if (minPos == 0 && maxPos == 0) {
        throw EQuillonError(where + "minSpikePos and maxSpikePos are both 0.");
    }
    if (minPos > maxPos) {
        throw EQuillonError(where + "minSpikePos can not be greater than maxSpikePos are both 0.");
    }
    const int32_t core = maxPos - minPos + 1;
    if (core < 1) {
        throw EQuillonError(where +
                            "Core distance of the source pattern cannot be less than or equal to 0.  "
                            "Core distance: " +
                            SStr(core));
    }
    // For spikes from 200 to 400 the core is 201 and the warp is 501 / 201 ≈ 2.49. A core wider
    // than 501 would need shrinking, which is refused.
    const double warp = static_cast<double>(target) / core;
    if (warp < 1.0) {
        char text[40];
        std::snprintf(text, sizeof text, "%g", warp);
        throw EQuillonError(where + "Warp ratio cannot be less than 1.  Warp ratio: " + text);
    }
    params.warpRatio = warp;
    // In that example startNdx = round(200 - 250 / 2.49) = 100, so output point 250 reads source
    // 200 and point 750 reads about source 401.
    params.startNdx = roundToInt(minPos - q1 / warp);
    params.padCount = 0;
    // For spikes from 50 to 250, startNdx rounds to -50. padCount becomes 50 × round(2.49) = 100
    // and reading starts at source 0.
    if (params.startNdx < 0) {
        params.padCount = -(params.startNdx * roundToInt(warp));
        params.startNdx = 0;
    }
}

TDynamicDoubleArray doOneTransformation(const TDynamicDoubleArray& source, int points,
                                        const TTransformationParameters& params) {
    if (source.size() < static_cast<size_t>(kMinTransformationSource)) {
        throw EQuillonError("(TWiiDataSamples.doOneTransformation) Too few data points.");
    }
    // Points before padCount and after the source runs out stay 0 before the final squash.
    TDynamicDoubleArray out(static_cast<size_t>(points), 0.0);
    for (int i = params.padCount; i < points; ++i) {
        // Output i reads source round((i - padCount) / warp) + startNdx, and the loop stops at the
        // first index past the source's end.
        const int64_t j = roundHalfEven((i - params.padCount) / params.warpRatio) + params.startNdx;
        if (j >= static_cast<int64_t>(source.size())) {
            break;
        }
        out[static_cast<size_t>(i)] = source[static_cast<size_t>(j)];
    }
    // Every point, padding included, is cubed and then squashed. Cubing keeps the sign, shrinks
    // magnitudes below 1 and enlarges those above 1.
    for (double& value : out) {
        value = sigmoid(value * value * value);
    }
    return out;
}

// CRLF text with two comment lines, the count, then the four marker indices and times. Each sample
// line follows with its timestamp and its difference from the previous one (0 for the first);
// joystick and button fields are not written.
void TWiiDataSamples::SaveToFile(const std::string& path) const {
    std::string text =
        "// WiiMote Accelerometer: X, Y, Z | Nunchaku Accelerometer: X, Y, Z | TimestampMS, DiffMS | "
        "TimestampDT, DiffDT\r\n// --------------------------------\r\n";
    text += "NumSamples: " + SStr(count_) + "\r\n";
    text += "GestureDetectionIndices: " + SStr(markerIndices_[0]) + ", " + SStr(markerIndices_[1]) + ", " +
            SStr(markerIndices_[2]) + ", " + SStr(markerIndices_[3]) + "\r\n";
    text += "GestureDetectionDateTimes: " + formatTime(markerTimes_[0]) + ", " + formatTime(markerTimes_[1]) +
            ", " + formatTime(markerTimes_[2]) + ", " + formatTime(markerTimes_[3]) + "\r\n";
    for (int i = 0; i < count_; ++i) {
        const TWiiDataSample& s = samples_[static_cast<size_t>(i)];
        const TWiiDataSample& previous = samples_[static_cast<size_t>(i > 0 ? i - 1 : 0)];
        const int32_t ms = dateTimeToMilliseconds(s.time);
        const int32_t diffMs = i > 0 ? ms - dateTimeToMilliseconds(previous.time) : 0;
        const double diffTime = i > 0 ? s.time - previous.time : 0.0;
        text += SStr(s.wiiMoteX) + ", " + SStr(s.wiiMoteY) + ", " + SStr(s.wiiMoteZ) + " | " +
                SStr(s.nunchakuX) + ", " + SStr(s.nunchakuY) + ", " + SStr(s.nunchakuZ) + " | " + SStr(ms) +
                ", " + SStr(diffMs) + " | " + formatTime(s.time) + ", " + formatTime(diffTime) + "\r\n";
    }
    StringToFile(text, path);
}

// These are deviations of the unscaled readings over the transformed span, as stored by transform.
double getConformedStdDev(const TWiiDataConformed& conformed, int id) {
    if (id >= 0 && id <= 2) {
        return conformed.wiiMoteWork.stdDevs[static_cast<size_t>(id)];
    }
    if (id >= 3 && id <= 5) {
        return conformed.nunchakuWork.stdDevs[static_cast<size_t>(id - 3)];
    }
    throw EQuillonError("(getConformedStdDev) Invalid value ID.");
}

// Six axes of 1000 points each gives 6000.
int getNumExpectedInputsInTransformedPattern() {
    return kWiiAxisCount * kPointsPerAxis;
}

// Only the total is counted, so uneven block sizes that add up to 6000 still pass
// isValidConformedData.
int getNumInputsInTransformedPattern(const TWiiDataConformed& conformed) {
    size_t total = 0;
    for (size_t axis = 0; axis < 3; ++axis) {
        total += conformed.wiiMoteOut[axis].size() + conformed.nunchakuOut[axis].size();
    }
    return static_cast<int>(total);
}

bool isValidConformedData(const std::string& caller, const TWiiDataConformed& conformed,
                          std::string& message) {
    message = "(" + caller + ") No error.";
    const int found = getNumInputsInTransformedPattern(conformed);
    if (found != getNumExpectedInputsInTransformedPattern()) {
        message = "(" + caller +
                  ") Incorrect number of data fields found in transformed data pattern.  Expected # " +
                  SStr(getNumExpectedInputsInTransformedPattern()) + " but found # " + SStr(found) + ".";
        return false;
    }
    return true;
}

TDynamicDoubleArray getAllConformedData(const TWiiDataConformed& conformed) {
    std::string message;
    if (!isValidConformedData("getAllConformedData", conformed, message)) {
        throw EQuillonError(message);
    }
    // The remote X block's length is the stride for every block. With 1000-point blocks, block k
    // fills positions k·1000 to k·1000 + 999, and the bound check keeps writes inside the vector.
    const size_t length = conformed.wiiMoteOut[0].size();
    TDynamicDoubleArray vector(static_cast<size_t>(getNumExpectedInputsInTransformedPattern()), 0.0);
    const TDynamicDoubleArray* blocks[kWiiAxisCount] = {&conformed.wiiMoteOut[0],  &conformed.wiiMoteOut[1],
                                                        &conformed.wiiMoteOut[2],  &conformed.nunchakuOut[0],
                                                        &conformed.nunchakuOut[1], &conformed.nunchakuOut[2]};
    for (size_t k = 0; k < kWiiAxisCount; ++k) {
        for (size_t i = 0; i < blocks[k]->size() && k * length + i < vector.size(); ++i) {
            vector[k * length + i] = (*blocks[k])[i];
        }
    }
    return vector;
}

} // namespace quillon
