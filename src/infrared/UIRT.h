#pragma once

#include "InfraredDevice.h"
#include "uuirtdrv.h"

#include <memory>
#include <string>
#include <utility>

namespace quillon {

class TUirtDriverLibrary;
class TUIRTSendCommandThread;

// The USB-UIRT transceiver, driven through our driver library.
class TUIRT : public TInfraredDevice {
public:
    static constexpr int kRequiredDrvInfo = 0x100;
    static constexpr unsigned kMinimumDrvVersion = 2610;
    static constexpr int kMaxRepeatCount = 100;

    // Loads the library the first time and tries to open and close a device; later calls say no.
    static bool initDevice(TUirtDriverLibrary& library);
    // A handle, or the invalid handle with the reason.
    static std::pair<HUUHANDLE, std::string> openUIRT(TUirtDriverLibrary& library);

    TUIRT(const std::string& robotName, TUirtDriverLibrary& library);
    ~TUIRT() override;

    void transmit(const std::string& commandName, int repeatCount, int durationMs) override;
    std::string primaryFilenameID() const override { return "uirt"; }
    std::string deviceID() const override { return "UIRT: USB"; }
    void Clear() override;
    bool waitUntilIdle(std::chrono::milliseconds timeout) override;
    std::string lastFailure() const override;

protected:
    // A learned Pronto code, which is what the driver takes.
    void checkCode(const std::string& code) const override;

private:
    TUirtDriverLibrary& library_;
    HUUHANDLE handle_ = nullptr;
    std::unique_ptr<TUIRTSendCommandThread> sender_;
};

} // namespace quillon
