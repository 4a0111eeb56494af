#pragma once

#include "WiiInput.h"
#include "WindowMessageEvent.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QWebEngineView;

namespace quillon {

class TInstructionsBox;
class TLedIndicator;
class TWiiMotePicture;
class TfrmActivations;
class TfrmHIDReader;
class TfrmVideoHelp;
class TfrmWiiMapCommandPicker;
class TGestureRecorder;

// "WiiMote": the user's whole Wii remote interface. Watches the session's Wii input, shows the tabs
// that fit (remote absent, calibration needed, map with or without gestures), sets the input's mode
// to the tab on show, lets the user rebind the remote's buttons on a picture of it and save the map,
// and teaches new gestures.
class TfrmWiiMapEditor : public QMainWindow, public TWiiInputObserver {
    Q_OBJECT

public:
    TfrmWiiMapEditor(TQuillonSession& session, TfrmHIDReader& hidReader, TfrmWiiMapCommandPicker& picker,
                     TfrmActivations& activations, TfrmVideoHelp* videoWindow,
                     std::function<bool()> shuttingDown, QWidget* parent = nullptr);
    ~TfrmWiiMapEditor() override;

    TQuillonSession& session() { return session_; }
    TWiiInput& input() { return input_; }
    TWiiMoteLink& link() { return input_.link(); }
    TWiiMap& wiiMap() { return input_.wiiMap(); }

    // TWiiInputObserver
    bool takeEvent(uint32_t message, uint32_t wParam) override;
    void remoteAttachmentChanged() override;
    void nunchukAttachmentChanged(bool attached) override;
    void eventFailed(const std::exception& error) override;
    void startGesturingLight() override;
    void stopGesturingLED() override;
    void pulseWiiMote(int ms) override;
    void flutterWiiMote(int ms) override;
    void syncToWiiMapStatus() override;
    void addToPlayHistory(const std::string& text) override;
    void setButtonsHeldLamp(bool on) override;
    void showActivations(const TWiiClassify& classifier, const TPNNValueTypeArray& activations) override;
    void showGestureResult(TWiiResultTab tab, const std::string& gesture, const std::string& command,
                           bool correct, int score) override;
    void playVideo(const std::string& name, TWiiVideoPlace place) override;
    void scrollTips(bool toTop) override;
    void showMessage(const std::string& text) override;
    void setCalibrateButtonBox(uint32_t code, bool down) override;
    void startAtRestTimer() override;
    void setAtRestPassed() override;
    void setAxisGood(int axis, bool good) override;
    void setMovementPassed() override;
    void adjustTabsByCurrentConfiguration() override;
    void updatePracticeView() override;

    // The map tab.
    void loadWiiMapEditor();
    // A button's radio button clicked in the layer on show: the picker, then the new binding.
    void wiiMoteButtonClicked(int index);
    // "Save Map": asks first; true when saved.
    bool saveMap();
    // Before the program ends: when the map is modified, asks Save / Discard / Cancel. True when it may
    // go (saved or discarded), false when the user cancelled or the save failed.
    bool maySetMapAside();
    void setLayer(int layer);
    int layer() const { return layer_; }
    bool mapModified() const { return mapModified_; }
    QLabel* getLabelControlByName(const std::string& name) const;

    bool started() const { return started_; }
    bool isClosing() const { return closing_; }
    QTabWidget* pages() const { return pagWiiMote_; }
    QWidget* tab(const char* name) const;
    bool tabShown(const char* name) const;
    TWiiMoteEventHandler* activeHandler() const { return input_.activeHandler(); }
    TWiiMoteEventHandler_play* playHandler() const { return input_.playHandler(); }
    TWiiMoteEventHandler_practice* practiceHandler() const { return input_.practiceHandler(); }
    TWiiMoteEventHandler_calibrate* calibrateHandler() const { return input_.calibrateHandler(); }
    TWiiMotePicture* picture() const { return picture_; }
    QListWidget* playHistory() const { return lstPlayHistory_; }
    TGestureRecorder* recorder() const { return recorder_; }
    // "Reload Neural Networks".
    void reloadNeuralNetworks();
    // Shut-down, once: the handlers and the classifier go, the position is saved.
    void shutDown();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    QWidget* buildActivateTab();
    QWidget* buildCalibrateTab();
    QWidget* buildPracticeTab();
    QWidget* buildMapTab();
    QWidget* buildPlayTab();
    QWidget* buildDebugTab();
    void startUp();
    void chooseActiveHandler();
    void loadHelpDocuments();
    void tabChanged();
    // Asks to save unsaved map changes.
    void offerToSaveMap();
    // Saves the map and says so; a failure is shown and gives false.
    bool writeMap();
    std::string currentTabName() const;
    TLedIndicator* gesturingLightOnShow() const;
    void setRumble(bool on);
    std::string videoLocation(const std::string& name) const;

