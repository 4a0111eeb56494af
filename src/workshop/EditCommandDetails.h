#pragma once

#include <QDialog>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTimer;

namespace quillon {

class TCommandDetails;
class TInstructionsBox;
class TQuillonSession;

// "Edit Command Details": the robot's commands with their default wait times and essential flags,
// edited on copies. A wait time is typed or measured with a stopwatch while the robot performs the
// command. Only a confirmed OK writes the copies into the command database and its file. The window
// lives for the whole run; every opening fills it afresh.
class TfrmEditCommandDetails : public QDialog {
    Q_OBJECT

public:
    explicit TfrmEditCommandDetails(TQuillonSession& session, QWidget* parent = nullptr);
    ~TfrmEditCommandDetails() override;

    bool startedUp() const { return startedUp_; }
    bool timing() const;
    int elapsedMs() const { return elapsedMs_; }
    TInstructionsBox* instructions() const { return memoInstructions_; }
    QString statusText() const;
    // The copy a list item stands for; the database record stays as it was until OK.
    const TCommandDetails& copyAt(int index) const;

    // Stores the edit box's timing and the essential box into the copy and updates its marker;
    // false (after telling the user why) with nothing selected or an empty timing.
    bool storeEditsForIndex(int index);
    void updateCommandChangedStatus(int index);
    bool commandHasBeenEdited(int index) const;
    bool commandsHaveBeenEdited() const;
    // Writes every copy into its database record and saves the database; raises without changing
    // the records or the file when one is missing or the file cannot be written.
    void saveCommandEdits();
    // Hands the selected command to the playback engine, which sends it at once.
    void playTheCurrentCommand();

    // The close query: OK and Cancel, the Escape key and the title bar all come here.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class TLastButton { ok, cancel };

    void buildWindow();
    void startUp();
    void shutDown();
    void fillCommandList();
    void commandSelected(int index);
    void txtNewDefaultWaitTimeChange();
    void cmdStartStopTimingClick();
    void timTimeTheCommandTimer();
    void setEditingEnabled(bool enabled);
    bool closeQuery();
    // The list item's text without the edit marker.
    std::string commandNameAt(int index) const;
    int measuredMs() const;

    TQuillonSession& session_;
    std::vector<std::unique_ptr<TCommandDetails>> copies_;
    QListWidget* lstCommands_ = nullptr;
    QLabel* lblDefaultWaitTime_ = nullptr;
    QLineEdit* txtNewDefaultWaitTime_ = nullptr;
    QPushButton* cmdStartStopTiming_ = nullptr;
    QCheckBox* chkEssentialCommand_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdReset_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    TInstructionsBox* memoInstructions_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QTimer* timTimeTheCommand_ = nullptr;

    // The stopwatch shows whole 100 ms steps, counted on the steady clock from its start, so a late
    // timer tick does not shorten the measurement.
    std::chrono::steady_clock::time_point timingStarted_;
    int elapsedMs_ = 0;
    // The edit box holds text that is not a whole number; the copy keeps its previous timing.
    bool newTimingInvalid_ = false;
    TLastButton lastButton_ = TLastButton::cancel;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool isShutDown_ = true;
};

} // namespace quillon
