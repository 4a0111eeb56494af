/*
 * Shows a script document's command blocks as picture controls on a scrollable white work area and
 * lets the user chain them by dragging. Each control's object name is its block's identifier,
 * matched case-insensitively, and after every move the control's geometry is copied back into the
 * block. Each edit locks the session's document and changes it and the controls together. It then
 * emits `chainChanged` with a snapshot taken beforehand, which `restoreCanvas` can put back. A 100
 * ms timer scrolls the view while a block is dragged past the visible edge.
 */
#include "BlockCanvas.h"

#include "AppPaths.h"
#include "CommandBlock.h"
#include "Conversions.h"
#include "FrameCommands.h"
#include "ImageExtended.h"
#include "QtText.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "ScriptDocument.h"
#include "ScriptDocumentLock.h"
#include "SharedConstants.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <set>

namespace quillon {

namespace {

// Pixels the view scrolls, and the dragged chain shifts, on each auto-scroll tick.
constexpr int kScrollStep = 10;

} // namespace

// Returns how much of the dragged block's north tip, in whole percent, the candidate covers. The
// tip runs from 3 px above the top edge down to a tenth of the block's height. For dragged (100,
// 200, 90, 50) the tip is 5, giving rows 197 to 205 and an area of 90 × 8 = 720. A candidate at
// (100, 150, 90, 50) covers rows 197 to 200, so 90 × 3 × 100 / 720 = 37. A block under 10 px tall
// has no tip and gets 0.
int calcNorthTipOverlap(const QRect& dragged, const QRect& candidate) {
    // Edges as the platform counts them: right = left + width, bottom = top + height.
    const int top = dragged.y();
    const int bottom = dragged.y() + dragged.height();
    const int tip = static_cast<int>(0.1 * (bottom - top));
    if (tip <= 0) {
        return 0;
    }
    const int tipLeft = dragged.x();
    const int tipRight = dragged.x() + dragged.width();
    const int tipTop = top - 3;
    const int tipBottom = top + tip;
    const int left = std::max(tipLeft, candidate.x());
    const int right = std::min(tipRight, candidate.x() + candidate.width());
    const int upper = std::max(tipTop, candidate.y());
    const int lower = std::min(tipBottom, candidate.y() + candidate.height());
    if (right <= left || lower <= upper) {
        return 0;
    }
    // `tipArea` cannot be zero here: its height part is tip + 3, and a zero width already returned
    // above.
    const long long tipArea = static_cast<long long>(tipRight - tipLeft) * (tipBottom - tipTop);
    return static_cast<int>(static_cast<long long>(right - left) * (lower - upper) * 100 / tipArea);
}

TBlockCanvas::TBlockCanvas(TQuillonSession& session, QWidget* parent)
    : QScrollArea(parent), session_(session) {
    setObjectName("workAreaScroll");
    // The scroll area does not size the work area; `growWorkArea` does that after every change.
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Base);
    canvas_ = new QWidget();
    canvas_->setObjectName("workArea");
    QPalette white = canvas_->palette();
    white.setColor(QPalette::Window, Qt::white);
    canvas_->setPalette(white);
    canvas_->setAutoFillBackground(true);
    canvas_->resize(900, 600);
    canvas_->setFocusPolicy(Qt::ClickFocus);
    // The filter is only used to report focus entering and leaving the work area.
    canvas_->installEventFilter(this);
    setWidget(canvas_);
    // A 1 × 1 child that follows the dragged block; it is a plain `QWidget`, so `blockControls`
    // never includes it.
    imgScrollHelper_ = new QWidget(canvas_);
    imgScrollHelper_->setObjectName("imgScrollHelper");
    imgScrollHelper_->setGeometry(0, 0, 1, 1);

    timAutoScroll_ = new QTimer(this);
    timAutoScroll_->setInterval(100);
    connect(timAutoScroll_, &QTimer::timeout, this, &TBlockCanvas::autoScroll);
    // Runs for the canvas's whole life; `autoScroll` returns at once unless the selected block is
    // being dragged.
    timAutoScroll_->start();
}

TBlockCanvas::~TBlockCanvas() {
    // The work area's own destruction sends focus events that must not reach a half-destroyed filter.
    canvas_->removeEventFilter(this);
}

TScriptDocument& TBlockCanvas::document() const {
    return session_.scriptDocument();
}

void TBlockCanvas::changed(const QString& text, const TState& before) {
    emit chainChanged(text, before);
}

// ---- Showing the document ----

