/*
 * Tests TAudioQueue, a bounded ring of equal-sized byte buffers, and TQueueAudioSource, which
 * reads from it at a requested sample rate. The buffer size follows the queue's rate: 2000 bytes
 * (1000 samples) at 8000 Hz and 4000 bytes at 16000 Hz. The tests cover a full ring dropping its
 * oldest buffer and reporting it once, the exact error texts, down-sampling by averaging, cutting
 * chunks of any size into whole buffers, saving to a file, and one producer thread with one
 * consumer, including rate changes while a read is running. The helpers filled and firstSample
 * convert between 16-bit samples and the byte buffers the queue stores.
 */
#include "AudioQueue.h"
#include "QueueAudioSource.h"
#include "TempTree.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace {

// A queue-sized buffer whose samples all hold value.
TDynamicCharArray filled(const TAudioQueue& queue, int16_t value) {
    // Each sample takes two bytes, so a 2000-byte buffer holds 1000 samples.
    return samplesToBytes(TDynamicSmallIntArray(static_cast<size_t>(queue.bufferSize() / 2), value));
}

int16_t firstSample(const TDynamicCharArray& bytes) {
    // at throws on an empty buffer rather than reading past it.
    return bytesToSamples(bytes).at(0);
}

// A 100-slot queue takes 99 buffers; the 100th add returns false yet is still queued, because
// buffer 1 was dropped and the first read returns 2.
TEST(AudioQueueTest, FullRingDropsTheOldestAndReportsTheOverflowOnce) {
    TAudioQueue queue(100, 8000);
    ASSERT_EQ(queue.bufferSize(), 2000);
    for (int16_t i = 1; i <= 99; ++i) {
        ASSERT_TRUE(queue.addBuffer(filled(queue, i))) << i;
    }
    EXPECT_FALSE(queue.addBuffer(filled(queue, 100)));

    TDynamicCharArray out(2000);
    bool overflow = false;
    ASSERT_TRUE(queue.getBuffer(out, overflow));
    // The overflow is reported by the first read after it, and the second read shows the flag was
    // cleared.
    EXPECT_TRUE(overflow);
    EXPECT_EQ(firstSample(out), 2) << "the oldest buffer went to make room";
    ASSERT_TRUE(queue.getBuffer(out, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(firstSample(out), 3);
}

TEST(AudioQueueTest, EmptyQueueAnswersNothingAndStillClearsTheOverflow) {
    // One slot holds nothing: every buffer added overflows and leaves the queue empty.
    TAudioQueue queue(1, 8000);
    EXPECT_FALSE(queue.addBuffer(filled(queue, 1)));
    EXPECT_TRUE(queue.emptyQueue());
    TDynamicCharArray out(2000);
    bool overflow = false;
    // Even with nothing to return, the read reports the pending overflow once and clears it.
    EXPECT_FALSE(queue.getBuffer(out, overflow));
    EXPECT_TRUE(overflow);
    EXPECT_FALSE(queue.getBuffer(out, overflow));
    EXPECT_FALSE(overflow);
}

// The error texts are compared character for character, so any change to them must be made here
// too.
TEST(AudioQueueTest, WrongSizesAndCountsAreRefusedWithTheirMessages) {
    TAudioQueue queue(4, 8000);
    TDynamicCharArray small(10);
    bool overflow = false;
    EXPECT_EQ(
        errorOf([&] { queue.addBuffer(small); }),
        "(TAudioQueue.addBuffer) Number of bytes in the new buffer(10) does not equal the size of buffers in "
        "the queue(2000).");
    EXPECT_EQ(
        errorOf([&] { queue.getBuffer(small, overflow); }),
        "(TAudioQueue.getBuffer) Number of bytes in the destination buffer(10 does not equal the size of "
        "buffers in the queue(2000.");
    EXPECT_EQ(errorOf([] { TAudioQueue(0, 8000); }),
              "(TAudioQueue.Create) maximumNumberOfBuffers parameter must be greater than 0.");
    TDynamicCharArray out(2000);
    // Reading at a rate above the queue's own rate is refused.
    EXPECT_EQ(
        errorOf([&] { queue.getBuffer(out, 16000, overflow); }),
        "(TAudioQueue.getBuffer) Upsampling is not allowed.  Requested sample rate(16000, actual sample "
        "rate(8000.");
}

// One down-sampling case: the two rates, the input, and either the expected output or the expected
// error text; an empty error means the call must succeed.
struct DownSampleCase {
    int sourceRate;
    int destinationRate;
    TDynamicSmallIntArray source;
    TDynamicSmallIntArray expected;
    std::string error;
};

class DownSampleTest : public ::testing::TestWithParam<DownSampleCase> {};

TEST_P(DownSampleTest, AveragesGroupsOrRefusesTheRates) {
    const DownSampleCase& c = GetParam();
    TDynamicCharArray out;
    // errorOf returns "(no error)" when the call throws nothing.
    const std::string error = errorOf(
        [&] { TAudioQueue::downSample(c.sourceRate, c.destinationRate, out, samplesToBytes(c.source)); });
    if (c.error.empty()) {
        EXPECT_EQ(error, "(no error)");
        EXPECT_EQ(bytesToSamples(out), c.expected);
    } else {
        EXPECT_EQ(error, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownSampleTest,
    ::testing::Values(
        // 1.5 and 3.5 go to the even neighbour; the fifth sample has no partner.
        DownSampleCase{16000, 8000, {1, 2, 3, 4, 5}, {2, 4}, ""},
        DownSampleCase{16000, 8000, {-1, -2, -32768, -32767}, {-2, -32768}, ""},
        DownSampleCase{24000, 8000, {1, 2, 4, 10, 10, 11, 7}, {2, 10}, ""},
        DownSampleCase{8000, 8000, {5, -5}, {5, -5}, ""},
        DownSampleCase{
            11025,
            8000,
            {},
            {},
            "(downSample) Source sample rate(11025) must be an integer multiple of the destination "
            "sample rate(8000)."},
        DownSampleCase{8000,
                       16000,
                       {},
                       {},
                       "(downSample) Source sample rate(8000) must be greater than the destination sample "
                       "rate(16000)."},
        DownSampleCase{
            0, 8000, {}, {}, "(downSample) Source sample rate(0) cannot be less than or equal to 0."},
        DownSampleCase{
            8000, -1, {}, {}, "(downSample) Destination sample rate(-1) cannot be less than or equal to 0."}),
    [](const ::testing::TestParamInfo<DownSampleCase>& info) {
        // Test names must be alphanumeric, so each is built from the case index and whether the
        // case succeeds or is refused.
        const DownSampleCase& c = info.param;
        return "Case" + std::to_string(info.index) + (c.error.empty() ? "Averages" : "Refuses");
    });

// The 4000-byte buffer holds 2000 samples that alternate 100 and 300; reading at 8000 Hz averages
// each pair, giving 1000 samples of 200.
TEST(AudioQueueTest, CallAudioComesOutAtTheRecognitionRate) {
    TAudioQueue queue(100, 16000);
    ASSERT_EQ(queue.bufferSize(), 4000);
    TDynamicSmallIntArray samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i % 2 == 0 ? 100 : 300);
    }
    queue.addBuffer(samplesToBytes(samples));
    TQueueAudioSource source(queue);
    TDynamicCharArray out;
    bool overflow = false;
    source.getBuffer(overflow, 8000, out);
    EXPECT_EQ(bytesToSamples(out), TDynamicSmallIntArray(1000, 200));
    source.getBuffer(overflow, 8000, out);
    EXPECT_TRUE(out.empty()) << "nothing queued, nothing handed out";
}

// The 5000-byte chunk has bytes 1 in 0–1999, 2 in 2000–3999 and 3 in 4000–4999, so two whole
// buffers are queued and 1000 bytes wait. The next 1000 bytes of 9 complete a third buffer whose
// first sample is 0x0303 and last 0x0909. Then 1500 bytes wait; with the restart flag set they are
// dropped, and the 1000 new bytes alone do not fill a buffer, so the count stays at 3000 samples.
TEST(AudioQueueTest, ChunksOfAnySizeAreCutIntoWholeBuffers) {
    TAudioQueue queue(100, 8000);
    TDynamicCharArray chunk(5000);
    for (size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<uint8_t>(i / 2000 + 1);
    }
    EXPECT_TRUE(queue.addBufferExtended(chunk, false));
    TDynamicSmallIntArray contents;
    queue.getQueueContents(contents);
    EXPECT_EQ(contents.size(), 2000U) << "two buffers queued, 1000 bytes waiting";
    EXPECT_TRUE(queue.addBufferExtended(TDynamicCharArray(1000, 9), false));
    queue.getQueueContents(contents);
    ASSERT_EQ(contents.size(), 3000U);
    EXPECT_EQ(contents[2000], static_cast<int16_t>(0x0303)) << "the waiting bytes lead the third buffer";
    EXPECT_EQ(contents[2999], static_cast<int16_t>(0x0909));

    EXPECT_TRUE(queue.addBufferExtended(TDynamicCharArray(1500, 1), false));
    EXPECT_TRUE(queue.addBufferExtended(TDynamicCharArray(1000, 2), true));
    queue.getQueueContents(contents);
    EXPECT_EQ(contents.size(), 3000U) << "a restart drops what was waiting";
}

// Two slots hold one buffer, so the second chunk's two buffers cannot all fit and the add returns
// false.
TEST(AudioQueueTest, AnOverflowingChunkStopsAndSaysSo) {
    TAudioQueue queue(2, 8000);
    EXPECT_TRUE(queue.addBufferExtended(TDynamicCharArray(2000, 1), false));
    EXPECT_FALSE(queue.addBufferExtended(TDynamicCharArray(4000, 2), false));
}

// The samples are stored little-endian: byte 0 is the low byte of 7, and byte 2001 is the high
// byte of -7 (0xFFF9), which is 0xFF; saving and listing must not consume the two buffers.
TEST(AudioQueueTest, ContentsAndFileLeaveTheQueueAsItWas) {
    const TempTree tree;
    TAudioQueue queue(4, 8000);
    queue.addBuffer(filled(queue, 7));
    queue.addBuffer(filled(queue, -7));
    queue.SaveToFile(tree.userPath("record.raw"));
    const std::string bytes = tree.read(tree.userPath("record.raw"));
    ASSERT_EQ(bytes.size(), 4000U);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 7);
    EXPECT_EQ(static_cast<uint8_t>(bytes[2001]), 0xFF);
    TDynamicSmallIntArray contents;
    queue.getQueueContents(contents);
    EXPECT_EQ(contents.size(), 2000U);
    EXPECT_FALSE(queue.emptyQueue());
}

// The recorder adds on the main thread while the recognition thread takes: every buffer comes out
// once, in order, or the loss is reported.
TEST(AudioQueueTest, OneProducerAndOneConsumerLoseNothingUnreported) {
    // Eight slots keep the ring small enough that the producer can outrun the reader; it yields
    // every 16 buffers so the reader also gets turns.
    TAudioQueue queue(8, 8000);
    constexpr int16_t kBuffers = 2000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int16_t i = 1; i <= kBuffers; ++i) {
            queue.addBuffer(filled(queue, i));
            if (i % 16 == 0) {
                std::this_thread::yield();
            }
        }
        done = true;
    });
    int16_t last = 0;
    int taken = 0;
    bool anyOverflow = false;
    TDynamicCharArray out(2000);
    // Keeps reading until the producer has finished and the queue is drained.
    while (!done || !queue.emptyQueue()) {
        bool overflow = false;
        if (queue.getBuffer(out, overflow)) {
            const int16_t value = firstSample(out);
            // A torn buffer would mix two fill values, so its first and last samples would differ.
            EXPECT_EQ(bytesToSamples(out).back(), value) << "a buffer is never torn";
            // After a reported overflow gaps are allowed, but values must still rise.
            if (!overflow) {
                EXPECT_EQ(value, last + 1);
            }
            EXPECT_GT(value, last);
            last = value;
            ++taken;
        }
        anyOverflow = anyOverflow || overflow;
    }
    producer.join();
    EXPECT_EQ(last, kBuffers);
    // Either every buffer was taken, or a loss was reported at least once.
    EXPECT_TRUE(taken == kBuffers || anyOverflow);
}

