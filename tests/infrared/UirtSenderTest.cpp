/*
 * Drives TUIRT and its sender thread against a fake driver library that is loaded twice.
 * TUirtDriverLibrary binds it as the program would, and dlopen reaches the fake's own control
 * functions, which reset it, set its timing and read back each driver call it recorded. Each test
 * builds a device through device(), asks it to transmit, waits for the sender to go idle and then
 * compares the recorded calls' codes, repeat counts and times. Failures raised on the worker
 * thread reach the test through the worker exception handler, which collects them under a mutex.
 */
#include "InfraredDevice.h"
#include "TempTree.h"
#include "ThreadExtended.h"
#include "UIRT.h"
#include "UIRTSendCommandThread.h"
#include "UirtDriverLibrary.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <thread>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;
using namespace std::chrono_literals;

namespace {

// One driver call as the fake reports it: the code text, its repeat count, and a time in
// milliseconds that the timing tests read as counted from the driver's first call.
struct RecordedCall {
    std::string code;
    int repeatCount;
    double ms;
};

// Tests compare recorded codes to this string, so it must match the Walk entry that the
// constructor writes into the code table.
const std::string kWalkCode =
    "0000 006A 0000 0009 0105 0082 0021 0021 0021 0021 0021 0021 0021 0021 0021 0082 0021 "
    "0082 0021 0021 0021 07A3";

// The sender thread and the binding against the recording stand-in driver.
class UirtSenderTest : public ::testing::Test {
protected:
    UirtSenderTest() {
        // "Spaced =123" keeps its space in the name, so only "Spaced " is defined. "Wait=none"
        // gives a command that makes no driver call, as
        // RepeatCountLimitsAndCodesWithoutTransmission expects.
        tree.write("codes/TOY-uirt.txt", "Walk=" + kWalkCode + "\nWait=none\nSpaced =123\n");
        EXPECT_TRUE(library.load(FAKE_UIRT_PATH)) << library.reason();
        // RTLD_NOLOAD returns the handle of the copy that library.load already mapped, without
        // loading a second copy, and raises its reference count; the destructor's dlclose gives
        // that count back.
        control = dlopen(FAKE_UIRT_PATH, RTLD_NOW | RTLD_NOLOAD);
        reset = reinterpret_cast<void (*)(unsigned, unsigned, int, int)>(dlsym(control, "fakeReset"));
        callCount = reinterpret_cast<int (*)()>(dlsym(control, "fakeCallCount"));
        call = reinterpret_cast<void (*)(int, char*, int, int*, double*)>(dlsym(control, "fakeCall"));
        // Info 0x100 and version 2700 are values that detection accepts (see
        // DriverChecksDecideDetection), with no open error. The last argument sets failing
        // transmits; AFailedRequestIsReportedAndTheNextOneIsSent raises it.
        reset(0x100, 2700, 0, 0);
        // The sender thread calls this handler, so the list is guarded by errorMutex, and tests
        // lock the same mutex before they read it.
        setWorkerExceptionHandler([this](const std::string& message) {
            const std::lock_guard lock(errorMutex);
            errors.push_back(message);
        });
    }

    ~UirtSenderTest() override {
        // The handler captures this, so it is cleared first; a failure reported later would
        // otherwise reach a mutex and vector that are being destroyed.
        setWorkerExceptionHandler(nullptr);
        if (control != nullptr) {
            dlclose(control);
        }
    }

    // Asks the fake for its count on every pass and copies each call's code into a 512-byte buffer
    // whose size is passed along; the result is in call order.
    std::vector<RecordedCall> calls() {
        std::vector<RecordedCall> result;
        for (int i = 0; i < callCount(); ++i) {
            char code[512];
            int repeat = 0;
            double ms = 0;
            call(i, code, sizeof code, &repeat, &ms);
            result.push_back({code, repeat, ms});
        }
        return result;
    }

