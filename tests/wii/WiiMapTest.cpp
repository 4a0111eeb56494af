// The Wii map: its events and file, the events it reads from reports, the gesture detector, and the
// factory maps of the shipped robots.

#include "WiiMap.h"

#include "AppPaths.h"
#include "DataLayout.h"
#include "ErrorOf.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "ReadOnlyFolder.h"
#include "RecordingMessageTarget.h"
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "SideBySide.h"
#include "TempTree.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testbed;

namespace {

// TDateTime counts in days, so a step of i * 10 ms becomes i * 10 / 86,400,000 days.
constexpr double kMsPerDay = 86'400'000.0;

// Each test gets a fresh temporary tree, a message target standing in for the editor window, and
// an empty sample buffer.
class WiiMapTest : public ::testing::Test {
protected:
    // A map of the given lines with a gesture list of circle and punch.
    std::unique_ptr<TWiiMap> mapOf(const std::string& lines,
                                   std::function<bool(const std::string&)> known = {}) {
        // Every map built here shares the gesture list circle and punch, which gives the gesture
        // lines in kSmallMap valid names.
        tree.write(tree.userPath("data/R-wiigestures.txt"), "circle\npunch\n");
        tree.write(tree.userPath("data/R-wiimap.txt"), lines);
        // The last argument decides which robot commands count as known. Where it is empty, the
        // map is loaded without that check.
        return std::make_unique<TWiiMap>("R", tree.userPath("data/R-wiigestures.txt"),
                                         tree.userPath("data/R-wiimap.txt"), tree.path("codes/"),
                                         std::move(known));
    }

    // A report with the remote's buttons, and the sample the link would have filled from it.
    void report(TWiiMap& map, uint8_t id, uint16_t buttons, TWiiDataSample sample = {},
                bool nunchaku = false) {
        // A full report gets 21 data bytes and any other report gets 5. The buttons are packed
        // high byte first into the first two bytes, so 0x000c puts 0x0c in byte 1.
        TWiiReportData data(id == kWiiReportFull ? 21 : 5, 0);
        data[0] = buttons >> 8;
        data[1] = buttons & 0xff;
        // The map turns the report into events and posts them to wiiMapEditor. Until that pointer
        // is set, nothing is posted.
        map.dataReportToEvent(id, data, sample, samples, false, nunchaku);
    }

    // Each posted message is reduced to its message ID and wParam, the button code or flag it
    // carries.
    std::vector<std::pair<uint32_t, uint32_t>> posted() const {
        std::vector<std::pair<uint32_t, uint32_t>> result;
        for (const auto& m : editor.messages()) {
            result.emplace_back(m.message, m.wParam);
        }
        return result;
    }

    TempTree tree;
    TRecordingMessageTarget editor;
    TWiiDataSamples samples;
};

// Five lines of bindings, plus a comment line and a blank line that are skipped. Up is bound per
// layer, 1+2 in both layers, and the two gestures in both layers, each with its own initiation
// button and list.
const char* const kSmallMap = "// a comment\r\n"
                              "\r\n"
                              "Walk, wiiButton, 0, (wiiButton: wiiButtonUp)\r\n"
                              "Step, wiiButton, 1, (wiiButton: wiiButtonUp)\r\n"
                              "Both, wiiButton, -1, (wiiButton: wiiButton1 + wiiButton2)\r\n"
                              "Punch, wiiGesture, -1, (wiiGesture: punch | nunchakuZ | Actions)\r\n"
                              "Spin, wiiGesture, -1, (wiiGesture: circle | nunchakuC | Moves)\r\n";

} // namespace

TEST(WiiMapNames, ButtonCodesAndEventNames) {
    EXPECT_EQ(buttonCodeToName(8), "wiiButtonA");
    EXPECT_EQ(buttonCodeToName(8194), "nunchakuZ");
    EXPECT_EQ(buttonCodeToName(8199), "nunchakuJoyYCenter");
    // 32 is not a known button code, so the fallback name comes back.
    EXPECT_EQ(buttonCodeToName(32), "wiiInvalidButtonCode");
    // Several codes map to names in the order given, so 4 then 8 gives B then A.
    EXPECT_EQ(buttonCodesToNames({4, 8}), (TDynamicStringArray{"wiiButtonB", "wiiButtonA"}));
    EXPECT_TRUE(validEventName("nunchakuJoyXCenter"));
    EXPECT_FALSE(validEventName("wiibuttona")); // letter case counts
    EXPECT_TRUE(validEventType("wiiGesture"));
    EXPECT_FALSE(validEventType("wiiJoystick"));
}

