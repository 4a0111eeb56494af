/*
 * Checks TWaveFile's loader and the two sound writers against files built byte by byte. Each
 * TWaveSpec, filled by withSecond or by hand, goes through waveBytes into test.wav, which the
 * fixture's load reads into one TWaveFile kept for the whole test, so a failed load must also
 * clear what an earlier one left. Results are compared as a loaded flag plus the exact error text;
 * later tests check frame counts, sample conversion, duration rounding and a write-then-read round
 * trip. The last test limits file size to show that a failed save leaves the previous file
 * unchanged.
 */
#include "WaveStuff.h"

#include "AudioQueue.h"
#include "FileHelpers.h"
#include "FileSizeLimit.h"
#include "QuillonError.h"
#include "TempTree.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quillon;
using quillon::testbed::riffChunk;
using quillon::testbed::sampleBytes;
using quillon::testbed::TempTree;
using quillon::testbed::TWaveSpec;
using quillon::testbed::waveBytes;

namespace {

// The two texts LoadWaveFile returns, compared whole: the first for files that end before what
// their headers promise or cannot be opened, the second for readable files whose layout or format
// is refused.
const std::string kReadError = "Error reading input WAVE file.";
const std::string kNotWave = "Input file is not the proper WAVE format.";

// A second of a 16-bit mono ramp at 8000 samples per second.
std::string secondOfSamples() {
    // Sample i is i * 8 - 32000, so sample 0 is -32000 and sample 7999 is 31992; the ramp stays
    // inside int16_t and no two samples are equal.
    std::vector<int16_t> samples(8000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<int>(i) * 8 - 32000);
    }
    return sampleBytes(samples);
}

struct TLoad {
    bool loaded = false;
    std::string errorText;
};

class WaveFileTest : public ::testing::Test {
protected:
    // Overwrites the same test.wav each time and reuses the fixture's TWaveFile, so a load starts
    // from whatever the previous one left behind.
    TLoad load(const std::string& bytes) {
        tree.write(tree.userPath("test.wav"), bytes);
        TLoad result;
        result.loaded = wave.LoadWaveFile(tree.userPath("test.wav"), result.errorText);
        return result;
    }

    TempTree tree;
    TWaveFile wave;
};

struct TEdgeCase {
    const char* name;
    TWaveSpec spec;
    // Empty when the file loads.
    std::string error;
};

// Takes the spec by value so the named specs stay as written; the data becomes 16000 bytes, one
// second of 16-bit mono at the default 8000 per second.
TWaveSpec withSecond(TWaveSpec spec) {
    spec.data = secondOfSamples();
    return spec;
}

TEST_F(WaveFileTest, EdgeCasesLoadOrFailWithTheirReason) {
    // Each spec below differs from the default in one respect. fmt14 cuts the format body just
    // before its bits-per-sample field, and fmt18 pads it with two zero bytes.
    TWaveSpec fmt14;
    fmt14.fmtSize = 14;
    TWaveSpec fmt18;
    fmt18.fmtSize = 18;
    TWaveSpec shortData = withSecond({});
    // States 20000 bytes of data where only 16000 follow.
    shortData.statedDataSize = 20000;
    TWaveSpec notRiff;
    notRiff.riff = "RIFX";
    TWaveSpec notWave;
    notWave.form = "AVI ";
    TWaveSpec floatSamples;
    floatSamples.formatTag = 3;
    floatSamples.bits = 32;
    TWaveSpec extensible;
    extensible.formatTag = 0xFFFE;
    TWaveSpec threeChannels;
    threeChannels.channels = 3;
    TWaveSpec bits24;
    bits24.bits = 24;
    TWaveSpec noData;
    noData.withData = false;
    TWaveSpec noFmt;
    noFmt.withFmt = false;
    TWaveSpec noRate;
    noRate.rate = 0;
    TWaveSpec otherChunks;
    otherChunks.chunksBeforeFmt = riffChunk("LIST", "INFOabc");
    otherChunks.chunksBetween = riffChunk("fact", std::string(4, '\0')) + riffChunk("odd ", "xyz");
    TWaveSpec stereo;
    stereo.channels = 2;
    TWaveSpec eightBit;
    eightBit.bits = 8;
    TWaveSpec riffTooLong;
    // Claims far more bytes than the file holds.
    riffTooLong.statedRiffSize = 0xFFFFFFF0;
    TWaveSpec riffEndsInTheData;
    // The stated size covers the 4-byte form, the 24-byte format chunk with its header, the 8-byte
    // data header and just 100 of the 16000 data bytes.
    riffEndsInTheData.statedRiffSize = 4 + 24 + 8 + 100;

    // Each row pairs a trace name with its spec and expected outcome; stereo, 8-bit, an 18-byte
    // format and foreign chunks, one of odd size with its pad byte, are all accepted.
    const std::vector<TEdgeCase> cases = {
        {"16-bit mono", withSecond({}), ""},
        {"\"fmt \" of 14 bytes", withSecond(fmt14), kNotWave},
        {"\"fmt \" of 18 bytes (extended format)", withSecond(fmt18), ""},
        {"data chunk shorter than its stated size", shortData, kReadError},
        {"not RIFF", withSecond(notRiff), kNotWave},
        {"RIFF, but not WAVE", withSecond(notWave), kNotWave},
        {"floating-point samples", withSecond(floatSamples), kNotWave},
        {"extensible format tag", withSecond(extensible), kNotWave},
        {"three channels", withSecond(threeChannels), kNotWave},
        {"24 bits", withSecond(bits24), kNotWave},
        {"no data chunk", noData, kNotWave},
        {"no format chunk", withSecond(noFmt), kNotWave},
        {"0 samples per second", withSecond(noRate), kNotWave},
        {"other chunks, one of odd size, around the format", withSecond(otherChunks), ""},
        {"stereo", withSecond(stereo), ""},
        {"8-bit", withSecond(eightBit), ""},
        {"RIFF size beyond the file's end", withSecond(riffTooLong), kReadError},
        {"RIFF size ending within the data", withSecond(riffEndsInTheData), kReadError},
    };
    for (const TEdgeCase& edge : cases) {
        SCOPED_TRACE(edge.name);
        const TLoad result = load(waveBytes(edge.spec));
        EXPECT_EQ(result.loaded, edge.error.empty());
        EXPECT_EQ(result.errorText, edge.error);
        // A refused file must leave the shared TWaveFile empty even though an earlier row loaded a
        // full second into it.
        if (!result.loaded) {
            EXPECT_EQ(wave.frameCount(), 0);
            EXPECT_TRUE(wave.getBytesAsChars().empty());
        }
    }
}

