#pragma once

#include "QuillonError.h"
#include "WiiData.h"
#include "WiiMoteEvents.h"
#include "WiiReports.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

class TIniFile;
class TMessageTarget;

// A bad line of a Wii map file.
class EWiiMapFileError : public EDataFileError {
public:
    using EDataFileError::EDataFileError;
};

inline constexpr const char* kShiftModeButtonCommand = "SHIFT_MODE_BUTTON";
inline constexpr const char* kScriptCommandPrefix = "SCRIPT: ";
inline constexpr const char* kNoGestureCommand = "(none)";

// Button codes as the Wii map posts them.
enum TWiiButtonCode : uint32_t {
    wbButton2 = 1,
    wbButton1 = 2,
    wbButtonB = 4,
    wbButtonA = 8,
    wbButtonMinus = 16,
    wbButtonHome = 128,
    wbButtonLeft = 256,
    wbButtonRight = 512,
    wbButtonDown = 1024,
    wbButtonUp = 2048,
    wbButtonPlus = 4096,
    wbNunchakuC = 8193,
    wbNunchakuZ = 8194,
    wbJoyXLeft = 8195,
    wbJoyXCenter = 8196,
    wbJoyXRight = 8197,
    wbJoyYUp = 8198,
    wbJoyYCenter = 8199,
    wbJoyYDown = 8200,
};

std::string buttonCodeToName(uint32_t code);
TDynamicStringArray buttonCodesToNames(const std::vector<uint32_t>& codes);
bool validEventName(const std::string& name);
bool validEventType(const std::string& type);

// The robot's table from Wii remote and Nunchuk events to robot commands, and the detector that
// turns the remote's data reports into button and gesture events posted to the Wii map editor.
// Main thread only.
class TWiiMap {
public:
    // Loads the gesture list and the map when their files exist. commandExists, when given, must
    // know every robot command the map binds.
    TWiiMap(std::string robotName, std::string gestureListFile, std::string wiiMapFile, std::string codesPath,
            std::function<bool(const std::string&)> commandExists = {});

    void LoadFromFile(const std::string& fileName);
    // Keeps the old file as ".~txt" first; the new one replaces it whole or not at all. Under the
    // file's lock, bindings another window or program saved since this map was read or saved are taken
    // in first where this map has not changed them, so a save does not undo them.
    void SaveToFile(const std::string& fileName);
    void saveToDisk() { SaveToFile(wiiMapFileName_); }
    void parseItemLine(const std::string& line);

    bool validGestureName(const std::string& name) const;

    TWiiMapElement* findElementByEventNameAndMode(const TDynamicStringArray& names) const;
    TWiiMapElement* findElementByEventNameAndMode(const std::string& name) const;
    TWiiMapElement* getButtonByEventNameAndMode(const TDynamicStringArray& names, int32_t mode) const;
    TWiiMapElement* getButtonByEventNameAndMode(const std::string& name, int32_t mode) const;
    TWiiMapElement* findElementByCommandName(const std::string& name) const;
    bool isShiftButton(const std::string& name) const;
    void addNewMapElement(std::unique_ptr<TWiiMapElement> element);
    TWiiMapElement& getWiiMapElementByIndex(int i) const;
    int getElementCount() const { return static_cast<int>(elements_.size()); }
    std::vector<TWiiMapElement*> getElementsByGestureListName(const std::string& listName) const;
    std::string gestureToRobotCommand(const std::string& initiationButton,
                                      const std::string& gestureName) const;
    std::string gestureToRobotCommand(uint32_t initiationCode, const std::string& gestureName) const;
    int getGestureCount() const { return static_cast<int>(gestureNames_.size()); }
    bool getCalibrationRequired() const { return !(gestureParamsSet_ && atRestParamsSet_); }

    // One data report of the remote (its sample as the link filled it).
    void dataReportToEvent(uint8_t reportId, const TWiiReportData& data, const TWiiDataSample& sample,
                           TWiiDataSamples& samples, bool recording, bool nunchakuAttached);
    void gestureRecognitionBegins();
    void doGestureDetection(TWiiDataSamples& samples, TDateTime t);
    void configureGestureDetection(const TIniFile& configuration);
    void setGestureRecognitionParameters(const std::array<double, 3>& wiiMeans,
                                         const std::array<double, 3>& nunchakuMeans, double g);
    // Each low/high array: low X, high X, low Y, high Y, low Z, high Z.
    void setAtRestDetectionParameters(const std::array<double, 6>& wiiLowHigh,
                                      const std::array<double, 6>& nunchakuLowHigh, double r);
    std::string cutoffValuesToString() const;

    TMessageTarget* wiiMapEditor = nullptr;
    int32_t shiftMode = 0;

    int gestureState() const { return gestureState_; }
    bool gesturing() const { return gesturing_; }
    const TDynamicStringArray& gestureNames() const { return gestureNames_; }
    const TDynamicStringArray& gestureListNames() const { return gestureListNames_; }
    const std::string& wiiMapFileName() const { return wiiMapFileName_; }
    const std::string& robotName() const { return robotName_; }
    double atRestStdDev() const { return atRestStdDev_; }
    double gestureStdDev() const { return gestureStdDev_; }
    const std::vector<uint32_t>& buttonsDown() const { return buttonsDown_; }

    // Adds a gesture name to a gesture list file under the file's lock, unless it is there already.
    static void addToGestureList(const std::string& gestureListFile, const std::string& name);

private:
    void loadGestureList();
    // The file's bindings, appended.
    void readBindings(const std::string& fileName);
    void takeBindingsSavedMeanwhile(const std::string& fileName);
    void rememberSavedBindings();
    void sortElements();
    void post(uint32_t message, uint32_t wParam) const;
    // The six spreads of the last ms milliseconds; false when there is not enough history.
    bool stdDevsForCurrentTimeInterval(const TWiiDataSamples& samples, int ms,
                                       std::array<double, kWiiAxisCount>& devs) const;

    std::string robotName_;
    std::string gestureListFileName_;
    std::string wiiMapFileName_;
    std::string codesPath_;
    std::function<bool(const std::string&)> commandExists_;
    std::vector<std::unique_ptr<TWiiMapElement>> elements_;
    // The bindings' texts by key as last read or saved, to tell this map's changes from another's.
    std::map<std::string, std::vector<std::string>> savedBindings_;
    bool hasGestureList_ = false;
    TDynamicStringArray gestureNames_;
    TDynamicStringArray gestureListNames_;
    std::vector<uint32_t> buttonsDown_;
    int gestureState_ = 0;
    bool gesturing_ = false;
    TDateTime eventStart_ = 0.0;
    double gestureStdDev_ = 0.0;
    double atRestStdDev_ = 0.0;
    // Start-gesture pairs then at-rest pairs, each remote X, Y, Z, Nunchuk X, Y, Z.
    std::array<std::pair<double, double>, 12> cutoffs_{};
    std::array<double, kWiiAxisCount> means_{};
    bool gestureParamsSet_ = false;
    bool atRestParamsSet_ = false;
};

} // namespace quillon
