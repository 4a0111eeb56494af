// The speech server's second decoding thread: both parts of a piece of audio run at once, and a failure
// on either side reaches the caller only once both have ended.
#include "DecodingHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using quillon::phonalyx::TDecodingHelper;
using namespace std::chrono_literals;

namespace {

// Waits until the other side has arrived too: only two parts running at the same time both get past it.
void meet(std::atomic<int>& arrived) {
    ++arrived;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (arrived.load() < 2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    if (arrived.load() < 2) {
        throw std::runtime_error("the other part never ran beside this one");
    }
}

} // namespace

TEST(DecodingHelperTest, BothPartsRunAtOnceOnTwoThreads) {
    TDecodingHelper helper;
    for (int piece = 0; piece < 100; ++piece) {
        std::atomic<int> arrived{0};
        std::thread::id helperThread;
        int helperResult = 0;
        helper.run(
            [&] {
                meet(arrived);
                helperThread = std::this_thread::get_id();
                helperResult = piece;
            },
            [&] { meet(arrived); });
        // Whatever the helper wrote is seen here once run() has returned.
        EXPECT_EQ(helperResult, piece);
        EXPECT_NE(helperThread, std::this_thread::get_id());
    }
}

TEST(DecodingHelperTest, AFailureOnEitherSideIsThrownAfterBothEnded) {
    TDecodingHelper helper;
    struct Case {
        const char* what;
        bool helperFails;
        bool ownFails;
        const char* thrown;
    };
    for (const Case& c :
         {Case{"helper", true, false, "helper failed"}, Case{"own", false, true, "own failed"},
          Case{"both: the caller's comes first", true, true, "own failed"}}) {
        std::atomic<bool> helperEnded{false};
        std::atomic<bool> ownEnded{false};
        try {
            helper.run(
                [&] {
                    std::this_thread::sleep_for(20ms);
                    helperEnded = true;
                    if (c.helperFails) {
                        throw std::runtime_error("helper failed");
                    }
                },
                [&] {
                    ownEnded = true;
                    if (c.ownFails) {
                        throw std::runtime_error("own failed");
                    }
                });
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.thrown) << c.what;
        }
        EXPECT_TRUE(helperEnded && ownEnded) << c.what;
    }
    // A failed piece leaves the helper ready for the next one.
    int ran = 0;
    helper.run([&] { ++ran; }, [] {});
    EXPECT_EQ(ran, 1);
}
