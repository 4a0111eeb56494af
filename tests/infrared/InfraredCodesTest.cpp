/*
 * Checks the conversions between robot infrared codes and their Pronto and pulse text forms, the
 * decoder that turns mark and space durations back into a code, the reading of code table files,
 * and how quillon.ini chooses the infrared device. Round trips go from code to text to the parsed
 * form to durations and back through decodeRobotFrame, so the encoders and the decoder are checked
 * against each other. Code tables are written to a temporary tree and read with TCodeTable.
 * Malformed input must throw EQuillonError, or an EDataFileError that names the file and line.
 */
#include "CodeTable.h"
#include "InfraredDevice.h"
#include "ProntoCode.h"
#include "PulseCode.h"
#include "QuillonError.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace quillon;
using quillon::testbed::TempTree;

namespace {

// Robosapien V1 "stop" ($8E) with a 50 ms trailing gap, as published.
const std::string kPublishedStop =
    "0000 006A 0009 0000 0105 0082 0021 0021 0021 0021 0021 0021 0021 0082 0021 0082 "
    "0021 0082 0021 0021 0021 07A3";

} // namespace

TEST(ProntoCodeTest, OurRobotCodesMatchThePublishedVector) {
    // substr(19) drops the four leading words but keeps the space before the duration pairs, so
    // ours differs from the published code only in which count slot holds the 9.
    const std::string ours = robotCodeToPronto({0x8E, 8}, 50);
    // Ours carries the frame as its repeat sequence so that every repeat sends it.
    EXPECT_EQ(ours, "0000 006A 0000 0009" + kPublishedStop.substr(19));
    const TProntoCode published = parseProntoCode(kPublishedStop);
    // The carrier comes from the second word, 006A.
    EXPECT_NEAR(published.carrierHz(), 39'105.0, 1.0);
    // Decoding the published once sequence gives back 0x8E in 8 bits.
    EXPECT_EQ(decodeRobotFrame(prontoMicroseconds(published, published.once)), (TRobotIrCode{0x8E, 8}));
}

TEST(ProntoCodeTest, EveryCodeWidthRoundTrips) {
    for (const TRobotIrCode code : {TRobotIrCode{0x80, 8}, TRobotIrCode{0xFF, 8}, TRobotIrCode{0x3AA, 12},
                                    TRobotIrCode{0x100, 12}, TRobotIrCode{0x4A9, 12}}) {
        const TProntoCode pronto = parseProntoCode(robotCodeToPronto(code, 50));
        EXPECT_TRUE(pronto.once.empty());
        // One header pair plus one pair per bit: 18 values for 8 bits and 26 for 12.
        EXPECT_EQ(pronto.repeat.size(), static_cast<size_t>(2 * (code.bitCount + 1)));
        EXPECT_EQ(decodeRobotFrame(prontoMicroseconds(pronto, pronto.repeat)), code) << code.code;
    }
}

TEST(ProntoCodeTest, MalformedCodesAreRefused) {
    for (const std::string& bad :
         {std::string("0000 006A 0001"), std::string("0100 006A 0001 0000 0010 0010"),
          std::string("0000 0000 0001 0000 0010 0010"), std::string("0000 006A 0002 0000 0010 0010"),
          std::string("0000 006A 0001 0000 00G0 0010"), std::string("0000 006A 0000 0000"),
          std::string("")}) {
        // Each failing input is printed next to its miss.
        EXPECT_THROW(parseProntoCode(bad), EQuillonError) << bad;
    }
}

TEST(PulseCodeTest, EveryCodeWidthRoundTripsThroughItsText) {
    for (const TRobotIrCode code :
         {TRobotIrCode{0x8E, 8}, TRobotIrCode{0x3AA, 12}, TRobotIrCode{0x100, 12}}) {
        const TPulseCode pulses = robotCodeToPulses(code, 50);
        EXPECT_EQ(pulses.carrierHz, 39'200u);
        // The header mark, then a space and a mark for each bit, with no closing space: 17
        // durations for 8 bits.
        EXPECT_EQ(pulses.durations.size(), static_cast<size_t>(2 * code.bitCount + 1));
        EXPECT_EQ(parsePulseCode(pulses.toString()), pulses);
        EXPECT_EQ(decodeRobotFrame(std::vector<double>(pulses.durations.begin(), pulses.durations.end())),
                  code);
    }
    // Stop ($8E): header, then 1 0 0 0 1 1 1 0.
    const TPulseCode stop = robotCodeToPulses({0x8E, 8}, 50);
    EXPECT_EQ(stop.toString(),
              "39200 50 +6667 -3333 +833 -833 +833 -833 +833 -833 +833 -3333 +833 -3333 +833 "
              "-3333 +833 -833 +833");
    // Four long spaces for the four ones, four short spaces for the zeros, and eight marks after
    // the header.
    EXPECT_EQ(stop.frameMicroseconds(), 6667u + 4 * 3333 + 4 * 833 + 8 * 833);
}

TEST(PulseCodeTest, MalformedCodesAreRefused) {
    for (const std::string& bad :
         {std::string("39200 50"), std::string("39200 50 +800 -800"), std::string("39200 50 -800"),
          std::string("39200 50 +800 +800 +800"), std::string("39.2k 50 +800"), std::string("39200 -5 +800"),
          std::string("39200 50 +0"), std::string("39200 50 +99999999999"), std::string("39200 50 + 800"),
          std::string("")}) {
        EXPECT_THROW(parsePulseCode(bad), EQuillonError) << bad;
    }
}

TEST(RobotIrFrameTest, DecodingToleratesCaptureJitterButNotNoise) {
    // Durations as captured from a real remote: header 6.2 ms, long spaces 3.4 ms, pulses 0.8 ms.
    std::vector<double> capture{6168};
    for (int bit = 7; bit >= 0; --bit) {
        // Each bit is a space, long for 1 and short for 0, followed by a mark; the top bit comes
        // first.
        capture.push_back(((0xA3 >> bit) & 1) != 0 ? 3400 : 850);
        capture.push_back(790);
    }
    EXPECT_EQ(decodeRobotFrame(capture), (TRobotIrCode{0xA3, 8}));
    capture[3] = 2000; // neither a short nor a long space
    EXPECT_EQ(decodeRobotFrame(capture), std::nullopt);
    EXPECT_EQ(decodeRobotFrame({3000, 800, 800}), std::nullopt);
    // No durations at all: a code table entry "Walk=39200 50", or a Pronto code without a once part.
    EXPECT_EQ(decodeRobotFrame({}), std::nullopt);
    // 0xFF fits in 8 bits, 0x7FF needs 12, and 0x1000 gives 0.
    EXPECT_EQ(robotCodeBitCount(0xFF), 8);
    EXPECT_EQ(robotCodeBitCount(0x7FF), 12);
    EXPECT_EQ(robotCodeBitCount(0x1000), 0);
}

TEST(CodeTableTest, NamesIgnoreCaseAndKeepTheirSpaces) {
    TempTree tree;
    // shared.txt is pulled in by the INCLUDE line and resolved in the codes folder passed as the
    // first argument.
    tree.write("codes/shared.txt", "Again=none\n");
    tree.write("codes/T-lego-serial.txt", "// comment without an equals sign\nWalk=134\nWalk =123\n\n"
                                          "INCLUDE: shared.txt\nEmpty=\n");
    const TCodeTable table(tree.path("codes/"), tree.path("codes/T-lego-serial.txt"));
    // Case is ignored, but spaces are not: "Walk" and "Walk " are separate names with their own
    // codes.
    EXPECT_EQ(*table.findCode("WALK"), "134");
    EXPECT_EQ(*table.findCode("Walk "), "123");
    EXPECT_EQ(*table.findCode("again"), "none");
    // An empty code is found as an empty string, not reported as absent.
    EXPECT_EQ(*table.findCode("Empty"), "");
    // A line without an equals sign defines nothing.
    EXPECT_EQ(table.findCode("comment without an equals sign"), nullptr);
    EXPECT_THROW(TCodeTable(tree.path("codes/"), tree.path("codes/missing.txt")), EFileError);
}

TEST(CodeTableTest, AFileThatIsNoTableIsRefusedWithItsName) {
    TempTree tree;
    const std::string file = tree.path("codes/T-lego-serial.txt");
    // Each case holds the file's content, the line the error must name (0 meaning the whole file)
    // and words its reason must contain; the third content is built with an explicit length so
    // that its NUL bytes stay in it.
    for (const auto& [content, line, why] : std::vector<std::tuple<std::string, int, std::string>>{
             {"", 0, "holds no \"name=code\" line"},
             {"// only a comment\n\n", 0, "holds no \"name=code\" line"},
             {std::string("Walk=134\n\x7f"
                          "ELF\0\0\x01=\n",
                          18),
              2, "holds control bytes"}}) {
        tree.write("codes/T-lego-serial.txt", content);
        try {
            // Construction must throw EDataFileError; reaching the next line fails the case.
            TCodeTable table(tree.path("codes/"), file);
            ADD_FAILURE() << content;
        } catch (const EDataFileError& e) {
            EXPECT_EQ(e.fileName, file);
            EXPECT_EQ(e.lineNumber, line);
            EXPECT_NE(e.reason.find(why), std::string::npos) << e.what();
        }
    }
}

TEST(CodeTableTest, TheMasterProgramCommandsSendTheirOwnCodes) {
    // Program_Play ends a recording and plays the master program; Execute_Main plays it without ending
    // one. Users' scripts rely on each sending what it always sent.
    const std::string codes = std::string(QUILLON_BIN_DIR) + "/codes/";
    const std::pair<const char*, const char*> expected[] = {{"Program_Play", "145"}, {"Execute_Main", "176"}};
    // Reads the lego serial code table installed in the build's codes folder.
    const TCodeTable lego(codes, codes + "ROBOSAPIEN_V1-lego-serial.txt");
    for (const auto& [command, code] : expected) {
        const std::string* found = lego.findCode(command);
        ASSERT_NE(found, nullptr) << command;
        EXPECT_EQ(*found, code) << command;
    }
}

TEST(DeviceChoiceTest, QuillonIniChoosesTheVirtualRobot) {
    TempTree tree;
    // With no quillon.ini written, the choice passed in comes back unchanged.
    EXPECT_EQ(TInfraredDevice::choiceFromSettings(TDeviceChoice::realThenVirtual),
              TDeviceChoice::realThenVirtual);
    for (const auto& [setting, choice] :
         {std::pair{"Virtual", TDeviceChoice::virtualRobot},
          std::pair{" virtual ", TDeviceChoice::virtualRobot}, std::pair{"auto", TDeviceChoice::realOnly}}) {
        // Case and surrounding spaces in the setting are ignored.
        tree.write(tree.configPath("quillon.ini"),
                   std::string("[MAIN_CONFIGURATION]\nINFRARED_DEVICE=") + setting + "\n");
        EXPECT_EQ(TInfraredDevice::choiceFromSettings(TDeviceChoice::realOnly), choice) << setting;
    }
}