    std::unique_ptr<TUIRT> device() {
        // Detection runs only once per run (see the end of DriverChecksDecideDetection), so the
        // flag is cleared to make initDevice check the driver again. The device then reads
        // codes/TOY-uirt.txt for the robot "TOY".
        library.detectionTried = false;
        EXPECT_TRUE(TUIRT::initDevice(library));
        return std::make_unique<TUIRT>("TOY", library);
    }

    TempTree tree;
    TUirtDriverLibrary library;
    void* control = nullptr;
    void (*reset)(unsigned, unsigned, int, int) = nullptr;
    int (*callCount)() = nullptr;
    void (*call)(int, char*, int, int*, double*) = nullptr;
    std::mutex errorMutex;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(UirtSenderTest, CountedRequestIsOneDriverCall) {
    auto uirt = device();
    // The lowercase "walk" still finds the Walk entry, and a count of 3 reaches the driver as a
    // single call with repeat count 3 rather than as three calls.
    uirt->transmit("walk", 3, 0);
    ASSERT_TRUE(uirt->waitUntilIdle(2s));
    const auto recorded = calls();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].code, kWalkCode);
    EXPECT_EQ(recorded[0].repeatCount, 3);
}

TEST_F(UirtSenderTest, TimedRequestRepeatsUntilItsDurationThenClears) {
    auto uirt = device();
    // A count of -1 with 300 ms means "repeat for that long". The driver sees one call with repeat
    // count 0x7FFF, then a call with an empty code and count 0 that ends it; that second call's
    // time, 250 to 500 ms, is how long the repeating lasted.
    uirt->transmit("Walk", -1, 300);
    ASSERT_TRUE(uirt->waitUntilIdle(2s));
    const auto recorded = calls();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].repeatCount, 0x7FFF);
    EXPECT_EQ(recorded[1].code, "");
    EXPECT_EQ(recorded[1].repeatCount, 0);
    EXPECT_GE(recorded[1].ms, 250.0);
    EXPECT_LT(recorded[1].ms, 500.0);
}

