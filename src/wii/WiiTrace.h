#pragma once

#include "WiiData.h"

#include <string>

namespace quillon {

// A recorded or generated gesture as a text file: one sample per line,
// "milliseconds,wx,wy,wz" or "milliseconds,wx,wy,wz,nx,ny,nz,jx,jy,buttons" (the Nunchuk's axes,
// joystick and button byte), milliseconds counted from the first sample. A first line naming the
// columns, empty lines and lines starting with "#" are skipped.
inline constexpr const char* kWiiTraceHeader = "milliseconds,wx,wy,wz,nx,ny,nz,jx,jy,buttons";

// Replaces the samples with the file's; raises for a line that is not a sample and for a file with
// more samples than the buffer holds.
void loadWiiTrace(const std::string& fileName, TWiiDataSamples& samples);
// Writes the samples; the Nunchuk's columns only when some sample has a Nunchuk value.
void saveWiiTrace(const TWiiDataSamples& samples, const std::string& fileName);
// Saves the samples as the next numbered trace of a folder ("01.csv", "02.csv", ...) and returns its
// name. The number is chosen under the folder's lock, so two recorders never take the same one.
std::string saveNumberedWiiTrace(const TWiiDataSamples& samples, const std::string& folder);

// The feature extraction of a recording that holds one gesture from its first sample to its last;
// when the features are not valid, the reason.
std::string transformWholeRecording(TWiiDataSamples& samples, TWiiDataConformed& conformed);

} // namespace quillon
