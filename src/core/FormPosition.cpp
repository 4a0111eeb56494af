/*
 * Stores a window's position and size as four integers in an INI section named after the form, and
 * restores them.
 */
#include "FormPosition.h"

#include "IniFile.h"

namespace quillon {

void SaveFormPosToIniFile(const std::string& formName, const TFormPlacement& placement, TIniFile& ini) {
    ini.writeInteger(formName, "Top", placement.top);
    ini.writeInteger(formName, "Left", placement.left);
    ini.writeInteger(formName, "Height", placement.height);
    ini.writeInteger(formName, "Width", placement.width);
}

void LoadFormPosFromIniFile(const std::string& formName, TFormPlacement& placement, const TIniFile& ini,
                            bool positionOnly) {
    const int32_t top = ini.readInteger(formName, "Top", 0);
    const int32_t left = ini.readInteger(formName, "Left", 0);
    const int32_t height = ini.readInteger(formName, "Height", 0);
    const int32_t width = ini.readInteger(formName, "Width", 0);
    // Zero is the default of each read, so all four zero means nothing was stored: the size is
    // kept, and the position is reset to 0,0 unless the mode is designed. A stored geometry sets
    // the mode to designed, and positionOnly keeps the current height and width.
    if (top == 0 && left == 0 && height == 0 && width == 0) {
        if (placement.mode != TFormPlacementMode::designed) {
            placement.left = 0;
            placement.top = 0;
        }
        return;
    }
    placement.mode = TFormPlacementMode::designed;
    placement.top = top;
    placement.left = left;
    if (!positionOnly) {
        placement.height = height;
        placement.width = width;
    }
}

} // namespace quillon