std::vector<TImageExtended*> TBlockCanvas::blockControls() const {
    // Includes the start block and trash can controls. Freed controls have no parent, so they drop
    // out of this list at once, even before they are deleted.
    std::vector<TImageExtended*> controls;
    for (QObject* child : canvas_->children()) {
        if (auto* control = qobject_cast<TImageExtended*>(child)) {
            controls.push_back(control);
        }
    }
    return controls;
}

TImageExtended* TBlockCanvas::findCommandBlockControlByName(const std::string& identifier) const {
    // An empty name never matches, so cleared highlight or selection names, and freed controls
    // with blanked names, are never found.
    if (identifier.empty()) {
        return nullptr;
    }
    for (TImageExtended* control : blockControls()) {
        if (control->objectName().compare(fromStd(identifier), Qt::CaseInsensitive) == 0) {
            return control;
        }
    }
    return nullptr;
}

void TBlockCanvas::syncCommandBlockToControl(TCommandBlock& block, const TImageExtended& control) const {
    block.left = control.x();
    block.top = control.y();
    block.width = control.width();
    block.height = control.height();
    // Keeps the stored block in step with the screen, so saving or snapshotting records what is
    // shown.
    block.caption = control.caption();
}

void TBlockCanvas::freeControl(TImageExtended* control) {
    // The control may be the one whose mouse handler is running: it goes once the handler returns.
    control->hide();
    // Blanking the name and removing the parent take the control out of every lookup right away.
    control->setObjectName(QString());
    control->setParent(nullptr);
    control->deleteLater();
}

void TBlockCanvas::clearControls() {
    for (TImageExtended* control : blockControls()) {
        freeControl(control);
    }
    // The special controls were freed above, so their pointers are reset. The counter restarts,
    // and `newCommandBlockControl` raises it again per block shown.
    startBlockControl_ = nullptr;
    trashCanControl_ = nullptr;
    blockCounter_ = 0;
    highlightedBlockName_.clear();
    selectedBlockName_.clear();
}

// Builds the start block and trash can controls, reusing their document blocks when present or
// creating them. It marks them `isSpecial`, so `showDocument` and `captureCanvas` skip them.
void TBlockCanvas::buildSpecialBlocks() {
    TScriptDocument& script = document();
    const auto special = [&](const char* id, const char* picture, int left, int top, int width, int height,
                             const char* hint) {
        TCommandBlock* block = script.findByIDOrNil(id);
        if (block == nullptr) {
            block = &script.newCommandBlock(id);
        }
        block->isSpecial = true;
        auto* control = new TImageExtended(canvas_, GetExePath() + GRAPHICS_FOLDER + picture, "", left, top,
                                           width, height);
        control->setObjectName(id);
        control->setToolTip(hint);
        control->show();
        syncCommandBlockToControl(*block, *control);
        return control;
    };
    startBlockControl_ = special(TScriptDocument::kStartBlockID, START_BUTTON_BITMAP, 25, 15, 23, 50,
                                 "This block represents the start of the script.");
    // Clicking the start block highlights the first block chained under it, if there is one.
    startBlockControl_->onMouseDown = [this](TImageExtended&, QMouseEvent&) {
        const TCommandBlock& start = document().findByIDOrDie(TScriptDocument::kStartBlockID,
                                                              "TfrmScriptShop.StartCommandBlockClicked");
        if (TImageExtended* next = findCommandBlockControlByName(start.southLink)) {
            highlightBlock(next);
        }
    };
    trashCanControl_ = special(kTrashBlockID, TRASHCAN_BITMAP, 500, 16, 61, 70,
                               "Drag command blocks onto the trash can to delete them.");
    // The trash stays hidden while a script plays, which disables deleting by drop or Delete key.
    trashCanControl_->setVisible(!playing_);
    growWorkArea();
}

void TBlockCanvas::showDocument() {
    const TScriptDocumentLockGuard lock(session_.documentLock());
    clearControls();
    // Special blocks come first so that `showStoredBlock` can find the start block to relink it.
    buildSpecialBlocks();
    TScriptDocument& script = document();
    for (int i = 0; i < script.count(); ++i) {
        TCommandBlock& block = script.getCommandBlockByIndex(i);
        if (!block.isSpecial) {
            showStoredBlock(block, "TfrmScriptShop.LoadScript");
        }
    }
}