TEST(WiiMapEvents, TextFormsParseAndCompareWithoutRegardToOrder) {
    // The type word is read without regard to case, and extra spaces and a doubled plus are
    // tolerated. toString writes the normal form.
    const auto button = TWiiMoteButtonEvent::Create("(WIIBUTTON:  wiiButton1 ++ wiiButton2 )");
    EXPECT_EQ(button->eventNames, (TDynamicStringArray{"wiiButton1", "wiiButton2"}));
    EXPECT_EQ(button->toString(), "(wiiButton: wiiButton1+wiiButton2)");
    // Equals ignores the order of the names. It fails on a different count or on a name whose
    // letter case differs.
    EXPECT_TRUE(button->Equals(TDynamicStringArray{"wiiButton2", "wiiButton1"}));
    EXPECT_FALSE(button->Equals(TDynamicStringArray{"wiiButton2"}));
    EXPECT_FALSE(button->Equals(TDynamicStringArray{"wiiButton2", "WIIBUTTON1"}));

    // Separators must have a space on each side, and a CRLF before the closing parenthesis is
    // tolerated. The one gesture name goes into eventNames.
    const auto gesture = TWiiMoteGestureEvent::Create("(wiiGesture: circle |  nunchakuZ | Moves\r\n)");
    EXPECT_EQ(gesture->eventNames, TDynamicStringArray{"circle"});
    EXPECT_EQ(gesture->initiationButton, "nunchakuZ");
    EXPECT_EQ(gesture->gestureListName, "Moves");
    EXPECT_EQ(gesture->toString(), "(wiiGesture: circle | nunchakuZ | Moves)");

    // A button string without parentheses is rejected, with the input quoted in the message.
    EXPECT_EQ(errorOf([] { TWiiMoteButtonEvent::Create("wiiButton: wiiButtonUp"); }),
              "(TWiiMoteButtonEvent.Create) Invalid string, will not parse: wiiButton: wiiButtonUp");
    // Separators written without spaces do not parse.
    EXPECT_EQ(
        errorOf([] { TWiiMoteGestureEvent::Create("(wiiGesture: circle|nunchakuZ|Moves)"); }),
        "(TWiiMoteGestureEvent.Create) Invalid string, will not parse: (wiiGesture: circle|nunchakuZ|Moves)");
}

TEST_F(WiiMapTest, LoadingAppendsTheBuiltInsAndSortsByKey) {
    const auto map = mapOf(kSmallMap);
    // The five file lines plus two built-ins: A as SHIFT_MODE_BUTTON and B as stop, each at mode
    // -1.
    ASSERT_EQ(map->getElementCount(), 7);
    std::vector<std::string> keys;
    for (int i = 0; i < map->getElementCount(); ++i) {
        keys.push_back(map->getWiiMapElementByIndex(i).key());
    }
    // Keys sort alphabetically. A gesture's key is its name, and buttons are joined with '+'. Mode
    // 0 and 1 elements get a "-mode" suffix, while mode -1 elements have none.
    EXPECT_EQ(keys, (std::vector<std::string>{"circle", "punch", "wiiButton1+wiiButton2", "wiiButtonA",
                                              "wiiButtonB", "wiiButtonUp-0", "wiiButtonUp-1"}));
    EXPECT_EQ(map->getWiiMapElementByIndex(3).toString(),
              "SHIFT_MODE_BUTTON, wiiButton, -1, (wiiButton: wiiButtonA)");
    EXPECT_EQ(map->getWiiMapElementByIndex(4).boundCommand, "stop");
    EXPECT_EQ(map->gestureListNames(), (TDynamicStringArray{"Actions", "Moves"}));
    EXPECT_EQ(map->getGestureCount(), 2);
    EXPECT_TRUE(map->isShiftButton("wiiButtonA"));

    // The lookup uses the current shiftMode, so Up resolves to Walk in layer 0 and Step in layer
    // 1. The mode -1 element for 1+2 is found in either layer, whatever the order of its names.
    EXPECT_EQ(map->findElementByEventNameAndMode("wiiButtonUp")->boundCommand, "Walk");
    map->shiftMode = 1;
    EXPECT_EQ(map->findElementByEventNameAndMode("wiiButtonUp")->boundCommand, "Step");
    EXPECT_EQ(
        map->findElementByEventNameAndMode(TDynamicStringArray{"wiiButton2", "wiiButton1"})->boundCommand,
        "Both");
    EXPECT_EQ(map->findElementByEventNameAndMode("wiiButtonDown"), nullptr);
    EXPECT_EQ(map->gestureToRobotCommand(wbNunchakuZ, "punch"), "Punch");
    // punch is bound only with nunchakuZ as its initiation button, so C finds no command.
    EXPECT_EQ(map->gestureToRobotCommand(wbNunchakuC, "punch"), "(none)");
    EXPECT_EQ(map->getElementsByGestureListName("Moves").size(), 1u);
    // Up with the default mode -1 does not clash with Up's mode 0 and mode 1 elements. A second
    // one with the same name and mode does clash.
    EXPECT_EQ(errorOf([&] {
                  map->addNewMapElement(std::make_unique<TWiiMapElement>(
                      std::make_unique<TWiiMoteButtonEvent>(TDynamicStringArray{"wiiButtonUp"}), "X"));
              }),
              "(no error)"); // mode -1 is not taken yet
    auto again = std::make_unique<TWiiMapElement>(
        std::make_unique<TWiiMoteButtonEvent>(TDynamicStringArray{"wiiButtonUp"}), "Y");
    EXPECT_EQ(errorOf([&] { map->addNewMapElement(std::move(again)); }),
              "(TWiiMap.addNewMapElement) A Wii map element already exists for the event name, mode number: "
              "wiiButtonUp, -1");
    EXPECT_EQ(errorOf([&] { map->getWiiMapElementByIndex(-1); }),
              "(TWiiMap.getWiiMapElementByIndex) index can not be less than 0.");
}