TEST_F(UirtSenderTest, LongTimedRequestsAreCappedAtTenSeconds) {
    auto uirt = device();
    // 25 000 ms is asked for, but the stop call comes near 10 000 ms; the 12 s wait leaves room
    // above that cap.
    uirt->transmit("Walk", -1, 25'000);
    ASSERT_TRUE(uirt->waitUntilIdle(12s));
    const auto recorded = calls();
    ASSERT_EQ(recorded.size(), 2u);
    // Counted from the driver's first call, which comes a moment after the request's own start.
    EXPECT_GE(recorded[1].ms, 9'950.0);
    EXPECT_LT(recorded[1].ms, 10'500.0);
}

TEST_F(UirtSenderTest, ClearStopsATimedRequestAtOnce) {
    auto uirt = device();
    uirt->transmit("Walk", -1, 5'000);
    std::this_thread::sleep_for(100ms);
    // Clear lands about 100 ms into a 5 s request. The stop must follow within 250 ms of the first
    // call, and the later sleep shows that no further call comes and the sender stays idle.
    uirt->Clear();
    ASSERT_TRUE(uirt->waitUntilIdle(1s));
    const auto atClear = calls();
    ASSERT_EQ(atClear.size(), 2u);
    EXPECT_EQ(atClear[1].code, "");
    EXPECT_LT(atClear[1].ms, 250.0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_TRUE(uirt->waitUntilIdle(100ms));
}

TEST_F(UirtSenderTest, ClearNeverWaitsForATransmissionInProgressAndStopsAfterIt) {
    auto setTransmitMs = reinterpret_cast<void (*)(int)>(dlsym(control, "fakeSetTransmitMs"));
    // Each fake transmit now lasts 1 500 ms. The loop below waits until the first call is
    // recorded, so that Clear arrives while that transmit is still running.
    setTransmitMs(1'500);
    auto uirt = device();
    uirt->transmit("Walk", 3, 0);
    while (calls().empty()) {
        std::this_thread::sleep_for(5ms);
    }
    const auto before = std::chrono::steady_clock::now();
    uirt->Clear();
    // The window thread that clears must not hang for the rest of the transmission.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
    ASSERT_TRUE(uirt->waitUntilIdle(5s));
    const auto recorded = calls();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].code, kWalkCode);
    EXPECT_EQ(recorded[1].code, "") << "the stop goes out after the transmission it ends";
    // The stop waits for the running transmit, so it comes at 1 400 ms or later; Clear itself
    // returned within 500 ms and raised no error.
    EXPECT_GE(recorded[1].ms, 1'400.0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UirtSenderTest, RepeatCountLimitsAndCodesWithoutTransmission) {
    auto uirt = device();
    // Valid counts are -1 or 1 to 100. 0, -2 and 101 are refused with no driver call, 101 being
    // checked only by its message's prefix, while 100 is accepted. "Wait" is accepted too, but its
    // code "none" makes no call, so one call is recorded.
    EXPECT_EQ(errorOf([&] { uirt->transmit("Walk", 0, 0); }),
              "(TUIRT.transmit) repeat count cannot be less than 1, unless it's equal to -1: 0.");
    EXPECT_EQ(errorOf([&] { uirt->transmit("Walk", -2, 0); }),
              "(TUIRT.transmit) repeat count cannot be less than 1, unless it's equal to -1: -2.");
    EXPECT_EQ(errorOf([&] {
                  uirt->transmit("Walk", 101, 0);
              }).rfind("(TUIRT.transmit) repeat count cannot be more than ", 0),
              0u);
    uirt->transmit("Walk", 100, 0);
    uirt->transmit("Wait", 1, 0);
    ASSERT_TRUE(uirt->waitUntilIdle(2s));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].repeatCount, 100);
    // A space before "=" belongs to the name.
    EXPECT_EQ(
        errorOf([&] { uirt->transmit("Spaced", 1, 0); }),
        "(TInfraredDevice.commandNameToTransmitCode) The \"Spaced\" command does not have an entry in the "
        "transmission codes table.\r\n(" +
            tree.path("codes/TOY-uirt.txt") + ")");
}

TEST_F(UirtSenderTest, AFailedRequestIsReportedAndTheNextOneIsSent) {
    const std::string failed =
        "(TUIRTSendCommandThread.uirtSend) UIRT transmit failed, result code := 0. \r\n please report this "
        "error code to the Ferrowind forum (see the Help menu).";
    // With two failing transmits the sender tries a third time, which succeeds: 3 calls and no
    // failure. With three it gives up after the third attempt; reset also empties the record, so
    // again there are 3 calls, and the message becomes lastFailure and reaches the handler once.
    reset(0x100, 2700, 0, 2);
    auto uirt = device();
    uirt->transmit("Walk", 1, 0);
    ASSERT_TRUE(uirt->waitUntilIdle(2s));
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(uirt->lastFailure(), "");

    reset(0x100, 2700, 0, 3);
    uirt->transmit("Walk", 1, 0);
    ASSERT_TRUE(uirt->waitUntilIdle(2s));
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(uirt->lastFailure(), failed);
    {
        const std::lock_guard lock(errorMutex);
        EXPECT_EQ(errors, std::vector<std::string>{failed});
    }
    // The thread goes on with the next request, whose outcome replaces the failure.
    uirt->transmit("Walk", 2, 0);
    ASSERT_TRUE(uirt->waitUntilIdle(2s));
    ASSERT_EQ(calls().size(), 4u);
    EXPECT_EQ(calls()[3].repeatCount, 2);
    EXPECT_EQ(uirt->lastFailure(), "");
    const std::lock_guard lock(errorMutex);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(UirtSenderTest, ASenderThatHasEndedRefusesRequests) {
    // Built directly on a newly opened handle. Once stopAndJoin has returned, send throws instead
    // of queueing, and the fake records nothing.
    TUIRTSendCommandThread sender(library, library.open());
    sender.start();
    sender.stopAndJoin();
    EXPECT_EQ(errorOf([&] { sender.send(kWalkCode, 1, 0); }),
              "(TSendCommandThread.send) The transmitter's sender thread has ended: nothing more can be sent "
              "until the program is restarted.");
    EXPECT_EQ(calls().size(), 0u);
}

TEST_F(UirtSenderTest, DriverChecksDecideDetection) {
    struct Case {
        unsigned info;
        unsigned version;
        int openError;
        std::string reason;
    };
    // Each case puts one value outside what detection accepts and checks the reason openUIRT
    // returns, then checks that initDevice refuses. An open error that the cases do not name, such
    // as 5, gives the unknown-error text.
    for (const Case& c : std::vector<Case>{
             {0x101, 2700, 0, "(TUIRT.open) Invalid uuirtdrv version!"},
             {0x100, 2609, 0,
              "(TUIRT.open) This application requires USB-UIRT API driver DLL (UUIRTDRV.DLL) version 2.6.1 "
              "or later. "
              "\r\nPlease verify you are running the latest API DLL and that you're using the latest version "
              "of "
              "USB-UIRT firmware!\r\nIf the problem persists, contact Technical Support!"},
             {0x100, 2700, UUIRTDRV_ERR_NO_DLL,
              "Unable to find USB-UIRT Driver. Please make sure driver is Installed!"},
             {0x100, 2700, UUIRTDRV_ERR_NO_DEVICE,
              "Unable to connect to the USB UIRT device!  Please ensure the UIRT is connected to the "
              "computer, and then "
              "restart Quillon.!"},
             {0x100, 2700, UUIRTDRV_ERR_NO_RESP,
              "Unable to communicate with USB-UIRT device!  Please check connections and try again.  if you "
              "still have "
              "problems, try unplugging and reconnecting your USB-UIRT.  if problem persists, contact "
              "Technical "
              "Support!"},
             {0x100, 2700, UUIRTDRV_ERR_VERSION,
              "Your USB-UIRT//s firmware is not compatible with this API DLL. Please verify you are running "
              "the latest "
              "API DLL and that you//re using the latest version of USB-UIRT firmware!  if problem persists, "
              "contact "
              "Technical Support!"},
             {0x100, 2700, 5, "Unable to initialize USB-UIRT (unknown error)!"},
         }) {
        reset(c.info, c.version, c.openError, 0);
        EXPECT_EQ(TUIRT::openUIRT(library).second, c.reason);
        // Cleared on every pass so that each initDevice really runs detection against the values
        // just set.
        library.detectionTried = false;
        EXPECT_FALSE(TUIRT::initDevice(library));
    }
    reset(0x100, 2700, 0, 0);
    library.detectionTried = false;
    EXPECT_TRUE(TUIRT::initDevice(library));
    // Detection runs once per run.
    EXPECT_FALSE(TUIRT::initDevice(library));
}

// The partial fake lacks UUIRTLearnIR, so binding fails and names that function, and the library
// stays unloaded. A path that does not exist fails as well, and openUIRT on an unloaded library
// returns INVALID_HANDLE_VALUE.
TEST(UirtDriverLibraryTest, AMissingFunctionFailsTheBindingByName) {
    TUirtDriverLibrary library;
    EXPECT_FALSE(library.load(FAKE_UIRT_PARTIAL_PATH));
    EXPECT_EQ(library.reason(),
              "(TUIRT.initDevice) The USB-UIRT driver library has no function named UUIRTLearnIR.");
    EXPECT_FALSE(library.loaded());
    EXPECT_FALSE(TUIRT::initDevice(library));
    EXPECT_FALSE(library.load("/nonexistent/libuuirtdrv.so"));
    EXPECT_EQ(TUIRT::openUIRT(library).first, INVALID_HANDLE_VALUE);
}
