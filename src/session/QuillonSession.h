#pragma once

#include "DataLayout.h"
#include "InfraredDevice.h"
#include "InstanceMessenger.h"
#include "LiveCommandPort.h"
#include "Microphone.h"
#include "PassParameters.h"
#include "RobosapienCommands.h"
#include "RobotDataPreparation.h"
#include "RobotList.h"
#include "ScriptDocument.h"
#include "ScriptDocumentLock.h"
#include "TransmitObject.h"
#include "UirtDriverLibrary.h"
#include "VideoHelpManager.h"
#include "VirtualRobotDevice.h"
#include "VoiceCommandToScript.h"

#include <memory>
#include <string>

namespace quillon {

class TPlaySapienThread;
class TRecoThread;
class TCallerInput;
class TScriptPlayControl;
struct TSkypeServices;
class TVoiceInput;
class TWiiInput;

// The objects that live for a whole run with one robot, built in the start-up order and freed in
// the shut-down order: the robot's prepared data, command database, transmitter, transmit object,
// script document with its lock, instance messenger and playback engine. Free of any window, so the
// main window and the command-line tool share it.
class TQuillonSession {
public:
    // Runs the start-up steps that need no window; the playback engine is created but not started.
    // Raises with the step's message when one fails (a code table lacking a command, for example).
    // `devices` says which transmitters detection may take, unless quillon.ini chooses the virtual
    // robot.
    TQuillonSession(const TRobotList& robots, const std::string& robotName,
                    const TDynamicStringArray& arguments, TInstanceBus* bus, int32_t processID,
                    TDeviceChoice devices = TDeviceChoice::realOnly);
    ~TQuillonSession();
    TQuillonSession(const TQuillonSession&) = delete;
    TQuillonSession& operator=(const TQuillonSession&) = delete;

    void startPlayThread();
    // Resumes the recognition thread, which opens the speech engine; voice control does it when the
    // user first starts it. Later calls do nothing.
    void startRecoThread();
    // Halts the engine, stops every thread and frees the run-long objects in order; runs once.
    void shutDown();

    // Where every live input hands its commands to the playback engine.
    TLiveCommandPort& liveCommands() { return *liveCommands_; }

    // Only essential commands' phrases go to the recogniser (a remote caller's reduced vocabulary).
    bool reducedVocabulary() const { return reducedVocabulary_; }
    void setReducedVocabulary(bool on) { reducedVocabulary_ = on; }

    const std::string& robotName() const { return robotName_; }
    const TRobotList& robots() const { return robots_; }
    TRobot robot() const;
    const TDataLayout& layout() const { return layout_; }
    const TPassParameters& passParameters() const { return passParameters_; }
    const TRobotWorkingFiles& workingFiles() const { return workingFiles_; }
    TRobosapienCommands& commandDatabase() { return *commandDatabase_; }
    TInfraredDevice* infraredDevice() { return detection_.device.get(); }
    // The transmitter when it is the virtual robot, else null.
    TVirtualRobotDevice* virtualRobot() {
        return dynamic_cast<TVirtualRobotDevice*>(detection_.device.get());
    }
    // "(none)" when a transmitter was found, else the warning to show.
    const std::string& deviceMessage() const { return detection_.message; }
    const std::string& aboutDeviceLabel() const { return detection_.aboutLabel; }
    TTransmitObject& transmitObject() { return *transmitObject_; }
    TScriptDocument& scriptDocument() { return scriptDocument_; }
    TScriptDocumentLock& documentLock() { return documentLock_; }
    TInstanceMessenger& messenger() { return *messenger_; }
    TVoiceCommandToScript& voiceToScript() { return voiceToScript_; }
    const std::string& voiceToScriptFileName() const { return voiceToScriptFileName_; }
    // The robot's command-to-video map and the general video list; null when the file is missing.
    const TVideoHelpManager* videoHelpMap() const { return videoHelpMap_.get(); }
    const TVideoHelpManager* videoHelpList() const { return videoHelpList_.get(); }
    TPlaySapienThread& playThread() { return *playThread_; }
    // The only user of the speech server; created suspended.
    TRecoThread& recoThread() { return *recoThread_; }
    // Plays, stops and replaces the current script for every window and the headless player.
    TScriptPlayControl& playControl() { return *playControl_; }
    // The Wii remote as a live input, made on first use (it loads the robot's Wii map, which raises
    // when the file is bad). Main thread only.
    TWiiInput& wiiInput();
    // Voice as a live input, on the microphone the program's assembly brings (the windows' recorder,
    // the headless listener's); once, before voiceInput(). shuttingDown: the program is shutting down.
    TVoiceInput& assembleVoiceInput(std::unique_ptr<TMicrophone> microphone,
                                    TMicrophone::TShutdownStatus shuttingDown);
    // Raises when it was not assembled.
    TVoiceInput& voiceInput();
    // A remote caller as a live input, through the platform's Skype services; after the voice input,
    // once.
    TCallerInput& assembleCallerInput(const TSkypeServices& services);

private:
    const TRobotList& robots_;
    const std::string robotName_;
    TDataLayout layout_;
    TPassParameters passParameters_;
    TRobotWorkingFiles workingFiles_;
    std::unique_ptr<TRobosapienCommands> commandDatabase_;
    std::unique_ptr<TVideoHelpManager> videoHelpMap_;
    std::unique_ptr<TVideoHelpManager> videoHelpList_;
    TUirtDriverLibrary uirtLibrary_;
    TDeviceDetection detection_;
    std::unique_ptr<TTransmitObject> transmitObject_;
    TVoiceCommandToScript voiceToScript_;
    std::string voiceToScriptFileName_;
    TScriptDocument scriptDocument_;
    TScriptDocumentLock documentLock_;
    std::unique_ptr<TInstanceMessenger> messenger_;
    std::unique_ptr<TPlaySapienThread> playThread_;
    std::unique_ptr<TLiveCommandPort> liveCommands_;
    std::unique_ptr<TScriptPlayControl> playControl_;
    std::unique_ptr<TRecoThread> recoThread_;
    std::unique_ptr<TWiiInput> wiiInput_;
    std::unique_ptr<TVoiceInput> voiceInput_;
    std::unique_ptr<TCallerInput> callerInput_;
    bool recoThreadStarted_ = false;
    bool playThreadStarted_ = false;
    bool shutDownDone_ = false;
    bool reducedVocabulary_ = false;
};

} // namespace quillon