// Map and gesture files that do not exist give an empty map. Not even the built-ins are added, and
// calibration is reported as required.
TEST_F(WiiMapTest, WithoutAMapFileThereIsNothingAtAll) {
    TWiiMap map("R", tree.userPath("none-gestures.txt"), tree.userPath("none.txt"), tree.path("codes/"));
    EXPECT_EQ(map.getElementCount(), 0);
    EXPECT_FALSE(map.isShiftButton("wiiButtonA"));
    EXPECT_TRUE(map.getCalibrationRequired());
}

TEST_F(WiiMapTest, BadLinesNameTheirMessageFileAndLine) {
    // Only Walk counts as a robot command, so the Dance case fails as unknown.
    const auto known = [](const std::string& name) {
        return name == "Walk";
    };
    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {"Walk, wiiButton, 0, (wiiButton: wiiButtonUp), 5",
         "(TWiiMap.parseItemLine) Invalid command line, incorrect number of fields: \r\n"
         "Walk, wiiButton, 0, (wiiButton: wiiButtonUp), 5"},
        {"Walk, wiiStick, 0, (wiiButton: wiiButtonUp)",
         "(TWiiMap.parseItemLine) Invalid Wii event type: wiiStick"},
        {"Walk, wiiButton, up, (wiiButton: wiiButtonUp)", "(TWiiMap.parseItemLine) invalid mode number: up."},
        {"Walk, wiiButton, 9999999, (wiiButton: wiiButtonUp)",
         "(TWiiMap.parseItemLine) invalid mode number: 9999999."},
        {"Walk, wiiButton, 0, (wiiButton: wiiButtonZ)",
         "(TWiiMap.parseItemLine) Invalid Wii button name: wiiButtonZ"},
        {"Walk, wiiButton, 0, wiiButton: wiiButtonUp",
         "(TWiiMoteButtonEvent.Create) Invalid string, will not parse: wiiButton: wiiButtonUp"},
        {"Walk, wiiGesture, 0, (wiiGesture: wave | nunchakuZ | Moves)",
         "(TWiiMap.parseItemLine) Invalid gesture name: wave."},
        {"Walk, wiiGesture, 0, (wiiGesture: circle | nunchakuQ | Moves)",
         "(TWiiMap.parseItemLine) Invalid Wii event initiation button name: nunchakuQ"},
        {"Dance, wiiButton, 0, (wiiButton: wiiButtonUp)",
         "(TWiiMap.parseItemLine) Unknown robot command: Dance."},
    };
    for (const auto& c : cases) {
        try {
            mapOf("// first line\r\nWalk, wiiButton, 1, (wiiButton: wiiButtonUp)\r\n" + c.line + "\r\n",
                  known);
            ADD_FAILURE() << "no error for " << c.line;
        } catch (const EWiiMapFileError& error) {
            EXPECT_EQ(error.fileName, tree.userPath("data/R-wiimap.txt")) << c.line;
            EXPECT_EQ(error.lineNumber, 3) << c.line;
            EXPECT_EQ(std::string(error.what()),
                      c.message + "\r\n(" + tree.userPath("data/R-wiimap.txt") + ", line 3)");
        }
    }
    // An empty map file is rejected outright, with the file name added but no line number.
    tree.write(tree.userPath("data/empty-wiimap.txt"), "");
    EXPECT_EQ(errorOf([&] { TWiiMap("R", "", tree.userPath("data/empty-wiimap.txt"), tree.path("codes/")); }),
              "(TWiiMap.LoadFromFile) Wii Map elements file is empty.\r\n(" +
                  tree.userPath("data/empty-wiimap.txt") + ")");
    // Gestures need a gesture list.
    tree.write(tree.userPath("data/G-wiimap.txt"),
               "Walk, wiiGesture, 0, (wiiGesture: circle | nunchakuZ | Moves)\r\n");
    EXPECT_EQ(
        errorOf(
            [&] { TWiiMap("G", tree.userPath("data/none.txt"), tree.userPath("data/G-wiimap.txt"), ""); }),
        "(TWiiMap.parseItemLine) Gesture events are not permitted in a Wii map file without a corresponding "
        "gesture list file.\r\n(" +
            tree.userPath("data/G-wiimap.txt") + ", line 1)");
}

