/*
 * Main window for the remote, whose tabs take the user through pairing, calibrating, practising
 * gestures, mapping buttons to commands, playing and recording gestures. The window is the input
 * object's observer: the input reports attachment changes, button states, test results and gesture
 * results through the callback methods here, and the window in turn sets the input's mode from
 * whichever tab is showing. Which tabs are visible follows from three facts, whether a remote is
 * attached, whether any gestures exist and whether calibration is required, and is recomputed at
 * start-up and on every attachment change. Start-up is deferred to a message posted after the
 * first show, and shutDown detaches the observer and saves the window position, doing its work
 * only once.
 */
#include "WiiMapEditor.h"

#include "ActivationsGraph.h"
#include "AppPaths.h"
#include "CloseOrHide.h"
#include "Conversions.h"
#include "DevReader.h"
#include "ExceptionDialog.h"
#include "FileHelpers.h"
#include "GestureRecorder.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "LedIndicator.h"
#include "QuillonSession.h"
#include "UnsavedChanges.h"
#include "VideoHelp.h"
#include "VideoHelpManager.h"
#include "WiiClassify.h"
#include "WiiMap.h"
#include "WiiMapCommandPicker.h"
#include "WiiMoteEventHandler_calibrate.h"
#include "WiiMoteEventHandler_play.h"
#include "WiiMoteEventHandler_practice.h"
#include "WiiMoteLink.h"
#include "WiiMotePicture.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <typeinfo>

