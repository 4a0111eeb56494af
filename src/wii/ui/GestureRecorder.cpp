/*
 * A page of the Wii map editor that records a chosen number of examples of a named gesture, each
 * made while B is held. TAxisPlot draws the remote's most recent samples as three axis lines.
 * startRecording takes the name and example count and prepares the gesture's folder. handles()
 * receives the remote's button messages and starts or stops the link's recording on B down and up.
 * exampleDone checks each example by transforming it, saves it as a numbered trace and appends its
 * features to the robot's patterns file. After the last example, finish adds the gesture's name to
 * the robot's gesture list. name_, remaining_ and recorded_ carry the state from one example to
 * the next.
 */
#include "GestureRecorder.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "WiiClassify.h"
#include "WiiMap.h"
#include "WiiMapEditor.h"
#include "WiiMoteLink.h"
#include "WiiTrace.h"
#include "WindowMessages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The plot shows at most the last 300 samples, spread over the full width.
constexpr int kPlotPoints = 300;
// The plot is redrawn every 50 ms, but only while B is held.
constexpr int kPlotMs = 50;

} // namespace

TAxisPlot::TAxisPlot(TfrmWiiMapEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName("imgAxisPlot");
    setMinimumSize(420, 180);
}

void TAxisPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(220, 220, 225));
    for (int g = 1; g < 4; ++g) {
        p.drawLine(0, height() * g / 4, width(), height() * g / 4);
    }
    const TWiiDataSamples& samples = editor_.link().samples;
    const int count = samples.count();
    // With 120 samples, first is 0 and the lines fill the left 120/300 of the width. With 500
    // samples, the plot starts at sample 200.
    const int first = std::max(0, count - kPlotPoints);
    const QColor colours[3] = {QColor(210, 40, 40), QColor(30, 150, 30), QColor(40, 70, 220)};
    const char* names[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        p.setPen(QPen(colours[axis], 1.5));
        QPointF last;
        for (int i = first; i < count; ++i) {
            const TWiiDataSample& s = samples.getDataSample(i);
            const int value = axis == 0 ? s.wiiMoteX : axis == 1 ? s.wiiMoteY : s.wiiMoteZ;
            const QPointF point((i - first) * static_cast<double>(width()) / kPlotPoints,
                                height() - value * static_cast<double>(height()) / 256.0);
            // The first point only sets the starting position; a segment is drawn from the second
            // point on.
            if (i > first) {
                p.drawLine(last, point);
            }
            last = point;
        }
        p.drawText(8 + axis * 24, 16, names[axis]);
    }
}

TGestureRecorder::TGestureRecorder(TfrmWiiMapEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    edtName_ = new QLineEdit(this);
    edtName_->setObjectName("edtGestureName");
    spnExamples_ = new QSpinBox(this);
    spnExamples_->setObjectName("spnExamples");
    spnExamples_->setRange(1, 20);
    spnExamples_->setValue(5);
    form->addRow("Gesture name", edtName_);
    form->addRow("Number of examples", spnExamples_);
    layout->addLayout(form);
    auto* row = new QHBoxLayout();
    cmdStart_ = new QPushButton("Start Recording", this);
    cmdStart_->setObjectName("cmdStartRecording");
    connect(cmdStart_, &QPushButton::clicked, this, [this] { startRecording(); });
    auto* reload = new QPushButton("Reload Neural Networks", this);
    reload->setObjectName("cmdRecordReloadNeuralNetworks");
    connect(reload, &QPushButton::clicked, this, [this] { editor_.reloadNeuralNetworks(); });
    row->addWidget(cmdStart_);
    row->addWidget(reload);
    row->addStretch(1);
    layout->addLayout(row);
    lblStatus_ = new QLabel(
        "Name the gesture, choose how many examples to make, and click \"Start Recording\".", this);
    lblStatus_->setObjectName("lblRecordStatus");
    lblStatus_->setWordWrap(true);
    layout->addWidget(lblStatus_);
    plot_ = new TAxisPlot(editor, this);
    layout->addWidget(plot_, 1);
    timPlot_ = new QTimer(this);
    timPlot_->setInterval(kPlotMs);
    // The timer only repaints the plot; handles() starts it on B down and stops it on B up.
    connect(timPlot_, &QTimer::timeout, plot_, qOverload<>(&QWidget::update));
}

void TGestureRecorder::setStatus(const std::string& text) {
    lblStatus_->setText(QString::fromStdString(text));
}

std::string TGestureRecorder::gestureFolder() const {
    TQuillonSession& session = editor_.session();
    return session.layout().robotDataPath(session.robotName()) + "gestures/" + name_ + "/";
}

