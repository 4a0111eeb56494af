#pragma once

#include "WindowMessageEvent.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QUndoStack;

namespace quillon {

class TBitBtnExtended;
class TCommandBlock;
class TCommandGroupDetails;
class TCommandTabHost;
class TFrameCommands;
class TImageExtended;
class TQuillonSession;
class TRobosapienCommands;
class TScriptDocument;
class TWorkshopHost;
class TfrmCommandPicker;

// Builds one command group's frame of buttons on a parent (a picker window or another window's tab).
// Raises when the group's column headers do not match its column count.
TFrameCommands* buildCommandPickerFrame(const TRobosapienCommands& database,
                                        const TCommandGroupDetails& group, QWidget* parent);
// How much of a dragged block's north tip (its top tenth and 3 pixels above it) lies on a candidate
// block, in percent of the tip.
int calcNorthTipOverlap(const QRect& dragged, const QRect& candidate);
// The program folder's picture file of a group.
std::string groupToBitmapFilename(const TCommandGroupDetails& group);

// The Scripting Workshop: the script as picture blocks on a work area, chains docked below the
// start block playing on the robot, the command pickers, the script files and the play controls.
class TfrmScriptShop : public QMainWindow {
    Q_OBJECT

public:
    enum TPlayMode { pmIdle = 0, pmPaused = 1, pmPlaying = 2 };
    static constexpr const char* kTrashBlockID = "trash";

    TfrmScriptShop(TQuillonSession& session, TWorkshopHost& host, QWidget* parent = nullptr);
    ~TfrmScriptShop() override;

    // Before the first show: a window whose tabs get a frame of every group.
    void addCommandTabHost(TCommandTabHost* host) { tabHosts_.push_back(host); }

    // The block canvas.
    void doCommandButtonClicked(const std::string& commandName);
    void highlightBlock(TImageExtended* control);
    void clearCurrentScript();
    void buildSpecialBlocks();
    TImageExtended* newCommandBlockControl(TCommandBlock& block, const std::string& commandName,
                                           const std::string& controlName, int left, int top, int width,
                                           int height);
    TImageExtended* findCommandBlockControlByName(const std::string& identifier) const;
    void syncCommandBlockToControl(TCommandBlock& block, const TImageExtended& control);
    void moveBlockAndAllAttachments(TCommandBlock* block, int x, bool absolute, int y);
    // Deletes a block and everything south of it, asking first for two or more; false when the user
    // said No. Undo goes back to undoState when given, else to the canvas before the deletion.
    struct TCanvasState;
    bool deleteChain(const std::string& identifier, const TCanvasState* undoState = nullptr);

    // Playing.
    void startPlayingTheScript(int startMode);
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
    bool checkForModifiedScript();
    bool isScriptModified() const;
    void updateScriptStatus(const std::string& fileName);

    bool startedUp() const { return startedUp_; }
    TPlayMode playMode() const { return playMode_; }
    TScriptDocument& scriptDocument() const;
    const std::string& currentScriptFile() const { return currentScriptFile_; }
    const std::string& highlightedBlockName() const { return highlightedBlockName_; }
    const std::string& selectedBlockName() const { return selectedBlockName_; }
    QWidget* workArea() const { return canvas_; }
    QScrollArea* scrollBox() const { return workArea_; }
    QLineEdit* voicePhraseBox() const { return txtVoiceCommand_; }
    QCheckBox* loopBox() const { return chkLoopedPlay_; }
    QCheckBox* startAtTopBox() const { return chkStartAtTop_; }
    TfrmCommandPicker* picker(const std::string& groupName) const;
    QString statusText(int panel) const;
    QUndoStack* undoStack() const { return undoStack_; }
    TMessageTarget& messageTarget() { return poster_; }

    // The blocks on the work area, in child order, as script lines, for undo and redo.
    struct TCanvasState {
        std::vector<std::string> blocks;
        int blockCounter = 0;
        bool operator==(const TCanvasState&) const = default;
    };
    TCanvasState captureCanvas() const;
    void restoreCanvas(const TCanvasState& state);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void startUp();
    void shutDown();
    void buildCommandPickerForms();
    void addGroupButton(const TCommandGroupDetails& group, TfrmCommandPicker* picker);
    void prepareFormLayout();
    void handleMessage(const TWindowMessageEvent& message);
    void triggerFromAnotherInstance(uint32_t wParam, uint32_t lParam);
    void controlMouseDown(TImageExtended& control, QMouseEvent& event);
    void controlMouseMove(TImageExtended& control, QMouseEvent& event);
    void controlMouseUp(TImageExtended& control, QMouseEvent& event);
    void editBlockParameters(TImageExtended& control);
    // Asks the modified-script question when the script is modified; true on Yes.
    bool userWantsToSaveModifiedScript();
    // A block read from a file or an undo step: its control, and the start block's link to it.
    void showStoredBlock(TCommandBlock& block, const char* context);
    TImageExtended* findNorthDockingBlock(const TImageExtended& dragged) const;
    std::vector<TImageExtended*> blockControls() const;
    void freeControl(TImageExtended* control);
    void autoScroll();
    void growWorkArea();
    void setPlayStatus(const QString& text);
    void displayStatus(const QString& text, int panel);
    void pushCanvasChange(const QString& text, const TCanvasState& before);

    TQuillonSession& session_;
    TWorkshopHost& host_;
    TWindowMessagePoster poster_;
    std::vector<TCommandTabHost*> tabHosts_;

    QScrollArea* workArea_ = nullptr;
    QWidget* canvas_ = nullptr;
    QWidget* imgScrollHelper_ = nullptr;
    QWidget* pnlGroupButtons_ = nullptr;
    QLabel* lblCurrentScript_ = nullptr;
    QLineEdit* txtVoiceCommand_ = nullptr;
    QPushButton* cmdPlay_ = nullptr;
    QPushButton* cmdStopPlay_ = nullptr;
    QCheckBox* chkStartAtTop_ = nullptr;
    QCheckBox* chkLoopedPlay_ = nullptr;
    QPushButton* cmdToggleVision_ = nullptr;
    QPushButton* cmdWakeUp_ = nullptr;
    QPushButton* cmdReset_ = nullptr;
    QPushButton* cmdGuard_ = nullptr;
    std::vector<QLabel*> statusPanels_;
    QMenu* fileMenu_ = nullptr;
    QTimer* timAutoScroll_ = nullptr;
    QTimer* timUpdateMode_ = nullptr;
    QUndoStack* undoStack_ = nullptr;

    std::unique_ptr<TScriptDocument> savedSnapshot_;
    std::string currentScriptFile_;
    std::string savedVoicePhrase_;
    int blockCounter_ = 0;
    std::string highlightedBlockName_;
    std::string selectedBlockName_;
    bool dragging_ = false;
    int dragStartX_ = 0;
    int dragStartY_ = 0;
    TCanvasState dragBefore_;
    TPlayMode playMode_ = pmIdle;
    bool blinkPhase_ = false;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool isShutDown_ = false;
    std::vector<TBitBtnExtended*> groupButtons_;
    std::vector<TfrmCommandPicker*> commandPickers_;
    TImageExtended* startBlockControl_ = nullptr;
    TImageExtended* trashCanControl_ = nullptr;
};

} // namespace quillon
