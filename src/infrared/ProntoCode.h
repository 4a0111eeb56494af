#pragma once

#include "RobotIrFrame.h"

#include <string>
#include <vector>

namespace quillon {

// A learned infrared code in Pronto hex: "0000 FFFF NNNN RRRR" then the durations in carrier
// cycles, on and off alternating; NNNN pairs are sent once, RRRR pairs on every repeat.
struct TProntoCode {
    int frequencyWord = 0;
    std::vector<int> once;
    std::vector<int> repeat;

    double carrierHz() const;
    double cycleMicroseconds() const;
};

// Raises "(parseProntoCode) ..." for anything that is not a learned Pronto code.
TProntoCode parseProntoCode(const std::string& text);

// The robot frame at 39.2 kHz as a repeat sequence (so every repeat sends the whole frame),
// followed by gapMs of silence.
std::string robotCodeToPronto(const TRobotIrCode& code, int gapMs);

// The durations of a sequence in microseconds.
std::vector<double> prontoMicroseconds(const TProntoCode& code, const std::vector<int>& sequence);

} // namespace quillon
