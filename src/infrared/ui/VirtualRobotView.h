#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

#include <string>

class QPainter;
class QTimer;

namespace quillon {

// The virtual robot's drawing: a Robosapien-like figure, or a dinosaur for Roboraptor and
// RoboReptile. Each command shows as a banner with its title in its group's colour, and moves the
// drawing: walking and turning for a while, arms and head to where the command puts them (they stay
// there, as the robot's do), a swing for throws and strikes, a dance for demos, a speech bubble for
// sounds. Repeats of a command keep its move going.
class TVirtualRobotView : public QWidget {
    Q_OBJECT

public:
    enum class TShape { humanoid, reptile };
    enum class TMove { none, walkForward, walkBackward, turnLeft, turnRight, swing, kick, dance, speak };

    // What a command does to the drawing, found from its name.
    struct TMotion {
        TMove move = TMove::none;
        // Which arm or leg swings or kicks: -1 the robot's left, 1 its right, 0 both.
        int side = 0;
        // Where a part goes and stays, in degrees; NaN leaves it where it is. Arms: 0 hanging,
        // 90 straight out, 180 straight up. Head: turn (+ to the robot's right) and nod (+ down).
        double leftArm;
        double rightArm;
        double headTurn;
        double headNod;
        double bodyTilt;
        double tail;
    };

    static TShape shapeOfRobot(const std::string& robotName);
    // Black or white, whichever reads better on the colour.
    static QColor textColourOn(const QColor& background);
    static TMotion motionOf(const std::string& commandName);

    explicit TVirtualRobotView(TShape shape, QWidget* parent = nullptr);

    // Starts a command's move and banner.
    void showCommand(const std::string& commandName, const QString& title, const QString& detail,
                     const QColor& colour);
    // A repeat frame of the command came: its move goes on a little longer.
    void continueCommand();

    TMove move() const { return moving() ? motion_.move : TMove::none; }
    const QString& title() const { return title_; }
    QSize sizeHint() const override { return {360, 440}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TPose {
        double leftArm = 0;
        double rightArm = 0;
        double headTurn = 0;
        double headNod = 0;
        double bodyTilt = 0;
        double tail = 0;
    };

    bool moving() const;
    // 0 to 1 through the move, and the swinging phase in radians.
    double progress() const;
    double phase() const;
    TPose pose() const;
    void drawHumanoid(QPainter& painter, const TPose& pose) const;
    void drawReptile(QPainter& painter, const TPose& pose) const;
    void drawMoveHint(QPainter& painter) const;
    void drawBanner(QPainter& painter) const;

    const TShape shape_;
    TMotion motion_;
    TPose from_;
    TPose to_;
    QElapsedTimer clock_;
    qint64 startMs_ = 0;
    qint64 endMs_ = 0;
    QTimer* timer_ = nullptr;
    QString title_;
    QString detail_;
    QColor colour_;
};

} // namespace quillon
