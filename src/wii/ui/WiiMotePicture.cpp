/*
 * Builds the remote-binding widget: a hand-drawn picture of a Wii remote with one panel beside
 * each of the nine bindable buttons. The constructor creates each panel, with two radio buttons
 * and two labels (layer 0 and layer 1), at the fixed place `kPlaces` gives. It stores them in
 * `radios_` and `labels_`, indexed `[layer][button]`, so `radio()` and `label()` can hand them
 * out. `showLayer` switches which radio row is visible, while both label rows stay shown.
 * `paintEvent` draws the remote in fixed coordinates, plus dotted leaders from each panel to its
 * button.
 */
#include "WiiMotePicture.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillon {

namespace {

// All drawing and panel positions are absolute pixels in a 660 by 600 area; the widget's minimum
// size keeps them all on screen.
constexpr int kWidth = 660;
constexpr int kHeight = 600;
constexpr int kPanelWidth = 200;
constexpr int kPanelHeight = 66;
// The remote body spans x 285 to 375; a panel whose left edge is below `kBodyLeft` counts as a
// left-hand panel when leaders are drawn.
constexpr int kBodyLeft = 285;
constexpr int kBodyWidth = 90;

// Placement of one bindable button: where its panel sits and which point on the drawn remote its
// leader line ends at.
struct TPlace {
    const char* caption;
    QPoint panel;  // top left of the button's panel
    QPoint button; // where the button is on the remote
};

// Same order as kNames.
const TPlace kPlaces[TWiiMotePicture::kButtons] = {
    {"1", {20, 400}, {330, 420}},          {"2", {440, 470}, {330, 470}},
    {"Pad down", {20, 180}, {330, 135}},   {"Pad left", {20, 100}, {310, 112}},
    {"Pad right", {440, 100}, {350, 112}}, {"Pad up", {20, 20}, {330, 90}},
    {"Minus", {20, 280}, {303, 275}},      {"Plus", {440, 290}, {357, 275}},
    {"Home", {440, 200}, {330, 275}},
};

} // namespace

// Used to build object names: a panel is "pnl" plus the name, and a radio or label is "rad" or
// "lbl" plus the name, with "_2" added for layer 1 (e.g. "radButton1_2").
const std::array<const char*, TWiiMotePicture::kButtons> TWiiMotePicture::kNames = {
    "Button1",  "Button2",     "ButtonDown", "ButtonLeft", "ButtonRight",
    "ButtonUp", "ButtonMinus", "ButtonPlus", "ButtonHome"};

// Any layer other than 1 gets the cream colour.
QColor TWiiMotePicture::layerColour(int layer) {
    return layer == 1 ? QColor(0xa6, 0xca, 0xf0) : QColor(0xff, 0xfb, 0xf0);
}

// For each button, the panel's layout stacks the layer 0 radio, the layer 1 radio, then the layer
// 0 and layer 1 labels; only one radio is visible at a time.
TWiiMotePicture::TWiiMotePicture(QWidget* parent) : QWidget(parent) {
    setObjectName("imgWiiMote");
    setMinimumSize(kWidth, kHeight);
    for (int i = 0; i < kButtons; ++i) {
        auto* panel = new QWidget(this);
        panel->setObjectName(QString("pnl") + kNames[static_cast<size_t>(i)]);
        panel->setGeometry(QRect(kPlaces[i].panel, QSize(kPanelWidth, kPanelHeight)));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(2, 1, 2, 1);
        layout->setSpacing(1);
        for (int layer = 0; layer < 2; ++layer) {
            auto* radio = new QRadioButton(kPlaces[i].caption, panel);
            radio->setObjectName(QString("rad") + kNames[static_cast<size_t>(i)] + (layer == 1 ? "_2" : ""));
            // Both radios in a panel share a parent, so without this Qt would make them uncheck
            // each other.
            radio->setAutoExclusive(false);
            // Both layers emit the same index, so a receiver must know which layer is on show to
            // tell them apart.
            connect(radio, &QRadioButton::clicked, this, [this, i] { emit buttonClicked(i); });
            radios_[static_cast<size_t>(layer)][static_cast<size_t>(i)] = radio;
            layout->addWidget(radio);
        }
        for (int layer = 0; layer < 2; ++layer) {
            auto* label = new QLabel("(unassigned)", panel);
            label->setObjectName(QString("lbl") + kNames[static_cast<size_t>(i)] + (layer == 1 ? "_2" : ""));
            label->setAutoFillBackground(true);
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, layerColour(layer));
            label->setPalette(palette);
            label->setFrameShape(QFrame::Box);
            labels_[static_cast<size_t>(layer)][static_cast<size_t>(i)] = label;
            layout->addWidget(label);
        }
    }
    // Starts with the normal layer's radios visible.
    showLayer(0);
}

