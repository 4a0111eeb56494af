/*
 * Plays a script without windows and reports its progress. The constructor registers the player
 * with the session's play control and the destructor removes it, so the callbacks below arrive
 * only while the object lives. run() passes exec() the call that starts playing. playModeChanged
 * ends the run with finish(0) once the mode falls back to idle. Before returning the exit code,
 * run waits a bounded time for the play thread to take the stop and for any infrared device to go
 * idle. The other callbacks print progress or, with the override set, turn looping back on.
 */
#include "ScriptPlayer.h"

#include "InfraredDevice.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "SharedConstants.h"
#include "Trace.h"

#include <ostream>

namespace quillon {

namespace {

// Bounds each of the two waits in run(), so a stop that never arrives delays the exit by about
// four seconds at most.
constexpr std::chrono::seconds kStopTimeout{2};

} // namespace

TScriptPlayer::TScriptPlayer(TQuillonSession& session, std::ostream& out, std::ostream& err,
                             bool loopOverride)
    : THeadlessRun(session, out, err), loopOverride_(loopOverride) {
    session_.playControl().addListener(this);
}

TScriptPlayer::~TScriptPlayer() {
    session_.playControl().removeListener(this);
}

void TScriptPlayer::loadScript(const std::string& nameOrPath) {
    // A name with no slash is taken as a script of the current robot and expanded through the data
    // layout; anything holding a slash, such as "scripts/wave", is used as given.
    const std::string fileName = nameOrPath.find('/') == std::string::npos
                                     ? session_.layout().buildScriptFilespec(session_.robotName(), nameOrPath)
                                     : nameOrPath;
    session_.playControl().loadScript(fileName);
    // Reads loop() after the load, so the line shows the setting the load left in place.
    out_ << "Script " << fileName << (session_.playControl().loop() ? " (looping)" : "") << "\n"
         << std::flush;
}

int TScriptPlayer::run() {
    const int exitCode = exec([this] { session_.playControl().startPlayingTheScript(); });
    // The stop that ends playing goes through the engine: it reaches the robot before the run ends.
    session_.playThread().waitUntilLiveCommandTaken(kStopTimeout);
    if (TInfraredDevice* device = session_.infraredDevice()) {
        device->waitUntilIdle(kStopTimeout);
    }
    return exitCode;
}

void TScriptPlayer::playModeChanged(TPlayMode mode) {
    // Only the return to idle ends the run; printStartedBlocks runs first so blocks started just
    // before the end are listed before the closing line.
    if (mode == pmIdle) {
        printStartedBlocks();
        out_ << "Playing has ended.\n" << std::flush;
        finish(0);
    }
}

void TScriptPlayer::blockStarted(const std::string&) {
    printStartedBlocks();
}

void TScriptPlayer::waitingForTrigger() {
    printStartedBlocks();
    out_ << "Waiting for a trigger from another instance.\n" << std::flush;
}

void TScriptPlayer::scriptReplaced(const std::string&) {
    // Applied again on every replacement, because the header promises looping whatever the new
    // script's own setting says.
    if (loopOverride_) {
        session_.playControl().setLoop(true);
    }
}

void TScriptPlayer::triggered(const std::string& scriptName) {
    // An empty name is reported as going on with what was already loaded; a name is reported as
    // the script now playing.
    if (scriptName.empty()) {
        out_ << "Triggered: going on.\n" << std::flush;
    } else {
        out_ << "Triggered: playing " << scriptName << "\n" << std::flush;
    }
}

} // namespace quillon
