/*
 * Chooses the infrared transmitter at start-up and turns command names into the codes a
 * transmitter sends. initDevice tries the USB-UIRT, then the LEGO tower, then a Linux infrared
 * device. For each it calls the static initDevice before the constructor, and it falls back to the
 * virtual robot when the choice allows. A derived transmitter loads its code table in its
 * constructor. It then gets codes through commandNameToTransmitCode, which runs the derived
 * checkCode and reports failures with the table's file and line.
 */
#include "InfraredDevice.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "LegoSerialTower.h"
#include "LircDevice.h"
#include "SharedConstants.h"
#include "UIRT.h"
#include "VirtualRobotDevice.h"

namespace quillon {

TInfraredDevice::~TInfraredDevice() = default;

TDeviceDetection TInfraredDevice::initDevice(const std::string& robotName,
                                             const TDynamicStringArray& arguments,
                                             TUirtDriverLibrary& uirtLibrary, TDeviceChoice choice) {
    TDeviceDetection detection;
    // "(none)" marks that no unplugged-device error has set the message. It is tested after the
    // probes to decide whether the standard no-device text goes in.
    detection.message = "(none)";
    std::string accessProblems;
    // Only called once detection.device is set, since it asks the device for its ID.
    const auto aboutLabel = [&] {
        detection.aboutLabel = "     Infrared Device Used: " + detection.device->deviceID();
    };
    if (choice == TDeviceChoice::virtualRobot) {
        detection.device = std::make_unique<TVirtualRobotDevice>(robotName);
        aboutLabel();
        return detection;
    }
    try {
        // The order sets the priority: once a transmitter is taken, the later probes are skipped.
        if (findStringInStringArray("-NOUSB", arguments, false) < 0 && TUIRT::initDevice(uirtLibrary)) {
            detection.device = std::make_unique<TUIRT>(robotName, uirtLibrary);
        }
        if (!detection.device && TLegoSerialTower::initDevice(towerPortFromSettings())) {
            detection.device = std::make_unique<TLegoSerialTower>(robotName);
        }
        if (!detection.device && TLircDevice::initDevice(accessProblems)) {
            detection.device = std::make_unique<TLircDevice>(robotName);
        }
    } catch (const EDeviceUnplugged& error) {
        // An unplugged device ends detection: no later transmitter is tried, and its text replaces
        // the no-device message below. Other exceptions leave this method.
        detection.device.reset();
        detection.message = error.what();
    }
    if (detection.device) {
        aboutLabel();
        return detection;
    }
    if (detection.message == "(none)") {
        detection.message = kNoDeviceMessage;
        if (!accessProblems.empty()) {
            detection.message += "\r\n\r\n" + accessProblems;
        }
    }
    // With realThenVirtual the virtual robot stands in whatever the reason, and its note is
    // appended. With realOnly the result has a null device and only the message.
    if (choice == TDeviceChoice::realThenVirtual) {
        detection.device = std::make_unique<TVirtualRobotDevice>(robotName);
        detection.message += std::string("\r\n\r\n") + kVirtualRobotMessage;
        aboutLabel();
    }
    return detection;
}

std::string TInfraredDevice::towerPortFromSettings() {
    return trim(TIniFile(IniFileName("quillon")).readString(SECTION_MAIN_CONFIGURATION, KEY_TOWER_PORT, ""));
}

TDeviceChoice TInfraredDevice::choiceFromSettings(TDeviceChoice otherwise) {
    const std::string chosen =
        TIniFile(IniFileName("quillon")).readString(SECTION_MAIN_CONFIGURATION, KEY_INFRARED_DEVICE, "");
    return sameText(trim(chosen), "virtual") ? TDeviceChoice::virtualRobot : otherwise;
}

void TInfraredDevice::loadCommandNameToCodeTable(const std::string& robotName) {
    // When called from a derived constructor body, primaryFilenameID already resolves to that
    // class, so robot "R" on the tower reads "R-lego-serial.txt" under robotCodesPath().
    codeTable_ =
        TCodeTable(robotCodesPath(), robotCodesPath() + robotName + "-" + primaryFilenameID() + ".txt");
}

std::string TInfraredDevice::commandNameToTransmitCode(const std::string& commandName) const {
    const TCodeEntry* entry = codeTable_.findEntry(commandName);
    if (entry == nullptr || entry->code.empty()) {
        throw EDataFileError("(TInfraredDevice.commandNameToTransmitCode) The \"" +
                                 inputExcerpt(commandName) +
                                 "\" command does not have an entry in the transmission codes table.",
                             codeTable_.fileName(), 0);
    }
    // A "none" entry is returned without the transmitter's check; transmit skips it.
    if (sameText(entry->code, LABEL_NONE)) {
        return entry->code;
    }
    try {
        checkCode(entry->code);
    } catch (const EQuillonError& error) {
        // Any EQuillonError from the derived check becomes a data-file error naming the entry's
        // file and line.
        raiseUnsendableCode(commandName, error);
    }
    return entry->code;
}

void TInfraredDevice::raiseUnsendableCode(const std::string& commandName, const EQuillonError& why) const {
    const TCodeEntry* entry = codeTable_.findEntry(commandName);
    throw EDataFileError("(TInfraredDevice.commandNameToTransmitCode) The \"" +
                             inputExcerpt(entry != nullptr ? entry->name : commandName) +
                             "\" command's code cannot be sent: " + why.what(),
                         entry != nullptr ? entry->fileName : codeTable_.fileName(),
                         entry != nullptr ? entry->lineNumber : 0);
}

} // namespace quillon
