#include "InfraredDevice.h"

#include "AppPaths.h"
#include "LegoSerialTower.h"
#include "LircDevice.h"
#include "UIRT.h"

namespace quillon {

TInfraredDevice::~TInfraredDevice() = default;

TDeviceDetection TInfraredDevice::initDevice(const std::string& robotName,
                                             const TDynamicStringArray& arguments,
                                             TUirtDriverLibrary& uirtLibrary) {
    TDeviceDetection detection;
    detection.message = "(none)";
    std::string accessProblems;
    try {
        if (findStringInStringArray("-NOUSB", arguments, false) < 0 && TUIRT::initDevice(uirtLibrary)) {
            detection.device = std::make_unique<TUIRT>(robotName, uirtLibrary);
        }
        if (!detection.device && TLegoSerialTower::initDevice()) {
            detection.device = std::make_unique<TLegoSerialTower>(robotName);
        }
        if (!detection.device && TLircDevice::initDevice(accessProblems)) {
            detection.device = std::make_unique<TLircDevice>(robotName);
        }
    } catch (const EDeviceUnplugged& error) {
        detection.device.reset();
        detection.message = error.what();
        return detection;
    }
    if (detection.device) {
        detection.aboutLabel = "     Infrared Device Used: " + detection.device->deviceID();
    } else {
        detection.message = kNoDeviceMessage;
        if (!accessProblems.empty()) {
            detection.message += "\r\n\r\n" + accessProblems;
        }
    }
    return detection;
}

void TInfraredDevice::loadCommandNameToCodeTable(const std::string& robotName) {
    codeTable_ =
        TCodeTable(robotCodesPath(), robotCodesPath() + robotName + "-" + primaryFilenameID() + ".txt");
}

std::string TInfraredDevice::commandNameToTransmitCode(const std::string& commandName) const {
    const std::string* code = codeTable_.findCode(commandName);
    if (code == nullptr || code->empty()) {
        throw EQuillonError("(TInfraredDevice.commandNameToTransmitCode) The \"" + commandName +
                            "\" command does not have an entry in the transmission codes table.");
    }
    return *code;
}

} // namespace quillon
