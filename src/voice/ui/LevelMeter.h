#pragma once

#include <QWidget>

namespace quillon {

// A bar showing the sound level while the user records, with the voice and noise thresholds marked,
// so the user sees whether the voice stands out from the room.
class TLevelMeter : public QWidget {
    Q_OBJECT

public:
    static constexpr double kTop = 90;

    explicit TLevelMeter(QWidget* parent = nullptr);

    void setLevel(double level);
    // Zero or less leaves a mark out.
    void setMarks(double userVoice, double backgroundNoise);
    double level() const { return level_; }
    QSize sizeHint() const override { return {320, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int xOf(double level) const;

    double level_ = 0;
    double peak_ = 0;
    double userVoice_ = 0;
    double backgroundNoise_ = 0;
};

} // namespace quillon