// The first save copies the previous file to .~txt and writes the new one with a format header.
// The built-ins are written out too.
TEST_F(WiiMapTest, SavingKeepsABackupAndAFailedSaveLosesNothing) {
    const auto map = mapOf(kSmallMap);
    map->saveToDisk();
    EXPECT_EQ(tree.read(tree.userPath("data/R-wiimap.~txt")), kSmallMap);
    const std::string saved = tree.read(tree.userPath("data/R-wiimap.txt"));
    EXPECT_EQ(saved.substr(0, 16), "// FILE FORMAT: ");
    EXPECT_NE(saved.find("Punch, wiiGesture, -1, (wiiGesture: punch | nunchakuZ | Actions)\r\n"),
              std::string::npos);
    EXPECT_NE(saved.find("stop, wiiButton, -1, (wiiButton: wiiButtonB)\r\n"), std::string::npos);
    // Loaded again, the saved built-ins stay and the built-ins come once more.
    TWiiMap reloaded("R", tree.userPath("data/R-wiigestures.txt"), tree.userPath("data/R-wiimap.txt"),
                     tree.path("codes/"));
    // The reload reads seven elements, two of them the saved built-ins, and then appends the
    // built-ins again, for 9 in all.
    EXPECT_EQ(reloaded.getElementCount(), 9);

    map->addNewMapElement(std::make_unique<TWiiMapElement>(
        std::make_unique<TWiiMoteButtonEvent>(TDynamicStringArray{"wiiButtonHome"}), "Dance"));
    {
        // While the data folder is read-only, the save must fail with an error. Neither the map
        // file nor its backup may change.
        const ReadOnlyFolder locked(tree.userPath("data"));
        EXPECT_NE(errorOf([&] { map->saveToDisk(); }), "(no error)");
    }
    // The map file is as it was; the backup, put in place whole or not at all, could not be made in the
    // locked folder either and still holds the version before.
    EXPECT_EQ(tree.read(tree.userPath("data/R-wiimap.txt")), saved);
    EXPECT_EQ(tree.read(tree.userPath("data/R-wiimap.~txt")), kSmallMap);
}

