#pragma once

#include <QScrollArea>

#include <string>
#include <vector>

class QTimer;

namespace quillon {

class TCommandBlock;
class TImageExtended;
class TQuillonSession;
class TScriptDocument;

// How much of a dragged block's north tip (its top tenth and 3 pixels above it) lies on a candidate
// block, in percent of the tip.
int calcNorthTipOverlap(const QRect& dragged, const QRect& candidate);

// The workshop's work area: the script document's blocks as picture controls, the start block and
// the trash can, dragging and docking chains, scrolling by itself while a block is held past its
// edge, growing with its blocks. Every change of the document happens under the document lock; each
// finished edit is reported with the blocks as they were before it, for undo.
class TBlockCanvas : public QScrollArea {
    Q_OBJECT

public:
    static constexpr const char* kTrashBlockID = "trash";
    static constexpr int kBlockWidth = 300;
    static constexpr int kBlockHeight = 23;

    // The blocks on the work area, in child order, as script lines, for undo and redo.
    struct TState {
        std::vector<std::string> blocks;
        int blockCounter = 0;
        bool operator==(const TState&) const = default;
    };

    TBlockCanvas(TQuillonSession& session, QWidget* parent);
    ~TBlockCanvas() override;

    // Shows the document's blocks afresh: after a load, a new script or another script put in place.
    void showDocument();
    // A block of the command at the end of the playing chain.
    void addCommandBlock(const std::string& commandName);
    // Deletes a block and everything south of it, asking first for two or more; false when the user
    // said No. Undo goes back to undoState when given, else to the blocks before the deletion.
    bool deleteChain(const std::string& identifier, const TState* undoState = nullptr);
    // The selected block's chain, when the trash can is there to take it.
    void deleteSelectedChain();
    void changeBlockParameters(const std::string& identifier, int waitTime, const std::string& triggerScript);
    void highlightBlock(TImageExtended* control);
    void highlightBlock(const std::string& identifier);
    void moveBlockAndAllAttachments(TCommandBlock* block, int x, bool absolute, int y);
    // While a script plays, the trash can is away.
    void setPlaying(bool playing);
    void scrollToOrigin();
    // Drag, docking and focus details in the status bar.
    void setDiagnostics(bool on) { diagnostics_ = on; }
    bool diagnostics() const { return diagnostics_; }

    TState captureCanvas() const;
    void restoreCanvas(const TState& state);

    TImageExtended* findCommandBlockControlByName(const std::string& identifier) const;
    const std::string& highlightedBlockName() const { return highlightedBlockName_; }
    const std::string& selectedBlockName() const { return selectedBlockName_; }
    // The surface the block controls are children of.
    QWidget* workArea() const { return canvas_; }

signals:
    // An edit is finished; before is what undo goes back to.
    void chainChanged(const QString& text, const quillon::TBlockCanvas::TState& before);
    // A right click on a block.
    void blockParametersRequested(const QString& identifier);
    void statusMessage(const QString& text, int panel);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TScriptDocument& document() const;
    void clearControls();
    void buildSpecialBlocks();
    TImageExtended* newCommandBlockControl(TCommandBlock& block, int left, int top, int width, int height);
    // A block read from a file or an undo step: its control, and the start block's link to it.
    void showStoredBlock(TCommandBlock& block, const char* context);
    void syncCommandBlockToControl(TCommandBlock& block, const TImageExtended& control) const;
    void controlMouseDown(TImageExtended& control, QMouseEvent& event);
    void controlMouseMove(TImageExtended& control, QMouseEvent& event);
    void controlMouseUp(TImageExtended& control, QMouseEvent& event);
    TImageExtended* findNorthDockingBlock(const TImageExtended& dragged) const;
    std::vector<TImageExtended*> blockControls() const;
    void freeControl(TImageExtended* control);
    void autoScroll();
    void growWorkArea();
    void changed(const QString& text, const TState& before);

    TQuillonSession& session_;
    QWidget* canvas_ = nullptr;
    QWidget* imgScrollHelper_ = nullptr;
    QTimer* timAutoScroll_ = nullptr;
    TImageExtended* startBlockControl_ = nullptr;
    TImageExtended* trashCanControl_ = nullptr;
    int blockCounter_ = 0;
    bool playing_ = false;
    std::string highlightedBlockName_;
    std::string selectedBlockName_;
    bool dragging_ = false;
    bool diagnostics_ = false;
    int dragStartX_ = 0;
    int dragStartY_ = 0;
    TState dragBefore_;
};

} // namespace quillon
