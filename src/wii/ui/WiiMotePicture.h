#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <string>

class QLabel;
class QRadioButton;

namespace quillon {

// The map tab's picture of the Wii remote, drawn here, with a panel beside each of the nine buttons
// the user may bind: a radio button per layer (only the current layer's shows) and the commands of
// both layers, the normal one on cream and the shifted one on sky blue. A and B are marked with
// their built-in roles.
class TWiiMotePicture : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtons = 9;
    // Control names, in the order of the editor's tables: button 1, button 2, pad down, pad left, pad
    // right, pad up, minus, plus, home.
    static const std::array<const char*, kButtons> kNames;

    explicit TWiiMotePicture(QWidget* parent = nullptr);

    // Cream for the normal layer (0), sky blue for the shifted one (1), wherever a layer is shown.
    static QColor layerColour(int layer);

    // Layer 0 normal, 1 shifted.
    QRadioButton* radio(int layer, int i) const {
        return radios_[static_cast<size_t>(layer)][static_cast<size_t>(i)];
    }
    QLabel* label(int layer, int i) const {
        return labels_[static_cast<size_t>(layer)][static_cast<size_t>(i)];
    }
    // Shows the given layer's radio buttons.
    void showLayer(int layer);

    QSize sizeHint() const override;

signals:
    // A button's radio button was clicked (released) in the layer on show.
    void buttonClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<std::array<QRadioButton*, kButtons>, 2> radios_{};
    std::array<std::array<QLabel*, kButtons>, 2> labels_{};
};

} // namespace quillon