TEST_F(WaveFileTest, FilesThatCannotBeReadGiveTheReadError) {
    // Each file ends before its headers do: nothing at all, four bytes of an eight-byte chunk
    // header, and a RIFF header stating four bytes of form with none present. The last string
    // passes its length because it holds zero bytes.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"shorter than a chunk header", "RIFF"},
        {"RIFF header without a form type", std::string("RIFF\x04\0\0\0", 8)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const TLoad result = load(bytes);
        EXPECT_FALSE(result.loaded);
        EXPECT_EQ(result.errorText, kReadError);
    }
    std::string errorText;
    // A file that does not exist reports the same read error.
    EXPECT_FALSE(wave.LoadWaveFile(tree.userPath("missing.wav"), errorText));
    EXPECT_EQ(errorText, kReadError);
}

// 8000 frames of 2 bytes make 16000 data bytes lasting 8000 / 8000 s = 1000 ms; the format gives a
// block of 1 * 16 / 8 = 2 bytes and 8000 * 2 = 16000 bytes per second.
TEST_F(WaveFileTest, EightThousandFramesAtEightThousandPerSecondLastOneSecond) {
    const std::string samples = secondOfSamples();
    ASSERT_TRUE(load(waveBytes(withSecond({}))).loaded);
    EXPECT_EQ(wave.frameCount(), 8000);
    EXPECT_EQ(wave.dataByteCount(), 16000);
    EXPECT_EQ(wave.durationMs(), 1000);
    EXPECT_EQ(wave.fileName(), tree.userPath("test.wav"));
    EXPECT_EQ(std::string(wave.getBytesAsChars().begin(), wave.getBytesAsChars().end()), samples);
    ASSERT_EQ(wave.samplesAsSmallInts().size(), 8000U);
    EXPECT_EQ(wave.samplesAsSmallInts()[0], -32000);
    EXPECT_EQ(wave.samplesAsSmallInts()[7999], 7999 * 8 - 32000);
    // For 16-bit data the doubles hold the same integer values as the small ints.
    EXPECT_EQ(wave.samplesAsDoubles()[7999], 7999 * 8 - 32000);
    const TWaveFormatEx format = wave.GetWaveFormatEx();
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.samplesPerSecond, 8000U);
    EXPECT_EQ(format.averageBytesPerSecond, 16000U);
    EXPECT_EQ(format.blockAlign, 2);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.extraSize, 0);
}

