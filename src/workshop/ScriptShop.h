#pragma once

#include "BlockCanvas.h"
#include "RobotButtons.h"
#include "ScriptPlayControl.h"
#include "WindowMessageEvent.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QUndoStack;

namespace quillon {

class TBitBtnExtended;
class TCommandGroupDetails;
class TCommandTabHost;
class TImageExtended;
class TQuillonSession;
class TScriptDocument;
class TWorkshopHost;
class TfrmCommandPicker;

// The Scripting Workshop: the script as picture blocks on a work area, chains docked below the
// start block playing on the robot, the command pickers, the script files and the play controls.
// Playing and replacing the script go through the session's play control, which other windows
// share; the workshop shows what it does.
class TfrmScriptShop : public QMainWindow, private TPlayControlListener {
    Q_OBJECT

public:
    using TPlayMode = TPlayControlListener::TPlayMode;
    using TPlayControlListener::pmIdle;
    using TPlayControlListener::pmPaused;
    // The window's size before the user has placed it.
    static constexpr QSize kDesignedSize{1000, 680};
    using TPlayControlListener::pmPlaying;

    TfrmScriptShop(TQuillonSession& session, TWorkshopHost& host, QWidget* parent = nullptr);
    ~TfrmScriptShop() override;

    // Before the first show: a window whose tabs get a frame of every group.
    void addCommandTabHost(TCommandTabHost* host) { tabHosts_.push_back(host); }

    void doCommandButtonClicked(const std::string& commandName);

    // Playing: mode 1 from the top, mode 0 from the selected block unless "Start At Top" is checked.
    void startPlayingTheScript(int startMode);
    // Where a start in that mode begins: the selected block, or empty for the top.
    std::string playStartBlock(int startMode) const;
    void stopPlayingTheScript();
    void pauseTheScript();
    void resumeTheScript();
    void changeScript(const std::string& fileName);

    // Script files.
    void newScript();
    void loadScriptWithDialog();
    void saveScript();
    bool saveScriptWithDialog();
    void LoadScript(const std::string& fileName);
    void SaveScript(const std::string& fileName);
    // Before the script is replaced or the program ends: when it is modified, asks Save / Discard /
    // Cancel. True when it may go (saved or discarded); false when the user cancelled, also by
    // cancelling the save dialog.
    bool maySetScriptAside();
    bool isScriptModified() const;
    void updateScriptStatus(const std::string& fileName);

    bool startedUp() const { return startedUp_; }
    TPlayMode playMode() const;
    TScriptDocument& scriptDocument() const;
    TBlockCanvas* canvas() const { return canvas_; }
    const std::string& currentScriptFile() const { return currentScriptFile_; }
    QLineEdit* voicePhraseBox() const { return txtVoiceCommand_; }
    QCheckBox* loopBox() const { return chkLoopedPlay_; }
    QCheckBox* startAtTopBox() const { return chkStartAtTop_; }
    TfrmCommandPicker* picker(const std::string& groupName) const;
    QString statusText(int panel) const;
    QUndoStack* undoStack() const { return undoStack_; }
    QAction* undoAction() const { return undoAction_; }
    TMessageTarget& messageTarget() { return poster_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void playModeChanged(TPlayMode mode) override;
    void blockStarted(const std::string& blockID) override;
    void scriptReplaced(const std::string& fileName) override;

    void buildWindow();
    void buildMenus();
    void startUp();
    void shutDown();
    void buildCommandPickerForms();
    void addGroupButton(const TCommandGroupDetails& group, TfrmCommandPicker* picker);
    void prepareFormLayout();
    void editBlockParameters(const std::string& identifier);
    void setPlayStatus(const QString& text);
    void displayStatus(const QString& text, int panel);
    void pushCanvasChange(const QString& text, const TBlockCanvas::TState& before);
    // Undo and redo rebuild the document: not while the engine walks it.
    void updateUndoActions();

    TQuillonSession& session_;
    TScriptPlayControl& playControl_;
    TWorkshopHost& host_;
    TWindowMessagePoster poster_;
    std::vector<TCommandTabHost*> tabHosts_;

    TBlockCanvas* canvas_ = nullptr;
    QWidget* pnlGroupButtons_ = nullptr;
    QLabel* lblCurrentScript_ = nullptr;
    QLineEdit* txtVoiceCommand_ = nullptr;
    QPushButton* cmdPlay_ = nullptr;
    QPushButton* cmdStopPlay_ = nullptr;
    QCheckBox* chkStartAtTop_ = nullptr;
    QCheckBox* chkLoopedPlay_ = nullptr;
    std::unique_ptr<TRobotButtons> robotButtons_;
    std::vector<QLabel*> statusPanels_;
    QMenu* fileMenu_ = nullptr;
    QTimer* timUpdateMode_ = nullptr;
    QUndoStack* undoStack_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;

    std::unique_ptr<TScriptDocument> savedSnapshot_;
    std::string currentScriptFile_;
    std::string savedVoicePhrase_;
    bool blinkPhase_ = false;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool isShutDown_ = false;
    std::vector<TBitBtnExtended*> groupButtons_;
    std::vector<TfrmCommandPicker*> commandPickers_;
};

} // namespace quillon