namespace quillon {

namespace {

// The gesturing light toggles every 100 ms, so it blinks on and off five times a second.
constexpr int kGesturingLightMs = 100;
constexpr int kMaxHistoryLines = 100;
// With Pulse It on, rumble starts once every 1000 ms and stops 100 ms after each start.
constexpr int kPulseMs = 1000;
constexpr int kPulseOnMs = 100;

// The calibrate tab's boxes, one per code the remote and Nunchuk send.
const std::pair<uint32_t, const char*> kCalibrateButtons[] = {
    {wbButton2, "2"},         {wbButton1, "1"},         {wbButtonB, "B"},           {wbButtonA, "A"},
    {wbButtonMinus, "Minus"}, {wbButtonHome, "Home"},   {wbButtonLeft, "Left"},     {wbButtonRight, "Right"},
    {wbButtonDown, "Down"},   {wbButtonUp, "Up"},       {wbButtonPlus, "Plus"},     {wbNunchakuC, "C"},
    {wbNunchakuZ, "Z"},       {wbJoyXLeft, "Joy Left"}, {wbJoyXRight, "Joy Right"}, {wbJoyYUp, "Joy Up"},
    {wbJoyYDown, "Joy Down"},
};
// Indexed by axis number 0 to 5; buildCalibrateTab reads it for every entry of chkAxisGood_, so it
// must hold at least as many names.
const char* const kAxisNames[] = {"WiiMote X", "WiiMote Y", "WiiMote Z",
                                  "Nunchuk X", "Nunchuk Y", "Nunchuk Z"};

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QCheckBox* box(const QString& text, const QString& name, QWidget* parent, bool readOnly) {
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    if (readOnly) {
        // Read-only boxes ignore clicks and take no focus; only code changes them, to show state
        // that the remote reports.
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        b->setFocusPolicy(Qt::NoFocus);
    }
    return b;
}

QLabel* label(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

TInstructionsBox* tips(const QString& name, QWidget* parent) {
    auto* memo = new TInstructionsBox(parent);
    memo->setObjectName(name);
    return memo;
}

// The small browsers of the calibrate and practice tabs show their page without scroll bars.
void hideOverflow(QWebEngineView& browser) {
    // The lambda's context is the browser itself, so the connection goes with it; the script runs
    // after every successful load and skips pages that have no body.
    QObject::connect(&browser, &QWebEngineView::loadFinished, &browser, [&browser](bool ok) {
        if (ok) {
            browser.page()->runJavaScript("if (document.body) { document.body.style.overflowX = 'hidden'; "
                                          "document.body.style.overflowY = "
                                          "'hidden'; }");
        }
    });
}

void showError(const std::exception& error) {
    // Passes the exception's message and its type name as std::type_info gives it, which may be
    // implementation-specific.
    TExceptionHandler::showException(error.what(), typeid(error).name(), {});
}

} // namespace

TfrmWiiMapEditor::TfrmWiiMapEditor(TQuillonSession& session, TfrmHIDReader& hidReader,
                                   TfrmWiiMapCommandPicker& picker, TfrmActivations& activations,
                                   TfrmVideoHelp* videoWindow, std::function<bool()> shuttingDown,
                                   QWidget* parent)
    : QMainWindow(parent), session_(session), input_(session.wiiInput()), hidReader_(hidReader),
      picker_(picker), activations_(activations), videoWindow_(videoWindow),
      shuttingDown_(std::move(shuttingDown)) {
    setObjectName("frmWiiMapEditor");
    setWindowTitle("WiiMote");
    buildWindow();
    timGesturingLight_ = new QTimer(this);
    timGesturingLight_->setInterval(kGesturingLightMs);
    connect(timGesturingLight_, &QTimer::timeout, this, [this] {
        if (TLedIndicator* light = gesturingLightOnShow()) {
            light->toggle();
        }
    });
    timAtRest_ = new QTimer(this);
    timAtRest_->setSingleShot(true);
    timAtRest_->setInterval(TWiiMoteEventHandler_calibrate::kAtRestMs);
    // One-shot: after kAtRestMs the calibrate handler, if any, is told the at-rest test is over;
    // its errors are shown here because nothing above a timer slot would catch them.
    connect(timAtRest_, &QTimer::timeout, this, [this] {
        try {
            if (TWiiMoteEventHandler_calibrate* calibrate = input_.calibrateHandler()) {
                calibrate->atRestTestDone();
            }
        } catch (const std::exception& error) {
            showError(error);
        }
    });
    // Rumble goes off a quarter second after start-up, and after each pulse.
    timRumble_ = new QTimer(this);
    // The 250 ms holds only until pulseWiiMote calls start(ms), which in Qt also changes the
    // interval used by any later plain start().
    timRumble_->setSingleShot(true);
    timRumble_->setInterval(250);
    connect(timRumble_, &QTimer::timeout, this, [this] { setRumble(false); });
    timPulser_ = new QTimer(this);
    timPulser_->setInterval(kPulseMs);
    connect(timPulser_, &QTimer::timeout, this, [this] {
        setRumble(true);
        // Each tick turns rumble on and queues a one-shot that turns it off 100 ms later; stopping
        // the pulser does not cancel an off already queued.
        QTimer::singleShot(kPulseOnMs, this, [this] { setRumble(false); });
    });
}

TfrmWiiMapEditor::~TfrmWiiMapEditor() {
    // shutDown guards itself with shutDown_, so calling it again here does nothing when closing
    // has already run it.
    shutDown();
}

// ---- The window ----

void TfrmWiiMapEditor::buildWindow() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    memoInstructions_ = tips("memoInstructions", central);
    memoInstructions_->setMaximumHeight(110);
    layout->addWidget(memoInstructions_);
    pagWiiMote_ = new QTabWidget(central);
    pagWiiMote_->setObjectName("pagWiiMote");
    pagWiiMote_->addTab(buildActivateTab(), "Activate");
    pagWiiMote_->addTab(buildCalibrateTab(), "Calibrate");
    pagWiiMote_->addTab(buildPracticeTab(), "Gesture Practice");
    pagWiiMote_->addTab(buildMapTab(), "Edit Wiimote Map");
    pagWiiMote_->addTab(buildPlayTab(), "Play");
    // The recorder page gets its object name here like the other tabs, because tab() and
    // currentTabName() find pages by object name alone.
    recorder_ = new TGestureRecorder(*this, pagWiiMote_);
    recorder_->setObjectName("tabRecord");
    pagWiiMote_->addTab(recorder_, "Record Gesture");
    pagWiiMote_->addTab(buildDebugTab(), "Debug");
    // Kept hidden until adjustTabsByCurrentConfiguration has settled which tabs show; that method
    // shows it.
    pagWiiMote_->hide();
    // currentChanged also fires for switches made in code; adjustTabsByCurrentConfiguration blocks
    // it and does the same follow-up work itself.
    connect(pagWiiMote_, &QTabWidget::currentChanged, this, [this] { tabChanged(); });
    layout->addWidget(pagWiiMote_, 1);
    setCentralWidget(central);
    // Hidden as it always was; Ctrl+Shift+D still reaches it.
    auto* debug = new QAction(this);
    debug->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    connect(debug, &QAction::triggered, this, [this] {
        // Unhides and selects the Debug tab; the next adjustTabsByCurrentConfiguration hides it
        // again.
        const int index = pagWiiMote_->indexOf(tab("tabDebug"));
        pagWiiMote_->setTabVisible(index, true);
        pagWiiMote_->setCurrentIndex(index);
    });
    addAction(debug);
    resize(900, 860);
}

QWidget* TfrmWiiMapEditor::buildActivateTab() {
    auto* page = new QWidget();
    page->setObjectName("tabActivate");
    auto* layout = new QVBoxLayout(page);
    memoActivateTips_ = tips("memoActivateTips", page);
    layout->addWidget(memoActivateTips_, 1);
    auto* row = new QHBoxLayout();
    auto* video = button("VIDEO HELP", "cmdActivateVideoHelp", page);
    connect(video, &QPushButton::clicked, this,
            [this] { playVideo("quillon-4-activate-wiimote.wmv", TWiiVideoPlace::videoWindow); });
    auto* motion = button("Force Motion Reports", "cmdForceMotionReports", page);
    connect(motion, &QPushButton::clicked, this, [this] { link().setMotion(true); });
    row->addWidget(video);
    row->addWidget(motion);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

QWidget* TfrmWiiMapEditor::buildCalibrateTab() {
    auto* page = new QWidget();
    page->setObjectName("tabCalibrate");
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout();
    auto* buttons = new QGroupBox("Buttons", page);
    auto* grid = new QGridLayout(buttons);
    int i = 0;
    for (const auto& [code, caption] : kCalibrateButtons) {
        // Each box is named chkButton followed by the numeric event code, and the pair is kept in
        // calibrateBoxes_ for setCalibrateButtonBox.
        QCheckBox* b = box(caption, QString("chkButton%1").arg(code), buttons, true);
        calibrateBoxes_.emplace_back(code, b);
        // Three boxes per row: the fifth entry (i = 4) lands at row 1, column 1, and the 17
        // entries fill six rows, the last holding two.
        grid->addWidget(b, i / 3, i % 3);
        ++i;
    }
    left->addWidget(buttons);
    chkNunchakuAttached_ = box("ATTACHED", "chkNunchakuAttached", page, true);
    left->addWidget(chkNunchakuAttached_);
    auto* tests = new QGroupBox("Tests", page);
    auto* testLayout = new QVBoxLayout(tests);
    chkAtRest_ = box("At Rest", "chkAtRest", tests, true);
    chkMovement_ = box("Movement", "chkMovement", tests, true);
    testLayout->addWidget(chkAtRest_);
    testLayout->addWidget(chkMovement_);
    for (size_t axis = 0; axis < chkAxisGood_.size(); ++axis) {
        chkAxisGood_[axis] =
            box(QString(kAxisNames[axis]) + " Axis Is Good", QString("chkAxisGood%1").arg(axis), tests, true);
        testLayout->addWidget(chkAxisGood_[axis]);
    }
    left->addWidget(tests);
    ledGesturingCalibrate_ = new TLedIndicator("Gesturing", QColor(0, 200, 0), page);
    ledGesturingCalibrate_->setObjectName("ledGesturingCalibrate");
    left->addWidget(ledGesturingCalibrate_);
    auto* rumble = new QHBoxLayout();
    rumble->addWidget(new QLabel("Rumble", page));
    auto* on = button("On", "cmdRumbleOn", page);
    auto* off = button("Off", "cmdRumbleOff", page);
    chkPulseIt_ = box("Pulse It", "chkPulseIt", page, false);
    // Pulse It starts ticked, so On pulses unless the user unticks it first.
    chkPulseIt_->setChecked(true);
    connect(on, &QPushButton::clicked, this, [this] {
        if (chkPulseIt_->isChecked()) {
            // A pulsing start waits a full kPulseMs before the first buzz, since QTimer fires only
            // after its interval.
            timPulser_->start();
        } else {
            setRumble(true);
        }
    });
    connect(off, &QPushButton::clicked, this, [this] {
        // Off ends both modes, the pulser and any steady rumble.
        timPulser_->stop();
        setRumble(false);
    });
    rumble->addWidget(on);
    rumble->addWidget(off);
    rumble->addWidget(chkPulseIt_);
    left->addLayout(rumble);
    left->addStretch(1);
    layout->addLayout(left);
    auto* right = new QVBoxLayout();
    memoCalibrateTips_ = tips("memoCalibrateTips", page);
    right->addWidget(memoCalibrateTips_, 1);
    webCalibrate_ = new QWebEngineView(page);
    webCalibrate_->setObjectName("webCalibrate");
    hideOverflow(*webCalibrate_);
    right->addWidget(webCalibrate_, 1);
    layout->addLayout(right, 1);
    return page;
}

QWidget* TfrmWiiMapEditor::buildPracticeTab() {
    auto* page = new QWidget();
    page->setObjectName("tabPractice");
    auto* layout = new QVBoxLayout(page);
    auto* columns = new QHBoxLayout();
    for (size_t c = 0; c < lstColumns_.size(); ++c) {
        auto* column = new QVBoxLayout();
        // Widget names count columns from 1 while the arrays count from 0: index 0 uses
        // lblColumnTitle1, ledColumn1 and lstColumn1.
        lblColumnTitles_[c] = label("", QString("lblColumnTitle%1").arg(c + 1), page);
        ledColumns_[c] = new TLedIndicator("", QColor(255, 200, 0), page);
        ledColumns_[c]->setObjectName(QString("ledColumn%1").arg(c + 1));
        lstColumns_[c] = new QListWidget(page);
        lstColumns_[c]->setObjectName(QString("lstColumn%1").arg(c + 1));
        column->addWidget(lblColumnTitles_[c]);
        column->addWidget(ledColumns_[c]);
        column->addWidget(lstColumns_[c]);
        columns->addLayout(column);
    }
    layout->addLayout(columns, 1);
    auto* results = new QGridLayout();
    lblSelectedCommand_ = label("(none)", "lblSelectedCommand", page);
    lblPracticeGesture_ = label("", "lblPracticeGesture", page);
    lblPracticeCommand_ = label("", "lblPracticeCommand", page);
    chkCorrect_ = box("Correct", "chkCorrect", page, true);
    barPracticeScore_ = new QProgressBar(page);
    barPracticeScore_->setObjectName("barPracticeScore");
    // The score bar spans 0 to 100; showGestureResult writes its score into it as it is.
    barPracticeScore_->setRange(0, 100);
    results->addWidget(new QLabel("Practising:", page), 0, 0);
    results->addWidget(lblSelectedCommand_, 0, 1);
    results->addWidget(new QLabel("Recognised gesture:", page), 1, 0);
    results->addWidget(lblPracticeGesture_, 1, 1);
    results->addWidget(new QLabel("Command:", page), 2, 0);
    results->addWidget(lblPracticeCommand_, 2, 1);
    results->addWidget(chkCorrect_, 3, 0);
    results->addWidget(barPracticeScore_, 3, 1);
    ledGesturingPractice_ = new TLedIndicator("Gesturing", QColor(0, 200, 0), page);
    ledGesturingPractice_->setObjectName("ledGesturingPractice");
    results->addWidget(ledGesturingPractice_, 4, 0);
    auto* video = button("VIDEO HELP", "cmdPracticeVideoHelp", page);
    connect(video, &QPushButton::clicked, this,
            [this] { playVideo("quillon-4-gesture-practice-room.wmv", TWiiVideoPlace::videoWindow); });
    results->addWidget(video, 4, 1);
    layout->addLayout(results);
    auto* lower = new QHBoxLayout();
    memoPracticeTips_ = tips("memoPracticeTips", page);
    webPractice_ = new QWebEngineView(page);
    webPractice_->setObjectName("webPractice");
    hideOverflow(*webPractice_);
    lower->addWidget(memoPracticeTips_, 1);
    lower->addWidget(webPractice_, 1);
    layout->addLayout(lower, 1);
    return page;
}

QWidget* TfrmWiiMapEditor::buildMapTab() {
    auto* page = new QWidget();
    page->setObjectName("tabWiiMoteMap");
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout();
    grpLayer_ = new QGroupBox("Layer", page);
    grpLayer_->setObjectName("grpLayer");
    grpLayer_->setAutoFillBackground(true);
    auto* layerLayout = new QHBoxLayout(grpLayer_);
    radNormal_ = new QRadioButton("Normal", grpLayer_);
    radNormal_->setObjectName("radNormal");
    radShifted_ = new QRadioButton("Shifted", grpLayer_);
    radShifted_->setObjectName("radShifted");
    radNormal_->setChecked(true);
    layerLayout->addWidget(radNormal_);
    layerLayout->addWidget(radShifted_);
    // clicked fires only on user clicks, so syncToWiiMapStatus can set the radios itself and then
    // call setLayer once.
    connect(radNormal_, &QRadioButton::clicked, this, [this] { setLayer(0); });
    connect(radShifted_, &QRadioButton::clicked, this, [this] { setLayer(1); });
    top->addWidget(grpLayer_);
    top->addWidget(new QLabel("Selected button:", page));
    lblSelectedButton_ = label("(unassigned)", "lblSelectedButton", page);
    top->addWidget(lblSelectedButton_);
    top->addStretch(1);
    cmdSaveMap_ = button("Save Map", "cmdSaveMap", page);
    // Enabled only once wiiMoteButtonClicked changes an assignment, and disabled again by a
    // successful writeMap.
    cmdSaveMap_->setEnabled(false);
    connect(cmdSaveMap_, &QPushButton::clicked, this, [this] { saveMap(); });
    auto* video = button("VIDEO HELP", "cmdMapVideoHelp", page);
    connect(video, &QPushButton::clicked, this,
            [this] { playVideo("quillon-4-wiimote-basics.wmv", TWiiVideoPlace::videoWindow); });
    top->addWidget(cmdSaveMap_);
    top->addWidget(video);
    layout->addLayout(top);
    picture_ = new TWiiMotePicture(page);
    connect(picture_, &TWiiMotePicture::buttonClicked, this,
            [this](int index) { wiiMoteButtonClicked(index); });
    layout->addWidget(picture_, 1, Qt::AlignHCenter);
    return page;
}

QWidget* TfrmWiiMapEditor::buildPlayTab() {
    auto* page = new QWidget();
    page->setObjectName("tabPlay");
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout();
    auto* lamps = new QHBoxLayout();
    ledShifted_ = new TLedIndicator("Shifted", QColor(0x40, 0x90, 0xe0), page);
    ledShifted_->setObjectName("ledShifted");
    ledButtonsHeld_ = new TLedIndicator("Buttons Held", QColor(230, 60, 60), page);
    ledButtonsHeld_->setObjectName("ledButtonsHeld");
    ledGesturingPlay_ = new TLedIndicator("Gesturing", QColor(0, 200, 0), page);
    ledGesturingPlay_->setObjectName("ledGesturingPlay");
    lamps->addWidget(ledShifted_);
    lamps->addWidget(ledButtonsHeld_);
    lamps->addWidget(ledGesturingPlay_);
    lamps->addStretch(1);
    left->addLayout(lamps);
    lstPlayHistory_ = new QListWidget(page);
    lstPlayHistory_->setObjectName("lstPlayHistory");
    lstPlayHistory_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    left->addWidget(lstPlayHistory_, 1);
    auto* row = new QHBoxLayout();
    auto* misReco = button("Mark As MisReco", "cmdMarkAsMisReco", page);
    connect(misReco, &QPushButton::clicked, this, [this] {
        // Marks the newest history line by appending "*"; each further click adds another, and an
        // empty history is left alone.
        if (lstPlayHistory_->count() > 0) {
            QListWidgetItem* last = lstPlayHistory_->item(lstPlayHistory_->count() - 1);
            last->setText(last->text() + "*");
        }
    });
    auto* save = button("Save Samples To Disk", "cmdSaveSamples", page);
    save->hide();
    connect(save, &QPushButton::clicked, this, [this] {
        // Both sample dumps refuse an empty buffer before any file dialog opens; a cancelled
        // dialog writes nothing.
        if (link().samples.count() == 0) {
            showMessage("Data samples array is empty, nothing to write.");
            return;
        }
        const QString file = QFileDialog::getSaveFileName(this, "Save Samples");
        if (!file.isEmpty()) {
            link().samples.SaveToFile(file.toStdString());
        }
    });
    auto* reload = button("Reload Neural Networks", "cmdReloadNeuralNetworks", page);
    reload->hide();
    connect(reload, &QPushButton::clicked, this, [this] { reloadNeuralNetworks(); });
    row->addWidget(misReco);
    row->addWidget(save);
    row->addWidget(reload);
    row->addStretch(1);
    left->addLayout(row);
    grpGestureAnalysis_ = new QGroupBox("Gesture Analysis", page);
    grpGestureAnalysis_->setObjectName("grpGestureAnalysis");
    auto* analysis = new QGridLayout(grpGestureAnalysis_);
    lblPlayGesture_ = label("", "lblPlayGesture", grpGestureAnalysis_);
    lblPlayCommand_ = label("", "lblPlayCommand", grpGestureAnalysis_);
    barPlayScore_ = new QProgressBar(grpGestureAnalysis_);
    barPlayScore_->setObjectName("barPlayScore");
    barPlayScore_->setRange(0, 100);
    analysis->addWidget(new QLabel("Gesture:", grpGestureAnalysis_), 0, 0);
    analysis->addWidget(lblPlayGesture_, 0, 1);
    analysis->addWidget(new QLabel("Command:", grpGestureAnalysis_), 1, 0);
    analysis->addWidget(lblPlayCommand_, 1, 1);
    analysis->addWidget(barPlayScore_, 2, 0, 1, 2);
    left->addWidget(grpGestureAnalysis_);
    layout->addLayout(left, 1);
    memoPlayTips_ = tips("memoPlayTips", page);
    layout->addWidget(memoPlayTips_, 1);
    return page;
}

QWidget* TfrmWiiMapEditor::buildDebugTab() {
    auto* page = new QWidget();
    page->setObjectName("tabDebug");
    auto* layout = new QVBoxLayout(page);
    auto* showHidReader = button("Show HID Reader", "cmdShowHIDReader", page);
    connect(showHidReader, &QPushButton::clicked, this, [this] {
        hidReader_.showNormal();
        hidReader_.raise();
        hidReader_.activateWindow();
    });
    auto* dumpSamples = button("Dump Last Recorded Samples", "cmdDumpSamples", page);
    connect(dumpSamples, &QPushButton::clicked, this, [this] {
        if (link().samples.count() == 0) {
            showMessage("Data samples array is empty, nothing to write.");
            return;
        }
        const QString file = QFileDialog::getSaveFileName(this, "Dump Samples");
        if (!file.isEmpty()) {
            link().samples.SaveToFile(file.toStdString());
        }
    });
    auto* dumpCutoffs = button("Dump Cutoff Values", "cmdDumpCutoffValues", page);
    connect(dumpCutoffs, &QPushButton::clicked, this, [this] {
        // Refused while calibration is still required; a cancelled dialog writes nothing.
        if (wiiMap().getCalibrationRequired()) {
            showMessage("Calibration required first.");
            return;
        }
        const QString file = QFileDialog::getSaveFileName(this, "Dump Cutoff Values");
        if (!file.isEmpty()) {
            StringToFile(wiiMap().cutoffValuesToString(), file.toStdString());
        }
    });
    auto* sigmaRow = new QHBoxLayout();
    edtSigma_ = new QLineEdit(page);
    edtSigma_->setObjectName("edtSigma");
    auto* setSigma = button("Set Sigma", "cmdSetSigma", page);
    connect(setSigma, &QPushButton::clicked, this, [this] {
        try {
            // myVal is given the trimmed text; any exception from it or the classifier is shown
            // and skips the confirmation. The confirmation appears even when no classifier exists,
            // and echoes the untrimmed text.
            const double sigma = myVal(trim(edtSigma_->text().toStdString()));
            if (TWiiClassify* classifier = input_.classifier()) {
                classifier->setAllSigmas(sigma);
            }
            showMessage("All sigmas set to : " + edtSigma_->text().toStdString());
        } catch (const std::exception& error) {
            showError(error);
        }
    });
    sigmaRow->addWidget(new QLabel("Sigma", page));
    sigmaRow->addWidget(edtSigma_);
    sigmaRow->addWidget(setSigma);
    sigmaRow->addStretch(1);
    chkShowActivations_ = box("Show Activations", "chkShowActivations", page, false);
    // The activations window's visibility follows the box; showActivations also checks it before
    // graphing.
    connect(chkShowActivations_, &QCheckBox::toggled, this, [this](bool on) { activations_.setVisible(on); });
    layout->addWidget(dumpSamples);
    layout->addWidget(dumpCutoffs);
    layout->addLayout(sigmaRow);
    layout->addWidget(chkShowActivations_);
    layout->addStretch(1);
    return page;
}

// ---- Start-up, messages and tabs ----

void TfrmWiiMapEditor::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Start-up runs once, from a posted message, so it happens after this show has finished and
    // the event loop is running again; startUpPosted_ stops a second show from posting it twice
    // before it is handled.
    if (!started_ && !startUpPosted_) {
        startUpPosted_ = true;
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_APP_STARTUP, 0, 0));
    }
    // Every activation: this window is where the input's events go.
    input_.setObserver(this);
}

