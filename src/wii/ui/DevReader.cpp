/*
 * A window that lists HID devices and keeps a history of reports. It can read from, write raw
 * reports to and show information about the selected device, and it has test controls for the
 * remote's LEDs, rumble and motion reports. It receives TWiiMoteLinkObserver callbacks from the
 * link and passes button actions on to it. The input's read threads wake it with a queued call to
 * processEvents. The remaining byte edits, device enumeration and the timers start only at the
 * first show or activation. Closing only minimises the window until the program is shutting down;
 * then it saves its position, turns the remote's outputs off and stops its timers. Devices are
 * tracked by path in listedPaths_, in list order, and looked up again in the controller's current
 * list on every action.
 */
#include "DevReader.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "Info.h"
#include "IniFile.h"
#include "TextHelpers.h"
#include "WindowPlacement.h"
#include "WorkerExceptions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quillon {

namespace {

constexpr int kEditsPerRow = 16;
// With the ID byte excluded this leaves 21 data bytes, so 21 byte edits are shown for the remote.
constexpr int kWiiOutputReportLength = 22; // the remote's longest output report, ID included
// 65 less the ID byte is 64, the same number as kByteEdits, so every edit is shown for other
// devices.
constexpr int kOtherOutputReportLength = 65;
constexpr int kPulseMs = 1000;
constexpr int kPulseOnMs = 100;

// A hex byte from an edit; an entry that is not one counts as 0.
uint8_t hexByte(const QLineEdit* edit) {
    bool ok = false;
    // Parsing is hexadecimal, and a value too large for a byte keeps only its low byte: "1FF" is
    // 511 and becomes 0xFF.
    const unsigned value = edit->text().trimmed().toUInt(&ok, 16);
    return ok ? static_cast<uint8_t>(value) : 0;
}

QCheckBox* checkBox(const QString& text, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Box i sets bit 8·i, one byte per box: boxes 1 and 3 ticked give 0x00010001.
uint32_t packed(const std::array<QCheckBox*, 4>& boxes) {
    uint32_t pattern = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        pattern |= boxes[i]->isChecked() ? (1U << (8 * i)) : 0U;
    }
    return pattern;
}

} // namespace