// Each control built raises `blockCounter_` by one. The picture comes from the command's group,
// and the caption is the command's title.
TImageExtended* TBlockCanvas::newCommandBlockControl(TCommandBlock& block, int left, int top, int width,
                                                     int height) {
    ++blockCounter_;
    const TRobosapienCommands& database = session_.commandDatabase();
    const TCommandDetails& command = database.getCommandByName(block.commandName);
    const TCommandGroupDetails& group = database.getCommandGroupByName(command.groupName);
    auto* control = new TImageExtended(canvas_, groupToBitmapFilename(group), command.commandTitle, left, top,
                                       width, height);
    control->setObjectName(fromStd(block.blockID));
    control->show();
    syncCommandBlockToControl(block, *control);
    control->onMouseDown = [this](TImageExtended& c, QMouseEvent& e) {
        controlMouseDown(c, e);
    };
    control->onMouseMove = [this](TImageExtended& c, QMouseEvent& e) {
        controlMouseMove(c, e);
    };
    control->onMouseUp = [this](TImageExtended& c, QMouseEvent& e) {
        controlMouseUp(c, e);
    };
    control->setToolTip(fromStd("Wait time: " + SStr(block.modifiedWaitTime)));
    growWorkArea();
    return control;
}

void TBlockCanvas::showStoredBlock(TCommandBlock& block, const char* context) {
    newCommandBlockControl(block, block.left, block.top, block.width, block.height);
    // The start block is made afresh, so its link to the first block is restored from this side.
    if (block.northLink == TScriptDocument::kStartBlockID) {
        document().findByIDOrDie(TScriptDocument::kStartBlockID, context).southLink = block.blockID;
    }
}

// ---- Edits ----

void TBlockCanvas::addCommandBlock(const std::string& commandName) {
    // Appends a block for the named command at the south end of the chain hanging from the start
    // block, placed directly under the last control. If the counter is 3 and "Walk_3" exists, the
    // loop takes "Walk_4", and building the control then raises the counter to 5.
    const TState before = captureCanvas();
    {
        const TScriptDocumentLockGuard lock(session_.documentLock());
        TScriptDocument& script = document();
        const std::string endID = script.endOfSouthernChain(TScriptDocument::kStartBlockID);
        TImageExtended* endControl = findCommandBlockControlByName(endID);
        // A loaded script's identifiers need not follow the counter: take the next one still free.
        while (script.findByIDOrNil(commandName + "_" + SStr(blockCounter_)) != nullptr) {
            ++blockCounter_;
        }
        const std::string identifier = commandName + "_" + SStr(blockCounter_);
        TCommandBlock& block = script.newCommandBlock(identifier);
        block.commandName = commandName;
        // A new block starts with the command's default wait time from the database.
        block.modifiedWaitTime = session_.commandDatabase().getCommandByName(commandName).defaultWaitTime;
        newCommandBlockControl(block, endControl->x(), endControl->y() + endControl->height(), kBlockWidth,
                               kBlockHeight);
        script.attachSouthToNorth(identifier, endID);
    }
    changed("Add " + fromStd(commandName), before);
}

void TBlockCanvas::changeBlockParameters(const std::string& identifier, int waitTime,
                                         const std::string& triggerScript) {
    // The snapshot is taken before the lock is held and before any change, so undo returns to the
    // old parameters.
    const TState before = captureCanvas();
    TCommandBlock* block = nullptr;
    {
        const TScriptDocumentLockGuard lock(session_.documentLock());
        block = &document().findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseDown");
        block->modifiedWaitTime = waitTime;
        block->triggerScript = triggerScript;
    }
    if (TImageExtended* control = findCommandBlockControlByName(identifier)) {
        control->setToolTip(fromStd("Wait time: " + SStr(waitTime)));
    }
    changed("Change " + fromStd(identifier), before);
}

void TBlockCanvas::highlightBlock(TImageExtended* control) {
    // The previous highlight is found by name, so a control freed since then is skipped.
    if (TImageExtended* previous = findCommandBlockControlByName(highlightedBlockName_)) {
        previous->focusOffMe();
    }
    highlightedBlockName_.clear();
    // A null control only clears the highlight; the selection stays as it was.
    if (control != nullptr) {
        highlightedBlockName_ = control->objectName().toStdString();
        control->focusOnMe();
        selectedBlockName_ = highlightedBlockName_;
    }
}

void TBlockCanvas::highlightBlock(const std::string& identifier) {
    if (TImageExtended* control = findCommandBlockControlByName(identifier)) {
        highlightBlock(control);
    }
}

