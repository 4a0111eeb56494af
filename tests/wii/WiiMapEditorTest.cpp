// The WiiMote window on an emulated remote and an emulated LEGO tower: its tabs, the map tab with its
// picker and saving, the play tab driving the robot, practice navigation and the activations chart.

#include "WiiMapEditor.h"
#include "ActivationsGraph.h"
#include "AppPaths.h"
#include "DevReader.h"
#include "EmulatedLegoTower.h"
#include "EmulatedWiiRemote.h"
#include "ErrorOf.h"
#include "GestureCorpus.h"
#include "GestureModel.h"
#include "GestureRecorder.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "LedIndicator.h"
#include "ModalAnswerer.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "RobotList.h"
#include "SharedConstants.h"
#include "TempTree.h"
#include "TextHelpers.h"
#include "WiiClassify.h"
#include "WiiMap.h"
#include "WiiMapCommandPicker.h"
#include "WiiMoteEventHandler_calibrate.h"
#include "WiiMoteEventHandler_play.h"
#include "WiiMoteEventHandler_practice.h"
#include "WiiMoteLink.h"
#include "WiiMotePicture.h"
#include "WiiTrace.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

// Each test builds its own temporary tree, emulated tower and emulated remote in init, opens the
// window through open, and tears everything down in cleanup. No state carries over from one test
// to the next.
class WiiMapEditorTest : public QObject {
    Q_OBJECT

private:
    // This is the scratch copy of the program's folders. open edits the map file in it, and the
    // tests read saved files back from it.
    std::unique_ptr<TempTree> tree_;
    // The emulated tower records the frames the program sends to the robot. The play tests check
    // the code of the last frame against the binding.
    std::unique_ptr<EmulatedLegoTower> tower_;
    // The emulated remote whose buttons, accelerometer and streaming the tests set. Its LED and
    // mode values are what the tests wait on.
    std::unique_ptr<EmulatedWiiRemote> remote_;
    std::unique_ptr<TRobotList> robots_;
    std::unique_ptr<TQuillonSession> session_;
    // The HID reader owns the link to the remote. The editor and the checks on recording both
    // reach it through link().
    std::unique_ptr<TfrmHIDReader> hidReader_;
    std::unique_ptr<TfrmActivations> activations_;
    std::unique_ptr<TfrmWiiMapCommandPicker> picker_;
    std::unique_ptr<TfrmWiiMapEditor> editor_;
    // The HID reader and the editor poll this flag through their callbacks. cleanup sets it before
    // anything is destroyed, so they see the shutdown while the windows go.
    bool shuttingDown_ = false;

    // The robot's session and the window, with the detector calibrated or not; Home bound in both
    // layers at once.
    void open(bool calibrated) {
        // Two edits to the copied map file leave one Home element with mode -1. The layer-0 Dance
        // binding is removed, and the layer-1 All_Demo binding becomes Dance at mode -1. The map
        // tab test relies on this starting state.
        std::string map = tree_->read("codes/ROBOSAPIEN_V1-wiimap.txt");
        map = ReplaceString(map, "Dance, wiiButton, 0, (wiiButton: wiiButtonHome)", "");
        map = ReplaceString(map, "All_Demo, wiiButton, 1, (wiiButton: wiiButtonHome)",
                            "Dance, wiiButton, -1, (wiiButton: wiiButtonHome)");
        tree_->write("codes/ROBOSAPIEN_V1-wiimap.txt", map);
        // The two detection deviations written here let the detector skip calibration, so every
        // tab appears. Without them, only the Calibrate tab shows once the remote attaches.
        if (calibrated) {
            TIniFile ini(IniFileName("quillon"));
            ini.writeFloat(SECTION_WIIMOTE, KEY_ATREST_DETECTION_STDDEV, 3.0);
            ini.writeFloat(SECTION_WIIMOTE, KEY_GESTURE_DETECTION_STDDEV, 10.0);
        }
        robots_ = std::make_unique<TRobotList>();
        session_ = std::make_unique<TQuillonSession>(*robots_, "ROBOSAPIEN_V1", TDynamicStringArray{"-NOUSB"},
                                                     nullptr, 4242);
        // The play thread is started before the windows are built on the session.
        session_->startPlayThread();
        // The HID reader is built unshown over the session's Wii input. It is closed explicitly in
        // cleanup before it is reset.
        hidReader_ = std::make_unique<TfrmHIDReader>(session_->wiiInput(), [this] { return shuttingDown_; });
        activations_ = std::make_unique<TfrmActivations>();
        // The picker looks up user scripts under the session layout's path for this robot, and it
        // plays a chosen command through the session's live commands.
        picker_ = std::make_unique<TfrmWiiMapCommandPicker>(
            [this] { return session_->layout().userScriptsPath("ROBOSAPIEN_V1"); },
            [this](const std::string& name) { session_->liveCommands().play(name); });
        editor_ = std::make_unique<TfrmWiiMapEditor>(*session_, *hidReader_, *picker_, *activations_, nullptr,
                                                     [this] { return shuttingDown_; });
        editor_->show();
        // The window's start-up work finishes asynchronously, so the test waits up to 5 s before
        // using it.
        QVERIFY(QTest::qWaitFor([&] { return editor_->started(); }, 5000));
    }