QSize TWiiMotePicture::sizeHint() const {
    return {kWidth, kHeight};
}

// Only radios are toggled; labels of both layers always stay visible. A value other than 0 or 1
// hides every radio.
void TWiiMotePicture::showLayer(int layer) {
    for (int i = 0; i < kButtons; ++i) {
        radios_[0][static_cast<size_t>(i)]->setVisible(layer == 0);
        radios_[1][static_cast<size_t>(i)]->setVisible(layer == 1);
    }
}

// Coordinates below are fixed and do not follow the widget's size, so enlarging the widget leaves
// the drawing in the top-left 660 by 600 area.
void TWiiMotePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());

    // The body: white, rounded, with a soft edge.
    const QRectF body(kBodyLeft, 30, kBodyWidth, 540);
    p.setPen(QPen(QColor(150, 150, 155), 2));
    p.setBrush(QColor(248, 248, 250));
    p.drawRoundedRect(body, 30, 30);
    // Power button.
    p.setBrush(QColor(200, 60, 60));
    p.drawEllipse(QPointF(310, 55), 6, 6);
    // The cross pad.
    p.setPen(QPen(QColor(60, 60, 65), 1));
    p.setBrush(QColor(90, 90, 95));
    QPainterPath cross;
    cross.addRect(320, 80, 20, 64);
    cross.addRect(298, 102, 64, 20);
    // Merging the two overlapping bars gives the pad a single outline instead of two crossing
    // rectangles.
    p.drawPath(cross.simplified());
    // A, and B on the underside (drawn dashed).
    p.setBrush(QColor(225, 225, 230));
    p.setPen(QPen(QColor(60, 60, 65), 1.5));
    p.drawEllipse(QPointF(330, 195), 17, 17);
    p.drawText(QRectF(313, 178, 34, 34), Qt::AlignCenter, "A");
    p.setPen(QPen(QColor(60, 60, 65), 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(316, 150, 28, 22), 6, 6);
    p.drawText(QRectF(316, 150, 28, 22), Qt::AlignCenter, "B");
    // Minus, home, plus.
    p.setPen(QPen(QColor(60, 60, 65), 1.5));
    p.setBrush(QColor(235, 235, 238));
    p.drawEllipse(QPointF(303, 275), 9, 9);
    p.drawEllipse(QPointF(357, 275), 9, 9);
    p.drawText(QRectF(294, 266, 18, 18), Qt::AlignCenter, "-");
    p.drawText(QRectF(348, 266, 18, 18), Qt::AlignCenter, "+");
    p.setBrush(QColor(120, 160, 220));
    p.drawRoundedRect(QRectF(321, 267, 18, 16), 4, 4);
    // The speaker.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 120, 125));
    // A 3 by 5 grid of dots 8 px apart, from (314, 330) to (346, 346).
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col) {
            p.drawEllipse(QPointF(314 + col * 8, 330 + row * 8), 1.6, 1.6);
        }
    }
    // 1 and 2.
    p.setPen(QPen(QColor(60, 60, 65), 1.5));
    p.setBrush(QColor(225, 225, 230));
    for (const auto& [y, text] : {std::pair{420, "1"}, std::pair{470, "2"}}) {
        p.drawEllipse(QPointF(330, y), 14, 14);
        p.drawText(QRectF(316, y - 14, 28, 28), Qt::AlignCenter, text);
    }
    // The four player LEDs.
    p.setBrush(QColor(70, 130, 230));
    p.setPen(Qt::NoPen);
    // LEDs sit 15 px apart, at x 303, 318, 333 and 348.
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(303 + i * 15, 540, 8, 4));
    }

    // Leaders from each panel to its button.
    p.setPen(QPen(QColor(120, 120, 130), 1, Qt::DotLine));
    for (const TPlace& place : kPlaces) {
        // A left panel's leader starts at its right edge and a right panel's at its left edge,
        // both halfway down. For "1", at (20, 400), that gives (220, 433) to (330, 420).
        const bool left = place.panel.x() < kBodyLeft;
        const QPoint from(left ? place.panel.x() + kPanelWidth : place.panel.x(),
                          place.panel.y() + kPanelHeight / 2);
        p.drawLine(from, place.button);
    }
    // The built-in buttons' roles.
    p.setPen(QColor(60, 60, 65));
    p.drawText(QRect(440, 370, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, "A: change layer (built in)");
    p.drawText(QRect(440, 400, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, "B: stop the robot (built in)");
    p.setPen(QPen(QColor(120, 120, 130), 1, Qt::DotLine));
    // These end at the edges of A's circle and B's dashed outline.
    p.drawLine(QPoint(440, 380), QPoint(347, 198));
    p.drawLine(QPoint(440, 410), QPoint(344, 165));
}

} // namespace quillon
