// Measures how long a transmit call takes to put its first byte on the transmitter, against the
// emulated LEGO tower and USB-UIRT in one run, and to reach write() on an emulated Linux infrared
// device, next to a sender that polls every 50 ms.
// Run under umockdev-wrapper. Usage: transmit_latency_bench [sends]   (default 1000)

#include "AppPaths.h"
#include "EmulatedLegoTower.h"
#include "EmulatedLircDevice.h"
#include "EmulatedUsbUirt.h"
#include "LatencyReport.h"
#include "LegoSerialTower.h"
#include "LircDevice.h"
#include "SerialPort.h"
#include "UIRT.h"
#include "UirtDriverLibrary.h"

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

// The time of the first byte written after `since`.
std::optional<Clock::time_point> firstByteAfter(const EmulatedSerialPort& port, Clock::time_point since,
                                                std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        for (const SerialChunk& chunk : port.chunks()) {
            if (chunk.time >= since && !chunk.bytes.empty()) {
                return chunk.time;
            }
        }
        std::this_thread::sleep_for(50us);
    }
    return std::nullopt;
}

std::vector<double> towerLatencies(EmulatedLegoTower& tower, int sends) {
    TLegoSerialTower device("ROBOSAPIEN_V1");
    std::vector<double> latencies;
    for (int i = 0; i < sends; ++i) {
        tower.clearWritten();
        const Clock::time_point start = Clock::now();
        device.transmit("Stop", 1, 0);
        if (const auto first = firstByteAfter(tower, start, 2s)) {
            latencies.push_back(ms(*first - start));
        }
        device.waitUntilIdle(2s);
    }
    return latencies;
}

std::vector<double> uirtLatencies(EmulatedUsbUirt& uirt, int sends) {
    TUirtDriverLibrary library;
    TUIRT::initDevice(library);
    TUIRT device("ROBOSAPIEN_V1", library);
    std::vector<double> latencies;
    for (int i = 0; i < sends; ++i) {
        uirt.clearWritten();
        const Clock::time_point start = Clock::now();
        device.transmit("Stop", 1, 0);
        if (const auto first = firstByteAfter(uirt, start, 2s)) {
            latencies.push_back(ms(*first - start));
        }
        device.waitUntilIdle(2s);
        // A new code waits until the previous frame and 1.1 times its gap are over (about 87 ms here).
        std::this_thread::sleep_for(120ms);
    }
    return latencies;
}

std::vector<double> lircLatencies(EmulatedLircDevice& lirc, int sends) {
    std::string accessProblems;
    if (!TLircDevice::initDevice(accessProblems)) {
        return {};
    }
    TLircDevice device("ROBOSAPIEN_V1");
    std::vector<double> latencies;
    for (int i = 0; i < sends; ++i) {
        lirc.clearWrites();
        const Clock::time_point start = Clock::now();
        device.transmit("Stop", 1, 0);
        if (lirc.waitForWrites(1, 2s)) {
            latencies.push_back(ms(lirc.writes().front().time - start));
        }
        device.waitUntilIdle(2s);
        // A new request keeps the last frame's 50 ms gap.
        std::this_thread::sleep_for(60ms);
    }
    return latencies;
}

// A sender that looks at its request every 50 ms and then writes the wake-up byte.
std::vector<double> pollingLatencies(EmulatedLegoTower& tower, int sends) {
    TSerialPort port;
    port.open(tower.node());
    port.configure(115200);
    std::mutex mutex;
    bool requested = false;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done) {
            bool take = false;
            {
                const std::lock_guard lock(mutex);
                take = std::exchange(requested, false);
            }
            if (take) {
                const uint8_t zero = 0;
                port.writeAll(&zero, 1);
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    std::vector<double> latencies;
    for (int i = 0; i < sends; ++i) {
        tower.clearWritten();
        const Clock::time_point start = Clock::now();
        {
            const std::lock_guard lock(mutex);
            requested = true;
        }
        if (const auto first = firstByteAfter(tower, start, 2s)) {
            latencies.push_back(ms(*first - start));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(7 * (i % 11)));
    }
    done = true;
    sender.join();
    return latencies;
}

} // namespace

int main(int argc, char** argv) {
    const int sends = argc > 1 ? std::stoi(argv[1]) : 1000;
    EmulatedLegoTower tower("/dev/ttyS2");
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    EmulatedLircDevice lirc("/dev/lirc0");
    setExePathOverrideForTests(QUILLON_BIN_DIR);
    if (!TLegoSerialTower::initDevice()) {
        std::fprintf(stderr, "no tower found: run under umockdev-wrapper\n");
        return 1;
    }
    std::printf("transmit() -> first byte on the device, %d sends each\n", sends);
    report("LEGO tower (wakes at once)", towerLatencies(tower, sends));
    report("USB-UIRT (wakes at once)", uirtLatencies(uirt, sends));
    report("Linux infrared, transmit -> write()", lircLatencies(lirc, sends));
    report("sender polling every 50 ms", pollingLatencies(tower, std::max(100, sends / 5)));
    setExePathOverrideForTests({});
    return 0;
}
