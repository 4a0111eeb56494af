/*
 * Builds the Virtual Robot window and turns each frame that the device reports into a status line,
 * a timeline entry and a move of the robot drawing. frameReceived can run on another thread. It
 * only queues the frame under arrivedMutex_ and posts showArrivedFrames to the window's own
 * thread, which drains the queue and calls showFrame for each frame. showFrame either folds a
 * repeated frame into the last timeline item and lengthens the view's move, or adds a new item and
 * starts a new move. The window registers with the device at the end of the constructor and
 * unregisters in the destructor.
 */
#include "VirtualRobot.h"

#include "QtColor.h"
#include "RobosapienCommands.h"
#include "VirtualRobotView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTime>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Holds an item's text without any repeat suffix, so each repeat rewrites the " xN" suffix instead
// of appending another one.
constexpr int kTextRole = Qt::UserRole + 2;

// Signed whole milliseconds, truncated by duration_cast, and negative when to comes before from.
qint64 millisecondsBetween(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

TfrmVirtualRobot::TfrmVirtualRobot(TVirtualRobotDevice& device, const TRobosapienCommands& commands,
                                   const std::string& robotName, QWidget* parent)
    : QWidget(parent), device_(device), commands_(commands) {
    setObjectName("frmVirtualRobot");
    setWindowTitle(QString("Virtual Robot - %1").arg(QString::fromStdString(robotName)));
    auto* layout = new QHBoxLayout(this);
    layout_ = layout;
    view_ = new TVirtualRobotView(TVirtualRobotView::shapeOfRobot(robotName), this);
    // The stretch factors 3 and 2 give the drawing the larger share of spare space beside the side
    // column.
    layout->addWidget(view_, 3);
    auto* side = new QVBoxLayout();
    side->addWidget(new QLabel("<b>Last commands</b>", this));
    lstTimeline_ = new QListWidget(this);
    lstTimeline_->setObjectName("lstTimeline");
    lstTimeline_->setMinimumWidth(kLeastWidth - 40);
    lstTimeline_->setSelectionMode(QAbstractItemView::NoSelection);
    side->addWidget(lstTimeline_, 1);
    lblStatus_ = new QLabel("No signal received yet.", this);
    lblStatus_->setObjectName("lblStatus");
    lblStatus_->setWordWrap(true);
    side->addWidget(lblStatus_);
    layout->addLayout(side, 2);
    resize(kDesignedSize);
    // Registered last, once every widget that showFrame touches exists, because frames can arrive
    // as soon as the listener is added.
    device_.addListener(this);
}

void TfrmVirtualRobot::setNarrow(bool narrow) {
    // Only the direction changes, so the same stretch factors then share height instead of width.
    layout_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

TfrmVirtualRobot::~TfrmVirtualRobot() {
    // Unregistering here stops the device from calling frameReceived on a window that is being
    // destroyed.
    device_.removeListener(this);
}

void TfrmVirtualRobot::frameReceived(const TVirtualRobotFrame& frame) {
    bool first = false;
    {
        const std::lock_guard lock(arrivedMutex_);
        // An empty queue means no showArrivedFrames call is pending, because the last one swapped
        // the queue out, so this frame must post a new one; frames pushed onto a non-empty queue
        // ride on the pending call.
        first = arrived_.empty();
        arrived_.push_back(frame);
    }
    // One call shows every frame that came until it runs.
    if (first) {
        // Queued, so showFrame and every widget call run on the window's own thread, never on the
        // caller's.
        QMetaObject::invokeMethod(this, &TfrmVirtualRobot::showArrivedFrames, Qt::QueuedConnection);
    }
}

void TfrmVirtualRobot::showArrivedFrames() {
    std::vector<TVirtualRobotFrame> frames;
    {
        const std::lock_guard lock(arrivedMutex_);
        // Swapping empties arrived_ while the lock is held, so a frame that arrives while these
        // are drawn finds it empty and posts the next call; the widgets are updated outside the
        // lock.
        frames.swap(arrived_);
    }
    for (const TVirtualRobotFrame& frame : frames) {
        showFrame(frame);
    }
}

void TfrmVirtualRobot::showFrame(const TVirtualRobotFrame& frame) {
    ++frames_;
    // The code in upper-case hex with a $ prefix, e.g. 0xA3 gives "$A3"; a frame with no decoded
    // code shows "?".
    const QString shortCode = frame.code ? "$" + QString::number(frame.code->code, 16).toUpper() : "?";
    const QString code = frame.code ? QString("%1 (%2 bits)").arg(shortCode).arg(frame.code->bitCount)
                                    : QString("no robot frame");
    lblStatus_->setText(QString("Signals received: %1. The last: %2 at %3 kHz.")
                            .arg(frames_)
                            .arg(code)
                            .arg(frame.carrierHz / 1000.0, 0, 'f', 1));
    // A frameIndex above 0 is a repeat of the frame before: the third frame of a held command
    // turns the last item into "... x3", and the view's move is lengthened rather than restarted.
    // With no last item yet, the frame is shown as a new command.
    if (frame.frameIndex > 0 && lastItem_ != nullptr) {
        ++lastFrames_;
        lastItem_->setText(lastItem_->data(kTextRole).toString() + QString("  x%1").arg(lastFrames_));
        view_->continueCommand();
        return;
    }
    // first_ anchors kElapsedRole, and previous_ gives each item's gap, so the first item shows
    // +0.000 s.
    if (!started_) {
        started_ = true;
        first_ = frame.time;
        previous_ = frame.time;
    }
    const TCommandDetails* command =
        frame.commandName.empty() ? nullptr : commands_.findCommandByName(frame.commandName);
    const QString name = QString::fromStdString(frame.commandName);
    QString title = command != nullptr ? QString::fromStdString(command->commandTitle) : name;
    if (title.isEmpty()) {
        title = frame.code ? "Unknown code" : "No robot frame";
    }
    QColor colour = toQColor(clSilver);
    if (command != nullptr) {
        try {
            colour = toQColor(commands_.getCommandGroupByName(command->groupName).groupColor);
        } catch (const std::exception&) {
            // A command outside every group keeps the neutral colour.
        }
    }
    // The frame's own time, on the wall clock.
    const QTime at =
        QTime::currentTime().addMSecs(-millisecondsBetween(frame.time, std::chrono::steady_clock::now()));
    // Repeats never move previous_, so a gap runs from the first frame of the previous command,
    // e.g. 1500 ms later shows "+1.500 s".
    const QString text = QString("%1  +%2 s  %3")
                             .arg(at.toString("hh:mm:ss.zzz"))
                             .arg(millisecondsBetween(previous_, frame.time) / 1000.0, 0, 'f', 3)
                             .arg(title);
    auto* item = new QListWidgetItem(text);
    item->setData(kCommandRole, name);
    item->setData(kElapsedRole, millisecondsBetween(first_, frame.time));
    item->setData(kTextRole, text);
    item->setToolTip(QString("%1 %2").arg(name, shortCode));
    // The same lightened colour feeds textColourOn, so the item text stays readable on it.
    item->setBackground(colour.lighter(115));
    item->setForeground(TVirtualRobotView::textColourOn(colour.lighter(115)));
    lstTimeline_->addItem(item);
    // Trims the oldest items down to kTimelineLength; the item just added is the newest, so
    // lastItem_ is never the one deleted.
    while (lstTimeline_->count() > kTimelineLength) {
        delete lstTimeline_->takeItem(0);
    }
    lstTimeline_->scrollToBottom();
    view_->showCommand(frame.commandName, title,
                       QString("%1  %2  %3").arg(name, shortCode, at.toString("hh:mm:ss.zzz")), colour);
    // Repeats that follow fold into this item, counting from 1.
    lastItem_ = item;
    lastFrames_ = 1;
    previous_ = frame.time;
}

} // namespace quillon
