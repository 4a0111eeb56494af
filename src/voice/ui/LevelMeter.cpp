/*
 * Draws a horizontal sound-level bar over a dark background, with a lighter peak line and optional
 * voice and noise marks. setLevel clamps each reading to 0..kTop and lets the peak fall by a fixed
 * step per reading. setMarks only stores the two thresholds. Both ask for a repaint, and
 * paintEvent maps every level to a pixel column through xOf.
 */
#include "LevelMeter.h"

#include <QPainter>

#include <algorithm>

namespace quillon {

namespace {

// How far the peak line drops per reading, in level units. Example: with a peak of 60 and a
// reading of 20, the peak becomes 58.5.
constexpr double kPeakFall = 1.5;

} // namespace

TLevelMeter::TLevelMeter(QWidget* parent) : QWidget(parent) {
    setObjectName("levelMeter");
    setMinimumHeight(22);
    setToolTip("How loud the microphone hears you. Green marks your voice's level, red the robot's and the "
               "room's: speak so that the bar passes the green mark.");
}

void TLevelMeter::setLevel(double level) {
    level_ = std::clamp(level, 0.0, kTop);
    // A louder reading lifts the peak at once; a quieter one only lowers it by kPeakFall.
    peak_ = std::max(level_, peak_ - kPeakFall);
    update();
}

void TLevelMeter::setMarks(double userVoice, double backgroundNoise) {
    userVoice_ = userVoice;
    backgroundNoise_ = backgroundNoise;
    update();
}

int TLevelMeter::xOf(double level) const {
    // Maps 0..kTop onto columns 1..width-1, leaving a one-pixel border. Example: at width 322,
    // level 45 gives 320*45/90+1 = 161.
    return static_cast<int>((width() - 2) * std::clamp(level, 0.0, kTop) / kTop) + 1;
}

void TLevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(30, 30, 30));
    const int barHeight = height() - 8;
    painter.fillRect(QRect(1, 4, xOf(level_) - 1, barHeight), QColor(80, 160, 255));
    painter.fillRect(QRect(xOf(peak_) - 1, 4, 2, barHeight), QColor(200, 220, 255));
    const auto mark = [&](double level, QColor colour) {
        // Zero or less leaves the mark out, which is how unset thresholds stay hidden.
        if (level > 0) {
            painter.fillRect(QRect(xOf(level) - 1, 0, 3, height()), colour);
        }
    };
    // Noise is drawn first, so where the two marks overlap the voice mark lies on top.
    mark(backgroundNoise_, QColor(230, 60, 60));
    mark(userVoice_, QColor(60, 220, 90));
}

} // namespace quillon