TfrmHIDReader::TfrmHIDReader(TWiiInput& input, std::function<bool()> shuttingDown, QWidget* parent)
    : QWidget(parent, Qt::Window), input_(input), shuttingDown_(std::move(shuttingDown)) {
    setObjectName("frmHIDReader");
    setWindowTitle("HID Reader");
    // The read threads' wake-up call: a queued call, dropped if the window is gone by then.
    input_.setWakeUp([this] {
        QMetaObject::invokeMethod(
            this, [this] { processEvents(); }, Qt::QueuedConnection);
    });
    // Registering here is paired with removeLinkObserver in the destructor.
    input_.addLinkObserver(*this);

    auto* layout = new QVBoxLayout(this);
    lstDevices_ = new QListWidget(this);
    lstDevices_->setObjectName("lstDevices");
    lstDevices_->setMaximumHeight(110);
    // Only clicks select a device for the actions; moving the selection with the keyboard does not
    // call lstDevicesClick.
    connect(lstDevices_, &QListWidget::itemClicked, this, [this] { lstDevicesClick(); });
    layout->addWidget(lstDevices_);
    lstHistory_ = new QListWidget(this);
    lstHistory_->setObjectName("lstHistory");
    lstHistory_->setFont(QFont("Courier New"));
    lstHistory_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(lstHistory_, 1);

    pagHID_ = new QTabWidget(this);
    pagHID_->setObjectName("pagHID");
    auto* mainTab = new QWidget(pagHID_);
    buildMainTab(mainTab);
    pagHID_->addTab(mainTab, "Main");
    auto* neuralTab = new QWidget(pagHID_);
    auto* neuralLayout = new QVBoxLayout(neuralTab);
    neuralLayout->addWidget(new QGroupBox("Predict", neuralTab));
    neuralLayout->addWidget(button("Reload Neural Network Data Files", "cmdReloadNeuralNetwork", neuralTab));
    pagHID_->addTab(neuralTab, "Neural Net");
    pagHID_->addTab(new QWidget(pagHID_), "Buttons");
    auto* debugTab = new QWidget(pagHID_);
    buildDebugTab(debugTab);
    pagHID_->addTab(debugTab, "Debug");
    layout->addWidget(pagHID_);

    timLiveSensing_ = new QTimer(this);
    timLiveSensing_->setInterval(kLiveSensingMs);
    // These timers are created stopped. firstActivation starts the device check, and live sensing
    // when the link asks for it. timLED_ follows ledTimerChanged.
    connect(timLiveSensing_, &QTimer::timeout, this, [this] { link().liveSensingTick(); });
    timLED_ = new QTimer(this);
    timLED_->setInterval(kLedFlashMs);
    connect(timLED_, &QTimer::timeout, this, [this] { link().ledTimerTick(); });
    timDeviceCheck_ = new QTimer(this);
    timDeviceCheck_->setInterval(kDeviceCheckMs);
    connect(timDeviceCheck_, &QTimer::timeout, this, [this] { link().checkDevices(); });
    // A rumble pulse a second; nothing in the program starts it.
    timPulse_ = new QTimer(this);
    timPulse_->setInterval(kPulseMs);
    connect(timPulse_, &QTimer::timeout, this, [this] {
        link().setRumble(true);
        // Each pulse turns rumble on and, with this window as context, off again 100 ms later.
        QTimer::singleShot(kPulseOnMs, this, [this] { link().setRumble(false); });
    });
    resize(760, 620);
}

TfrmHIDReader::~TfrmHIDReader() {
    // The input outlives the window: no wake-up call may reach it any more.
    input_.setWakeUp(nullptr);
    input_.removeLinkObserver(*this);
}

