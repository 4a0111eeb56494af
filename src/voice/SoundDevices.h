#pragma once

#include <string>

namespace quillon {

// The sound device quillon.ini names under key ([MAIN_CONFIGURATION] AUDIO_INPUT_DEVICE or
// AUDIO_OUTPUT_DEVICE, set in the Preferences), or "WAVEMAPPER", the system's, when it names none.
std::string chosenSoundDevice(const char* key);

} // namespace quillon
