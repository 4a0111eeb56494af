// make-group-bitmaps: draws the pictures of the script blocks of every command
// group, the start button and the trash can, as 24-bit BMP files.
//
// Usage: make-group-bitmaps <output folder>
//
// A block is 125 x 36 pixels. The editor prints the block's title at x=5, y=9
// in 10pt blue Arial and may draw a red dashed highlight frame over x 5..117,
// y 10..26, so the text area stays pale and the group's icon sits at the
// right end.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// One value per drawing function; drawIcon switches over all twelve.
enum class Icon {
    Footsteps,
    RaisedArm,
    Hand,
    RobotHead,
    Eye,
    Star,
    Speaker,
    Play,
    Gear,
    Power,
    Smiley,
    Clock
};

// One output file: its name, a colour name that colourFromName must know, and the icon at the
// block's right end.
struct GroupBitmap {
    const char* fileName;
    const char* colourName; // the group's colour in the command databases
    Icon icon;
};

// Every bitmap named by a GROUP line of the factory command databases.
constexpr GroupBitmap kGroupBitmaps[] = {
    {"group-moves.bmp", "clLime", Icon::Footsteps},    {"group-arms.bmp", "clAqua", Icon::RaisedArm},
    {"group-hands.bmp", "clSkyBlue", Icon::Hand},      {"group-head.bmp", "clTeal", Icon::RobotHead},
    {"group-head-tail.bmp", "clOlive", Icon::Eye},     {"group-actions.bmp", "clYellow", Icon::Star},
    {"group-sounds.bmp", "clFuchsia", Icon::Speaker},  {"group-demos.bmp", "clRed", Icon::Play},
    {"group-programming.bmp", "clPurple", Icon::Gear}, {"group-system.bmp", "clBlue", Icon::Power},
    {"group-moods.bmp", "clMoneyGreen", Icon::Smiley}, {"group-special.bmp", "clSilver", Icon::Clock},
};

constexpr int kBlockWidth = 125;
constexpr int kBlockHeight = 36;
constexpr int kTrashSize = 80;

// The block outline, in pixel-centre coordinates so 1 px lines stay crisp.
constexpr qreal kLeft = 0.5;
// With a 1 px pen centred on x 0.5 and 123.5 the outline covers columns 0 to 123, so column 124
// stays white.
constexpr qreal kRight = 123.5;
// Rows 0 to 3 above the block stay white; the notch dips to y 7.5.
constexpr qreal kTop = 4.5;
constexpr qreal kBottom = 30.5;
constexpr qreal kCorner = 5.0;
// The tab runs from x 11.5 to 27.5 with 2 px slopes, so its flat part spans 13.5 to 25.5.
constexpr qreal kTabStart = 11.5; // the docking notch on top and the bump below
constexpr qreal kTabEnd = 27.5;
constexpr qreal kTabSlope = 2.0;
// The top notch is 3 px deep; the bottom bump goes 4 px (kTabDepth + 1) down to y 34.5, inside the
// 36 px image.
constexpr qreal kTabDepth = 3.0;

// The text area ends where the icon's box at the right end begins; captions
// are kept short enough to end before it.
constexpr qreal kTextAreaRight = 101.5;
// The icon box spans x 103.5 to 121.5 and y 8.5 to 26.5.
constexpr qreal kIconLeft = 103.5;
constexpr qreal kIconTop = 8.5;
constexpr qreal kIconSize = 18.0;
// drawIcon scales by 18 / 21, about 0.857, to fit this design square into the icon box.
constexpr qreal kIconDesignSize = 21.0; // icons are drawn in a 21 x 21 square

