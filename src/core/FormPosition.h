#pragma once

#include <cstdint>
#include <string>

namespace quillon {

class TIniFile;

enum class TFormPlacementMode { designed, defaultPosition, screenCenter, mainFormCenter, ownerFormCenter };

// A window's remembered geometry, free of any window class so it can be kept and tested alone.
struct TFormPlacement {
    int32_t top = 0;
    int32_t left = 0;
    int32_t height = 0;
    int32_t width = 0;
    TFormPlacementMode mode = TFormPlacementMode::designed;
};

// Writes "Top", "Left", "Height" and "Width" into the section named after the form.
void SaveFormPosToIniFile(const std::string& formName, const TFormPlacement& placement, TIniFile& ini);
// Restores what SaveFormPosToIniFile stored; all four keys 0 (or missing) means nothing was stored.
void LoadFormPosFromIniFile(const std::string& formName, TFormPlacement& placement, const TIniFile& ini,
                            bool positionOnly);

} // namespace quillon
