/*
 * Builds the run-long objects for one robot in dependency order and tears them down in reverse.
 * The constructor prepares the robot's data, loads its commands, detects a transmitter and creates
 * the messenger, playback engine, live command port, play control and a suspended recognition
 * thread. The Wii, voice and caller inputs are made later on demand. Voice must come before
 * caller, because the caller input takes the voice input. shutDown runs once, also from the
 * destructor, removing the inputs, stopping the threads and then freeing what they used.
 */
#include "QuillonSession.h"

#include "AppPaths.h"
#include "CallerInput.h"
#include "FileHelpers.h"
#include "PlaySapienThread.h"
#include "QuillonError.h"
#include "RecoThread.h"
#include "RobotList.h"
#include "ScriptPlayControl.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "VoiceInput.h"
#include "WiiInput.h"

namespace quillon {

namespace {

void step(const char* text) {
    trace("main", text);
}

} // namespace

TQuillonSession::TQuillonSession(const TRobotList& robots, const std::string& robotName,
                                 const TDynamicStringArray& arguments, TInstanceBus* bus, int32_t processID,
                                 TDeviceChoice devices)
    // The list's spelling: file names on Linux tell letter cases apart.
    : robots_(robots), robotName_(robots.getRobotByName(robotName).robotName), layout_(robots),
      passParameters_(layout_) {
    // The working files come first because the command database below reads its codes file.
    workingFiles_ = prepareRobotData(layout_, robotName_);
    step("Creating the script document object.");
    // The document starts with a special start block, which the structure check skips and which
    // blocks name through kStartBlockID.
    scriptDocument_.newCommandBlock(TScriptDocument::kStartBlockID).isSpecial = true;
    step("Loading the robot command codes file.");
    commandDatabase_ = std::make_unique<TRobosapienCommands>(robotName_, workingFiles_.codesFile);
    // Both video help managers are optional and stay null when their file is missing.
    const std::string commandVideos = robotCodesPath() + layout_.robotNameToVideoHelpMapFilename(robotName_);
    if (fileExists(commandVideos)) {
        videoHelpMap_ = std::make_unique<TVideoHelpManager>(robotName_, commandVideos);
    }
    const std::string generalVideos = robotCodesPath() + VIDEO_HELP_LIST_FILE;
    if (fileExists(generalVideos)) {
        videoHelpList_ = std::make_unique<TVideoHelpManager>(robotName_, generalVideos);
    }
    step("Initializing infrared device.");
    detection_ = TInfraredDevice::initDevice(robotName_, arguments, uirtLibrary_,
                                             TInfraredDevice::choiceFromSettings(devices));
    if (detection_.device) {
        // Every command name goes through the device once, so a failure for any command shows up
        // while the session is built.
        for (int i = 0; i < commandDatabase_->getCommandCount(); ++i) {
            detection_.device->commandNameToTransmitCode(
                commandDatabase_->getCommandDetailsByIndex(i).commandName);
        }
    }
    step("Creating a mail object.");
    step("Loading the voice command to script table.");
    voiceToScriptFileName_ = layout_.buildScriptFilespec(robotName_, "voice-to-script.txt");
    // A missing voice-to-script file leaves the table empty, while its file name is kept.
    if (fileExists(voiceToScriptFileName_)) {
        voiceToScript_.LoadFromFile(voiceToScriptFileName_);
    }
    step("Creating the transmit object.");
    // The transmit object gets a null device when detection found none.
    transmitObject_ = std::make_unique<TTransmitObject>(detection_.device.get(), *commandDatabase_);
    step("Initializing thread objects.");
    messenger_ = std::make_unique<TInstanceMessenger>(bus, robots_, passParameters_, robotName_, processID);
    step("Creating the play thread in a suspended state.");
    // The play thread shares the document and its lock with the windows; it runs only after
    // startPlayThread.
    playThread_ = std::make_unique<TPlaySapienThread>(scriptDocument_, *commandDatabase_, *transmitObject_,
                                                      documentLock_, messenger_.get());
    liveCommands_ = std::make_unique<TLiveCommandPort>(*playThread_);
    playControl_ = std::make_unique<TScriptPlayControl>(*this);
    step("Creating the voice reco thread in a suspended state.");
    // The recognition thread is created suspended and runs only once startRecoThread is called.
    recoThread_ = std::make_unique<TRecoThread>(true);
}

TQuillonSession::~TQuillonSession() {
    shutDown();
}

TRobot TQuillonSession::robot() const {
    return robots_.getRobotByName(robotName_);
}

void TQuillonSession::startPlayThread() {
    step("Starting the play thread.");
    playThread_->start();
    playThreadStarted_ = true;
}

void TQuillonSession::startRecoThread() {
    if (!recoThreadStarted_) {
        recoThreadStarted_ = true;
        recoThread_->start();
    }
}

TWiiInput& TQuillonSession::wiiInput() {
    if (!wiiInput_) {
        // The Wii input is made on first use, so a bad Wii map raises at that call rather than at
        // start-up.
        wiiInput_ = std::make_unique<TWiiInput>(*this);
    }
    return *wiiInput_;
}

TVoiceInput& TQuillonSession::assembleVoiceInput(std::unique_ptr<TMicrophone> microphone,
                                                 TMicrophone::TShutdownStatus shuttingDown) {
    // A second assembly raises rather than replacing an input that others already hold.
    if (voiceInput_) {
        throw EQuillonError("(TQuillonSession.assembleVoiceInput) The voice input is assembled already.");
    }
    voiceInput_ = std::make_unique<TVoiceInput>(*this, std::move(microphone), std::move(shuttingDown));
    return *voiceInput_;
}

TVoiceInput& TQuillonSession::voiceInput() {
    if (!voiceInput_) {
        throw EQuillonError("(TQuillonSession.voiceInput) The voice input was not assembled.");
    }
    return *voiceInput_;
}

TCallerInput& TQuillonSession::assembleCallerInput(const TSkypeServices& services) {
    if (callerInput_) {
        throw EQuillonError("(TQuillonSession.assembleCallerInput) The caller input is assembled already.");
    }
    // voiceInput() raises when voice is not assembled yet, which enforces the order voice first,
    // caller second.
    callerInput_ = std::make_unique<TCallerInput>(*this, voiceInput(), services);
    return *callerInput_;
}

void TQuillonSession::shutDown() {
    // The flag lets the destructor run after an explicit shutDown without stopping anything twice.
    if (shutDownDone_) {
        return;
    }
    shutDownDone_ = true;
    // The remote's read threads stop before the commands they would send have nowhere to go.
    wiiInput_.reset();
    // The caller goes before the voice input it feeds; the listening ends while the recognition
    // thread can still end its utterance.
    callerInput_.reset();
    voiceInput_.reset();
    if (recoThread_) {
        recoThread_->terminate();
    }
    if (playThread_) {
        // Play is halted before the thread is stopped and joined, so it ends before the objects it
        // uses are freed below.
        playThread_->setHaltPlay(true);
        playThread_->stopAndJoin();
    }
    // The engine goes before what it uses; the transmitter's thread stops with the device.
    playControl_.reset();
    liveCommands_.reset();
    playThread_.reset();
    recoThread_.reset();
    messenger_.reset();
    transmitObject_.reset();
    detection_.device.reset();
    commandDatabase_.reset();
    videoHelpMap_.reset();
    videoHelpList_.reset();
}

} // namespace quillon