void TfrmHIDReader::buildMainTab(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* idRow = new QHBoxLayout();
    idRow->addWidget(new QLabel("Report ID", page));
    edtReportID_ = new QLineEdit(page);
    edtReportID_->setObjectName("edtReportID");
    edtReportID_->setMaximumWidth(40);
    idRow->addWidget(edtReportID_);
    idRow->addStretch(1);
    layout->addLayout(idRow);
    byteGrid_ = new QWidget(page);
    auto* grid = new QGridLayout(byteGrid_);
    grid->setSpacing(2);
    // Only the first byte edit is built here. firstActivation adds the rest and gives them this
    // edit's maximum width.
    auto* first = new QLineEdit(byteGrid_);
    first->setObjectName("edtByte0");
    first->setMaximumWidth(32);
    grid->addWidget(first, 0, 0);
    byteEdits_.push_back(first);
    layout->addWidget(byteGrid_);

    auto* buttons = new QHBoxLayout();
    auto* cmdInfo = button("Info", "cmdInfo", page);
    connect(cmdInfo, &QPushButton::clicked, this, [this] { cmdInfoClick(); });
    cmdRead_ = button("Read", "cmdRead", page);
    cmdRead_->setCheckable(true);
    // toggled fires on programmatic setChecked too. That is why code that unchecks the button
    // without meaning to stop reading blocks its signals first.
    connect(cmdRead_, &QPushButton::toggled, this, [this](bool down) { cmdReadToggled(down); });
    cmdWrite_ = button("Write", "cmdWrite", page);
    // Stays disabled until a device is clicked and gets a nonzero report length.
    cmdWrite_->setEnabled(false);
    connect(cmdWrite_, &QPushButton::clicked, this, [this] { cmdWriteClick(); });
    auto* cmdSave = button("Save", "cmdSave", page);
    connect(cmdSave, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, "Save History", QString(),
                                                          "Text Files *.txt (*.txt);;All Files *.* (*)");
        if (!file.isEmpty()) {
            // ".txt" is added only when the chosen name has no suffix: "log" is saved as
            // "log.txt", "log.csv" stays as it is.
            saveHistory(QFileInfo(file).suffix().isEmpty() ? (file + ".txt").toStdString()
                                                           : file.toStdString());
        }
    });
    auto* cmdClear = button("Clear", "cmdClear", page);
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClearClick(); });
    for (QPushButton* b : {cmdInfo, cmdRead_, cmdWrite_, cmdSave, cmdClear}) {
        buttons->addWidget(b);
    }
    chkShowReports_ = checkBox("Show Reports", "chkShowReports", page);
    connect(chkShowReports_, &QCheckBox::toggled, this, [this](bool on) { link().showReports = on; });
    buttons->addWidget(chkShowReports_);
    // Ticked by the program, not by the user.
    chkWiiMoteAttached_ = checkBox("WiiMote Attached", "chkWiiMoteAttached", page);
    chkNunchakuAttached_ = checkBox("Nunchaku Attached", "chkNunchakuAttached", page);
    for (QCheckBox* box : {chkWiiMoteAttached_, chkNunchakuAttached_}) {
        // The user can neither click nor focus these boxes. attachmentChanged is what sets them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(box);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void TfrmHIDReader::buildDebugTab(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    // The lambda stores the new boxes into the array passed by reference, which fills chkLeds_ and
    // the pattern arrays. Names run prefix1 to prefix4.
    const auto ledRow = [&](const QString& title, std::array<QCheckBox*, 4>& boxes, const QString& prefix,
                            QPushButton* action) {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(title, page));
        for (size_t i = 0; i < boxes.size(); ++i) {
            boxes[i] = checkBox(QString::number(i + 1), prefix + QString::number(i + 1), page);
            row->addWidget(boxes[i]);
        }
        if (action != nullptr) {
            row->addWidget(action);
        }
        row->addStretch(1);
        layout->addLayout(row);
    };
    auto* cmdSetLeds = button("Set", "cmdSetLEDs", page);
    // The pattern is read from the boxes at click time, not when the row is built.
    connect(cmdSetLeds, &QPushButton::clicked, this, [this] { link().setLeds(packed(chkLeds_)); });
    ledRow("LEDs", chkLeds_, "chkLED", cmdSetLeds);
    ledRow("Pattern A", chkPatternA_, "chkPatternA", nullptr);
    auto* cmdStartFlash = button("Start", "cmdStartFlash", page);
    connect(cmdStartFlash, &QPushButton::clicked, this,
            [this] { link().flashLEDs(packed(chkPatternA_), packed(chkPatternB_), kLedFlashMs); });
    ledRow("Pattern B", chkPatternB_, "chkPatternB", cmdStartFlash);

    auto* motion = new QHBoxLayout();
    motion->addWidget(new QLabel("Motion Reports", page));
    auto* motionOn = button("On", "cmdMotionOn", page);
    connect(motionOn, &QPushButton::clicked, this, [this] { link().setMotion(true); });
    auto* motionOff = button("Off", "cmdMotionOff", page);
    connect(motionOff, &QPushButton::clicked, this, [this] { link().setMotion(false); });
    motion->addWidget(motionOn);
    motion->addWidget(motionOff);
    motion->addSpacing(24);
    motion->addWidget(new QLabel("Rumble", page));
    auto* rumbleOn = button("On", "cmdRumbleOn", page);
    connect(rumbleOn, &QPushButton::clicked, this, [this] { link().setRumble(true); });
    auto* rumbleOff = button("Off", "cmdRumbleOff", page);
    connect(rumbleOff, &QPushButton::clicked, this, [this] {
        // The pulse timer is stopped first; otherwise its next tick would turn the rumble back on.
        timPulse_->stop();
        link().setRumble(false);
    });
    motion->addWidget(rumbleOn);
    motion->addWidget(rumbleOff);
    motion->addStretch(1);
    layout->addLayout(motion);
    layout->addStretch(1);
}