    TQuillonSession& session_;
    TWiiInput& input_;
    TfrmHIDReader& hidReader_;
    TfrmWiiMapCommandPicker& picker_;
    TfrmActivations& activations_;
    TfrmVideoHelp* videoWindow_;
    std::function<bool()> shuttingDown_;

    bool started_ = false;
    bool startUpPosted_ = false;
    bool shutDown_ = false;
    bool closing_ = false;
    bool mapModified_ = false;
    int layer_ = 0;
    int lastTab_ = -1;

    TInstructionsBox* memoInstructions_ = nullptr;
    QTabWidget* pagWiiMote_ = nullptr;
    // Activate
    TInstructionsBox* memoActivateTips_ = nullptr;
    // Calibrate
    TInstructionsBox* memoCalibrateTips_ = nullptr;
    QWebEngineView* webCalibrate_ = nullptr;
    std::vector<std::pair<uint32_t, QCheckBox*>> calibrateBoxes_;
    QCheckBox* chkNunchakuAttached_ = nullptr;
    QCheckBox* chkAtRest_ = nullptr;
    QCheckBox* chkMovement_ = nullptr;
    std::array<QCheckBox*, 6> chkAxisGood_{};
    QCheckBox* chkPulseIt_ = nullptr;
    TLedIndicator* ledGesturingCalibrate_ = nullptr;
    // Practice
    TInstructionsBox* memoPracticeTips_ = nullptr;
    QWebEngineView* webPractice_ = nullptr;
    std::array<QLabel*, 3> lblColumnTitles_{};
    std::array<TLedIndicator*, 3> ledColumns_{};
    std::array<QListWidget*, 3> lstColumns_{};
    QLabel* lblSelectedCommand_ = nullptr;
    QLabel* lblPracticeGesture_ = nullptr;
    QLabel* lblPracticeCommand_ = nullptr;
    QCheckBox* chkCorrect_ = nullptr;
    QProgressBar* barPracticeScore_ = nullptr;
    TLedIndicator* ledGesturingPractice_ = nullptr;
    // Map
    TWiiMotePicture* picture_ = nullptr;
    QRadioButton* radNormal_ = nullptr;
    QRadioButton* radShifted_ = nullptr;
    QWidget* grpLayer_ = nullptr;
    QLabel* lblSelectedButton_ = nullptr;
    QPushButton* cmdSaveMap_ = nullptr;
    // Play
    TInstructionsBox* memoPlayTips_ = nullptr;
    TLedIndicator* ledShifted_ = nullptr;
    TLedIndicator* ledButtonsHeld_ = nullptr;
    TLedIndicator* ledGesturingPlay_ = nullptr;
    QListWidget* lstPlayHistory_ = nullptr;
    QWidget* grpGestureAnalysis_ = nullptr;
    QLabel* lblPlayGesture_ = nullptr;
    QLabel* lblPlayCommand_ = nullptr;
    QProgressBar* barPlayScore_ = nullptr;
    // Debug
    QLineEdit* edtSigma_ = nullptr;
    QCheckBox* chkShowActivations_ = nullptr;
    // Record
    TGestureRecorder* recorder_ = nullptr;

    QTimer* timGesturingLight_ = nullptr;
    QTimer* timAtRest_ = nullptr;
    QTimer* timRumble_ = nullptr;
    QTimer* timPulser_ = nullptr;
};

} // namespace quillon
