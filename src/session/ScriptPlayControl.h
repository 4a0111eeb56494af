#pragma once

#include "ScriptFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

class TQuillonSession;

// Whoever shows or follows the current script: the workshop, the windows that play scripts by
// voice, remote or call, the headless player. Called on the main thread.
class TPlayControlListener {
public:
    enum TPlayMode { pmIdle = 0, pmPaused = 1, pmPlaying = 2 };

    virtual ~TPlayControlListener() = default;
    virtual void playModeChanged(TPlayMode /*mode*/) {}
    // The engine has just started a block's command.
    virtual void blockStarted(const std::string& /*blockID*/) {}
    // The engine halted at a block that waits for another instance's trigger.
    virtual void waitingForTrigger() {}
    // Another script took the current one's place (its file name), or New emptied it (empty name).
    virtual void scriptReplaced(const std::string& /*fileName*/) {}
    // Another instance's trigger was accepted: the script it plays, or empty when it releases a
    // block that waits for it.
    virtual void triggered(const std::string& /*scriptName*/) {}
};

// The one place that plays, stops, pauses, resumes and replaces the current script, and that acts
// on the playback engine's and other instances' messages about it. The script document and the
// engine belong to the session; windows only ask. Main thread only.
class TScriptPlayControl {
public:
    using TPlayMode = TPlayControlListener::TPlayMode;
    static constexpr TPlayMode pmIdle = TPlayControlListener::pmIdle;
    static constexpr TPlayMode pmPaused = TPlayControlListener::pmPaused;
    static constexpr TPlayMode pmPlaying = TPlayControlListener::pmPlaying;

    explicit TScriptPlayControl(TQuillonSession& session);
    TScriptPlayControl(const TScriptPlayControl&) = delete;
    TScriptPlayControl& operator=(const TScriptPlayControl&) = delete;

    void addListener(TPlayControlListener* listener);
    void removeListener(TPlayControlListener* listener);

    // Plays from the given block, or from the top when it is empty; ignored while playing.
    void startPlayingTheScript(const std::string& fromBlock = {});
    // Halts playing and sends the robot its stop command, unless that was the last live command.
    void stopPlayingTheScript();
    void pauseTheScript();
    void resumeTheScript();
    // The Play and Stop buttons: the same, and every other instance is told.
    void playAndBroadcast(const std::string& fromBlock);
    void stopAndBroadcast();

    // Reads the script aside and only then puts it in place of the current one; a script that fails
    // to load leaves everything as it was. While playing, the engine goes on from the new top.
    void loadScript(const std::string& fileName);
    // Pauses, loads the script and plays it from its top; on failure the old script plays on.
    void changeScript(const std::string& fileName);
    // An empty script (the start block only).
    void newScript();

    // The current script's loop setting: read from its file, changed by the user.
    bool loop() const { return loop_; }
    void setLoop(bool loop);

    // Acts on one of the engine's or the instance messenger's messages; false when it is none of
    // those.
    bool handleMessage(uint32_t message, uint32_t wParam, uint32_t lParam);

    TPlayMode playMode() const { return playMode_; }

private:
    void setPlayMode(TPlayMode mode);
    // sendStop: the robot is sent its stop command (unless that was the last live command).
    void endPlaying(bool sendStop);
    // Puts a script read aside in place of the current one, under the document lock.
    void install(TScriptFileContent content, const std::string& fileName, bool restartEngine);
    void triggerFromAnotherInstance(uint32_t wParam, uint32_t lParam);
    void sendStopUnlessLastLive();
    template <class Call> void notify(Call call);

    TQuillonSession& session_;
    std::vector<TPlayControlListener*> listeners_;
    TPlayMode playMode_ = pmIdle;
    bool loop_ = false;
    // The engine's number of the run started last.
    uint32_t run_ = 0;
};

} // namespace quillon