// Two WiiMote windows (two instances) each binding buttons and saving the map they read at start.
TEST_F(WiiMapTest, SavesKeepWhatAnotherWindowBoundMeanwhile) {
    // Creates the gesture list and the starting map file that both processes read.
    mapOf(kSmallMap);
    const std::string file = tree.userPath("data/R-wiimap.txt");
    constexpr int kBindings = 25;
    // The two processes use disjoint modes, 100 to 124 for process 0 and 200 to 224 for process 1,
    // so every binding from both can be checked afterwards.
    const auto mode = [](int process, int i) {
        return 100 * (process + 1) + i;
    };
    ASSERT_TRUE(runSideBySide(2, [&](int process) {
        TWiiMap map("R", tree.userPath("data/R-wiigestures.txt"), file, tree.path("codes/"));
        for (int i = 0; i < kBindings; ++i) {
            auto element = std::make_unique<TWiiMapElement>(
                std::make_unique<TWiiMoteButtonEvent>(TDynamicStringArray{"wiiButtonHome"}), "Dance");
            element->event->eventMode = mode(process, i);
            map.addNewMapElement(std::move(element));
            // Each process saves after every addition. All 50 bindings surviving shows that a save
            // merges with what is on disk, rather than overwriting it with the map read at start.
            map.saveToDisk();
        }
    }));
    TWiiMap saved("R", tree.userPath("data/R-wiigestures.txt"), file, tree.path("codes/"));
    for (int process = 0; process < 2; ++process) {
        for (int i = 0; i < kBindings; ++i) {
            EXPECT_NE(saved.getButtonByEventNameAndMode("wiiButtonHome", mode(process, i)), nullptr)
                << process << " " << i;
        }
    }

    // A binding changed in one window and left alone in the other keeps the change; one changed in both
    // is the last saver's.
    TWiiMap first("R", tree.userPath("data/R-wiigestures.txt"), file, tree.path("codes/"));
    TWiiMap second("R", tree.userPath("data/R-wiigestures.txt"), file, tree.path("codes/"));
    // first changes both Up bindings and second changes only the layer-1 one. After both saves,
    // layer 0 keeps first's Run and layer 1 has Skip from second, the last saver.
    first.getButtonByEventNameAndMode("wiiButtonUp", 0)->boundCommand = "Run";
    first.getButtonByEventNameAndMode("wiiButtonUp", 1)->boundCommand = "Hop";
    first.saveToDisk();
    second.getButtonByEventNameAndMode("wiiButtonUp", 1)->boundCommand = "Skip";
    second.saveToDisk();
    TWiiMap reloaded("R", tree.userPath("data/R-wiigestures.txt"), file, tree.path("codes/"));
    EXPECT_EQ(reloaded.getButtonByEventNameAndMode("wiiButtonUp", 0)->boundCommand, "Run");
    EXPECT_EQ(reloaded.getButtonByEventNameAndMode("wiiButtonUp", 1)->boundCommand, "Skip");
    // second never touched layer 0 but now holds Run, so a save also brings the map in memory up
    // to date from the file.
    EXPECT_EQ(second.getButtonByEventNameAndMode("wiiButtonUp", 0)->boundCommand, "Run");

    // A file that no longer reads has nothing to keep: the save replaces it.
    tree.write(file, "not a binding\r\n");
    // The file on disk no longer parses, so the save writes second's map over it.
    second.saveToDisk();
    EXPECT_EQ(TWiiMap("R", tree.userPath("data/R-wiigestures.txt"), file, tree.path("codes/"))
                  .getButtonByEventNameAndMode("wiiButtonUp", 1)
                  ->boundCommand,
              "Skip");
}

TEST_F(WiiMapTest, ReportsBecomeButtonMessagesAndTheShiftButtonFlipsTheMode) {
    const auto map = mapOf(kSmallMap);
    // No window is set yet, so A is neither posted nor applied as the shift button.
    report(*map, kWiiReportButtons, 0x0008); // no window yet: nothing posted, nothing flips
    report(*map, kWiiReportButtons, 0);
    EXPECT_TRUE(editor.messages().empty());
    EXPECT_EQ(map->shiftMode, 0);

    map->wiiMapEditor = &editor;
    report(*map, kWiiReportButtons, 0x0008);
    // A repeated report with the same buttons posts nothing new. The one press and release of A
    // sets shiftMode to 1.
    report(*map, kWiiReportButtons, 0x0008);
    report(*map, kWiiReportButtons, 0);
    EXPECT_EQ(map->shiftMode, 1);
    // A and B pressed together post B (4) before A (8).
    report(*map, kWiiReportButtonsAccel, 0x000c); // A and B together: B first
    // 0x22 is not treated as a data report, so the held buttons stay as they were.
    report(*map, 0x22, 0);                        // not a data report: changes nothing
    // A full report with no buttons releases B, then A. Releasing A again brings shiftMode back to
    // 0.
    report(*map, kWiiReportFull, 0);
    using P = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(posted(), (std::vector<P>{{WM_WIIMOTE_BUTTON_DOWN, 8},
                                        {WM_WIIMOTE_BUTTON_UP, 8},
                                        {WM_WIIMOTE_BUTTON_DOWN, 4},
                                        {WM_WIIMOTE_BUTTON_DOWN, 8},
                                        {WM_WIIMOTE_BUTTON_UP, 4},
                                        {WM_WIIMOTE_BUTTON_UP, 8}}));
    EXPECT_EQ(map->shiftMode, 0);
}