void TBlockCanvas::setPlaying(bool playing) {
    // `controlMouseUp` and `deleteSelectedChain` both check the trash's visibility, so hiding it
    // turns deletion off.
    playing_ = playing;
    if (trashCanControl_ != nullptr) {
        trashCanControl_->setVisible(!playing);
    }
}

void TBlockCanvas::scrollToOrigin() {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TBlockCanvas::controlMouseDown(TImageExtended& control, QMouseEvent& event) {
    const std::string identifier = control.objectName().toStdString();
    // Checks that the control has a block before any button is handled.
    document().findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseDown");
    if (event.button() == Qt::RightButton) {
        // A right click only asks for the parameters dialog; it starts no drag.
        emit blockParametersRequested(control.objectName());
        return;
    }
    if (event.button() != Qt::LeftButton) {
        return;
    }
    // The work area takes the keys (undo, Delete) once a block is picked.
    canvas_->setFocus(Qt::MouseFocusReason);
    // The state before the drag, kept so a drop onto the trash can be undone together with the
    // pick-up.
    dragBefore_ = captureCanvas();
    highlightBlock(&control);
    control.setDragging(true);
    // The press point is relative to the control, and the move handler compares later points
    // against it.
    dragStartX_ = event.position().toPoint().x();
    dragStartY_ = event.position().toPoint().y();
    dragging_ = true;
    control.raise();
    const TScriptDocumentLockGuard lock(session_.documentLock());
    TScriptDocument& script = document();
    TCommandBlock& block = script.findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseDown");
    // Cuts the block off from the block above, so the block and everything chained below it move
    // as one chain.
    if (!block.northLink.empty()) {
        if (TCommandBlock* north = script.findByIDOrNil(block.northLink)) {
            north->southLink.clear();
        }
        block.northLink.clear();
    }
}

void TBlockCanvas::controlMouseMove(TImageExtended& control, QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    if (dragging_) {
        const TScriptDocumentLockGuard lock(session_.documentLock());
        TCommandBlock& block =
            document().findByIDOrDie(control.objectName().toStdString(), "TfrmScriptShop.ControlMouseMove");
        // The event position is relative to the control, which moves with it, so the new left is
        // the control's x plus the cursor's offset from the press point. Pressed at (10, 5) with
        // the control at (100, 200), a cursor at (14, 5) moves the chain to (104, 200).
        moveBlockAndAllAttachments(&block, control.x() + (at.x() - dragStartX_), true,
                                   control.y() + (at.y() - dragStartY_));
        imgScrollHelper_->move(control.pos());
    }
    if (!diagnostics_) {
        return;
    }
    emit statusMessage(QString("%1, X: %2, Y: %3, Left: %4, Top: %5, HScroll = %6, VScroll = %7")
                           .arg(control.objectName())
                           .arg(at.x())
                           .arg(at.y())
                           .arg(control.x())
                           .arg(control.y())
                           .arg(horizontalScrollBar()->value())
                           .arg(verticalScrollBar()->value()),
                       1);
}

void TBlockCanvas::controlMouseUp(TImageExtended& control, QMouseEvent&) {
    // A release with no drag in progress, such as after a right click, is ignored.
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    control.setDragging(false);
    imgScrollHelper_->move(0, 0);
    const std::string identifier = control.objectName().toStdString();
    TScriptDocument& script = document();
    script.findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseUp");
    // The candidates include the start block and the trash can, so a chain can be docked under the
    // start or dropped to delete.
    TImageExtended* target = findNorthDockingBlock(control);
    if (target == nullptr) {
        if (diagnostics_) {
            emit statusMessage("No docking target.", 0);
        }
    } else if (target == trashCanControl_) {
        // Picking the chain up and dropping it in the trash is one step to undo.
        if (trashCanControl_->isVisible() && deleteChain(identifier, &dragBefore_)) {
            return;
        }
    } else {
        if (diagnostics_) {
            emit statusMessage("Docking target name: " + target->objectName(), 0);
        }
        const TScriptDocumentLockGuard lock(session_.documentLock());
        const std::string targetID = target->objectName().toStdString();
        // Read before attaching, because attaching replaces the target's south link.
        const std::string formerSouth =
            script.findByIDOrDie(targetID, "TfrmScriptShop.ControlMouseUp").southLink;
        script.attachSouthToNorth(identifier, targetID);
        if (!formerSouth.empty() && script.findByIDOrNil(formerSouth) != nullptr) {
            // Inserts rather than replaces: dropping X→Y under A in A→B gives A→X→Y→B.
            script.attachSouthToNorth(formerSouth, script.endOfSouthernChain(identifier));
        }
        // Snaps the whole dragged chain directly under the target.
        moveBlockAndAllAttachments(&script.findByIDOrDie(identifier, "TfrmScriptShop.ControlMouseUp"),
                                   target->x(), true, target->y() + target->height());
    }
    changed("Move " + fromStd(identifier), dragBefore_);
}

bool TBlockCanvas::deleteChain(const std::string& identifier, const TState* undoState) {
    // A supplied state, the drag's snapshot, makes drag and delete a single undo step.
    const TState before = undoState != nullptr ? *undoState : captureCanvas();
    const std::vector<TCommandBlock*> gang = document().southernChainGang(identifier);
    // Only chains of two or more blocks ask for confirmation; declining returns false with nothing
    // changed.
    if (gang.size() >= 2 && QMessageBox::question(window(), window()->windowTitle(),
                                                  "Delete multiple command blocks?") == QMessageBox::No) {
        return false;
    }
    {
        const TScriptDocumentLockGuard lock(session_.documentLock());
        // Identifiers are copied first, so the loop below does not read through the block pointers
        // while blocks are being deleted.
        std::vector<std::string> identifiers;
        for (const TCommandBlock* block : gang) {
            identifiers.push_back(block->blockID);
        }
        for (const std::string& id : identifiers) {
            // Clears the names here so that highlight and selection never refer to a deleted
            // block.
            if (sameText(id, highlightedBlockName_)) {
                highlightedBlockName_.clear();
            }
            if (sameText(id, selectedBlockName_)) {
                selectedBlockName_.clear();
            }
            if (TImageExtended* control = findCommandBlockControlByName(id)) {
                freeControl(control);
            }
            document().Delete(id);
        }
    }
    changed("Delete " + fromStd(identifier), before);
    return true;
}

void TBlockCanvas::deleteSelectedChain() {
    // Does nothing while playing (trash hidden) or with nothing selected.
    if (!selectedBlockName_.empty() && trashCanControl_ != nullptr && trashCanControl_->isVisible()) {
        deleteChain(selectedBlockName_);
    }
}

// Picks the control whose area covers most of the dragged block's tip. On a tie the first one
// found wins, and with no overlap at all the result is null.
TImageExtended* TBlockCanvas::findNorthDockingBlock(const TImageExtended& dragged) const {
    TImageExtended* best = nullptr;
    int bestOverlap = 0;
    for (TImageExtended* candidate : blockControls()) {
        if (candidate == &dragged) {
            continue;
        }
        const int overlap = calcNorthTipOverlap(dragged.geometry(), candidate->geometry());
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = candidate;
        }
    }
    return best;
}

