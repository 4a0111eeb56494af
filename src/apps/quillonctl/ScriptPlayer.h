#pragma once

#include "ScriptPlayControl.h"
#include "WindowMessages.h"

#include <QObject>

#include <iosfwd>
#include <string>

class QSocketNotifier;
class QTimer;

namespace quillon {

class TQuillonSession;

// Plays a script without windows through the session's play control, which also follows other
// instances' start, stop and trigger broadcasts; takes part in the census and logs each block as it
// starts. Lives on the main thread.
class TScriptPlayer : public QObject, public TMessageTarget, private TPlayControlListener {
    Q_OBJECT

public:
    // loopOverride: play in a loop whatever the script's own setting says.
    TScriptPlayer(TQuillonSession& session, std::ostream& out, std::ostream& err, bool loopOverride);
    ~TScriptPlayer() override;

    // Loads the script (a bare name is looked up in the robot's script folder); raises when missing.
    void loadScript(const std::string& nameOrPath);
    // Starts the engine and plays once it is ready; returns the exit code when playing has ended.
    int run();

    // Any thread: handled on the main thread.
    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override;

private:
    void playModeChanged(TPlayMode mode) override;
    void blockStarted(const std::string& blockID) override;
    void waitingForTrigger() override;
    void scriptReplaced(const std::string& fileName) override;
    void triggered(const std::string& scriptName) override;
    void printStartedBlocks();
    void interrupted();
    void whoIsHere();

    TQuillonSession& session_;
    std::ostream& out_;
    std::ostream& err_;
    bool loopOverride_;
    int exitCode_ = 0;
    std::string census_;
    QTimer* whoIsHereTimer_ = nullptr;
    QSocketNotifier* interruptNotifier_ = nullptr;
};

} // namespace quillon