void TfrmWiiMapEditor::startUp() {
    // Debug is hidden first; only the Ctrl+Shift+D action brings it back.
    pagWiiMote_->setTabVisible(pagWiiMote_->indexOf(tab("tabDebug")), false);
    LoadFormPosFromIniFile(*this, TIniFile(IniFileName("quillon")), false);
    memoInstructions_->setCommandDatabase(&session_.commandDatabase());
    // prepare runs before anything here reads wiiMap() or link(), which loadWiiMapEditor and
    // adjustTabsByCurrentConfiguration both do.
    input_.prepare(TIniFile(IniFileName("quillon")));
    loadWiiMapEditor();
    // The Debug tab's sigma field starts at 3; nothing reaches the classifier until Set Sigma is
    // pressed.
    edtSigma_->setText("3");
    // The HID Reader does its work unseen; it shows only when asked for on the Debug tab.
    hidReader_.firstActivation();
    adjustTabsByCurrentConfiguration();
    memoActivateTips_->loadInstructions("wii-bluetooth-steps.rtf", false, {}, helpFolder());
    // Posted, not called, so the attachment check runs from event() after startUp returns and its
    // errors go through that method's handler.
    QCoreApplication::postEvent(this, new TWindowMessageEvent(WM_WIIMOTE_ATTACHMENT_STATUS, 1, 0));
    timRumble_->start();
    // Set last: if any step above throws, event() shows the error and started_ stays false, so
    // start-up is not posted again and shutDown does not save the position.
    started_ = true;
}