// In absolute mode the chain is stacked from (x, y), each block under the previous one by its
// height; otherwise every block shifts by (x, y). Note the argument order: x, mode, y. The walk
// stops at the end of the chain, at a missing block or control, or at a block already visited, so
// a looped chain cannot spin forever.
void TBlockCanvas::moveBlockAndAllAttachments(TCommandBlock* block, int x, bool absolute, int y) {
    if (block == nullptr) {
        throw EQuillonError(
            "(TfrmScriptShop.moveBlockAndAllAttachments) Source command block is uninitialized.");
    }
    std::set<const TCommandBlock*> visited;
    int offset = 0;
    TImageExtended* control = findCommandBlockControlByName(block->blockID);
    while (block != nullptr && control != nullptr && visited.insert(block).second) {
        if (absolute) {
            control->move(x, y + offset);
        } else {
            control->move(control->x() + x, control->y() + y);
        }
        syncCommandBlockToControl(*block, *control);
        offset += control->height();
        if (block->southLink.empty()) {
            break;
        }
        block = document().findByIDOrNil(block->southLink);
        control = block != nullptr ? findCommandBlockControlByName(block->blockID) : nullptr;
    }
    growWorkArea();
}

void TBlockCanvas::growWorkArea() {
    QRect used(0, 0, 1, 1);
    for (TImageExtended* control : blockControls()) {
        used |= control->geometry();
    }
    const QSize view = viewport()->size();
    // At least the viewport's size, and 200 px beyond the furthest control. `QRect::bottom` is y +
    // height − 1, so a control at (100, 400, 150, 40) needs a height of 439 + 200 = 639.
    canvas_->resize(std::max(view.width(), used.right() + 200), std::max(view.height(), used.bottom() + 200));
}

