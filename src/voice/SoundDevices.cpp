/*
 * Reads the configured sound device name for key from quillon.ini, trimmed, and falls back to the
 * wave mapper when it is blank.
 */
#include "SoundDevices.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "Microphone.h"
#include "SharedConstants.h"

namespace quillon {

std::string chosenSoundDevice(const char* key) {
    const std::string chosen =
        trim(TIniFile(IniFileName("quillon")).readString(SECTION_MAIN_CONFIGURATION, key, ""));
    return chosen.empty() ? TMicrophone::kWaveMapper : chosen;
}

} // namespace quillon