bool TfrmWiiMapEditor::event(QEvent* event) {
    // messageOf gives 0 for ordinary Qt events, which go on to QMainWindow; any window message is
    // reported as handled, including ones not acted on and ones whose handling threw.
    if (const uint32_t message = TWindowMessageEvent::messageOf(event); message != 0) {
        try {
            if (message == WM_APP_STARTUP) {
                startUp();
            } else if (message == WM_WIIMOTE_ATTACHMENT_STATUS) {
                input_.checkAttachment();
            }
        } catch (const std::exception& error) {
            showError(error);
        }
        return true;
    }
    return QMainWindow::event(event);
}

bool TfrmWiiMapEditor::takeEvent(uint32_t message, uint32_t wParam) {
    // While closing every message is swallowed; otherwise the gesture recorder may claim B-button
    // messages while its page is armed.
    return closing_ || recorder_->handles(message, wParam);
}

void TfrmWiiMapEditor::remoteAttachmentChanged() {
    // syncToWiiMapStatus does nothing while no remote is attached; the tabs are recomputed either
    // way.
    syncToWiiMapStatus();
    adjustTabsByCurrentConfiguration();
}

void TfrmWiiMapEditor::nunchukAttachmentChanged(bool attached) {
    chkNunchakuAttached_->setChecked(attached);
}