// Exact, case-sensitive lookup; an unknown name returns a default QColor, which is invalid, and
// main checks for that.
QColor colourFromName(const QString& name) {
    // Same values as the colour names of the command database files.
    struct Named {
        const char* name;
        QRgb rgb;
    };
    static constexpr Named kColours[] = {
        {"clAqua", 0x00FFFF},       {"clBlack", 0x000000},   {"clBlue", 0x0000FF},    {"clCream", 0xFFFBF0},
        {"clDkGray", 0x808080},     {"clFuchsia", 0xFF00FF}, {"clGray", 0x808080},    {"clGreen", 0x008000},
        {"clLime", 0x00FF00},       {"clLtGray", 0xC0C0C0},  {"clMaroon", 0x800000},  {"clMedGray", 0xA0A0A4},
        {"clMoneyGreen", 0xC0DCC0}, {"clNavy", 0x000080},    {"clOlive", 0x808000},   {"clPurple", 0x800080},
        {"clRed", 0xFF0000},        {"clSilver", 0xC0C0C0},  {"clSkyBlue", 0xA6CAF0}, {"clTeal", 0x008080},
        {"clWhite", 0xFFFFFF},      {"clYellow", 0xFFFF00},
    };
    for (const auto& c : kColours) {
        if (name == QLatin1String(c.name)) {
            return QColor::fromRgb(c.rgb);
        }
    }
    return {};
}