TEST_F(WiiMapTest, TheNunchuksButtonsAndJoystickZones) {
    const auto map = mapOf(kSmallMap);
    map->wiiMapEditor = &editor;
    // The joystick thresholds from these cases: x of 98 or less holds 8195 and x of 154 or more
    // holds 8197. y of 153 or more holds 8198 and y of 97 or less holds 8200. The Nunchuk button
    // bits are active-low: a cleared bit 0 holds 8194 (nunchakuZ) and a cleared bit 1 holds 8193.
    const struct {
        int x;
        int y;
        int buttons;
        std::vector<uint32_t> held;
    } cases[] = {
        {126, 125, 0x03, {}},
        {98, 125, 0x03, {8195}},
        {99, 125, 0x03, {}},
        {153, 125, 0x03, {}},
        {154, 125, 0x03, {8197}},
        {126, 153, 0x03, {8198}},
        {126, 152, 0x03, {}},
        {126, 98, 0x03, {}},
        {126, 97, 0x03, {8200}},
        {126, 125, 0x01, {8193}},
        {126, 125, 0x02, {8194}},
        {126, 125, 0x00, {8193, 8194}},
        {20, 230, 0x00, {8193, 8194, 8195, 8198}},
    };
    for (const auto& c : cases) {
        TWiiDataSample sample;
        sample.joystickX = c.x;
        sample.joystickY = c.y;
        sample.nunchakuButtons = c.buttons;
        // Full reports with the Nunchuk flag set carry the sample's joystick and Nunchuk buttons.
        // buttonsDown lists what is held, in code order.
        report(*map, kWiiReportFull, 0, sample, true);
        EXPECT_EQ(map->buttonsDown(), c.held) << c.x << ", " << c.y << ", " << c.buttons;
    }
    // A 0x31 report carries no Nunchuk: what was held is let go.
    editor.messages();
    const size_t before = editor.messages().size();
    // The last case left four codes held, so a report without Nunchuk data posts four releases.
    report(*map, kWiiReportButtonsAccel, 0);
    EXPECT_EQ(editor.messages().size(), before + 4);
    EXPECT_EQ(editor.messages().back().message, WM_WIIMOTE_BUTTON_UP);
}

TEST_F(WiiMapTest, TheGestureDetectorWaitsForHalfASecondOfMotionAndOfRest) {
    const auto map = mapOf(kSmallMap);
    map->wiiMapEditor = &editor;
    // Only the at-rest deviation threshold of 3.0 is given. The at-rest X jitter of 0 or 1 stays
    // under it, and the ±30 swing while moving does not.
    map->setAtRestDetectionParameters({}, {}, 3.0);
    map->gestureRecognitionBegins();
    // 10 ms a report: 1 s at rest, 1 s of motion, 1.5 s at rest again.
    int startAt = -1;
    int endAt = -1;
    for (int i = 0; i < 350; ++i) {
        const TDateTime t = 0.5 + i * 10 / kMsPerDay;
        // Detection runs before sample i is added, so at step i it has seen samples 0 to i-1, each
        // 10 ms apart.
        map->doGestureDetection(samples, t);
        const size_t count = editor.messages().size();
        if (startAt < 0 && count >= 1) {
            startAt = i;
        }
        if (endAt < 0 && count >= 2) {
            endAt = i;
        }
        TWiiDataSample sample;
        sample.time = t;
        const bool moving = i >= 100 && i < 200;
        // Moving samples swing between 158 and 98 every five reports. At rest, X alternates
        // between 128 and 129.
        sample.wiiMoteX = 128 + (moving ? ((i % 10) < 5 ? 30 : -30) : (i % 2));
        sample.wiiMoteY = 128;
        sample.wiiMoteZ = 154;
        samples.add(sample);
    }
    using P = std::pair<uint32_t, uint32_t>;
    ASSERT_EQ(posted(), (std::vector<P>{{WM_WIIMOTE_GESTURE_START, 0}, {WM_WIIMOTE_GESTURE_END, 0}}));
    // Motion is seen at once, and the start comes over 500 ms later; rest once the last motion has
    // left the 500 ms window, and the end over 500 ms after that.
    EXPECT_GE(startAt, 151);
    EXPECT_LE(startAt, 153);
    // The last moving sample is 199, and it leaves the 500 ms window about 50 reports later. The
    // end comes roughly 50 reports after that, at step 301 to 305.
    EXPECT_GE(endAt, 251 + 50);
    EXPECT_LE(endAt, 253 + 52);
    EXPECT_EQ(map->gestureState(), 4);
    EXPECT_FALSE(map->gesturing());
    // The first marker is the first moving sample, where the gesture was seen to begin.
    EXPECT_EQ(samples.markerIndices()[0], 100);
}