void TfrmWiiMapEditor::eventFailed(const std::exception& error) {
    showError(error);
}

QWidget* TfrmWiiMapEditor::tab(const char* name) const {
    // Pages are found by object name anywhere beneath the tab widget; an unknown name gives
    // nullptr, which indexOf turns into -1.
    return pagWiiMote_->findChild<QWidget*>(name);
}

bool TfrmWiiMapEditor::tabShown(const char* name) const {
    return pagWiiMote_->isTabVisible(pagWiiMote_->indexOf(tab(name)));
}

std::string TfrmWiiMapEditor::currentTabName() const {
    const QWidget* page = pagWiiMote_->currentWidget();
    // Empty when the tab widget has no current page, which matches none of the names the callers
    // test.
    return page != nullptr ? page->objectName().toStdString() : std::string();
}

void TfrmWiiMapEditor::adjustTabsByCurrentConfiguration() {
    const bool attached = link().wiiMoteAttached;
    const bool gestures = wiiMap().getGestureCount() > 0;
    // Calibration is forced only with a remote attached, gestures defined and the map asking for
    // it. For example, no remote shows just Activate; a remote with gestures needing calibration
    // shows just Calibrate; a remote with no gestures shows Map, Play and Record.
    const bool calibrate = attached && gestures && wiiMap().getCalibrationRequired();
    const auto show = [this](const char* name, bool visible) {
        pagWiiMote_->setTabVisible(pagWiiMote_->indexOf(tab(name)), visible);
    };
    {
        // Signals are blocked while tabs are hidden and re-selected, so tabChanged does not run
        // part-way; lastTab_, the help documents and the input mode are set explicitly below
        // instead.
        const QSignalBlocker blocker(pagWiiMote_);
        show("tabActivate", !attached);
        // Reduces to attached with gestures: the tab stays available after calibration, not only
        // while it is required.
        show("tabCalibrate", calibrate || (attached && !calibrate && gestures));
        show("tabPractice", attached && !calibrate && gestures);
        show("tabWiiMoteMap", attached && !calibrate);
        show("tabPlay", attached && !calibrate);
        show("tabRecord", attached && !calibrate);
        show("tabDebug", false);
        if (!pagWiiMote_->isTabVisible(pagWiiMote_->currentIndex())) {
            // If the current page was just hidden, the first visible of Activate, Calibrate and
            // Play is selected; every combination above leaves at least one of them visible.
            for (const char* name : {"tabActivate", "tabCalibrate", "tabPlay"}) {
                if (pagWiiMote_->isTabVisible(pagWiiMote_->indexOf(tab(name)))) {
                    pagWiiMote_->setCurrentWidget(tab(name));
                    break;
                }
            }
        }
    }
    // Without gestures the Play tab hides its gesture analysis and gesturing light.
    grpGestureAnalysis_->setVisible(gestures);
    ledGesturingPlay_->setVisible(gestures);
    lastTab_ = pagWiiMote_->currentIndex();
    loadHelpDocuments();
    chooseActiveHandler();
    pagWiiMote_->show();
}

