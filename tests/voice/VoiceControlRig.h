#pragma once

// Voice control as the main window builds it, for the window tests that need it: a real session of
// ROBOSAPIEN_V1 (its transmitter the emulated LEGO tower the test provides), the workshop filling the
// voice control's command tabs, the speech engine started, and the voice control window, not shown yet.

#include "QuillonSession.h"
#include "RecoThread.h"
#include "RecordingBus.h"
#include "RobotList.h"
#include "ScriptShop.h"
#include "VoiceControl.h"
#include "VoiceControlHost.h"
#include "VoiceInput.h"
#include "WaveOutWrapper.h"
#include "WaveRecord.h"
#include "WorkshopHost.h"

#include <QtTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillon::testbed {

// The main window's part: it counts the engine's ready calls and keeps the sounds asked for.
struct VoiceTestHost : TVoiceControlHost, TWorkshopHost {
    bool isShuttingDown() const override { return false; }
    void showMainScreen() override {}
    void showVideoHelp(const std::string&) override {}
    void playWaveFile(const std::string& fileName) override {
        played.push_back(fileName);
        if (player != nullptr) {
            player->playWaveFile(TWaveOutWrapper::kWaveMapper, fileName);
        }
    }
    std::string scriptStartBlock() const override { return {}; }
    void voiceControlSystemReady() override { ++readyCount; }
    std::vector<std::string> played;
    int readyCount = 0;
    // The main window's player, when the sound is to be played for real.
    TWaveOutWrapper* player = nullptr;
};

// The voices a phrase is tried in, one after the other, until the robot obeys: voices built from recorded
// speech first, as a microphone hears people, then a formant voice.
inline const char* const kVoices[] = {"flite:kal16", "festival:kal_diphone", "flite:awb", "en-us"};

class VoiceControlRig {
protected:
    // Session, workshop and voice control window, with the speech engine running; a failure fails the
    // test (QTest::currentTestFailed() tells).
    void openVoiceControl() {
        using namespace std::chrono_literals;
        robots_ = std::make_unique<TRobotList>();
        session_ = std::make_unique<TQuillonSession>(*robots_, "ROBOSAPIEN_V1", TDynamicStringArray{"-NOUSB"},
                                                     &bus_, 4242);
        session_->startPlayThread();
        shop_ = std::make_unique<TfrmScriptShop>(*session_, host_);
        TVoiceInput& input = session_->assembleVoiceInput(std::make_unique<TfrmWaveRecord>(), {});
        voice_ = std::make_unique<TfrmVoiceControl>(*session_, input, host_);
        shop_->addCommandTabHost(voice_.get());
        shop_->show();
        QVERIFY(QTest::qWaitFor([&] { return shop_->startedUp(); }, 5000));
        shop_->hide();
        session_->startRecoThread();
        QVERIFY2(session_->recoThread().waitForReady(30s), session_->recoThread().failure().c_str());
    }

    // Shows the voice control window and waits until the engine said it is ready.
    void showVoiceControl() {
        voice_->show();
        QVERIFY(QTest::qWaitFor([&] { return voice_->startedUp() && host_.readyCount == 1; }, 30000));
    }

    void closeVoiceControl() {
        voice_.reset();
        shop_.reset();
        session_.reset();
        robots_.reset();
    }

    std::unique_ptr<TRobotList> robots_;
    TRecordingBus bus_;
    std::unique_ptr<TQuillonSession> session_;
    VoiceTestHost host_;
    std::unique_ptr<TfrmScriptShop> shop_;
    std::unique_ptr<TfrmVoiceControl> voice_;
};

} // namespace quillon::testbed