void TBlockCanvas::autoScroll() {
    if (selectedBlockName_.empty()) {
        return;
    }
    TImageExtended* control = findCommandBlockControlByName(selectedBlockName_);
    if (control == nullptr) {
        // Reached when the selected name has no control.
        throw EQuillonError(
            "(TfrmScriptShop.timAutoScrollTimer) The highlighted command block control has not "
            "command block object.");
    }
    if (!control->getDragging()) {
        return;
    }
    TCommandBlock& block = document().findByIDOrDie(selectedBlockName_, "TfrmScriptShop.timAutoScrollTimer");
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    // Positions relative to the visible part of the work area.
    const int top = control->y() - vertical->value();
    const int left = control->x() - horizontal->value();
    const QSize view = viewport()->size();
    const TScriptDocumentLockGuard lock(session_.documentLock());
    // Each scroll is paired with a shift of the chain by the same amount, so the block stays at
    // the same spot in the view while the area scrolls. Near the top, a scroll value of 10 or less
    // snaps to 0 without moving the chain.
    if (top < 0 && vertical->value() > 0) {
        if (vertical->value() > kScrollStep) {
            vertical->setValue(vertical->value() - kScrollStep);
            moveBlockAndAllAttachments(&block, 0, false, -kScrollStep);
        } else {
            vertical->setValue(0);
        }
    }
    if (top + control->height() > view.height()) {
        vertical->setValue(vertical->value() + kScrollStep);
        moveBlockAndAllAttachments(&block, 0, false, kScrollStep);
    }
    if (left < 0) {
        // At the left end the chain is not moved further.
        if (horizontal->value() <= 0) {
            horizontal->setValue(0);
        } else {
            horizontal->setValue(horizontal->value() - kScrollStep);
            moveBlockAndAllAttachments(&block, -kScrollStep, false, 0);
        }
    }
    if (left + control->width() > view.width()) {
        horizontal->setValue(horizontal->value() + kScrollStep);
        moveBlockAndAllAttachments(&block, kScrollStep, false, 0);
    }
}

void TBlockCanvas::wheelEvent(QWheelEvent* wheel) {
    // A line per wheel step, sideways with Shift held.
    QScrollBar* bar = (wheel->modifiers() & Qt::ShiftModifier) ? horizontalScrollBar() : verticalScrollBar();
    // Vertical wheel movement is used when present, otherwise horizontal.
    const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
    // With the usual 3 lines per step, one notch of 120 gives 3 lines. Small touchpad deltas still
    // give at least 1 line.
    const int lines = std::max(1, QApplication::wheelScrollLines() * std::abs(delta) / 120);
    // Positive delta (wheel away) scrolls back; zero or negative scrolls forward.
    bar->setValue(bar->value() + (delta <= 0 ? 1 : -1) * lines * bar->singleStep());
    wheel->accept();
}

bool TBlockCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (diagnostics_ && watched == canvas_) {
        if (event->type() == QEvent::FocusIn) {
            emit statusMessage("Entering Work Area.", 2);
        } else if (event->type() == QEvent::FocusOut) {
            emit statusMessage("Leaving Work Area.", 2);
        }
    }
    // The event is only observed and always passed on.
    return QScrollArea::eventFilter(watched, event);
}

// ---- Undo and redo ----

TBlockCanvas::TState TBlockCanvas::captureCanvas() const {
    // Stores each non-special block that has a control as its saved text, together with the
    // counter.
    TState state;
    state.blockCounter = blockCounter_;
    for (TImageExtended* control : blockControls()) {
        const TCommandBlock* block = document().findByIDOrNil(control->objectName().toStdString());
        if (block != nullptr && !block->isSpecial) {
            state.blocks.push_back(block->saveToString());
        }
    }
    return state;
}

void TBlockCanvas::restoreCanvas(const TState& state) {
    {
        const TScriptDocumentLockGuard lock(session_.documentLock());
        // Controls and document are both emptied and rebuilt from the snapshot, so the special
        // blocks are recreated too.
        clearControls();
        TScriptDocument& script = document();
        script.Clear();
        buildSpecialBlocks();
        for (const std::string& line : state.blocks) {
            TCommandBlock loaded;
            loaded.loadFromString(line);
            TCommandBlock& block = script.newCommandBlock(loaded.blockID);
            // Copies every loaded field, including links, into the block the document just
            // created.
            block = loaded;
            // Relinks the start block to whichever block names it as its north link.
            showStoredBlock(block, "TfrmScriptShop.restoreCanvas");
        }
    }
    // Set last because building each control above raised the counter.
    blockCounter_ = state.blockCounter;
}

} // namespace quillon
