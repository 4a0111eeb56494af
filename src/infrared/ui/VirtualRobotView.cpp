/*
 * Draws a humanoid or reptile robot in a fixed 300 by 400 drawing scaled to the widget, and
 * animates it from the name of each command it is given. motionOf splits a command name into
 * lowercase words and maps them to a kind of move, a side and target angles, where NaN means leave
 * that part where it is. showCommand takes the current pose as the start and fills the kept parts
 * from it to form the target. It then starts a timer that repaints until the move's end time
 * passes. pose blends start and target and adds the swing or dance on top; paintEvent draws the
 * floor, robot, move hint and banner from it.
 */
#include "VirtualRobotView.h"

#include "TextHelpers.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon {

namespace {

// NaN marks a part that a command leaves alone; NaN never compares equal, so keepOr detects it
// with isnan and substitutes the current value.
constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();
// A new command moves for 1200 ms, while a repeated frame only makes sure the move lasts 400 ms
// more from now.
constexpr qint64 kMoveMs = 1200;
constexpr qint64 kRepeatMs = 400;
// Timer interval, about 30 repaints a second.
constexpr int kFrameMs = 33;
// The drawing's own coordinates, scaled to the widget.
constexpr double kWidth = 300;
constexpr double kHeight = 400;
constexpr double kPi = 3.14159265358979323846;

const QColor kShell(236, 238, 240);
const QColor kJoint(60, 64, 72);
const QColor kVisor(40, 48, 64);
const QColor kEye(255, 90, 60);
const QColor kHint(40, 110, 200);

// Whole-word match, so "arms" does not match "arm".
bool has(const TDynamicStringArray& words, const char* word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool hasAny(const TDynamicStringArray& words, std::initializer_list<const char*> any) {
    return std::any_of(any.begin(), any.end(), [&](const char* word) { return has(words, word); });
}

// Linear blend: mix(0, 90, 0.5) is 45.
double mix(double from, double to, double t) {
    return from + (to - from) * t;
}

double keepOr(double value, double current) {
    return std::isnan(value) ? current : value;
}

// Smooth start and end.
double ease(double t) {
    // Smoothstep on 0 to 1: 0.25 gives 0.15625, 0.5 gives 0.5, and the slope is zero at both ends.
    return t * t * (3 - 2 * t);
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill) {
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
}

void drawArrowHead(QPainter& painter, QPointF tip, double angle) {
    QPainterPath head;
    head.moveTo(tip);
    // The two back corners sit 14 units behind the tip, 0.45 radians either side of the direction;
    // angle 0 points right and pi/2 points down, since y grows downward.
    head.lineTo(tip - QPointF(std::cos(angle - 0.45), std::sin(angle - 0.45)) * 14);
    head.lineTo(tip - QPointF(std::cos(angle + 0.45), std::sin(angle + 0.45)) * 14);
    head.closeSubpath();
    painter.fillPath(head, kHint);
}

} // namespace

QColor TVirtualRobotView::textColourOn(const QColor& background) {
    // Dark text on light colours, white on dark ones, by how bright the eye finds them.
    const double luma = 0.299 * background.red() + 0.587 * background.green() + 0.114 * background.blue();
    return luma > 140 ? Qt::black : Qt::white;
}

TVirtualRobotView::TShape TVirtualRobotView::shapeOfRobot(const std::string& robotName) {
    // Upper-cased first, so "Raptor" or "reptile" both match; any other name, the empty one
    // included, gives the humanoid.
    const std::string name = upperCase(robotName);
    return name.find("RAPTOR") != std::string::npos || name.find("REPTILE") != std::string::npos
               ? TShape::reptile
               : TShape::humanoid;
}

TVirtualRobotView::TMotion TVirtualRobotView::motionOf(const std::string& commandName) {
    // For example, "Right_Arm_Up" gives the words right, arm and up.
    const TDynamicStringArray words = Split(lowerCase(commandName), '_', false);
    // Starts as no move, side 0, and every part kept.
    TMotion motion{TMove::none, 0, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep};
    // The side is the first of left, right and both: "Right_Arm_Left" is the right arm going left.
    for (const std::string& word : words) {
        if (word == "left" || word == "right" || word == "both") {
            motion.side = word == "left" ? -1 : word == "right" ? 1 : 0;
            break;
        }
    }
    // These find left or right anywhere in the name, unlike side, which takes only the first side
    // word.
    const bool left = has(words, "left");
    const bool right = has(words, "right");
    // The branches are tried in order and the first match wins, e.g. a name holding both "turn"
    // and "arm" is a turn.
    if (hasAny(words, {"reset", "sleep", "wake"})) {
        motion.leftArm = motion.rightArm = motion.headTurn = motion.bodyTilt = motion.tail = 0;
        motion.headNod = has(words, "sleep") ? 25 : 0;
    } else if (has(words, "stop")) {
        motion.bodyTilt = 0;
    } else if (has(words, "turn") && !has(words, "step")) {
        // A name with no side word has side 0 and so turns right.
        motion.move = motion.side < 0 ? TMove::turnLeft : TMove::turnRight;
    } else if (has(words, "turn")) {
        // A turn with "step" goes by the first word alone: "left_turn_step" turns left, but
        // "turn_step_left" turns right.
        motion.move = words.front() == "left" ? TMove::turnLeft : TMove::turnRight;
    } else if (hasAny(words, {"walk", "step", "forward", "backward"}) &&
               !hasAny(words, {"lean", "arm", "hand"})) {
        motion.move = has(words, "backward") ? TMove::walkBackward : TMove::walkForward;
    } else if (hasAny(words, {"arm", "arms"})) {
        // Where the arm goes: up, down, out or in, or halfway for the diagonals.
        double angle = 90;
        if (has(words, "up")) {
            // Three words give the full 170 up or 0 down, longer names the halfway 135 or 35; "in"
            // gives 15 and anything else 90.
            angle = words.size() > 3 ? 135 : 170;
        } else if (has(words, "down")) {
            angle = words.size() > 3 ? 35 : 0;
        } else if (has(words, "in")) {
            angle = 15;
        }
        // Side 0, from "both" or from no side word, sets both arms.
        if (motion.side >= 0) {
            motion.rightArm = angle;
        }
        if (motion.side <= 0) {
            motion.leftArm = angle;
        }
    } else if (has(words, "kick")) {
        motion.move = TMove::kick;
    } else if (hasAny(words, {"hand", "throw", "pickup", "grab", "give", "roll", "drop", "chop", "push",
                              "high", "five", "hug"})) {
        motion.move = TMove::swing;
        if (has(words, "five")) {
            motion.side = 1; // a high five is the right hand's
        }
    } else if (has(words, "head")) {
        // "counter" is tested first, so a name holding both counter and clockwise turns to -25.
        motion.headTurn = has(words, "counter")     ? -25
                          : has(words, "clockwise") ? 25
                          : left                    ? -25
                          : right                   ? 25
                                                    : 0;
        motion.headNod = has(words, "up") ? -15 : has(words, "down") ? 15 : 0;
    } else if (has(words, "tail")) {
        // Any tail name without "left" swings to +30.
        motion.tail = left ? -30 : 30;
    } else if (hasAny(words, {"tilt", "lean", "upper"})) {
        motion.bodyTilt = left ? -12 : right ? 12 : 0;
        motion.headNod = has(words, "forward") || has(words, "down") ? 12 : has(words, "backward") ? -12 : 0;
    } else if (hasAny(words,
                      {"dance", "demo", "karate", "rude", "roam", "bulldozer", "guard", "mood", "feed"})) {
        motion.move = TMove::dance;
    } else {
        // Every name that no branch matches, the empty one included, gets the speech bubble.
        motion.move = TMove::speak;
    }
    return motion;
}

TVirtualRobotView::TVirtualRobotView(TShape shape, QWidget* parent) : QWidget(parent), shape_(shape) {
    setObjectName("robotView");
    setMinimumSize(240, 300);
    // clock_ times every move, and startMs_ and endMs_ are read against it.
    clock_.start();
    timer_ = new QTimer(this);
    timer_->setInterval(kFrameMs);
    // Each tick repaints, and the first tick after a move's end stops the timer, so an idle view
    // is not repainted by the timer.
    connect(timer_, &QTimer::timeout, this, [this] {
        update();
        if (!moving()) {
            timer_->stop();
        }
    });
}

void TVirtualRobotView::showCommand(const std::string& commandName, const QString& title,
                                    const QString& detail, const QColor& colour) {
    // Starts from where the parts are now, a running swing or dance included, so a new command
    // blends on from the current pose instead of jumping.
    from_ = pose();
    motion_ = motionOf(commandName);
    to_ = TPose{keepOr(motion_.leftArm, from_.leftArm),   keepOr(motion_.rightArm, from_.rightArm),
                keepOr(motion_.headTurn, from_.headTurn), keepOr(motion_.headNod, from_.headNod),
                keepOr(motion_.bodyTilt, from_.bodyTilt), keepOr(motion_.tail, from_.tail)};
    startMs_ = clock_.elapsed();
    endMs_ = startMs_ + kMoveMs;
    title_ = title;
    detail_ = detail;
    colour_ = colour;
    timer_->start();
    update();
}

void TVirtualRobotView::continueCommand() {
    // Extends but never shortens: with a move from 0 to 1200, a repeat at 1000 ms pushes the end
    // to 1400, while one at 100 ms leaves it at 1200.
    endMs_ = std::max(endMs_, clock_.elapsed() + kRepeatMs);
    if (!timer_->isActive()) {
        timer_->start();
    }
}

bool TVirtualRobotView::moving() const {
    return clock_.elapsed() < endMs_;
}

double TVirtualRobotView::progress() const {
    // At least 1 ms, so a zero span cannot divide by zero; a lengthened end lowers progress, e.g.
    // 1000 ms into a span stretched to 1400 gives about 0.71.
    const double span = static_cast<double>(std::max<qint64>(1, endMs_ - startMs_));
    return std::clamp(static_cast<double>(clock_.elapsed() - startMs_) / span, 0.0, 1.0);
}

double TVirtualRobotView::phase() const {
    // About one step a second and a half, as the robot walks.
    return static_cast<double>(clock_.elapsed() - startMs_) / 1000.0 * 2 * kPi * 1.4;
}

TVirtualRobotView::TPose TVirtualRobotView::pose() const {
    // Parts reach their place in the first half second of a move.
    const double t = ease(std::clamp(static_cast<double>(clock_.elapsed() - startMs_) / 500.0, 0.0, 1.0));
    TPose pose{mix(from_.leftArm, to_.leftArm, t),   mix(from_.rightArm, to_.rightArm, t),
               mix(from_.headTurn, to_.headTurn, t), mix(from_.headNod, to_.headNod, t),
               mix(from_.bodyTilt, to_.bodyTilt, t), mix(from_.tail, to_.tail, t)};
    // After the end only the blended pose is shown, so swing and dance stop at once.
    if (!moving()) {
        return pose;
    }
    // Transient moves swing around the resting place and come back to it.
    const double swing = std::sin(kPi * progress());
    switch (motion_.move) {
    case TMove::swing:
        if (motion_.side >= 0) {
            // max keeps an arm that is already raised higher than the swing.
            pose.rightArm = std::max(pose.rightArm, 140 * swing);
        }
        if (motion_.side <= 0) {
            pose.leftArm = std::max(pose.leftArm, 140 * swing);
        }
        break;
    case TMove::dance:
        pose.bodyTilt += 10 * std::sin(phase());
        // Dance overrides both arms outright, in opposite phase, between 10 and 110 degrees.
        pose.leftArm = 60 + 50 * std::sin(phase());
        pose.rightArm = 60 - 50 * std::sin(phase());
        pose.headTurn += 15 * std::sin(phase() / 2);
        pose.tail += 25 * std::sin(phase());
        break;
    default:
        break;
    }
    return pose;
}

void TVirtualRobotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(250, 250, 246));
    // A uniform scale that fits the drawing: a 600 by 400 widget gives min(2, 1) = 1, centred with
    // 150 px on each side.
    const double scale = std::min(width() / kWidth, height() / kHeight);
    painter.translate((width() - kWidth * scale) / 2, (height() - kHeight * scale) / 2);
    painter.scale(scale, scale);

    // The floor, its stripes running by while the robot walks.
    painter.setPen(QPen(QColor(190, 185, 170), 2));
    painter.drawLine(QPointF(10, 372), QPointF(290, 372));
    const double run = motion_.move == TMove::walkForward || motion_.move == TMove::walkBackward
                           ? (motion_.move == TMove::walkForward ? 1 : -1) * phase() * 8
                           : 0;
    // fmod keeps the stripe offset within one 40-unit spacing, signed by direction; stripes start
    // left of the floor, and only those between 10 and 280 are drawn.
    const double offset = moving() ? std::fmod(run, 40.0) : 0;
    for (double x = -30 + offset; x < 300; x += 40) {
        if (x > 10 && x < 280) {
            painter.drawLine(QPointF(x, 378), QPointF(x + 14, 378));
        }
    }
    // One pose for the whole figure, so every part shows the same moment.
    const TPose now = pose();
    if (shape_ == TShape::humanoid) {
        drawHumanoid(painter, now);
    } else {
        drawReptile(painter, now);
    }
    drawMoveHint(painter);
    drawBanner(painter);
}

