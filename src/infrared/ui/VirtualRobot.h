#pragma once

#include "VirtualRobotDevice.h"

#include <QWidget>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace quillon {

class TRobosapienCommands;
class TVirtualRobotView;

// The Virtual Robot window: the robot's drawing, which shows each command as it arrives, and a
// timeline of the last commands with their times. What it shows is what the virtual robot decoded
// from the frames the transmitter layer made. Frames reach it on the sender thread, which queues
// them; the main thread shows them.
class TfrmVirtualRobot : public QWidget, private TVirtualRobotListener {
    Q_OBJECT

public:
    static constexpr int kTimelineLength = 100;
    // Timeline items carry the command's name and its time in milliseconds since the window's
    // first command.
    static constexpr int kCommandRole = Qt::UserRole;
    static constexpr int kElapsedRole = Qt::UserRole + 1;
    static constexpr QSize kDesignedSize{780, 480};
    // The least width the window is given beside other windows.
    static constexpr int kLeastWidth = 340;

    TfrmVirtualRobot(TVirtualRobotDevice& device, const TRobosapienCommands& commands,
                     const std::string& robotName, QWidget* parent = nullptr);
    ~TfrmVirtualRobot() override;

    TVirtualRobotView* view() const { return view_; }
    QListWidget* timeline() const { return lstTimeline_; }
    // Narrow: the timeline below the robot rather than beside it.
    void setNarrow(bool narrow);

private:
    void frameReceived(const TVirtualRobotFrame& frame) override;
    void showArrivedFrames();
    void showFrame(const TVirtualRobotFrame& frame);

    TVirtualRobotDevice& device_;
    const TRobosapienCommands& commands_;
    TVirtualRobotView* view_ = nullptr;
    QListWidget* lstTimeline_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    class QBoxLayout* layout_ = nullptr;
    // Guards arrived_: frames the sender thread handed over and the main thread has not shown yet.
    std::mutex arrivedMutex_;
    std::vector<TVirtualRobotFrame> arrived_;
    // Main thread only.
    QListWidgetItem* lastItem_ = nullptr;
    int lastFrames_ = 0;
    int frames_ = 0;
    bool started_ = false;
    std::chrono::steady_clock::time_point first_;
    std::chrono::steady_clock::time_point previous_;
};

} // namespace quillon
