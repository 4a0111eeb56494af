#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace quillon {

class TIniFile;

// A window's place in the configuration file, in the section named after its object name.
void SaveFormPosToIniFile(const QWidget& form, TIniFile& ini);
void LoadFormPosFromIniFile(QWidget& form, const TIniFile& ini, bool positionOnly);

// Two windows side by side on a screen's free area, neither covering the other: the work window on the
// left, the side window on the right. Both get their preferred sizes when they fit; on a narrower
// screen the side window narrows down to its least width and takes the full height, and then the work
// window narrows to what is left. Rectangles are the windows' insides; frame is what the window manager
// adds around each.
struct TSideBySide {
    QRect work;
    QRect side;
    // The side window got less than its preferred width (it may lay itself out for that).
    bool sideNarrowed = false;
};
TSideBySide sideBySide(const QRect& available, QSize workPreferred, QSize sidePreferred, int sideLeast,
                       QMargins frame);

} // namespace quillon