void TfrmWiiMapEditor::chooseActiveHandler() {
    const std::string name = currentTabName();
    // The map tab shares play mode with Play; every other tab, Activate, Record and Debug
    // included, gets none.
    if (name == "tabCalibrate") {
        input_.setMode(TWiiMode::calibrate);
    } else if (name == "tabPractice") {
        input_.setMode(TWiiMode::practice);
    } else if (name == "tabPlay" || name == "tabWiiMoteMap") {
        input_.setMode(TWiiMode::play);
    } else {
        input_.setMode(TWiiMode::none);
    }
}

void TfrmWiiMapEditor::loadHelpDocuments() {
    const std::string name = currentTabName();
    const std::string folder = helpFolder();
    const bool gestures = wiiMap().getGestureCount() > 0;
    std::string instructions;
    TInstructionsBox* tipsBox = nullptr;
    std::string tipsDocument;
    if (name == "tabActivate") {
        instructions = "wiimote-interface-instructions-tab-activate.rtf";
    } else if (name == "tabCalibrate") {
        // Calibrate shows a different instruction document when calibration is optional.
        instructions = wiiMap().getCalibrationRequired()
                           ? "wiimote-interface-instructions-tab-calibrate.rtf"
                           : "wiimote-interface-instructions-tab-calibrate-not-mandatory.rtf";
        tipsBox = memoCalibrateTips_;
        tipsDocument = "wiimote-interface-tab-calibrate-tips.rtf";
    } else if (name == "tabWiiMoteMap") {
        instructions = "wiimote-interface-instructions-tab-wiimotemap.rtf";
    } else if (name == "tabPlay") {
        // The documents have always been paired this way round.
        instructions = gestures ? "wiimote-interface-instructions-tab-play-no-gestures.rtf"
                                : "wiimote-interface-instructions-tab-play.rtf";
        tipsBox = memoPlayTips_;
        tipsDocument = gestures ? "wiimote-interface-tab-play-tips.rtf"
                                : "wiimote-interface-tab-play-tips-no-gestures.rtf";
    } else if (name == "tabRecord") {
        instructions = "wiimote-interface-instructions-tab-record.rtf";
    } else if (name == "tabPractice") {
        instructions = "wiimote-interface-instructions-tab-practice.rtf";
        tipsBox = memoPracticeTips_;
        tipsDocument = "wiimote-interface-tab-practice-tips.rtf";
    }
    // Tabs with no document here, such as Debug, leave the shared instructions box showing the
    // previous tab's text.
    if (!instructions.empty()) {
        memoInstructions_->loadInstructions(instructions, false, {}, folder);
    }
    if (tipsBox != nullptr) {
        // Only Calibrate, Play and Practice have a tips box; its command database is set again
        // before each load.
        tipsBox->setCommandDatabase(&session_.commandDatabase());
        tipsBox->loadInstructions(tipsDocument, false, {}, folder);
    }
}

void TfrmWiiMapEditor::tabChanged() {
    // lastTab_ holds the index shown before this change, so leaving the map tab with unsaved edits
    // offers a save before the new tab's help and mode are set; a negative index skips the check.
    const int before = lastTab_;
    lastTab_ = pagWiiMote_->currentIndex();
    if (before >= 0 && pagWiiMote_->widget(before) == tab("tabWiiMoteMap") && mapModified_) {
        offerToSaveMap();
    }
    loadHelpDocuments();
    chooseActiveHandler();
}

// ---- Feedback ----

TLedIndicator* TfrmWiiMapEditor::gesturingLightOnShow() const {
    const std::string name = currentTabName();
    if (name == "tabCalibrate") {
        return ledGesturingCalibrate_;
    }
    if (name == "tabPractice") {
        return ledGesturingPractice_;
    }
    if (name == "tabPlay") {
        return ledGesturingPlay_;
    }
    // Only Calibrate, Practice and Play have a gesturing light; on other tabs the blink timer's
    // ticks do nothing.
    return nullptr;
}

void TfrmWiiMapEditor::startGesturingLight() {
    timGesturingLight_->start();
}

void TfrmWiiMapEditor::stopGesturingLED() {
    if (TLedIndicator* light = gesturingLightOnShow()) {
        light->setLit(false);
    }
    timGesturingLight_->stop();
}

void TfrmWiiMapEditor::setRumble(bool on) {
    // Once shutDown has set closing_, rumble requests no longer reach the link, including those
    // from timer callbacks still pending.
    if (!closing_) {
        link().setRumble(on);
    }
}

void TfrmWiiMapEditor::pulseWiiMote(int ms) {
    setRumble(true);
    // A new pulse restarts the one-shot, so overlapping pulses end ms after the latest call.
    timRumble_->start(ms);
}

void TfrmWiiMapEditor::flutterWiiMote(int ms) {
    // Three short buzzes, one after the other, without holding up the window.
    for (int i = 0; i < 3; ++i) {
        // With ms = 50 rumble goes on at 0, 100 and 200 ms and off at 50, 150 and 250 ms; with the
        // window as context, pending calls are dropped if it is destroyed.
        QTimer::singleShot(2 * i * ms, this, [this] { setRumble(true); });
        QTimer::singleShot((2 * i + 1) * ms, this, [this] { setRumble(false); });
    }
}

void TfrmWiiMapEditor::syncToWiiMapStatus() {
    if (!link().wiiMoteAttached) {
        return;
    }
    // shiftMode 1 is the shifted layer; the lamp, radios and picture all follow it, and setLayer
    // writes the same value back to the map.
    ledShifted_->setLit(wiiMap().shiftMode == 1);
    {
        const QSignalBlocker normal(radNormal_);
        const QSignalBlocker shifted(radShifted_);
        (wiiMap().shiftMode == 1 ? radShifted_ : radNormal_)->setChecked(true);
    }
    setLayer(wiiMap().shiftMode);
}

void TfrmWiiMapEditor::setLayer(int layer) {
    // Layer 0 is normal and 1 shifted; the map's shift mode, the picture's shown layer and the
    // group box colour are updated together, and showLayerOnRemote is asked to reflect it.
    layer_ = layer;
    wiiMap().shiftMode = layer;
    picture_->showLayer(layer);
    QPalette palette = grpLayer_->palette();
    palette.setColor(QPalette::Window, TWiiMotePicture::layerColour(layer));
    grpLayer_->setPalette(palette);
    input_.showLayerOnRemote();
}