// The recorder reopens its device at another rate while the recognition thread reads: each read sees
// one rate from sizing to down-sampling, so it never fails on the sizes and never mixes two buffers.
TEST(AudioQueueTest, ARateChangeWaitsForTheReadInProgress) {
    // The recorder switches between 8000 and 16000 Hz before each add, and filled sizes each
    // buffer by the rate in force at that moment.
    TAudioQueue queue(8, 8000);
    TQueueAudioSource source(queue);
    std::atomic<bool> done{false};
    std::thread recorder([&] {
        for (int16_t i = 1; i <= 3000; ++i) {
            queue.setSampleRate(i % 2 == 0 ? 16000 : 8000);
            queue.addBuffer(filled(queue, i));
            std::this_thread::yield();
        }
        done = true;
    });
    int read = 0;
    std::string failure;
    while (!done && failure.empty()) {
        bool overflow = false;
        TDynamicCharArray out;
        // A 16000 Hz buffer of 2000 samples down-samples to 1000, the same as an 8000 Hz buffer,
        // so every successful read must give 2000 bytes of one value.
        failure = errorOf([&] { source.getBuffer(overflow, 8000, out); });
        if (failure == "(no error)") {
            failure.clear();
        }
        if (!out.empty()) {
            ++read;
            ASSERT_EQ(out.size(), 2000U);
            EXPECT_EQ(bytesToSamples(out), TDynamicSmallIntArray(1000, firstSample(out)));
        }
    }
    recorder.join();
    EXPECT_EQ(failure, "");
    EXPECT_GT(read, 0);
}

} // namespace
