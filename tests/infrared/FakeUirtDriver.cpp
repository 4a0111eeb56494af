// A stand-in USB-UIRT driver library for the sender thread's unit tests: it records every transmit
// call and can be told to fail or to take its time over a transmission. Built twice: complete, and without
// one of the ten functions.

#include "uuirtdrv.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Call {
    std::string code;
    int repeatCount;
    std::chrono::steady_clock::time_point when;
};

// Guards everything below: the sender thread and the test read and write it.
std::mutex fakeMutex;
std::vector<Call> calls;
unsigned drvInfo = 0x100;
unsigned drvVersion = 2700;
int openError = 0;
int transmitFailures = 0;
int transmitMs = 0;
int handleStorage = 0;

} // namespace

FAKE_EXPORT void fakeReset(unsigned info, unsigned version, int error, int failures) {
    const std::lock_guard lock(fakeMutex);
    calls.clear();
    drvInfo = info;
    drvVersion = version;
    openError = error;
    transmitFailures = failures;
    transmitMs = 0;
}

// How long each transmission (not a stop) keeps the caller, as a real transmitter's would.
FAKE_EXPORT void fakeSetTransmitMs(int ms) {
    const std::lock_guard lock(fakeMutex);
    transmitMs = ms;
}

FAKE_EXPORT int fakeCallCount() {
    const std::lock_guard lock(fakeMutex);
    return static_cast<int>(calls.size());
}

// Copies call i; its time in milliseconds since the first call.
FAKE_EXPORT void fakeCall(int i, char* code, int codeSize, int* repeatCount, double* msSinceFirst) {
    const std::lock_guard lock(fakeMutex);
    const Call& call = calls.at(static_cast<size_t>(i));
    std::strncpy(code, call.code.c_str(), static_cast<size_t>(codeSize) - 1);
    code[codeSize - 1] = '\0';
    *repeatCount = call.repeatCount;
    *msSinceFirst = std::chrono::duration<double, std::milli>(call.when - calls.front().when).count();
}

FAKE_EXPORT int UUIRTGetDrvInfo(unsigned int* info) {
    const std::lock_guard lock(fakeMutex);
    *info = drvInfo;
    return 1;
}

FAKE_EXPORT int UUIRTGetDrvVersion(unsigned int* version) {
    const std::lock_guard lock(fakeMutex);
    *version = drvVersion;
    return 1;
}

FAKE_EXPORT HUUHANDLE UUIRTOpen(void) {
    const std::lock_guard lock(fakeMutex);
    if (openError != 0) {
        errno = openError;
        return INVALID_HANDLE_VALUE;
    }
    return &handleStorage;
}

FAKE_EXPORT int UUIRTClose(HUUHANDLE) {
    return 1;
}

FAKE_EXPORT int UUIRTTransmitIR(HUUHANDLE, const char* code, int, int repeatCount, int, void*, void*, void*) {
    int takes = 0;
    {
        const std::lock_guard lock(fakeMutex);
        calls.push_back({code, repeatCount, std::chrono::steady_clock::now()});
        takes = *code != '\0' ? transmitMs : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(takes));
    const std::lock_guard lock(fakeMutex);
    if (transmitFailures > 0) {
        --transmitFailures;
        return 0;
    }
    return 1;
}

FAKE_EXPORT int UUIRTGetUUIRTInfo(HUUHANDLE, UUINFO*) {
    return 1;
}

FAKE_EXPORT int UUIRTGetUUIRTConfig(HUUHANDLE, unsigned int*) {
    return 1;
}

FAKE_EXPORT int UUIRTSetUUIRTConfig(HUUHANDLE, unsigned int) {
    return 1;
}

#ifndef FAKE_WITHOUT_LEARN
FAKE_EXPORT int UUIRTLearnIR(HUUHANDLE, int, char*, PLEARNCALLBACKPROC, void*, int*, unsigned int, void*,
                             void*) {
    return 0;
}
#endif

FAKE_EXPORT int UUIRTSetReceiveCallback(HUUHANDLE, PUUCALLBACKPROC, void*) {
    return 0;
}