bool TfrmHIDReader::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
        // The saved position is applied only on the first Show or WindowActivate event.
        // firstActivation guards itself for later events.
        if (!positionRestored_) {
            positionRestored_ = true;
            LoadFormPosFromIniFile(*this, TIniFile(IniFileName("quillon")), false);
        }
        firstActivation();
    }
    return QWidget::event(event);
}

void TfrmHIDReader::firstActivation() {
    if (activated_) {
        return;
    }
    activated_ = true;
    auto* grid = static_cast<QGridLayout*>(byteGrid_->layout());
    // Adds edits 1 to 63, sixteen to a row: edit 17 goes to row 1, column 1. Each is chained into
    // the tab order after the previous one.
    for (int i = 1; i < kByteEdits; ++i) {
        auto* edit = new QLineEdit(byteGrid_);
        edit->setObjectName("edtByte" + QString::number(i));
        edit->setMaximumWidth(byteEdits_.front()->maximumWidth());
        grid->addWidget(edit, i / kEditsPerRow, i % kEditsPerRow);
        setTabOrder(byteEdits_.back(), edit);
        byteEdits_.push_back(edit);
    }
    // The link starts only after all byte edits exist.
    link().start();
    timDeviceCheck_->start();
    // liveSensing is read once here; changing it later does not start or stop the timer.
    if (link().liveSensing) {
        timLiveSensing_->start();
    }
}

void TfrmHIDReader::processEvents() {
    input_.processEvents();
}

void TfrmHIDReader::historyLine(const std::string& line) {
    lstHistory_->addItem(QString::fromStdString(line));
    // Selecting the last row keeps the newest line in view.
    lstHistory_->setCurrentRow(lstHistory_->count() - 1);
}

void TfrmHIDReader::attachmentChanged() {
    chkWiiMoteAttached_->setChecked(link().wiiMoteAttached);
    chkNunchakuAttached_->setChecked(link().nunchakuAttached);
}

void TfrmHIDReader::devicesChanged() {
    // The list is built anew; reading by hand stops, as the old entries are gone.
    const QSignalBlocker blocker(cmdRead_);
    cmdRead_->setChecked(false);
    for (const std::string& path : listedPaths_) {
        std::string ignored;
        link().setReading(path, false, ignored);
    }
    lstDevices_->clear();
    listedPaths_.clear();
    // listedPaths_ is rebuilt in the same order as the rows, which selectedDevice relies on.
    for (const THidDeviceInfo& device : input_.controller().devices()) {
        lstDevices_->addItem(QString::fromStdString(device.displayName()));
        listedPaths_.push_back(device.path);
    }
}

void TfrmHIDReader::ledTimerChanged(bool running) {
    if (running) {
        timLED_->start();
    } else {
        timLED_->stop();
    }
}

void TfrmHIDReader::reportError(const std::string& message) {
    historyLine(message);
    reportWorkerException(message);
}

const THidDeviceInfo* TfrmHIDReader::selectedDevice() const {
    const int row = lstDevices_->currentRow();
    // A row with no path, or whose path is gone from the controller's current list, gives nullptr,
    // and the actions then do nothing.
    if (row < 0 || static_cast<size_t>(row) >= listedPaths_.size()) {
        return nullptr;
    }
    for (const THidDeviceInfo& device : input_.controller().devices()) {
        if (device.path == listedPaths_[static_cast<size_t>(row)]) {
            return &device;
        }
    }
    return nullptr;
}

