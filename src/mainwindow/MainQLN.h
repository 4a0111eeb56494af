#pragma once

#include <QMainWindow>
#include <QStringList>

#include "RobotList.h"
#include "VoiceControlHost.h"
#include "WorkshopHost.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QWebEngineView;
class QTimer;

namespace quillon {

class TCommandDetails;
class TDBusInstanceBus;
class TIniFile;
class TfrmAbout;
class TfrmEditCommandDetails;
class TfrmISOBOTLab;
class TfrmManualViewer;
class TfrmScriptShop;
class TfrmTransfer;
class TfrmRawFilePlayer;
class TfrmStatusMessage;
class TWaveOutWrapper;
class TfrmVirtualRobot;
class TfrmVoiceControl;
class TfrmSkypeInterface;
class TfrmVideoHelp;
class TInstructionsBox;
class TQuillonSession;
class TWiiMap;
class TfrmHIDReader;
class TfrmWiiMapEditor;
class TfrmWiiMapCommandPicker;
class TfrmActivations;

// Quillon's main window and application controller: runs the start-up sequence for the configured
// robot (or hands over to Velloc on the first run), offers the module links, and shuts everything
// down once, in order.
class TfrmMain : public QMainWindow, public TWorkshopHost, public TVoiceControlHost {
    Q_OBJECT

public:
    explicit TfrmMain(QStringList arguments, QWidget* parent = nullptr);
    ~TfrmMain() override;

    bool startedUp() const { return startedUp_; }
    bool firstRun() const { return firstRun_; }
    std::string getCurrentRobotName() const { return currentRobotName_; }
    TQuillonSession* session() const { return session_.get(); }
    TInstructionsBox* tipsBox() const { return tipsBox_; }
    QLabel* link(const QString& caption) const;
    QWebEngineView* newsView() const { return news_; }

    TfrmAbout* aboutWindow() const { return about_; }
    TfrmScriptShop* workshop() const { return workshop_; }
    TfrmVoiceControl* voiceControl() const { return voiceControl_; }
    TfrmTransfer* transferWindow() const { return transfer_; }
    // The Virtual Robot window when the virtual robot is the transmitter, else null.
    TfrmVirtualRobot* virtualRobotWindow() const { return virtualRobot_; }
    TfrmSkypeInterface* skypeInterface() const { return skypeInterface_; }
    TWiiMap* wiiMap() const;
    TfrmHIDReader* hidReader() const { return hidReader_; }
    TfrmWiiMapEditor* wiiMapEditor() const { return wiiMapEditor_; }
    TfrmWiiMapCommandPicker* wiiMapCommandPicker() const { return wiiMapCommandPicker_; }
    TfrmActivations* activationsWindow() const { return activations_; }
    // "WiiMote Interface": the Wii map editor, whose start-up brings the remote to life.
    void showWiiMapEditor();
    // A command button of the Wii map command picker: the robot performs it, and it is the new choice.
    void doWiiMapCommandButtonClicked(const std::string& name);
    // "Skype Link": voice control in Skype-link mode, then the Skype link window.
    void startSkypeLink();
    bool isShuttingDown() const override { return shuttingDown_; }
    void showMainScreen() override;
    void showScriptEditor();
    void showTransfer();
    // Starts the speech engine (once) behind the please-wait window, then shows voice control.
    void startVoiceControlSystem();
    void playWaveFile(const std::string& fileName) override;
    std::string scriptStartBlock() const override;
    void voiceControlSystemReady() override;
    TfrmVideoHelp* videoHelpWindow() const { return videoHelp_; }
    TfrmEditCommandDetails* editCommandDetailsWindow() const { return editCommandDetails_; }
    TfrmISOBOTLab* isobotLab() const { return isobotLab_; }
    // Modal; from the "Edit Command Details" link and the timing menu item.
    void showEditCommandDetails();

    TRobot getCurrentRobot() const;
    TCommandDetails* getCurrentRobotHasSpecialUsageLabel(const std::string& label) const;
    // The device's code for a command; empty without a transmitter.
    std::string getTransmissionCode(const std::string& name) const;
    void setPlayCommandNow(const std::string& name);
    void setContinuousPlayCommandNow(const std::string& name);
    void displayStatus(const QString& text, int panel);
    // What the status bar says of the transmitter.
    QString transmitterText() const;
    // Tools > Preferences: the settings a user may change; those that can are applied at once.
    void showPreferences();
    // Help > Documentation: the manual in the program's own viewer.
    void showManual();
    TfrmManualViewer* manualViewer() const { return manualViewer_; }
    // Shows the general video list's first video for a topic (the VIDEO HELP buttons).
    void showVideoHelp(const std::string& topic) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void startUp();
    void runVelloc();
    // The virtual robot's window beside the Scripting Workshop's, neither covering the other.
    void placeVirtualRobot(const TIniFile& ini);
    // By then a window manager has framed the windows a start-up shows.
    static constexpr int kFramedAfterMs = 500;
    // The start-up warning about the transmitter, unless the user asked not to see it again.
    void warnAboutTransmitter(TIniFile& ini, const std::string& message);
    void chooseRobot();
    // Before Quillon ends: the workshop's script and the Wii map, when modified, are saved or discarded
    // as the user says; false when the user cancelled.
    bool mayEnd();
    void showTips(const std::string& document);
    void loadNewsPage(const TIniFile& ini, const std::string& signature);
    void shutDown();

    QStringList arguments_;
    std::string currentRobotName_;
    std::unique_ptr<TRobotList> robots_;
    std::unique_ptr<TDBusInstanceBus> bus_;
    std::unique_ptr<TQuillonSession> session_;
    TInstructionsBox* tipsBox_ = nullptr;
    QWebEngineView* news_ = nullptr;
    QTimer* timWhoIsHere_ = nullptr;
    std::vector<QLabel*> statusPanels_;
    // Which transmitter the commands leave through, or the virtual robot.
    QLabel* transmitterLabel_ = nullptr;
    TfrmManualViewer* manualViewer_ = nullptr;
    TfrmAbout* about_ = nullptr;
    TfrmVideoHelp* videoHelp_ = nullptr;
    TfrmScriptShop* workshop_ = nullptr;
    TfrmVoiceControl* voiceControl_ = nullptr;
    TfrmTransfer* transfer_ = nullptr;
    TfrmVirtualRobot* virtualRobot_ = nullptr;
    QAction* actVirtualRobot_ = nullptr;
    TfrmSkypeInterface* skypeInterface_ = nullptr;
    TfrmHIDReader* hidReader_ = nullptr;
    TfrmWiiMapEditor* wiiMapEditor_ = nullptr;
    TfrmWiiMapCommandPicker* wiiMapCommandPicker_ = nullptr;
    TfrmActivations* activations_ = nullptr;
    bool openSkypeWhenVoiceReady_ = false;
    TfrmStatusMessage* statusWindow_ = nullptr;
    TWaveOutWrapper* waveOut_ = nullptr;
    TfrmRawFilePlayer* rawFilePlayer_ = nullptr;
    TfrmEditCommandDetails* editCommandDetails_ = nullptr;
    TfrmISOBOTLab* isobotLab_ = nullptr;
    bool shuttingDown_ = false;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool firstRun_ = false;
    bool shutDownDone_ = false;
};

} // namespace quillon
