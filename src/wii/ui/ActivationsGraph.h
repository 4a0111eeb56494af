#pragma once

#include "PNNet.h"

#include <QImage>
#include <QWidget>

namespace quillon {

class TWiiClassify;

// "Neural Network Activations": a bar per gesture class, as long as the classifier's activation for
// it, for the last gesture classified.
class TfrmActivations : public QWidget {
    Q_OBJECT

public:
    explicit TfrmActivations(QWidget* parent = nullptr);

    // Clears the chart and draws one labelled bar per class.
    void graphActivations(const TWiiClassify& classifier, const TPNNValueTypeArray& activations);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage image_;
};

} // namespace quillon