void TVirtualRobotView::drawHumanoid(QPainter& painter, const TPose& pose) const {
    const bool walking =
        moving() && (motion_.move == TMove::walkForward || motion_.move == TMove::walkBackward);
    const bool turning = moving() && (motion_.move == TMove::turnLeft || motion_.move == TMove::turnRight);
    // Only walking swings the legs and bobs the body; a kick's angle rises to 40 and back over the
    // move.
    const double legSwing = walking ? 14 * std::sin(phase()) : 0;
    const double kick = moving() && motion_.move == TMove::kick ? 40 * std::sin(kPi * progress()) : 0;
    const double bob = walking ? 3 * std::abs(std::sin(phase())) : 0;

    painter.save();
    painter.translate(150, -bob);
    // Turning shows as the figure narrowing and widening, as a body turning on the spot does.
    if (turning) {
        // Translating to 150 before this scale narrows the figure about its centre line, by a
        // width factor between 0.5 and 1.
        painter.scale(0.75 + 0.25 * std::cos(phase() * 0.9), 1);
    }
    painter.translate(-150, 0);
    painter.setPen(QPen(kJoint, 2));

    // Legs and feet: the robot's right leg on the viewer's left.
    for (const int side : {1, -1}) {
        const double hipX = 150 - side * 24;
        double angle = side * legSwing;
        // The kicking leg follows motion_.side, and side 0 kicks with both.
        if (kick != 0 && (motion_.side == side || motion_.side == 0)) {
            angle = side * kick; // outwards, as a kick goes
        }
        painter.save();
        painter.translate(hipX, 262);
        painter.rotate(angle);
        fillRounded(painter, QRectF(-11, 0, 22, 52), 8, kJoint);
        fillRounded(painter, QRectF(-14, 48, 28, 50), 9, kShell);
        painter.setBrush(kJoint);
        painter.drawEllipse(QRectF(-22 - side * 4, 94, 44, 16));
        painter.restore();
    }

    // Body, arms and head lean with the body from the hips.
    painter.save();
    painter.translate(150, 262);
    // Rotates about the hips at 150,262, so the tilt swings the whole upper body from the waist.
    painter.rotate(pose.bodyTilt);
    painter.translate(-150, -262);
    fillRounded(painter, QRectF(112, 236, 76, 34), 10, kJoint);
    fillRounded(painter, QRectF(100, 150, 100, 96), 22, kShell);
    fillRounded(painter, QRectF(122, 168, 56, 40), 10, QColor(200, 206, 214));
    painter.setBrush(QColor(255, 196, 40));
    painter.drawEllipse(QPointF(150, 188), 7, 7);

    for (const int side : {1, -1}) {
        const double angle = side > 0 ? pose.rightArm : pose.leftArm;
        painter.save();
        painter.translate(150 - side * 56, 164);
        // Mirrored by side, so equal angles raise both arms outward from the shoulders.
        painter.rotate(side * angle);
        painter.setBrush(kJoint);
        painter.drawEllipse(QPointF(0, 0), 13, 13);
        fillRounded(painter, QRectF(-9, 4, 18, 44), 7, kShell);
        fillRounded(painter, QRectF(-11, 44, 22, 42), 8, kShell);
        painter.setBrush(kJoint);
        painter.drawEllipse(QPointF(0, 92), 11, 11);
        painter.restore();
    }

    painter.save();
    painter.translate(150, 150);
    // The head turns by only 0.6 of headTurn; the eyes shift by 0.3 of it and the visor by 0.4 of
    // the nod.
    painter.rotate(pose.headTurn * 0.6);
    fillRounded(painter, QRectF(-12, -14, 24, 16), 4, kJoint);
    fillRounded(painter, QRectF(-32, -62, 64, 52), 18, kShell);
    const double visorY = -46 + pose.headNod * 0.4;
    fillRounded(painter, QRectF(-26, visorY, 52, 18), 8, kVisor);
    const double look = pose.headTurn * 0.3;
    painter.setBrush(kEye);
    painter.drawEllipse(QPointF(-11 + look, visorY + 9), 4.5, 4.5);
    painter.drawEllipse(QPointF(11 + look, visorY + 9), 4.5, 4.5);
    painter.restore();
    // Closes the body's save and then the figure's, matching every save in this function.
    painter.restore();
    painter.restore();
}

