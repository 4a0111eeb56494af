#pragma once

#include "WiiInput.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;

namespace quillon {

// "HID Reader": the window behind the program's link to the Wii remote, and a diagnostic tool for
// any HID device: the device list, the history of reports read and written, a raw report writer,
// LED, rumble and motion-report test controls and the device information dialog.
//
// It watches the link of the session's Wii input; the controller's read threads wake it with a
// queued call and the input's reports and events are handled here, on the main thread.
class TfrmHIDReader : public QWidget, private TWiiMoteLinkObserver {
    Q_OBJECT

public:
    static constexpr int kByteEdits = 64;
    static constexpr int kLedFlashMs = 333;
    static constexpr int kDeviceCheckMs = 1000;
    static constexpr int kLiveSensingMs = 1000;

    // shuttingDown tells whether the program is shutting down (the main window's flag).
    TfrmHIDReader(TWiiInput& input, std::function<bool()> shuttingDown, QWidget* parent = nullptr);
    ~TfrmHIDReader() override;

    TWiiMoteLink& link() { return input_.link(); }
    // The first activation: the byte edits, enumeration, live sensing. Done once.
    void firstActivation();
    bool activated() const { return activated_; }

    // The controls' actions, callable from tests.
    void lstDevicesClick();
    void cmdReadToggled(bool down);
    void cmdWriteClick();
    void cmdInfoClick();
    void saveHistory(const std::string& fileName) const;
    void cmdClearClick();

    // The device list's entries' nodes, in list order.
    const std::vector<std::string>& listedPaths() const { return listedPaths_; }
    QListWidget* lstDevices() const { return lstDevices_; }
    QListWidget* lstHistory() const { return lstHistory_; }
    QLineEdit* byteEdit(int i) const { return byteEdits_[static_cast<size_t>(i)]; }
    // The output report length of the selected device (report ID included).
    int outputReportLength() const { return outputReportLength_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // TWiiMoteLinkObserver
    void historyLine(const std::string& line) override;
    void attachmentChanged() override;
    void devicesChanged() override;
    void ledTimerChanged(bool running) override;
    void reportError(const std::string& message) override;

    void buildMainTab(QWidget* page);
    void buildDebugTab(QWidget* page);
    void processEvents();
    const THidDeviceInfo* selectedDevice() const;

    TWiiInput& input_;
    std::function<bool()> shuttingDown_;
    bool activated_ = false;
    bool positionRestored_ = false;
    bool closed_ = false;
    int outputReportLength_ = 0;
    std::vector<std::string> listedPaths_;

    QListWidget* lstDevices_ = nullptr;
    QListWidget* lstHistory_ = nullptr;
    QTabWidget* pagHID_ = nullptr;
    QLineEdit* edtReportID_ = nullptr;
    std::vector<QLineEdit*> byteEdits_;
    QWidget* byteGrid_ = nullptr;
    QPushButton* cmdRead_ = nullptr;
    QPushButton* cmdWrite_ = nullptr;
    QCheckBox* chkShowReports_ = nullptr;
    QCheckBox* chkWiiMoteAttached_ = nullptr;
    QCheckBox* chkNunchakuAttached_ = nullptr;
    std::array<QCheckBox*, 4> chkLeds_{};
    std::array<QCheckBox*, 4> chkPatternA_{};
    std::array<QCheckBox*, 4> chkPatternB_{};
    QTimer* timLiveSensing_ = nullptr;
    QTimer* timLED_ = nullptr;
    QTimer* timDeviceCheck_ = nullptr;
    QTimer* timPulse_ = nullptr;
};

} // namespace quillon