void TGestureRecorder::startRecording() {
    const std::string name = trim(edtName_->text().toStdString());
    // The name becomes a folder under "gestures/", so folder parts are refused, and commas are
    // refused as well.
    if (!isPlainFileName(name) || name.find(',') != std::string::npos) {
        setStatus("A gesture name is a plain name, without folders or commas.");
        return;
    }
    name_ = name;
    remaining_ = spnExamples_->value();
    recorded_ = 0;
    firstFile_.clear();
    // remaining_ is cleared before raising, so a failed start leaves no recording in progress.
    if (!forceDirectories(gestureFolder())) {
        remaining_ = 0;
        throw EFileError("(TGestureRecorder.startRecording) Unable to create the folder " + gestureFolder() +
                         ".");
    }
    setStatus("Hold B, make the gesture \"" + name_ + "\" and let go of B (example 1 of " +
              SStr(int32_t{remaining_}) + ").");
}

bool TGestureRecorder::handles(uint32_t message, uint32_t wParam) {
    // The page is taken to be inside a tab widget two parents up. B is handled only while this
    // page is the current tab; with no such tab widget, that check is skipped.
    const auto* pages =
        qobject_cast<const QTabWidget*>(parentWidget() != nullptr ? parentWidget()->parentWidget() : nullptr);
    if (!armed() || (pages != nullptr && pages->currentWidget() != this)) {
        return false;
    }
    TWiiMoteLink& link = editor_.link();
    // B down while not already recording clears the buffer, tells the map a gesture begins and
    // starts the link's recording. Returning true marks the message as handled.
    if (message == WM_WIIMOTE_BUTTON_DOWN && wParam == wbButtonB && !link.recording) {
        link.samples.clear();
        editor_.wiiMap().gestureRecognitionBegins();
        link.recording = true;
        timPlot_->start();
        return true;
    }
    if (message == WM_WIIMOTE_BUTTON_UP && wParam == wbButtonB && link.recording) {
        link.recording = false;
        timPlot_->stop();
        plot_->update();
        exampleDone();
        return true;
    }
    // The detector's own news is of no use here.
    return message == WM_WIIMOTE_GESTURE_START || message == WM_WIIMOTE_GESTURE_END;
}

void TGestureRecorder::exampleDone() {
    TWiiDataSamples& samples = editor_.link().samples;
    // A too-short or unusable example is not counted and remaining_ is unchanged, so the same
    // example number is asked for again.
    if (samples.count() < kMinimumSamples) {
        setStatus("That was too short: hold B through the whole gesture. Again, please.");
        return;
    }
    TWiiDataConformed conformed;
    const std::string problem = transformWholeRecording(samples, conformed);
    if (!problem.empty()) {
        setStatus("No gesture found in that one (" + problem + "). Again, please.");
        return;
    }
    // The trace is saved before its pattern is appended, so a failure in the append leaves the
    // trace on disk but the example uncounted.
    const std::string file = saveNumberedWiiTrace(samples, gestureFolder());
    // Patterns are added in one go at the end; the traces stay as the record of each example.
    TWiiNeuralNetPattern pattern;
    pattern.inputs = getAllConformedData(conformed);
    pattern.label = name_;
    TQuillonSession& session = editor_.session();
    const std::string patternsFile = session.layout().robotDataPath(session.robotName()) +
                                     session.layout().robotNameToWiiMotePatternsFilename(session.robotName());
    wiipatterns::appendToDataFile({std::move(pattern)}, patternsFile);
    ++recorded_;
    --remaining_;
    // The total shown is recorded_ + remaining_: with 5 examples, after the first the status reads
    // "example 2 of 5".
    if (remaining_ > 0) {
        setStatus("Example " + SStr(int32_t{recorded_}) + " kept (" + extractFileName(file) +
                  "). Hold B and make \"" + name_ + "\" again (example " + SStr(int32_t{recorded_ + 1}) +
                  " of " + SStr(int32_t{recorded_ + remaining_}) + ").");
        return;
    }
    finish();
}

void TGestureRecorder::finish() {
    TQuillonSession& session = editor_.session();
    const std::string listFile = session.layout().robotDataPath(session.robotName()) +
                                 session.layout().robotNameToGestureListFilename(session.robotName());
    // The name is added to the gesture list only after the last example.
    TWiiMap::addToGestureList(listFile, name_);
    setStatus(
        "Recorded " + SStr(int32_t{recorded_}) + " examples of \"" + name_ +
        "\". Click \"Reload Neural Networks\" to have them recognised; bind the gesture to a command in the "
        "robot's Wii map file.");
}

} // namespace quillon
