#pragma once

#include "HeadlessRun.h"
#include "ScriptPlayControl.h"

#include <iosfwd>
#include <string>

namespace quillon {

class TQuillonSession;

// Plays a script without windows through the session's play control, which also follows other
// instances' start, stop and trigger broadcasts, and logs each block as it starts. Main thread.
class TScriptPlayer : public THeadlessRun, private TPlayControlListener {
    Q_OBJECT

public:
    // loopOverride: play in a loop whatever the script's own setting says.
    TScriptPlayer(TQuillonSession& session, std::ostream& out, std::ostream& err, bool loopOverride);
    ~TScriptPlayer() override;

    // Loads the script (a bare name is looked up in the robot's script folder); raises when missing.
    void loadScript(const std::string& nameOrPath);
    // Starts the engine and plays once it is ready; returns the exit code when playing has ended.
    int run();

private:
    void playModeChanged(TPlayMode mode) override;
    void blockStarted(const std::string& blockID) override;
    void waitingForTrigger() override;
    void scriptReplaced(const std::string& fileName) override;
    void triggered(const std::string& scriptName) override;

    bool loopOverride_;
};

} // namespace quillon