QColor mix(const QColor& a, const QColor& b, qreal towardsB) {
    auto channel = [towardsB](int x, int y) {
        return qRound(x + (y - x) * towardsB);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

bool isLight(const QColor& c) {
    // Weighted brightness against a threshold of 140: clYellow scores 0.299*255 + 0.587*255 ≈ 226
    // (light), clTeal 0.587*128 + 0.114*128 ≈ 90 (dark).
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue() > 140.0;
}

// Ink of the icon: dark on light blocks, white on dark ones.
QColor inkFor(const QColor& block) {
    // For clYellow the ink is 255 moved 0.72 towards 0, i.e. 71 in red and green and 0 in blue.
    return isLight(block) ? mix(block, Qt::black, 0.72) : QColor(Qt::white);
}

// Traced clockwise from the end of the top-left corner. The top notch is optional, the bottom bump
// always drawn, and the path is closed so it can be filled.
QPainterPath blockOutline(bool withTopNotch) {
    QPainterPath p;
    // Qt's arcTo takes the bounding square of a full circle, so the corner arcs need the diameter;
    // angles count counter-clockwise from 3 o'clock, and negative sweeps run clockwise.
    const qreal d = 2 * kCorner;
    p.moveTo(kLeft + kCorner, kTop);
    if (withTopNotch) {
        p.lineTo(kTabStart, kTop);
        p.lineTo(kTabStart + kTabSlope, kTop + kTabDepth);
        p.lineTo(kTabEnd - kTabSlope, kTop + kTabDepth);
        p.lineTo(kTabEnd, kTop);
    }
    p.lineTo(kRight - kCorner, kTop);
    p.arcTo(kRight - d, kTop, d, d, 90, -90);
    p.lineTo(kRight, kBottom - kCorner);
    p.arcTo(kRight - d, kBottom - d, d, d, 0, -90);
    p.lineTo(kTabEnd, kBottom);
    p.lineTo(kTabEnd - kTabSlope, kBottom + kTabDepth + 1);
    p.lineTo(kTabStart + kTabSlope, kBottom + kTabDepth + 1);
    p.lineTo(kTabStart, kBottom);
    p.lineTo(kLeft + kCorner, kBottom);
    p.arcTo(kLeft, kBottom - d, d, d, 270, -90);
    p.lineTo(kLeft, kTop + kCorner);
    p.arcTo(kLeft, kTop, d, d, 180, -90);
    p.closeSubpath();
    return p;
}

// Round caps and joins keep short strokes from ending in hard corners at icon scale.
QPen roundPen(const QColor& c, qreal width) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Icons are drawn in a kIconDesignSize square whose top left corner is the origin.

void drawFootsteps(QPainter& p, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // save and restore keep each foot's translate and rotate from affecting the next one; tilt is
    // in degrees.
    auto foot = [&p](qreal x, qreal y, qreal tilt) {
        p.save();
        p.translate(x, y);
        p.rotate(tilt);
        p.drawEllipse(QRectF(-3.1, -6.0, 6.2, 8.6)); // sole
        p.drawEllipse(QRectF(-2.4, 3.2, 4.8, 4.0));  // heel
        p.restore();
    };
    // One foot lower left tilted -12 degrees, the other higher right tilted +12.
    foot(5.8, 13.2, -12);
    foot(15.0, 6.6, 12);
}

void drawRaisedArm(QPainter& p, const QColor& ink) {
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(10.5, 3.2), 2.6, 2.6);
    // The body and limbs are strokes only, so the brush is cleared after the filled head.
    p.setPen(roundPen(ink, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(10.5, 7.0), QPointF(10.5, 14.0)); // body
    p.drawLine(QPointF(10.5, 8.5), QPointF(16.5, 2.0));  // raised arm
    p.drawLine(QPointF(10.5, 8.5), QPointF(5.5, 13.5));  // other arm down
    p.drawLine(QPointF(10.5, 14.0), QPointF(7.0, 20.0)); // legs
    p.drawLine(QPointF(10.5, 14.0), QPointF(14.0, 20.0));
}

void drawHand(QPainter& p, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(5.0, 9.0, 11.0, 10.5), 3.0, 3.0); // palm
    // Fingers 2.4 wide at a 2.85 step with staggered tops; the fourth ends at x 15.95, inside the
    // palm's right edge at 16.
    const qreal tops[] = {3.0, 1.2, 2.0, 4.2};
    for (int i = 0; i < 4; ++i) {
        p.drawRoundedRect(QRectF(5.0 + i * 2.85, tops[i], 2.4, 10.0), 1.2, 1.2);
    }
    // The thumb is rotated -35 degrees about a point near the palm's lower left.
    p.save();
    p.translate(5.5, 13.5);
    p.rotate(-35);
    p.drawRoundedRect(QRectF(-6.5, -1.3, 7.5, 2.7), 1.3, 1.3); // thumb
    p.restore();
}

void drawRobotHead(QPainter& p, const QColor& ink, const QColor& block) {
    p.setPen(roundPen(ink, 1.6));
    p.drawLine(QPointF(10.5, 5.5), QPointF(10.5, 2.5)); // antenna
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(10.5, 1.9), 1.6, 1.6);
    p.drawRoundedRect(QRectF(3.0, 5.5, 15.0, 12.5), 3.0, 3.0);
    p.drawRect(QRectF(7.5, 17.5, 6.0, 3.0)); // neck
    // Eyes and mouth are painted in the block colour over the inked head, so they look cut out.
    p.setBrush(block);
    p.drawEllipse(QPointF(7.3, 10.5), 2.0, 2.0);
    p.drawEllipse(QPointF(13.7, 10.5), 2.0, 2.0);
    p.drawRoundedRect(QRectF(6.5, 14.0, 8.0, 1.8), 0.9, 0.9); // mouth
}

void drawEye(QPainter& p, const QColor& ink, const QColor& block) {
    QPainterPath eye;
    eye.moveTo(0.5, 10.5);
    // Two quadratic curves share the end points (0.5, 10.5) and (20.5, 10.5); their control points
    // above and below shape the eye.
    eye.quadTo(10.5, -0.5, 20.5, 10.5);
    eye.quadTo(10.5, 21.5, 0.5, 10.5);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(eye);
    p.setBrush(block);
    p.drawEllipse(QPointF(10.5, 10.5), 4.4, 4.4); // iris
    p.setBrush(ink);
    p.drawEllipse(QPointF(10.5, 10.5), 2.0, 2.0); // pupil
}

