// Input reports of a Wii remote: through the link as the HID read threads hand them over, into the
// factory Robosapien V1 Wii map's event detection as the Wii map editor passes them on. The input's
// first byte holds the flags (bit 0 Nunchuk attached, bit 1 recording); then reports, each a length
// byte, the report ID and that many data bytes.

#include "FileHelpers.h"
#include "FuzzInput.h"
#include "HidController.h"
#include "WiiMap.h"
#include "WiiMoteLink.h"
#include "WindowMessages.h"

#include <algorithm>
#include <memory>
#include <set>

using namespace quillon;

namespace {

struct QuietObserver : TWiiMoteLinkObserver {
    void historyLine(const std::string&) override {}
    void reportError(const std::string&) override {}
};

struct QuietEditor : TMessageTarget {
    void post(uint32_t, uint32_t, uint32_t) override {}
};

// The factory map with a gesture list of the gestures it names.
std::unique_ptr<TWiiMap> factoryMap() {
    const auto& tree = fuzz::fuzzTree();
    const std::string map = loadStringFromFile(fuzz::factoryFile("codes/ROBOSAPIEN_V1-wiimap.txt"));
    std::set<std::string> names;
    const std::string mark = "wiiGesture: ";
    for (size_t at = map.find(mark); at != std::string::npos; at = map.find(mark, at + 1)) {
        const size_t from = at + mark.size();
        names.insert(trim(map.substr(from, map.find('|', from) - from)));
    }
    std::string gestures;
    for (const std::string& name : names) {
        gestures += name + "\n";
    }
    tree.write("codes/ROBOSAPIEN_V1-wiimap.txt", map);
    tree.write("codes/ROBOSAPIEN_V1-wiigestures.txt", gestures);
    auto wiiMap = std::make_unique<TWiiMap>("ROBOSAPIEN_V1", tree.path("codes/ROBOSAPIEN_V1-wiigestures.txt"),
                                            tree.path("codes/ROBOSAPIEN_V1-wiimap.txt"), tree.path("codes/"));
    wiiMap->setGestureRecognitionParameters({512, 512, 600}, {512, 512, 600}, 3);
    wiiMap->setAtRestDetectionParameters({500, 524, 500, 524, 590, 610}, {500, 524, 500, 524, 590, 610}, 3);
    return wiiMap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static THidController controller([] {});
    static QuietObserver observer;
    static QuietEditor editor;
    static const std::unique_ptr<TWiiMap> map = factoryMap();
    if (size == 0) {
        return 0;
    }
    TWiiMoteLink link(controller, observer);
    link.showReports = true;
    link.nunchakuAttached = (data[0] & 1) != 0;
    link.recording = (data[0] & 2) != 0;
    TWiiDataSamples samples;
    map->wiiMapEditor = &editor;
    link.dataReportHandler = [&](uint8_t reportId, const TWiiReportData& report, TWiiDataSample& sample) {
        map->dataReportToEvent(reportId, report, sample, samples, link.recording, link.nunchakuAttached);
        map->doGestureDetection(samples, sample.time);
    };
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at], size - at - 2);
        const uint8_t reportId = data[at + 1];
        const TWiiReportData report(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        try {
            link.showRead(reportId, report); // the link's own loop reports these and goes on
        } catch (const EQuillonError&) {
        }
        try {
            calibrationFromReply(report);
        } catch (const EQuillonError&) {
        }
        readReplyAddress(report);
        wiiButtonWord(report);
    }
    return 0;
}
