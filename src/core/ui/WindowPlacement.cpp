#include "WindowPlacement.h"

#include "FormPosition.h"
#include "IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace quillon {

namespace {

// Where a window whose frame would be at `frame` goes: on the screen it overlaps most, whole where it
// fits; on the primary screen when it overlaps none (a screen of an earlier start that is gone).
QPoint onAScreen(const QRect& frame) {
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(frame);
        const qint64 area = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best == nullptr) {
        best = QGuiApplication::primaryScreen();
        if (best == nullptr) {
            return frame.topLeft();
        }
    }
    const QRect room = best->availableGeometry();
    // A window bigger than the room keeps its top left corner, with the title bar, in it.
    const int left =
        std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width()));
    const int top =
        std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height()));
    return {left, top};
}

} // namespace

TSideBySide sideBySide(const QRect& available, QSize workPreferred, QSize sidePreferred, int sideLeast,
                       QMargins frame) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int room = available.width() - 2 * frameWidth;
    TSideBySide placed;
    int sideWidth = sidePreferred.width();
    int sideHeight = sidePreferred.height();
    if (workPreferred.width() + sideWidth > room) {
        sideWidth = std::clamp(room - workPreferred.width(), std::min(sideLeast, sideWidth), sideWidth);
        sideHeight = available.height() - frameHeight;
        placed.sideNarrowed = true;
    }
    const int workWidth = std::min(workPreferred.width(), room - sideWidth);
    const int workHeight = std::min(workPreferred.height(), available.height() - frameHeight);
    placed.work =
        QRect(available.left() + frame.left(), available.top() + frame.top(), workWidth, workHeight);
    placed.side = QRect(available.right() + 1 - frame.right() - sideWidth, available.top() + frame.top(),
                        sideWidth, std::min(sideHeight, available.height() - frameHeight));
    return placed;
}

void SaveFormPosToIniFile(const QWidget& form, TIniFile& ini) {
    const QRect frame = form.frameGeometry();
    SaveFormPosToIniFile(form.objectName().toStdString(),
                         TFormPlacement{frame.top(), frame.left(), form.height(), form.width()}, ini);
}

void LoadFormPosFromIniFile(QWidget& form, const TIniFile& ini, bool positionOnly) {
    const QRect before = form.frameGeometry();
    TFormPlacement placement{before.top(), before.left(), form.height(), form.width(),
                             TFormPlacementMode::designed};
    LoadFormPosFromIniFile(form.objectName().toStdString(), placement, ini, positionOnly);
    if (!positionOnly) {
        form.resize(placement.width, placement.height);
    }
    if (placement.left == before.left() && placement.top == before.top()) {
        return; // nothing stored: the window stays where the window manager puts it
    }
    // The frame's size is known only once a window manager framed the window: until then it is the
    // window's own.
    const QSize frameSize = form.frameGeometry().size().expandedTo(form.size());
    const QPoint place = onAScreen(QRect(QPoint(placement.left, placement.top), frameSize));
    if (QWindow* window = form.windowHandle(); window != nullptr && form.isVisible()) {
        // Shown but maybe not framed yet: a plain move would place the inside of the frame there, and the
        // frame a title bar higher at every start.
        window->setFramePosition(place);
    } else {
        form.move(place);
    }
}

} // namespace quillon
