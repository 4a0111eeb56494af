#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <string>

class QLabel;
class QTextBrowser;
class QTimer;

namespace quillon {

class TDBusInstanceBus;
class TInstructionsBox;
class TQuillonSession;
class TRobotList;

// Quillon's main window and application controller: runs the start-up sequence for the configured
// robot (or hands over to Velloc on the first run), offers the module links, and shuts everything
// down once, in order.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(QStringList arguments, QWidget* parent = nullptr);
    ~TfrmMain() override;

    bool startedUp() const { return startedUp_; }
    bool firstRun() const { return firstRun_; }
    std::string getCurrentRobotName() const { return currentRobotName_; }
    TQuillonSession* session() const { return session_.get(); }
    TInstructionsBox* tipsBox() const { return tipsBox_; }
    QLabel* link(const QString& caption) const;

    void setPlayCommandNow(const std::string& name);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void startUp();
    void runVelloc();
    void chooseRobot();
    void showTips(const std::string& document);
    void shutDown();

    QStringList arguments_;
    std::string currentRobotName_;
    std::unique_ptr<TRobotList> robots_;
    std::unique_ptr<TDBusInstanceBus> bus_;
    std::unique_ptr<TQuillonSession> session_;
    TInstructionsBox* tipsBox_ = nullptr;
    QTextBrowser* news_ = nullptr;
    QTimer* timWhoIsHere_ = nullptr;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool firstRun_ = false;
    bool shutDownDone_ = false;
};

} // namespace quillon
