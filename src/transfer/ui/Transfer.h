#pragma once

#include "CodeTable.h"
#include "ProgramTransfer.h"
#include "RobotButtons.h"
#include "ScriptPlayControl.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace quillon {

class TfrmScriptShop;
class TInstructionsBox;
class TQuillonSession;
class TScriptBankBrowser;
class TWorkshopHost;

// The Transfer window: stores the workshop's script in the robot's own program memory, empties a
// stored program, and exchanges scripts with the script bank in its browser. Also carries robot
// shortcuts and play, stop and resume for the workshop's script. Lives for the whole run; a
// transfer runs on the main thread and keeps the window responsive by waiting in local event loops.
class TfrmTransfer : public QMainWindow, private TPlayControlListener, private TTransferHost {
    Q_OBJECT

public:
    TfrmTransfer(TQuillonSession& session, TfrmScriptShop& workshop, TWorkshopHost& host,
                 QWidget* parent = nullptr);
    ~TfrmTransfer() override;

    bool startedUp() const { return startedUp_; }
    // A transfer or a Clear is running.
    bool busy() const { return busy_; }
    // Ends a running transfer before its next step; it still leaves programming mode.
    void abortTransfer();

    QTabWidget* transferTabs() const { return pagTransfer_; }
    QTabWidget* helpAndBrowserTabs() const { return pagHelpAndBrowser_; }
    TScriptBankBrowser* browser() const { return browser_; }
    TInstructionsBox* helpBox() const { return helpBox_; }
    TInstructionsBox* helpBoxByRobot() const { return helpBoxByRobot_; }
    QProgressBar* progressBar() const { return progress_; }
    QString statusText(int panel) const;

    // Tests only: every pause of a transfer lasts this fraction of its length.
    void setPauseScaleForTests(double scale) { pauseScale_ = scale; }

signals:
    // A transfer or a Clear has ended, whether it succeeded, failed or was aborted.
    void transferFinished();
    // A script from the bank is in the workshop (its path), or was refused (the reason).
    void scriptDownloaded(const QString& fileName);
    void downloadRefused(const QString& reason);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Play control.
    void playModeChanged(TPlayMode mode) override;
    // Transfer host.
    void displayStatus(const std::string& text) override;
    void showStep(int step, int count, const std::string& commandName) override;
    void pause(int milliseconds) override;
    void processMessages() override;

    void buildWindow();
    QWidget* buildRobotTab(const std::string& robotName);
    QWidget* buildButtonColumn();
    void startUp();
    void shutDown();
    void prepareFormLayout();
    void markSlotsWithoutCodes();
    void setBusy(bool busy);
    void transferProgram(const TProgramSlot& slot);
    void clearProgram(const TProgramSlot& slot);
    void sendRobotCommand(const std::function<void()>& send);
    void uploadScript();
    void loadBankAddress();
    void handleWebDocumentComplete();
    void handleScriptDocument(const QString& html);
    void handleAddScriptDocument();
    void acceptDownloadedScript(const QString& stagingFile, const QString& suggestedName);
    void refuseDownload(const QString& reason);
    bool currentScriptWasDownloaded() const;
    void setPlayStatus(const QString& text);
    void showError(const std::exception& error);

    TQuillonSession& session_;
    TScriptPlayControl& playControl_;
    TfrmScriptShop& workshop_;
    TWorkshopHost& host_;
    // The device's code table, or the factory one when there is no transmitter.
    TCodeTable factoryCodes_;
    std::unique_ptr<TProgramTransfer> transfer_;

    QTabWidget* pagTransfer_ = nullptr;
    QTabWidget* pagHelpAndBrowser_ = nullptr;
    TInstructionsBox* helpBox_ = nullptr;
    TInstructionsBox* helpBoxByRobot_ = nullptr;
    TScriptBankBrowser* browser_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    std::unique_ptr<TRobotButtons> robotButtons_;
    QPushButton* cmdDownloadScript_ = nullptr;
    QPushButton* cmdUploadScript_ = nullptr;
    QPushButton* cmdPlayScript_ = nullptr;
    QPushButton* cmdStopScript_ = nullptr;
    QPushButton* cmdResumeScript_ = nullptr;
    QPushButton* cmdAbortTransfer_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::vector<QLabel*> statusPanels_;
    QTimer* timUpdate_ = nullptr;
    // The slots' transfer and Clear buttons, each with its slot.
    std::map<QPushButton*, const TProgramSlot*> transferButtons_;
    std::map<QPushButton*, const TProgramSlot*> clearButtons_;

    double pauseScale_ = 1.0;
    bool allowTabChange_ = true;
    bool blinkPhase_ = false;
    bool busy_ = false;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool isShutDown_ = false;
};

} // namespace quillon