TEST_F(WaveFileTest, EachFrameKeepsItsLastChannelAndEightBitSamplesAreCentredOnZero) {
    // Four samples in two channels make two frames; only each frame's second channel, -200 and
    // -400, is kept as samples, while all 8 raw bytes stay.
    TWaveSpec stereo;
    stereo.channels = 2;
    stereo.data = sampleBytes({100, -200, 300, -400});
    ASSERT_TRUE(load(waveBytes(stereo)).loaded);
    EXPECT_EQ(wave.frameCount(), 2);
    EXPECT_EQ(wave.samplesAsSmallInts(), (TDynamicSmallIntArray{-200, -400}));
    EXPECT_EQ(wave.getBytesAsChars().size(), 8U);

    TWaveSpec eightBit;
    // Eight-bit samples are unsigned: bytes 0, 128 and 255 give -128, 0 and 127 once 128 is
    // subtracted, while the raw bytes stay as they were.
    eightBit.bits = 8;
    eightBit.data = std::string("\x00\x80\xFF", 3);
    ASSERT_TRUE(load(waveBytes(eightBit)).loaded);
    EXPECT_EQ(wave.samplesAsDoubles(), (std::vector<double>{-128, 0, 127}));
    EXPECT_EQ(wave.getBytesAsChars(), (TDynamicCharArray{0x00, 0x80, 0xFF}));
}

TEST_F(WaveFileTest, TheLengthIsRoundedToTheNearestMillisecondHalvesToEven) {
    // 12 frames last 1.5 ms, 20 frames 2.5 ms, 28 frames 3.5 ms.
    const std::vector<std::pair<int, int64_t>> cases = {{12, 2}, {20, 2}, {28, 4}, {4, 0}};
    for (const auto& [frames, durationMs] : cases) {
        SCOPED_TRACE(frames);
        TWaveSpec spec;
        // Every sample is 1, so only the frame count matters.
        spec.data = sampleBytes(std::vector<int16_t>(static_cast<size_t>(frames), 1));
        ASSERT_TRUE(load(waveBytes(spec)).loaded);
        EXPECT_EQ(wave.durationMs(), durationMs);
    }
}

TEST_F(WaveFileTest, AHugeStatedDataSizeFailsWithoutAskingForTheMemory) {
    TWaveSpec spec = withSecond({});
    // States 0xFFFFFFF0 data bytes where only 16000 follow; the load must fail with the read
    // error.
    spec.statedDataSize = 0xFFFFFFF0U;
    const TLoad result = load(waveBytes(spec));
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.errorText, kReadError);
}

} // namespace

// Writes 16-bit mono at 16000 per second, including both int16_t extremes, and reads it back
// through LoadWaveFile.
TEST_F(WaveFileTest, WrittenSamplesReadBackAsTheyWere) {
    const TDynamicSmallIntArray samples{0, 1, -1, 32767, -32768, 1234};
    writeWaveFile(tree.userPath("out.wav"), samples, 16000);
    std::string error;
    ASSERT_TRUE(wave.LoadWaveFile(tree.userPath("out.wav"), error)) << error;
    EXPECT_EQ(wave.samplesAsSmallInts(), samples);
    EXPECT_EQ(wave.samplesPerSecond(), 16000u);
    EXPECT_EQ(wave.channels(), 1);
    EXPECT_EQ(wave.bitsPerSample(), 16);
    // A path whose folder does not exist makes the write throw EFileError rather than return.
    EXPECT_THROW(writeWaveFile(tree.path("no/such/folder/out.wav"), samples, 16000), EFileError);
}

// A disk that fills up during a save: the file keeps its old sound and the save says it failed.
TEST(SoundFileWritersTest, AFullDiskLeavesTheOldFileWholeAndRaises) {
    // The lambdas capture nothing, so each converts to the plain function pointer save.
    const struct {
        const char* name;
        void (*save)(const std::string& fileName);
    } cases[] = {
        {"wave file",
         [](const std::string& fileName) {
             // 20000 16-bit samples make 40000 bytes of data, well past the 4096-byte limit below.
             writeWaveFile(fileName, TDynamicSmallIntArray(20000, 5), 8000);
         }},
        {"audio queue",
         [](const std::string& fileName) {
             TAudioQueue queue(8, 8000);
             for (int i = 0; i < 8; ++i) {
                 // Eight buffers of the queue's own buffer size, every byte 5.
                 queue.addBuffer(TDynamicCharArray(static_cast<size_t>(queue.bufferSize()), 5));
             }
             queue.SaveToFile(fileName);
         }},
    };
    for (const auto& c : cases) {
        // A fresh tree per case, so the old file and the listing below belong to this case only.
        TempTree tree;
        const std::string file = tree.userPath("sound.out");
        const std::string previous(1000, 'p');
        // Written before the limit takes effect; these 1000 bytes are what must survive the failed
        // save.
        tree.write(file, previous);
        {
            // The size limit lasts only for this block and ends before the file is read back.
            const quillon::testbed::FileSizeLimit fullDisk(4096);
            EXPECT_THROW(c.save(file), EFileError) << c.name;
        }
        EXPECT_EQ(tree.read(file), previous) << c.name;
        // Only sound.out may match: a failed save must leave no other file starting with sound
        // beside it.
        EXPECT_EQ(FileListAsStrings(tree.userPath("sound*")), TDynamicStringArray{"sound.out"}) << c.name;
    }
}