void TVirtualRobotView::drawReptile(QPainter& painter, const TPose& pose) const {
    const bool walking =
        moving() && (motion_.move == TMove::walkForward || motion_.move == TMove::walkBackward);
    const bool turning = moving() && (motion_.move == TMove::turnLeft || motion_.move == TMove::turnRight);
    const double legSwing = walking ? 18 * std::sin(phase()) : 0;
    const QColor skin(120, 160, 80);
    const QColor belly(200, 210, 150);

    painter.save();
    if (turning) {
        painter.translate(150, 0);
        painter.scale(0.75 + 0.25 * std::cos(phase() * 0.9), 1);
        painter.translate(-150, 0);
    }
    painter.setPen(QPen(kJoint, 2));
    painter.translate(150, 290);
    // The reptile leans at half the tilt, about a point near its feet.
    painter.rotate(pose.bodyTilt * 0.5);
    painter.translate(-150, -290);

    // Tail, from the hips, swinging up and down in this side view.
    painter.save();
    painter.translate(96, 256);
    painter.rotate(pose.tail);
    QPainterPath tail;
    tail.moveTo(0, -18);
    tail.quadTo(-46, -30, -86, -62);
    tail.quadTo(-46, -4, 0, 18);
    tail.closeSubpath();
    painter.setBrush(skin);
    painter.drawPath(tail);
    painter.restore();

    // Legs down to the floor, the far one darker.
    for (const int side : {-1, 1}) {
        painter.save();
        painter.translate(side < 0 ? 128 : 160, 280);
        painter.rotate(side * legSwing);
        fillRounded(painter, QRectF(-12, -6, 24, 80), 10, side < 0 ? skin.darker(130) : skin);
        painter.setBrush(kJoint);
        painter.drawEllipse(QRectF(-10, 72, 36, 14));
        painter.restore();
    }

    painter.setBrush(skin);
    painter.drawEllipse(QRectF(84, 224, 132, 72));
    painter.setBrush(belly);
    painter.drawEllipse(QRectF(110, 262, 90, 30));
    // A small arm.
    painter.save();
    painter.translate(200, 268);
    // rightArm 0 holds the arm at 30 degrees, and 170 swings it to -55.
    painter.rotate(30 - pose.rightArm * 0.5);
    fillRounded(painter, QRectF(-5, 0, 10, 26), 5, skin);
    painter.restore();

    // Neck and head, leaning forward from the shoulders, turning and nodding at the neck.
    painter.save();
    painter.translate(198, 248);
    painter.rotate(30 + pose.headNod * 0.5);
    fillRounded(painter, QRectF(-13, -84, 26, 92), 12, skin);
    painter.translate(0, -80);
    // Cancels the neck's 30-degree lean, so the head points along the body, then adds the nod and
    // 0.6 of the turn.
    painter.rotate(-30 + pose.headNod * 0.5 + pose.headTurn * 0.6);
    fillRounded(painter, QRectF(-16, -20, 70, 34), 14, skin);
    // While speaking, the jaw opens up to 8 degrees at twice the phase rate.
    const double bite = moving() && motion_.move == TMove::speak ? 8 * std::abs(std::sin(phase() * 2)) : 0;
    painter.save();
    painter.translate(0, 6);
    painter.rotate(bite);
    fillRounded(painter, QRectF(-4, 0, 54, 12), 6, skin.darker(115));
    painter.restore();
    painter.setBrush(kEye);
    painter.drawEllipse(QPointF(16, -7), 5, 5);
    painter.restore();
    painter.restore();
}