void TfrmWiiMapEditor::addToPlayHistory(const std::string& text) {
    // Once more than kMaxHistoryLines lines are held, the oldest is removed before each addition;
    // the new line is selected so the list follows it.
    if (lstPlayHistory_->count() > kMaxHistoryLines) {
        delete lstPlayHistory_->takeItem(0);
    }
    lstPlayHistory_->addItem(QString::fromStdString(text));
    lstPlayHistory_->setCurrentRow(lstPlayHistory_->count() - 1);
}

void TfrmWiiMapEditor::setButtonsHeldLamp(bool on) {
    ledButtonsHeld_->setLit(on);
}

void TfrmWiiMapEditor::showActivations(const TWiiClassify& classifier,
                                       const TPNNValueTypeArray& activations) {
    // Graphs only while the Debug tab's Show Activations box is ticked, and shows the window each
    // time, even if the user closed it.
    if (chkShowActivations_->isChecked()) {
        activations_.graphActivations(classifier, activations);
        activations_.show();
    }
}

void TfrmWiiMapEditor::showGestureResult(TWiiResultTab tab, const std::string& gesture,
                                         const std::string& command, bool correct, int score) {
    // Practice results also set the Correct box; results for any other tab go to the Play tab's
    // analysis, which has no such box.
    if (tab == TWiiResultTab::practice) {
        lblPracticeGesture_->setText(QString::fromStdString(gesture));
        lblPracticeCommand_->setText(QString::fromStdString(command));
        chkCorrect_->setChecked(correct);
        barPracticeScore_->setValue(score);
    } else {
        lblPlayGesture_->setText(QString::fromStdString(gesture));
        lblPlayCommand_->setText(QString::fromStdString(command));
        barPlayScore_->setValue(score);
    }
}

std::string TfrmWiiMapEditor::videoLocation(const std::string& name) const {
    if (name.find("http://") != std::string::npos || name == "about:blank") {
        return name;
    }
    const TVideoHelpManager* videos = session_.videoHelpList();
    if (videos == nullptr) {
        throw EQuillonError("(TfrmWiiMapEditor.playVideo) The video help list is not loaded.");
    }
    return videos->getVideoHelpObjectByName(name).firstVideo;
}

void TfrmWiiMapEditor::playVideo(const std::string& name, TWiiVideoPlace place) {
    const std::string location = videoLocation(name);
    // Only the calibrate and practice places use an embedded browser; any other place goes to the
    // separate video window, or nowhere if there is none.
    QWebEngineView* browser = place == TWiiVideoPlace::calibrateBrowser  ? webCalibrate_
                              : place == TWiiVideoPlace::practiceBrowser ? webPractice_
                                                                         : nullptr;
    if (browser == nullptr) {
        if (videoWindow_ != nullptr) {
            videoWindow_->showVideo(location);
        }
        return;
    }
    if (location == "about:blank") {
        // about:blank clears the embedded browser instead of loading a video file.
        browser->setUrl(QUrl("about:blank"));
        return;
    }
    loadVideoFile(*browser, location, true, false);
}

void TfrmWiiMapEditor::scrollTips(bool toTop) {
    const std::string name = currentTabName();
    // Any tab other than Calibrate or Practice scrolls the Play tips.
    TInstructionsBox* memo = name == "tabCalibrate"  ? memoCalibrateTips_
                             : name == "tabPractice" ? memoPracticeTips_
                                                     : memoPlayTips_;
    QScrollBar* bar = memo->verticalScrollBar();
    bar->setValue(toTop ? bar->minimum() : bar->maximum());
}

void TfrmWiiMapEditor::showMessage(const std::string& text) {
    QMessageBox::information(this, "WiiMote", QString::fromStdString(text));
}

void TfrmWiiMapEditor::setCalibrateButtonBox(uint32_t code, bool down) {
    // Sets every box with this event code; a code with no box changes nothing.
    for (const auto& [boxCode, checkBox] : calibrateBoxes_) {
        if (boxCode == code) {
            checkBox->setChecked(down);
        }
    }
}

void TfrmWiiMapEditor::startAtRestTimer() {
    timAtRest_->start();
}

void TfrmWiiMapEditor::setAtRestPassed() {
    chkAtRest_->setChecked(true);
}

void TfrmWiiMapEditor::setAxisGood(int axis, bool good) {
    // at() throws std::out_of_range for an axis outside the array, a negative one included once
    // cast to size_t.
    chkAxisGood_.at(static_cast<size_t>(axis))->setChecked(good);
}

void TfrmWiiMapEditor::setMovementPassed() {
    chkMovement_->setChecked(true);
}

void TfrmWiiMapEditor::updatePracticeView() {
    if (input_.practiceHandler() == nullptr) {
        return;
    }
    for (int c = 0; c < static_cast<int>(lstColumns_.size()); ++c) {
        QListWidget* list = lstColumns_[static_cast<size_t>(c)];
        // Columns past the handler's count are hidden along with their title and lamp.
        const bool used = c < input_.practiceHandler()->columnCount();
        list->setVisible(used);
        lblColumnTitles_[static_cast<size_t>(c)]->setVisible(used);
        ledColumns_[static_cast<size_t>(c)]->setVisible(used);
        if (!used) {
            continue;
        }
        lblColumnTitles_[static_cast<size_t>(c)]->setText(
            QString::fromStdString(input_.practiceHandler()->columnTitle(c)));
        // A list is refilled only when its length differs from the handler's entry count.
        if (list->count() != static_cast<int>(input_.practiceHandler()->columnEntries(c).size())) {
            list->clear();
            for (const TWiiMapElement* element : input_.practiceHandler()->columnEntries(c)) {
                list->addItem(QString::fromStdString(element->boundCommand));
            }
        }
        const bool active = c == input_.practiceHandler()->activeColumn();
        ledColumns_[static_cast<size_t>(c)]->setLit(active);
        // Only the active column shows a selected row; the others, and an empty active list, get
        // -1, which clears the selection.
        list->setCurrentRow(active && list->count() > 0 ? input_.practiceHandler()->columnSelection(c) : -1);
    }
    const TWiiMapElement* selected = input_.practiceHandler()->selectedElement();
    lblSelectedCommand_->setText(
        QString::fromStdString(selected != nullptr ? selected->boundCommand : "(none)"));
}

