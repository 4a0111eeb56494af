// Measures the playback engine against the blind-sleep loop it replaces:
//  1. live-command latency: setPlayCommandNow -> the transmit object's send;
//  2. timing: a chain of 100 blocks of 100 ms each.
// Usage: playback_bench [commands]   (default 2000)

#include "DataLayout.h"
#include "InstanceMessenger.h"
#include "LatencyReport.h"
#include "PassParameters.h"
#include "PlaySapienThread.h"
#include "RecordingDevice.h"
#include "RecordingMessageTarget.h"
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "ScriptDocument.h"
#include "ScriptDocumentLock.h"
#include "TempTree.h"
#include "TransmitObject.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

using namespace quillon;
using namespace quillon::testbed;
using namespace quillon::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The loop the engine replaces: look at the slot, else sleep 100 ms.
std::vector<double> blindSleepLatencies(int count) {
    // A one-slot mailbox shared by the main thread, which writes a timestamp, and the polling
    // thread, which takes it; the latencies vector is written only by the polling thread.
    std::mutex mutex;
    std::optional<Clock::time_point> slot;
    std::vector<double> latencies;
    std::atomic<bool> done{false};
    std::thread engine([&] {
        while (!done) {
            std::optional<Clock::time_point> taken;
            {
                const std::lock_guard lock(mutex);
                // Taking and clearing the slot in one step measures each timestamp once; a
                // timestamp overwritten before the poller looks is dropped, not counted.
                taken = std::exchange(slot, std::nullopt);
            }
            if (taken) {
                latencies.push_back(ms(Clock::now() - *taken));
            } else {
                // A command stored during this sleep waits up to 100 ms before it is seen, which
                // is the delay this loop is measured for.
                std::this_thread::sleep_for(100ms);
            }
        }
    });
    for (int i = 0; i < count; ++i) {
        {
            const std::lock_guard lock(mutex);
            slot = Clock::now();
        }
        // Gaps run from 101 to 150 ms (i=0 gives 101, i=1 gives 138). They stay above the poller's
        // 100 ms sleep so a slot is rarely overwritten, and their varying phase spreads the waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(101 + (i * 37) % 50));
    }
    done = true;
    // Joining before the return means the vector is no longer written by the other thread when it
    // is handed back.
    engine.join();
    return latencies;
}

} // namespace

int main(int argc, char** argv) {
    // Defaults to 2000 commands; std::stoi throws on an argument that is not a number.
    const int commands = argc > 1 ? std::stoi(argv[1]) : 2000;
    TempTree tree;
    tree.write("graphics/g.bmp", "BM");
    tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n5,TOY,false,false\n");
    tree.write("codes/TOY-codes.txt", "GROUP: Moves, Moves, 1, All, clLime, Moves, g.bmp, MOVES\n"
                                      "ITEM: Wave, 100, Wave, WAVE, Moves, 0, true, none, 1, true\n"
                                      "ITEM: Step, 100, Step, STEP, Moves, 0, true, none, 1, true\n"
                                      "ITEM: Stop, 100, Stop, STOP, Moves, 0, true, stop, 1, true\n");
    const TRobotList robots;
    const TRobosapienCommands database("TOY", tree.path("codes/TOY-codes.txt"));
    TRecordingDevice device;
    TTransmitObject transmit(&device, database);
    TScriptDocument document;
    // The chain of timed blocks is attached south of this special "start" block later on.
    document.newCommandBlock("start").isSpecial = true;
    TScriptDocumentLock lock;
    TRecordingMessageTarget workshop;
    TPlaySapienThread engine(document, database, transmit, lock, nullptr);
    engine.setWorkshopWindow(&workshop);
    engine.start();
    // Waits up to 2 s for the first play-ended message, so the live commands are measured against
    // an engine that has finished its first play.
    workshop.waitFor(WM_PLAY_HAS_ENDED, 1, 2s);

    std::printf("Live commands: %d through the engine\n", commands);
    std::vector<double> latencies;
    for (int i = 0; i < commands; ++i) {
        // The count before the command lets waitForCount detect this command's send alone.
        const size_t before = device.sent().size();
        const Clock::time_point start = Clock::now();
        engine.setPlayCommandNow(i % 2 == 0 ? "Wave" : "Step");
        device.waitForCount(before + 1, 2s);
        // Measured to the device's own send timestamp, not to when this thread wakes, so the
        // waiting thread's wake-up delay is left out.
        latencies.push_back(ms(device.sent().back().when - start));
        // Pauses of 0.5 to 2.0 ms that vary with i, so commands do not line up with any fixed
        // period of the engine.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + (i * 97) % 1500));
    }
    report("engine (wakes at once)", latencies);
    // Each blind command takes over 100 ms, so only a tenth as many are sent, with at least 100;
    // 2000 commands give 200 here, about 25 s.
    report("blind 100 ms sleep loop", blindSleepLatencies(std::max(100, commands / 10)));

    std::printf("\nTiming: 100 blocks of 100 ms each (10 000 ms expected)\n");
    std::string north = "start";
    // Builds a linear chain: each new block is attached south of the previous one, alternating
    // Wave and Step with a 100 ms wait, so 100 blocks should last 10 000 ms.
    for (int i = 0; i < 100; ++i) {
        TCommandBlock& block = document.newCommandBlock("b" + std::to_string(i));
        block.commandName = i % 2 == 0 ? "Wave" : "Step";
        block.modifiedWaitTime = 100;
        document.attachSouthToNorth(block.blockID, north);
        north = block.blockID;
    }
    // These counts are taken before starting, so sent[before] is the chain's first send and the
    // wait below is for the next play-ended message.
    const size_t before = device.sent().size();
    const size_t endedBefore = workshop.countOf(WM_PLAY_HAS_ENDED);
    engine.setCurrentBlockName(document.getFirstCommandBlockName());
    engine.setLoopPlay(false);
    engine.setHaltPlay(false);
    workshop.waitFor(WM_PLAY_HAS_ENDED, endedBefore + 1, 30s);
    const auto sent = device.sent();
    // From the first block's send to the end of the last block's wait.
    const double played = ms(Clock::now() - sent[before].when);
    // Dividing the difference by 100 gives percent of 10 000 ms; for example, 10 050 ms prints
    // +0.50 %.
    std::printf("%-44s %8.1f ms  (%+.2f %%)\n", "engine (steady clock)", played, (played - 10'000) / 100);

    const Clock::time_point blindStart = Clock::now();
    // One thousand 10 ms sleeps; each sleep can overshoot, and the overshoots add up over the
    // whole run.
    for (int block = 0; block < 100; ++block) {
        for (int step = 0; step < 10; ++step) {
            std::this_thread::sleep_for(10ms);
        }
    }
    const double blind = ms(Clock::now() - blindStart);
    std::printf("%-44s %8.1f ms  (%+.2f %%)\n", "counted 10 ms sleeps", blind, (blind - 10'000) / 100);
    return 0;
}