void TVirtualRobotView::drawMoveHint(QPainter& painter) const {
    // Hints show only while a move runs.
    if (!moving()) {
        return;
    }
    painter.save();
    painter.setPen(QPen(kHint, 5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    switch (motion_.move) {
    case TMove::walkForward:
    case TMove::walkBackward: {
        const bool forward = motion_.move == TMove::walkForward;
        if (shape_ == TShape::humanoid) {
            // The figure faces the viewer: forward is down the page.
            const double y0 = forward ? 300 : 350;
            const double y1 = forward ? 350 : 300;
            painter.drawLine(QPointF(262, y0), QPointF(262, y1));
            drawArrowHead(painter, QPointF(262, y1 + (forward ? 10 : -10)), forward ? kPi / 2 : -kPi / 2);
        } else {
            // The dinosaur faces right.
            const double x0 = forward ? 200 : 270;
            const double x1 = forward ? 270 : 200;
            painter.drawLine(QPointF(x0, 390), QPointF(x1, 390));
            drawArrowHead(painter, QPointF(x1 + (forward ? 10 : -10), 390), forward ? 0 : kPi);
        }
        break;
    }
    case TMove::turnLeft:
    case TMove::turnRight: {
        const bool toLeft = motion_.move == TMove::turnLeft;
        const QRectF ring(90, 345, 120, 40);
        // The robot's left is the viewer's right.
        painter.drawArc(ring, toLeft ? 200 * 16 : -20 * 16, toLeft ? 140 * 16 : -140 * 16);
        const double end = (toLeft ? 340 : 200) * kPi / 180;
        // The end point lies on the ellipse with radii 60 and 20 around 150,365; y is subtracted
        // because Qt's angles run upward on screen.
        const QPointF tip(150 + 60 * std::cos(end), 365 - 20 * std::sin(end));
        drawArrowHead(painter, tip, toLeft ? -0.3 : kPi + 0.3);
        break;
    }
    case TMove::speak: {
        QFont font = painter.font();
        font.setPointSizeF(11);
        font.setBold(true);
        painter.setFont(font);
        const QRectF bubble(168, 70, 124, 46);
        painter.setPen(QPen(kJoint, 2));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(bubble, 14, 14);
        QPainterPath pointer;
        pointer.moveTo(182, 114);
        pointer.lineTo(176, 132);
        pointer.lineTo(198, 114);
        painter.fillPath(pointer, Qt::white);
        // The command title fills the bubble, wrapped to its width.
        painter.drawText(bubble.adjusted(6, 4, -6, -4), Qt::AlignCenter | Qt::TextWordWrap, title_);
        break;
    }
    default:
        break;
    }
    painter.restore();
}

void TVirtualRobotView::drawBanner(QPainter& painter) const {
    // Empty until showCommand first gives a title.
    if (title_.isEmpty()) {
        painter.setPen(QColor(120, 120, 120));
        painter.drawText(QRectF(0, 8, kWidth, 40), Qt::AlignCenter, "Waiting for a command");
        return;
    }
    const QRectF banner(10, 6, kWidth - 20, 50);
    painter.setPen(QPen(colour_.darker(140), 2));
    painter.setBrush(colour_);
    painter.drawRoundedRect(banner, 10, 10);
    painter.setPen(textColourOn(colour_));
    QFont font = painter.font();
    font.setPointSizeF(15);
    font.setBold(true);
    painter.setFont(font);
    // The title goes in the upper part of the banner, and the detail below it in smaller type.
    painter.drawText(banner.adjusted(8, 2, -8, -18), Qt::AlignCenter, title_);
    font.setPointSizeF(8.5);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(banner.adjusted(8, 30, -8, -2), Qt::AlignCenter, detail_);
}

} // namespace quillon
