#pragma once

#include <QColor>
#include <QWidget>

namespace quillon {

// A lamp with a caption beside it, lit in its colour or dark.
class TLedIndicator : public QWidget {
    Q_OBJECT

public:
    TLedIndicator(const QString& caption, QColor colour, QWidget* parent = nullptr);

    void setLit(bool lit);
    bool lit() const { return lit_; }
    void toggle() { setLit(!lit_); }
    void setColour(QColor colour);
    QColor colour() const { return colour_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor colour_;
    bool lit_ = false;
};

} // namespace quillon