void TfrmHIDReader::lstDevicesClick() {
    const THidDeviceInfo* device = selectedDevice();
    if (device == nullptr) {
        return;
    }
    // hidapi does not tell a device's report lengths: the remote's are known, others get the most.
    outputReportLength_ = StartsWith(device->product, TWiiMoteLink::kRemoteNamePrefix, true)
                              ? kWiiOutputReportLength
                              : kOtherOutputReportLength;
    for (size_t i = 0; i < byteEdits_.size(); ++i) {
        // Edit i is shown only while i < length - 1: for the remote's 22, edits 0 to 20.
        byteEdits_[i]->setVisible(static_cast<int>(i) < outputReportLength_ - 1);
    }
    // Both known lengths are nonzero, so any click on a device that is still listed enables Write.
    cmdWrite_->setEnabled(outputReportLength_ != 0);
    cmdRead_->setChecked(false);
}

void TfrmHIDReader::cmdReadToggled(bool down) {
    const THidDeviceInfo* device = selectedDevice();
    if (device == nullptr) {
        // The button is reverted with signals blocked so the revert does not re-enter this method.
        const QSignalBlocker blocker(cmdRead_);
        cmdRead_->setChecked(false);
        return;
    }
    std::string reason;
    // When the link cannot open the device, the reason goes to the history and the button is
    // unchecked again.
    if (!link().setReading(device->path, down, reason)) {
        historyLine("Cannot open " + device->displayName() + ": " + reason);
        const QSignalBlocker blocker(cmdRead_);
        cmdRead_->setChecked(false);
    }
}

void TfrmHIDReader::cmdWriteClick() {
    const THidDeviceInfo* device = selectedDevice();
    if (device == nullptr) {
        return;
    }
    TWiiOutputReport report{hexByte(edtReportID_)};
    // Parsed values are written back as two hex digits, so "a" shows as "0a" and an unreadable
    // entry as "00".
    edtReportID_->setText(QString("%1").arg(report[0], 2, 16, QChar('0')));
    // The ID plus length - 1 bytes make a report of exactly outputReportLength_ bytes. The edit
    // count caps it.
    for (int i = 0; i < outputReportLength_ - 1 && i < static_cast<int>(byteEdits_.size()); ++i) {
        const uint8_t value = hexByte(byteEdits_[static_cast<size_t>(i)]);
        byteEdits_[static_cast<size_t>(i)]->setText(QString("%1").arg(value, 2, 16, QChar('0')));
        report.push_back(value);
    }
    link().writeRaw(device->path, report);
}

void TfrmHIDReader::cmdInfoClick() {
    const THidDeviceInfo* device = selectedDevice();
    if (device == nullptr) {
        return;
    }
    TfrmInfoForm info(*device, 0, outputReportLength_, 0, this);
    info.exec();
}

void TfrmHIDReader::saveHistory(const std::string& fileName) const {
    std::string text;
    for (int i = 0; i < lstHistory_->count(); ++i) {
        // History lines are saved with CRLF endings.
        text += lstHistory_->item(i)->text().toStdString() + CRLF;
    }
    StringToFile(text, fileName);
}

void TfrmHIDReader::cmdClearClick() {
    lstHistory_->clear();
}

void TfrmHIDReader::closeEvent(QCloseEvent* event) {
    // Unless the shutdown flag is set, the close is refused.
    if (!shuttingDown_()) {
        // The window stays for the whole run: closing it only puts it out of the way.
        event->ignore();
        showMinimized();
        return;
    }
    if (!closed_) {
        // closed_ makes the shutdown work run only once, however many close events arrive.
        closed_ = true;
        TIniFile ini(IniFileName("quillon"));
        SaveFormPosToIniFile(*this, ini);
        link().setMotion(false);
        link().setAllReportsOn(false);
        link().setRumble(false);
        timLiveSensing_->stop();
        timLED_->stop();
        timDeviceCheck_->stop();
        // The link's shutdown flag is set only after the remote's outputs are off and the timers
        // are stopped.
        link().shuttingDown = true;
    }
    QWidget::closeEvent(event);
}

} // namespace quillon