    // Waits up to 8 s for two things together: the link reporting the remote attached, and the
    // emulated remote being in mode 0x37.
    bool attached() {
        return QTest::qWaitFor([&] { return hidReader_->link().wiiMoteAttached && remote_->mode() == 0x37; },
                               8000);
    }

    // Sets the remote's buttons (one at a time, or none) and waits until the program has taken them: the
    // map has seen them and the events it posted are handled.
    void press(uint16_t buttons) {
        remote_->setButtons(buttons);
        // The wait ends when the map's set of held buttons is empty exactly when no button is
        // pressed. That is why only one button, or none, may be given.
        QVERIFY(QTest::qWaitFor(
            [&] { return session_->wiiInput().wiiMap().buttonsDown().empty() == (buttons == 0); }, 3000));
        // The map posts its button messages as Qt events. Flushing them here means the editor's
        // handlers have run before the caller checks anything.
        QCoreApplication::sendPostedEvents();
    }

    // Saves a picture of the widget only when QUILLON_SCREENSHOTS is set, into the directory that
    // variable names. Otherwise it does nothing.
    static void screenshot(QWidget& widget, const char* name) {
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            widget.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/" + name);
        }
    }

private slots:
    void init() {
        tree_ = std::make_unique<TempTree>();
        // The codes, graphics, help, docs and video folders are copied from the build's bin
        // directory, so the tests never change the shipped files.
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help", "docs", "video"});
        tower_ = std::make_unique<EmulatedLegoTower>("/dev/ttyS2");
        remote_ = std::make_unique<EmulatedWiiRemote>(0);
        // With streaming on, the emulated remote sends reports continuously, which the link needs
        // before it reports the remote attached.
        remote_->setStreaming(true);
        shuttingDown_ = false;
    }

    void cleanup() {
        // The flag is raised first, so any callback fired during teardown sees the shutdown.
        shuttingDown_ = true;
        // Teardown runs in the reverse order of open. The editor goes before the picker,
        // activations and HID reader it holds references to, and the session goes before the robot
        // list it was built on.
        editor_.reset();
        picker_.reset();
        activations_.reset();
        if (hidReader_) {
            hidReader_->close();
        }
        hidReader_.reset();
        session_.reset();
        robots_.reset();
        remote_.reset();
        tower_.reset();
        tree_.reset();
    }

    // Runs uncalibrated. The tab set moves from Activate only, to Calibrate only once the remote
    // is attached.
    void tabsFollowTheRemoteAndTheCalibration() {
        open(false);
        // No remote yet (the live sensing has not ticked): only "Activate".
        QVERIFY(editor_->tabShown("tabActivate"));
        QVERIFY(!editor_->tabShown("tabPlay"));
        QVERIFY(!editor_->tabShown("tabCalibrate"));
        QVERIFY(!editor_->tabShown("tabDebug"));
        QVERIFY(editor_->pages()->isVisible());
        // The HID Reader works unseen until the Debug tab's button asks for it, and goes with this window.
        QVERIFY(!hidReader_->isVisible());
        // Clicking this Debug-tab button shows the HID reader. Closing the editor then hides the
        // reader along with it.
        editor_->findChild<QPushButton*>("cmdShowHIDReader")->click();
        QVERIFY(hidReader_->isVisible() && !hidReader_->isMinimized());
        editor_->close();
        QVERIFY(!hidReader_->isVisible());
        editor_->show();
        // The remote attached, the map has gestures and nothing is calibrated: only "Calibrate".
        QVERIFY(attached());
        // The tab change follows the live sensing of the remote, so it is polled for up to 3 s.
        QTRY_VERIFY_WITH_TIMEOUT(editor_->tabShown("tabCalibrate"), 3000);
        for (const char* name : {"tabActivate", "tabPractice", "tabWiiMoteMap", "tabPlay", "tabRecord"}) {
            QVERIFY2(!editor_->tabShown(name), name);
        }
        QCOMPARE(editor_->activeHandler(), static_cast<TWiiMoteEventHandler*>(editor_->calibrateHandler()));
        // Z before the at-rest test only reminds.
        QString reminder;
        // A modal is answered ahead of time so that the Z press below does not block. The handler
        // keeps the message text and accepts the box.
        answerNextModal<QMessageBox>([&reminder](QMessageBox* box) {
            reminder = box->text();
            box->accept();
        });
        // Z asks for the gesture test. Because at-rest has not passed yet, it shows only the
        // reminder and does not start recording.
        editor_->calibrateHandler()->buttonUp(wbNunchakuZ);
        QCOMPARE(reminder, QString("Please do the \"At Rest\" calibration test first."));
        QVERIFY(!hidReader_->link().recording);
        // C: a second at rest, measured and stored. The program must have read the new position before C:
        // reports the remote has sent may still wait in the read thread on a busy machine.
        TWiiMoteLink& link = hidReader_->link();
        // The link's report handler is wrapped for a moment so the test can see the sample it
        // fills. The original handler is still called first, and it is put back afterwards.
        const auto handler = link.dataReportHandler;
        TWiiDataSample seen;
        link.dataReportHandler = [&](uint8_t id, const TWiiReportData& data, TWiiDataSample& sample) {
            if (handler) {
                handler(id, data, sample);
            }
            seen = sample;
        };
        // The new position is 0x81, 0x7f, 0x9b, which is 129, 127 and 155 in decimal. The stored
        // bounds checked below come from it.
        remote_->setAccelerometer(0x81, 0x7f, 0x9b);
        QVERIFY(QTest::qWaitFor(
            [&] { return seen.wiiMoteX == 0x81 && seen.wiiMoteY == 0x7f && seen.wiiMoteZ == 0x9b; }, 3000));
        link.dataReportHandler = handler;
        // C starts the at-rest recording at once. The checkbox ticks when the measurement has been
        // taken and stored.
        editor_->calibrateHandler()->buttonUp(wbNunchakuC);
        QVERIFY(hidReader_->link().recording);
        QTRY_VERIFY_WITH_TIMEOUT(editor_->findChild<QCheckBox*>("chkAtRest")->isChecked(), 3000);
        QVERIFY(!hidReader_->link().recording);
        QVERIFY(editor_->calibrateHandler()->atRestPassed());
        const TIniFile ini(IniFileName("quillon"));
        // The remote held a constant 0x81 on X, so the low X bound is 129. Likewise 0x9b on Z
        // gives a high Z bound of 155.
        QCOMPARE(ini.readFloat(SECTION_WIIMOTE, KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_X, -1.0), 129.0);
        QCOMPARE(ini.readFloat(SECTION_WIIMOTE, KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_Z, -1.0), 155.0);
        QCOMPARE(ini.readFloat(SECTION_WIIMOTE, KEY_ATREST_DETECTION_STDDEV, -1.0), 0.0); // perfectly still
    }

    // Runs calibrated. Every tab except Activate shows, and making Play the current page makes the
    // play handler active.
    void calibratedTheWholeInterfaceShowsAndPlayDrivesTheRobot() {
        open(true);
        QVERIFY(attached());
        QTRY_VERIFY_WITH_TIMEOUT(editor_->tabShown("tabPlay"), 3000);
        QVERIFY(!editor_->tabShown("tabActivate"));
        for (const char* name : {"tabCalibrate", "tabPractice", "tabWiiMoteMap", "tabRecord"}) {
            QVERIFY2(editor_->tabShown(name), name);
        }
        editor_->pages()->setCurrentWidget(editor_->tab("tabPlay"));
        QCOMPARE(editor_->activeHandler(), static_cast<TWiiMoteEventHandler*>(editor_->playHandler()));
        // The remote's LEDs blink in the normal layer's pattern.
        QVERIFY(QTest::qWaitFor([&] { return remote_->leds() == 0x0f; }, 3000));

        // Up, then release. The release lets the map see the button go up before the frame is
        // checked.
        press(0x0800); // up
        press(0);
        QVERIFY(tower_->waitForFrames(1, 3000ms));
        // The frame code and the history line both come from the layer-0 Up binding, Walk_Forward.
        QCOMPARE(tower_->frames().back().code, 134u);
        QCOMPARE(editor_->playHistory()->item(editor_->playHistory()->count() - 1)->text(),
                 QString("Button command executed: Walk_Forward"));
        // A changes layer: the lamp, the map tab's layer and the remote's LEDs follow.
        press(0x0008);
        press(0);
        QTRY_VERIFY_WITH_TIMEOUT(editor_->findChild<TLedIndicator*>("ledShifted")->lit(), 2000);
        QVERIFY(editor_->findChild<QRadioButton*>("radShifted")->isChecked());
        QCOMPARE(session_->wiiInput().wiiMap().shiftMode, 1);

        // The 102nd history line pushes out the first.
        editor_->playHistory()->clear();
        for (int i = 1; i <= 102; ++i) {
            editor_->addToPlayHistory("line " + std::to_string(i));
        }
        QCOMPARE(editor_->playHistory()->count(), 101);
        QCOMPARE(editor_->playHistory()->item(0)->text(), QString("line 2"));
    }

    // Rebinds Home on the shifted layer through the picker, checks the labels on both layers, then
    // saves. After the save, pressing Home while shifted sends the new command.
    void theMapTabRebindsAButtonAndSavesTheMap() {
        open(true);
        QVERIFY(attached());
        QTRY_VERIFY_WITH_TIMEOUT(editor_->tabShown("tabWiiMoteMap"), 3000);
        editor_->pages()->setCurrentWidget(editor_->tab("tabWiiMoteMap"));
        TWiiMotePicture* picture = editor_->picture();
        // This index selects Home among the picture's radio buttons. It is used together with the
        // layer number in radio(layer, index).
        constexpr int kHome = 8;
        QCOMPARE(editor_->getLabelControlByName("lblButtonHome")->text(), QString("Dance"));
        // Labels ending in _2 show the layer-1 binding. Home reads Dance in both layers because of
        // the single mode -1 element that open created.
        QCOMPARE(editor_->getLabelControlByName("lblButtonHome_2")->text(), QString("Dance"));
        QCOMPARE(editor_->getLabelControlByName("lblButtonUp")->text(), QString("Walk_Forward"));
        QCOMPARE(editor_->getLabelControlByName("lblButtonUp_2")->text(), QString("Forward_Step"));
        screenshot(*editor_, "wiimote-map-tab.png");

        // The shifted layer; Home's binding for both layers becomes a shifted-only one.
        editor_->findChild<QRadioButton*>("radShifted")->click();
        QCOMPARE(editor_->layer(), 1);
        QString target;
        // The picker runs as a modal, so it is answered ahead of time. Its target label names the
        // button being bound, it opens with Dance selected, and it confirms Burp.
        answerNextModal<TfrmWiiMapCommandPicker>([&target](TfrmWiiMapCommandPicker* picker) {
            target = picker->findChild<QLabel*>("lblTargetButton")->text();
            QCOMPARE(picker->getCurrentSelectedCommand(), std::string("Dance"));
            picker->setNewSelectedCommand("Burp");
            picker->okButton()->click();
        });
        // Binding on layer 1 turns the element that covered both layers into a layer-1-only
        // binding. After the reload below, layer 0's Home reads "(unassigned)".
        picture->radio(1, kHome)->click();
        QCOMPARE(target, QString(" wiiButtonHome "));
        QCOMPARE(editor_->getLabelControlByName("lblButtonHome_2")->text(), QString("Burp"));
        QVERIFY(editor_->mapModified());
        QVERIFY(editor_->findChild<QPushButton*>("cmdSaveMap")->isEnabled());
        // Reloading refreshes the editor's labels from the map in memory, not from the file, so
        // the unsaved change is still shown.
        editor_->loadWiiMapEditor();
        QCOMPARE(editor_->getLabelControlByName("lblButtonHome")->text(), QString("(unassigned)"));
        QCOMPARE(editor_->getLabelControlByName("lblButtonHome_2")->text(), QString("Burp"));
        // Asking for a label name the editor does not have throws. The message names the method
        // and the label that was asked for.
        QCOMPARE(errorOf([&] { editor_->getLabelControlByName("lblButtonZ"); }),
                 std::string(
                     "(TfrmWiiMapEditor.getLabelControlByName) Unable to find a label control with the name: "
                     "lblButtonZ"));

        // Saved on Yes, with the old file kept as the backup.
        QStringList texts;
        // The save asks first and then reports success. The handler for the second box is
        // registered inside the first handler, so it is in place before Yes is clicked and the
        // second box appears.
        answerNextModal<QMessageBox>([&texts](QMessageBox* box) {
            texts << box->text();
            answerNextModal<QMessageBox>([&texts](QMessageBox* done) {
                texts << done->text();
                done->accept();
            });
            box->button(QMessageBox::Yes)->click();
        });
        editor_->findChild<QPushButton*>("cmdSaveMap")->click();
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 2, 5000);
        QCOMPARE(texts[0],
                 QString("You have made changes to the WiiMote map.  Would you like to save them now?"));
        QCOMPARE(texts[1], QString("WiiMote map successfully updated."));
        QVERIFY(!editor_->mapModified());
        const std::string saved = tree_->read(tree_->userPath("data/ROBOSAPIEN_V1/ROBOSAPIEN_V1-wiimap.txt"));
        // The binding is saved with mode 1 and CRLF line endings. The file lands in the user's
        // data folder for the robot, not in codes.
        QVERIFY(saved.find("Burp, wiiButton, 1, (wiiButton: wiiButtonHome)\r\n") != std::string::npos);
        QVERIFY(tree_->exists(tree_->userPath("data/ROBOSAPIEN_V1/ROBOSAPIEN_V1-wiimap.~txt")));
        // Pressing Home in the shifted layer now burps.
        editor_->pages()->setCurrentWidget(editor_->tab("tabPlay"));
        // Home on the shifted layer. The layer was switched with the radio button above, and the
        // frame code comes from the new Burp binding.
        press(0x0080);
        press(0);
        QVERIFY(tower_->waitForFrames(1, 3000ms));
        QCOMPARE(tower_->frames().back().code, 194u);
    }

    // Drives the practice handler directly. Left from column 0 wraps to the last column, and Up
    // from the first entry wraps to the last.
    void practiceWrapsRoundAndTheActivationsAreCharted() {
        open(true);
        QVERIFY(attached());
        TWiiMoteEventHandler_practice* practice = editor_->practiceHandler();
        QVERIFY(practice != nullptr);
        QCOMPARE(practice->columnCount(), 2);
        QCOMPARE(practice->activeColumn(), 0);
        practice->buttonUp(wbButtonLeft); // from the first column to the last
        QCOMPARE(practice->activeColumn(), 1);
        practice->buttonUp(wbButtonUp); // from the first entry to the last
        QCOMPARE(practice->columnSelection(1), static_cast<int>(practice->columnEntries(1).size()) - 1);
        // The list widget and the selected-command label follow the handler's selection.
        QCOMPARE(editor_->findChild<QListWidget*>("lstColumn2")->currentRow(), practice->columnSelection(1));
        QCOMPARE(editor_->findChild<QLabel*>("lblSelectedCommand")->text(),
                 QString::fromStdString(practice->selectedElement()->boundCommand));

        // A gesture classified with "Show Activations" ticked is charted, one bar per gesture.
        editor_->findChild<QCheckBox*>("chkShowActivations")->setChecked(true);
        // A circle is synthesized from the test seed, conformed, and classified.
        // transformWholeRecording returns an empty string when it succeeds.
        TWiiDataSamples samples;
        for (const TWiiDataSample& sample : gestures::performGesture(
                 "circle", gestures::gestureSeed("ROBOSAPIEN_V1", "circle", gestures::kTestFirst))) {
            samples.add(sample);
        }
        TWiiDataConformed conformed;
        QCOMPARE(transformWholeRecording(samples, conformed), std::string());
        TPNNValueTypeArray activations;
        std::string gesture;
        editor_->input().classifier()->classify(conformed, activations, gesture);
        QCOMPARE(gesture, std::string("circle"));
        // With Show Activations ticked, the chart window is shown and filled from the classifier's
        // activations.
        editor_->showActivations(*editor_->input().classifier(), activations);
        QVERIFY(activations_->isVisible());
        const QImage& chart = activations_->image();
        // The winning class's bar reaches far to the right.
        const int row =
            10 + activations_->fontMetrics().height() * 0 + activations_->fontMetrics().height() / 2;
        // The row is 10 pixels down, plus zero line heights for the first class, plus half a line
        // height, which puts it in the middle of the first bar. The pixel at x=5 is still
        // background, while the bar is coloured by x=205.
        QCOMPARE(chart.pixelColor(5, row), QColor(Qt::white));
        QVERIFY(chart.pixelColor(205, row) != QColor(Qt::white));
        screenshot(*activations_, "wiimote-activations.png");
    }

    // Records two examples of a new gesture with B held. Each one is stored as a CSV file, added
    // to the patterns file, and named in the gesture list, and after a reload the classifier knows
    // it.
    void aGestureOfTheUsersOwnIsRecordedAndLearnt() {
        open(true);
        QVERIFY(attached());
        QTRY_VERIFY_WITH_TIMEOUT(editor_->tabShown("tabRecord"), 3000);
        editor_->pages()->setCurrentWidget(editor_->tab("tabRecord"));
        QCOMPARE(editor_->findChild<TInstructionsBox*>("memoInstructions")->documentName(),
                 std::string("wiimote-interface-instructions-tab-record.rtf"));
        TGestureRecorder* recorder = editor_->recorder();
        const std::string patternsFile =
            tree_->userPath("data/ROBOSAPIEN_V1/ROBOSAPIEN_V1-wiimotePatterns.dat");
        // The patterns file is counted before recording, because it already holds the shipped
        // patterns and the test checks for exactly two more.
        const size_t before = wiipatterns::loadDataFile_binary(patternsFile).size();
        recorder->nameField()->setText("zigzag");
        recorder->examplesField()->setValue(2);
        recorder->findChild<QPushButton*>("cmdStartRecording")->click();
        QVERIFY(recorder->armed());
        for (int n = 0; n < 2; ++n) {
            // Holding B starts a recording while the recorder is armed. Releasing it ends that
            // example.
            press(0x0004); // B held through the gesture
            QVERIFY(hidReader_->link().recording);
            const auto performance = gestures::performGesture(
                "shake", gestures::gestureSeed("ROBOSAPIEN_V1", "shake", gestures::kTestFirst + n));
            for (const TWiiDataSample& sample : performance) {
                // Each synthesized sample is held for 10 ms, so the link's recording picks up the
                // accelerometer values as reports.
                remote_->setAccelerometer(sample.wiiMoteX, sample.wiiMoteY, sample.wiiMoteZ);
                QTest::qWait(10);
            }
            press(0);
            // The count of examples goes up once the release has been handled. After the second
            // example the recorder disarms.
            QTRY_COMPARE_WITH_TIMEOUT(recorder->recorded(), n + 1, 3000);
        }
        QVERIFY(!recorder->armed());
        QVERIFY(tree_->exists(tree_->userPath("data/ROBOSAPIEN_V1/gestures/zigzag/01.csv")));
        QVERIFY(tree_->exists(tree_->userPath("data/ROBOSAPIEN_V1/gestures/zigzag/02.csv")));
        QCOMPARE(wiipatterns::loadDataFile_binary(patternsFile).size(), before + 2);
        QVERIFY(tree_->read(tree_->userPath("data/ROBOSAPIEN_V1/ROBOSAPIEN_V1-wiigestures.txt"))
                    .find("zigzag\n") != std::string::npos);
        // The reload rebuilds the classifier, so the new category gets an ID. It also writes a
        // line to the play history.
        recorder->findChild<QPushButton*>("cmdRecordReloadNeuralNetworks")->click();
        QVERIFY(editor_->input().classifier()->categories().categoryToID("zigzag") >= 0);
        QCOMPARE(editor_->playHistory()->item(editor_->playHistory()->count() - 1)->text(),
                 QString("Neural network RELOADED."));
        screenshot(*editor_, "wiimote-record-tab.png");
    }
};

QTEST_MAIN(WiiMapEditorTest)
#include "WiiMapEditorTest.moc"