TEST_F(WiiMapTest, WithoutCalibrationAGestureNeverEndsUntilTheBufferIsFull) {
    const auto map = mapOf(kSmallMap);
    map->wiiMapEditor = &editor;
    // An empty ini file gives no detection parameters, so the map needs calibration and cannot
    // detect rest.
    TIniFile empty(tree.configPath("empty.ini"));
    map->configureGestureDetection(empty);
    EXPECT_TRUE(map->getCalibrationRequired());
    map->gestureRecognitionBegins();
    // Detection keeps running for five reports after the buffer has filled. Samples are added only
    // while there is room.
    for (int i = 0; i < TWiiDataSamples::kCapacity + 5; ++i) {
        const TDateTime t = 0.5 + i * 10 / kMsPerDay;
        map->doGestureDetection(samples, t);
        TWiiDataSample sample;
        sample.time = t;
        if (!samples.isFull()) {
            samples.add(sample);
        }
    }
    const auto messages = posted();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::make_pair(WM_WIIMOTE_GESTURE_START, 0u));
    // Without a rest to end it, the gesture ends only when the buffer fills. That end is posted
    // with wParam 1.
    EXPECT_EQ(messages[1], std::make_pair(WM_WIIMOTE_GESTURE_END, 1u));
}

TEST(WiiMapFactory, EveryShippedMapBindsItsRobotsCommandsAndGestures) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
    const TRobotList robots;
    // For each shipped robot, the factory map must load, with every command checked against that
    // robot's codes file.
    for (const std::string robot : {"ROBOSAPIEN_V1", "ROBOSAPIEN_V2", "ROBORAPTOR_V1", "ROBOREPTILE_V1"}) {
        SCOPED_TRACE(robot);
        const TRobosapienCommands commands(robot, robotCodesPath() + robot + "-codes.txt");
        const TDataLayout layout(robots);
        const TWiiMap map(
            robot, robotCodesPath() + layout.robotNameToGestureListFilename(robot),
            robotCodesPath() + layout.robotNameToWiiMapFilename(robot), robotCodesPath(),
            [&](const std::string& name) { return commands.findCommandByName(name) != nullptr; });
        // Each shipped robot has two gesture lists, and every gesture is bound for both the Z and
        // the C initiation button.
        EXPECT_EQ(map.gestureListNames().size(), 2u);
        for (const std::string& gesture : map.gestureNames()) {
            EXPECT_NE(map.gestureToRobotCommand(wbNunchakuZ, gesture), "(none)") << gesture;
            EXPECT_NE(map.gestureToRobotCommand(wbNunchakuC, gesture), "(none)") << gesture;
        }
        for (const char* button :
             {"wiiButton1", "wiiButton2", "wiiButtonDown", "wiiButtonLeft", "wiiButtonRight", "wiiButtonUp",
              "wiiButtonMinus", "wiiButtonPlus", "wiiButtonHome"}) {
            // Each of these nine buttons is bound separately in layer 0 and in layer 1.
            EXPECT_NE(map.getButtonByEventNameAndMode(button, 0), nullptr) << button;
            EXPECT_NE(map.getButtonByEventNameAndMode(button, 1), nullptr) << button;
        }
        // The Nunchuk's buttons stay free for gestures.
        EXPECT_EQ(map.findElementByEventNameAndMode("nunchakuZ"), nullptr);
        EXPECT_EQ(map.findElementByEventNameAndMode("nunchakuC"), nullptr);
    }
}