void drawStar(QPainter& p, const QColor& ink) {
    QPolygonF star;
    // Ten vertices alternating outer radius 10.5 and inner 4.3, every 36 degrees, starting
    // straight up from the centre (10.5, 11.3).
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? 10.5 : 4.3;
        const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        star << QPointF(10.5 + r * std::cos(a), 11.3 + r * std::sin(a));
    }
    p.setPen(roundPen(ink, 1.0));
    p.setBrush(ink);
    p.drawPolygon(star);
}

void drawSpeaker(QPainter& p, const QColor& ink) {
    QPolygonF cone;
    cone << QPointF(1.5, 7.5) << QPointF(5.0, 7.5) << QPointF(10.0, 3.0) << QPointF(10.0, 18.0)
         << QPointF(5.0, 13.5) << QPointF(1.5, 13.5);
    p.setPen(roundPen(ink, 1.0));
    p.setBrush(ink);
    p.drawPolygon(cone);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(ink, 1.7));
    // Angles are in sixteenths of a degree: each arc runs from -50 to +50 degrees, the side facing
    // right, at radius 4.5 and 8.
    p.drawArc(QRectF(7.0, 6.0, 9.0, 9.0), -50 * 16, 100 * 16);
    p.drawArc(QRectF(5.0, 2.5, 16.0, 16.0), -50 * 16, 100 * 16);
}

void drawPlay(QPainter& p, const QColor& ink, const QColor& block) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(10.5, 10.5), 10.0, 10.0);
    QPolygonF tri;
    tri << QPointF(7.5, 5.0) << QPointF(16.5, 10.5) << QPointF(7.5, 16.0);
    // The triangle in the block colour shows through the inked disc.
    p.setBrush(block);
    p.drawPolygon(tri);
}

void drawGear(QPainter& p, const QColor& ink, const QColor& block) {
    const QPointF c(10.5, 10.5);
    QPainterPath gear;
    const int teeth = 8;
    // 32 vertices, four per tooth: i % 4 equal to 0 or 1 lie on radius 10.3, 2 and 3 on 7.6. The
    // step is 11.25 degrees; the half-step offset places vertices 0 and 1 at -5.625 and +5.625,
    // centring the first tooth on angle 0.
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: two points on the outer radius, two on the inner one.
        const qreal a = (i - 0.5) * std::numbers::pi * 2 / (teeth * 4);
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? 10.3 : 7.6;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) {
            gear.moveTo(pt);
        } else {
            gear.lineTo(pt);
        }
    }
    gear.closeSubpath();
    p.setPen(roundPen(ink, 0.8));
    p.setBrush(ink);
    p.drawPath(gear);
    p.setPen(Qt::NoPen);
    p.setBrush(block);
    // The hub hole uses the block colour, radius 3.
    p.drawEllipse(c, 3.0, 3.0);
}

void drawPower(QPainter& p, const QColor& ink) {
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(ink, 2.4));
    // The arc starts at 125 degrees and spans 290, leaving a 70-degree gap at the top for the
    // vertical line.
    p.drawArc(QRectF(2.5, 3.5, 16.0, 16.0), 125 * 16, 290 * 16);
    p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 10.0));
}

void drawSmiley(QPainter& p, const QColor& ink) {
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(ink, 1.8));
    p.drawEllipse(QPointF(10.5, 10.5), 9.0, 9.0);
    // 210 to 330 degrees is the lower part of the circle, the smile.
    p.drawArc(QRectF(5.5, 5.5, 10.0, 10.0), 210 * 16, 120 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(7.3, 8.0), 1.4, 1.7);
    p.drawEllipse(QPointF(13.7, 8.0), 1.4, 1.7);
}

void drawClock(QPainter& p, const QColor& ink) {
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(ink, 1.8));
    p.drawEllipse(QPointF(10.5, 10.5), 9.0, 9.0);
    // i = 0, 3, 6, 9 gives four dots at 12, 3, 6 and 9 o'clock; sin for x and -cos for y measure
    // clockwise from straight up.
    for (int i = 0; i < 12; i += 3) {
        const qreal a = i * std::numbers::pi / 6;
        p.drawPoint(QPointF(10.5 + 6.6 * std::sin(a), 10.5 - 6.6 * std::cos(a)));
    }
    p.setPen(roundPen(ink, 1.9));
    p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 4.8));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 12.5));
}

