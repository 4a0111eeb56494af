#pragma once

// A real session for ROBOSAPIEN_V1 on an emulated LEGO tower, whose stop command is called "Halt" so
// that what must be found by its label is not found by its name. The engine's and the instance
// messenger's messages are collected and handed to the play control on request, as the main thread's
// loop would.

#include "EmulatedLegoTower.h"
#include "InstanceMessenger.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "RecordingBus.h"
#include "RecordingMessageTarget.h"
#include "RobotList.h"
#include "ScriptPlayControl.h"
#include "TempTree.h"
#include "TextHelpers.h"
#include "WorkerExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

namespace quillon::testbed {

inline constexpr uint32_t kWalkCode = 134;
inline constexpr uint32_t kStopCode = 142;
inline constexpr uint32_t kBurpCode = 194;

class SessionTestbed : public ::testing::Test {
protected:
    SessionTestbed() {
        using namespace std::chrono_literals;
        tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
        for (const char* file : {"codes/ROBOSAPIEN_V1-codes.txt", "codes/ROBOSAPIEN_V1-lego-serial.txt",
                                 "codes/ROBOSAPIEN_V1-uirt.txt"}) {
            std::string text = tree.read(file);
            text = ReplaceString(text, "ITEM: Stop, 500, Stop,", "ITEM: Halt, 500, Halt,");
            text = ReplaceString(text, "\nStop=", "\nHalt=");
            tree.write(file, text);
        }
        setWorkerExceptionHandler([this](const std::string& message) {
            const std::lock_guard lock(errorMutex);
            errors.push_back(message);
        });
        robots = std::make_unique<TRobotList>();
        session = std::make_unique<TQuillonSession>(*robots, "ROBOSAPIEN_V1", TDynamicStringArray{"-NOUSB"},
                                                    &bus, 4242);
        session->playThread().setWorkshopWindow(&mailbox);
        session->messenger().setWorkshop(&mailbox);
        session->startPlayThread();
    }

    ~SessionTestbed() override {
        session.reset();
        setWorkerExceptionHandler(nullptr);
    }

    TScriptPlayControl& control() { return session->playControl(); }

    std::string script(const std::string& name, const std::string& text) {
        const std::string path = tree.userPath("data/ROBOSAPIEN_V1/script_files/default/" + name);
        tree.write(path, text);
        return path;
    }

    // Hands the messages posted so far to the play control until done() holds.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            const auto posted = mailbox.messages();
            for (; handled < posted.size(); ++handled) {
                control().handleMessage(posted[handled].message, posted[handled].wParam,
                                        posted[handled].lParam);
            }
            if (done()) {
                break;
            }
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Hands the posted messages on for a while, so that what they cause has time to reach the tower.
    void pumpFor(std::chrono::milliseconds period) {
        const auto end = std::chrono::steady_clock::now() + period;
        pumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, period + std::chrono::seconds(1));
    }

    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> result;
        for (const auto& frame : tower.frames()) {
            result.push_back(frame.code);
        }
        return result;
    }

    std::vector<std::string> errorsSoFar() {
        const std::lock_guard lock(errorMutex);
        return errors;
    }

    TempTree tree;
    EmulatedLegoTower tower{"/dev/ttyS2"};
    std::unique_ptr<TRobotList> robots;
    TRecordingBus bus;
    TRecordingMessageTarget mailbox;
    std::unique_ptr<TQuillonSession> session;
    size_t handled = 0;
    std::mutex errorMutex;
    std::vector<std::string> errors;
};

} // namespace quillon::testbed
