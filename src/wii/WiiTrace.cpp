/*
 * Reads and writes gesture traces as comma-separated text, and runs feature extraction over a
 * whole recording. loadWiiTrace turns each data line into integers. It rejects time that decreases
 * and samples beyond the buffer's room, and stores time as a fraction of a day. saveWiiTrace
 * writes the samples back as milliseconds from the first sample. It leaves out the Nunchuk columns
 * when every sample has zeros in all of them. saveNumberedWiiTrace takes the first free two-digit
 * file name in a folder while the folder's lock is held, then writes through saveWiiTrace.
 */
#include "WiiTrace.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "FileLock.h"
#include "QuillonError.h"
#include "TextHelpers.h"

#include <cstdio>

namespace quillon {

namespace {

// Sample times are TDateTime days, so a trace's milliseconds are divided by this: 1500 ms becomes
// 1500 / 86400000 ≈ 1.74e-5 days.
constexpr double kMillisecondsPerDay = 86'400'000.0;

// Any one of the six Nunchuk fields being nonzero counts. A sample whose Nunchuk fields are all
// zero counts as having none.
bool hasNunchukValues(const TWiiDataSample& s) {
    return s.nunchakuX != 0 || s.nunchakuY != 0 || s.nunchakuZ != 0 || s.joystickX != 0 || s.joystickY != 0 ||
           s.nunchakuButtons != 0;
}

} // namespace

void loadWiiTrace(const std::string& fileName, TWiiDataSamples& samples) {
    const TDynamicStringArray lines = readTextLines(fileName);
    samples.clear();
    // Starting at 0 means a first sample with a negative time is rejected as running backwards.
    int32_t previousTime = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trim(lines[i]);
        // A header is recognised by its first word, so such a line is skipped wherever it appears,
        // not only on the first line.
        if (line.empty() || line[0] == '#' || StartsWith(line, "milliseconds", false)) {
            continue;
        }
        // The reported line number counts every line of the file, skipped ones included, so it
        // matches what an editor shows.
        const std::string where =
            "(loadWiiTrace) " + fileName + ", line " + SStr(static_cast<int64_t>(i + 1));
        const TDynamicStringArray fields = Split(line, ',', true);
        // Four fields are time and the remote's three axes; ten add the Nunchuk's three axes, two
        // joystick axes and button byte. No other count is accepted.
        if (fields.size() != 4 && fields.size() != 10) {
            throw EQuillonError(where + ": expected 4 or 10 fields, found " +
                                SStr(static_cast<int64_t>(fields.size())) + ".");
        }
        std::vector<int32_t> values;
        try {
            for (const std::string& field : fields) {
                // Each field is trimmed, so "10, 20, 30, 40" parses the same as "10,20,30,40".
                values.push_back(strToInt(trim(field)));
            }
        } catch (const EConvertError& error) {
            // The conversion error is raised again with the file and line prepended.
            throw EQuillonError(where + ": " + error.what());
        }
        // A trace is recorded in time order: one that runs backwards was made by hand or damaged.
        if (values[0] < previousTime) {
            throw EQuillonError(where + ": the time runs backwards (" + SStr(values[0]) + " ms after " +
                                SStr(previousTime) + " ms).");
        }
        previousTime = values[0];
        // The check comes before add, so the sample that would overflow raises instead of being
        // stored. The message quotes kCapacity - 1 as the limit.
        if (samples.isFull()) {
            throw EQuillonError(where + ": more samples than a recording holds (" +
                                SStr(TWiiDataSamples::kCapacity - 1) + ").");
        }
        TWiiDataSample sample;
        sample.time = values[0] / kMillisecondsPerDay;
        sample.wiiMoteX = values[1];
        sample.wiiMoteY = values[2];
        sample.wiiMoteZ = values[3];
        // For four-field lines, the Nunchuk fields are not set here.
        if (values.size() == 10) {
            sample.nunchakuX = values[4];
            sample.nunchakuY = values[5];
            sample.nunchakuZ = values[6];
            sample.joystickX = values[7];
            sample.joystickY = values[8];
            sample.nunchakuButtons = values[9];
        }
        samples.add(sample);
    }
    // Only data lines count. A file with nothing but a header, comments or blank lines raises, and
    // samples is already cleared by then.
    if (samples.count() == 0) {
        throw EQuillonError("(loadWiiTrace) " + fileName + ": the trace holds no samples.");
    }
}

void saveWiiTrace(const TWiiDataSamples& samples, const std::string& fileName) {
    // A single nonzero Nunchuk value in any sample puts all ten columns on every line.
    bool nunchuk = false;
    for (int i = 0; i < samples.count(); ++i) {
        nunchuk = nunchuk || hasNunchukValues(samples.getDataSample(i));
    }
    const std::string header = kWiiTraceHeader;
    // Cutting at ",nx" leaves "milliseconds,wx,wy,wz" as the four-column header.
    std::string text = (nunchuk ? header : header.substr(0, header.find(",nx"))) + "\n";
    // Times are written relative to the first sample: loaded times 1000 and 1020 ms are saved as 0
    // and 20. An empty buffer writes only the header.
    const TDateTime start = samples.count() > 0 ? samples.getDataSample(0).time : 0.0;
    for (int i = 0; i < samples.count(); ++i) {
        const TWiiDataSample& s = samples.getDataSample(i);
        text += SStr(diffMilliseconds(s.time, start)) + "," + SStr(s.wiiMoteX) + "," + SStr(s.wiiMoteY) +
                "," + SStr(s.wiiMoteZ);
        if (nunchuk) {
            text += "," + SStr(s.nunchakuX) + "," + SStr(s.nunchakuY) + "," + SStr(s.nunchakuZ) + "," +
                    SStr(s.joystickX) + "," + SStr(s.joystickY) + "," + SStr(s.nunchakuButtons);
        }
        text += "\n";
    }
    StringToFile(text, fileName);
}

std::string saveNumberedWiiTrace(const TWiiDataSamples& samples, const std::string& folder) {
    const std::string prefix = includeTrailingPathDelimiter(folder);
    // On the folder's own ".lock": the name chosen is free until the trace is in it.
    const TFileLock otherRecorders(prefix);
    std::string file;
    // The empty name forces a first pass. Numbering starts at 1 ("01.csv") and stops at the first
    // name that does not exist, so a deleted "02.csv" is reused before "04.csv" when 01 and 03
    // exist. Past 99 the names become "100.csv" and up.
    for (int n = 1; file.empty() || fileExists(file); ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d.csv", n);
        file = prefix + number;
    }
    saveWiiTrace(samples, file);
    return file;
}

std::string transformWholeRecording(TWiiDataSamples& samples, TWiiDataConformed& conformed) {
    // The whole buffer, first sample to last, is marked as the gesture before transforming.
    samples.setGestureMarkerIndices(0, samples.count() - 1);
    try {
        // Success returns an empty string. On EQuillonError, conformed is filled again by the
        // second call and the error's text becomes the result.
        samples.getTransformedData(TWiiCalibration{}, true, conformed, true);
        return "";
    } catch (const EQuillonError& error) {
        // Again without raising, for the outputs the program would be left with.
        samples.getTransformedData(TWiiCalibration{}, false, conformed, true);
        return error.what();
    }
}

} // namespace quillon