// Ink is chosen from the block colour. The painter is moved and scaled into the icon box and
// restored afterwards, so nothing drawn later is offset.
void drawIcon(QPainter& p, Icon icon, const QColor& block) {
    const QColor ink = inkFor(block);
    p.save();
    p.translate(kIconLeft, kIconTop);
    p.scale(kIconSize / kIconDesignSize, kIconSize / kIconDesignSize);
    switch (icon) {
    case Icon::Footsteps:
        drawFootsteps(p, ink);
        break;
    case Icon::RaisedArm:
        drawRaisedArm(p, ink);
        break;
    case Icon::Hand:
        drawHand(p, ink);
        break;
    case Icon::RobotHead:
        drawRobotHead(p, ink, block);
        break;
    case Icon::Eye:
        drawEye(p, ink, block);
        break;
    case Icon::Star:
        drawStar(p, ink);
        break;
    case Icon::Speaker:
        drawSpeaker(p, ink);
        break;
    case Icon::Play:
        drawPlay(p, ink, block);
        break;
    case Icon::Gear:
        drawGear(p, ink, block);
        break;
    case Icon::Power:
        drawPower(p, ink);
        break;
    case Icon::Smiley:
        drawSmiley(p, ink);
        break;
    case Icon::Clock:
        drawClock(p, ink);
        break;
    }
    p.restore();
}

QImage drawBlock(const QColor& colour, Icon icon, bool withTopNotch) {
    QImage img(kBlockWidth, kBlockHeight, QImage::Format_RGB32);
    // The white fill shows wherever the outline does not reach: the rows above the block, the
    // rounded corners and beside the tabs.
    img.fill(Qt::white);
    QPainter p(&img);
    // Antialiasing together with the half-pixel coordinates keeps 1 px edges sharp while curves
    // are smoothed.
    p.setRenderHint(QPainter::Antialiasing);

    const QPainterPath outline = blockOutline(withTopNotch);
    // Vertical shading from the top edge to the bottom of the bump: 35 % towards white, the pure
    // colour at 45 %, then 15 % towards black.
    QLinearGradient shade(0, kTop, 0, kBottom + kTabDepth);
    shade.setColorAt(0.0, mix(colour, Qt::white, 0.35));
    shade.setColorAt(0.45, colour);
    shade.setColorAt(1.0, mix(colour, Qt::black, 0.15));
    p.setPen(QPen(mix(colour, Qt::black, 0.45), 1.0));
    p.setBrush(shade);
    p.drawPath(outline);

    // Pale text area, so the blue title and the red highlight frame stay readable.
    const QRectF textArea(3.5, 8.5, kTextAreaRight - 3.5, 19.0);
    // The text area spans x 3.5 to kTextAreaRight and y 8.5 to 27.5; its fill is 86 % towards
    // white, e.g. clRed gives (255, 219, 219).
    p.setPen(QPen(mix(colour, Qt::black, 0.2), 1.0));
    p.setBrush(mix(colour, Qt::white, 0.86));
    p.drawRoundedRect(textArea, 3.0, 3.0);

    // The icon is painted last so it lies over the shading.
    drawIcon(p, icon, colour);
    // Painting is finished before the image is returned.
    p.end();
    return img;
}