void TfrmWiiMapEditor::reloadNeuralNetworks() {
    // An empty patterns file name stops the reload with a message; without a classifier nothing is
    // reloaded or logged.
    if (input_.patternsFileName().empty()) {
        showMessage("Network input file name is empty.");
        return;
    }
    if (input_.classifier() != nullptr) {
        input_.loadClassifier();
        addToPlayHistory("Neural network RELOADED.");
    }
}

// ---- The map tab ----

void TfrmWiiMapEditor::loadWiiMapEditor() {
    for (int i = 0; i < TWiiMotePicture::kButtons; ++i) {
        const std::string event = std::string("wii") + TWiiMotePicture::kNames[static_cast<size_t>(i)];
        for (int layer = 0; layer < 2; ++layer) {
            // For each button and both layers, an element for that layer wins; otherwise one with
            // mode -1 is used, and a button with neither shows "(unassigned)".
            const TWiiMapElement* element = wiiMap().getButtonByEventNameAndMode(event, layer);
            if (element == nullptr) {
                element = wiiMap().getButtonByEventNameAndMode(event, -1);
            }
            QLabel* text = picture_->label(layer, i);
            const QString command =
                QString::fromStdString(element != nullptr ? element->boundCommand : "(unassigned)");
            text->setText(command);
            text->setToolTip(command);
        }
    }
    lblSelectedButton_->setText("(unassigned)");
}

QLabel* TfrmWiiMapEditor::getLabelControlByName(const std::string& name) const {
    auto* found = picture_->findChild<QLabel*>(QString::fromStdString(name));
    if (found == nullptr) {
        throw EQuillonError(
            "(TfrmWiiMapEditor.getLabelControlByName) Unable to find a label control with the name: " + name);
    }
    return found;
}

void TfrmWiiMapEditor::wiiMoteButtonClicked(int index) {
    for (int i = 0; i < TWiiMotePicture::kButtons; ++i) {
        // Only the radio for the clicked button on the current layer is left checked.
        picture_->radio(layer_, i)->setChecked(i == index);
    }
    const std::string control = TWiiMotePicture::kNames[static_cast<size_t>(index)];
    const std::string event = "wii" + control;
    // The shifted layer's labels carry a "_2" suffix: a control named A gives "lblA_2" on layer 1
    // and just "lblA" on layer 0.
    const std::string labelName = "lbl" + control + (layer_ > 0 ? "_" + std::to_string(layer_ + 1) : "");
    QLabel* text = getLabelControlByName(labelName);
    // The picker is primed with the button's event name, its layer and the label's current text,
    // then run modally; cancelling leaves the map untouched.
    picker_.setTargetWiiMoteButton(event);
    picker_.setTargetWiiMoteButtonIsShifted(layer_ == 1);
    picker_.setCurrentSelectedCommand(text->text().toStdString());
    lblSelectedButton_->setText(QString::fromStdString(event));
    if (picker_.exec() != QDialog::Accepted) {
        return;
    }
    TWiiMapElement* element = wiiMap().getButtonByEventNameAndMode(event, layer_);
    // Same lookup order as loadWiiMapEditor: the layer's own element first, then the mode -1 one.
    if (element == nullptr) {
        element = wiiMap().getButtonByEventNameAndMode(event, -1);
    }
    if (element == nullptr) {
        // A button with no element gets a new one for its event, with an empty command that is
        // filled in below.
        auto added = std::make_unique<TWiiMapElement>(
            std::make_unique<TWiiMoteButtonEvent>(TDynamicStringArray{event}), std::string());
        added->event->eventMode = layer_;
        element = added.get();
        wiiMap().addNewMapElement(std::move(added));
    }
    // Read back through getCurrentSelectedCommand, which parses the picker's "New:" label.
    element->boundCommand = picker_.getCurrentSelectedCommand();
    // Whichever element was found, its mode is set to this layer, so a mode -1 element becomes
    // specific to it.
    element->event->eventMode = layer_;
    text->setText(QString::fromStdString(element->boundCommand));
    text->setToolTip(text->text());
    mapModified_ = true;
    cmdSaveMap_->setEnabled(true);
}

namespace {

constexpr const char* kSaveMapQuestion =
    "You have made changes to the WiiMote map.  Would you like to save them now?";

} // namespace

bool TfrmWiiMapEditor::saveMap() {
    // Asks Yes or No; only Yes writes, and the result is true only when the write succeeded.
    const auto answer =
        QMessageBox::warning(this, "WiiMote", kSaveMapQuestion, QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes && writeMap();
}

bool TfrmWiiMapEditor::maySetMapAside() {
    // True at once when nothing changed; otherwise mayLoseChanges decides, with writeMap as its
    // save step.
    return !mapModified_ || mayLoseChanges(this, "WiiMote", kSaveMapQuestion, [this] { return writeMap(); });
}

bool TfrmWiiMapEditor::writeMap() {
    try {
        // On failure the error is shown and the modified flag and Save button stay as they were,
        // so the save will be offered again.
        wiiMap().saveToDisk();
    } catch (const std::exception& error) {
        showError(error);
        return false;
    }
    mapModified_ = false;
    cmdSaveMap_->setEnabled(false);
    QMessageBox::information(this, "WiiMote", "WiiMote map successfully updated.");
    return true;
}

void TfrmWiiMapEditor::offerToSaveMap() {
    if (mapModified_) {
        saveMap();
    }
}

// ---- Closing ----

void TfrmWiiMapEditor::closeEvent(QCloseEvent* event) {
    // The save offer has only Yes and No, so it cannot stop the window closing.
    offerToSaveMap();
    // The HID Reader was shown from here: it goes with this window.
    hidReader_.hide();
    // closeOrHide is given whether the application is shutting down, and shutDown to run.
    closeOrHide(*this, *event, shuttingDown_(), [this] { shutDown(); });
}

void TfrmWiiMapEditor::shutDown() {
    // Runs once; later calls, as from the destructor, return at once.
    if (shutDown_) {
        return;
    }
    // closing_ is set first so setRumble and takeEvent stop reaching the remote during the steps
    // below.
    closing_ = true;
    // The observer is cleared only if it is still this window, so another window that has taken it
    // is left alone.
    if (&input_.observer() == this) {
        input_.setObserver(nullptr);
    }
    input_.setMode(TWiiMode::none);
    if (started_) {
        TIniFile ini(IniFileName("quillon"));
        SaveFormPosToIniFile(*this, ini);
    }
    started_ = false;
    shutDown_ = true;
}

} // namespace quillon