// An 80 x 80 picture in fixed greys, independent of any group colour.
QImage drawTrashCan() {
    QImage img(kTrashSize, kTrashSize, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const QColor edge(70, 70, 74);
    // A horizontal gradient across the body, brightest at 35 % of its width.
    QLinearGradient metal(18, 0, 62, 0);
    metal.setColorAt(0.0, QColor(120, 122, 128));
    metal.setColorAt(0.35, QColor(205, 207, 212));
    metal.setColorAt(1.0, QColor(110, 112, 118));

    // Body: slightly narrower at the bottom.
    QPainterPath body;
    // The body narrows from x 17.5 to 62.5 at the top to 21.5 to 58.5 at the bottom, with the
    // lower corners rounded by quadTo.
    body.moveTo(17.5, 24.5);
    body.lineTo(62.5, 24.5);
    body.lineTo(58.5, 72.5);
    body.quadTo(58.0, 75.5, 55.0, 75.5);
    body.lineTo(25.0, 75.5);
    body.quadTo(22.0, 75.5, 21.5, 72.5);
    body.closeSubpath();
    p.setPen(QPen(edge, 1.5));
    p.setBrush(metal);
    p.drawPath(body);

    // Ribs.
    p.setPen(QPen(QColor(95, 97, 103), 2.0, Qt::SolidLine, Qt::RoundCap));
    // The rib ends span 22 px at the top and 18 px at the bottom, so the ribs follow the body's
    // taper.
    const qreal ribsTop[] = {29.0, 34.0, 40.0, 46.0, 51.0};
    const qreal ribsBottom[] = {31.0, 35.0, 40.0, 45.0, 49.0};
    for (int i = 0; i < 5; ++i) {
        p.drawLine(QPointF(ribsTop[i], 29.5), QPointF(ribsBottom[i], 70.5));
    }

    // Lid and handle.
    p.setPen(QPen(edge, 1.5));
    p.setBrush(metal);
    p.drawRoundedRect(QRectF(12.5, 15.5, 55.0, 8.0), 2.5, 2.5);
    // The handle is an open path drawn with no brush, so only its 3 px stroke shows.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(edge, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath handle;
    handle.moveTo(32.0, 15.0);
    handle.lineTo(33.5, 9.0);
    handle.lineTo(46.5, 9.0);
    handle.lineTo(48.0, 15.0);
    p.drawPath(handle);
    p.end();
    return img;
}

// Returns false after printing the native path of a file that cannot be written; main keeps
// writing the other files.
bool save(const QImage& img, const QDir& dir, const QString& fileName) {
    // RGB888 makes Qt write a 24-bit BMP.
    const QString path = dir.filePath(fileName);
    if (!img.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) {
        std::fprintf(stderr, "make-group-bitmaps: cannot write %s\n",
                     qPrintable(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

} // namespace

// Writes every group block, the start button and the trash can; exit code 1 if any file fails or a
// colour name is unknown, 2 for wrong usage.
int main(int argc, char* argv[]) {
    // Nothing is shown, so run without a display unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Set before QGuiApplication is constructed, because the platform plugin is chosen then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication, which removes the Qt options it recognises from argc and
    // argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-group-bitmaps <output folder>\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir dir(outDir);
    // mkpath creates the folder and any missing parents and succeeds if it already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "make-group-bitmaps: cannot create folder %s\n", qPrintable(outDir));
        return 1;
    }

    // save comes before && ok so a failure does not short-circuit the remaining files.
    bool ok = true;
    for (const auto& g : kGroupBitmaps) {
        const QColor colour = colourFromName(QLatin1String(g.colourName));
        if (!colour.isValid()) {
            std::fprintf(stderr, "make-group-bitmaps: unknown colour %s for %s\n", g.colourName, g.fileName);
            // An unknown colour stops at once, possibly after earlier bitmaps were already
            // written.
            return 1;
        }
        ok = save(drawBlock(colour, g.icon, true), dir, QLatin1String(g.fileName)) && ok;
    }
    // The start block opens a script, so nothing docks above it.
    ok = save(drawBlock(colourFromName(QStringLiteral("clGreen")), Icon::Play, false), dir,
              QStringLiteral("start-button.bmp")) &&
         ok;
    // The trash can goes through the same 24-bit BMP save as the blocks.
    ok = save(drawTrashCan(), dir, QStringLiteral("trashcan.bmp")) && ok;
    return ok ? 0 : 1;
}
