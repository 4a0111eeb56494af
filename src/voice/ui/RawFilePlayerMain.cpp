/*
 * A dialog that lists the ".raw" recordings in the speech folder and plays one on a double-click.
 * The list is rebuilt each time the window is activated and when Refresh is pressed. A
 * double-click loads the raw samples, has the recognition thread write them as a wave file with
 * the same name beside them, and plays that file through the callback given to the constructor.
 * The window's position is restored from the ini file on the first show and saved on each close.
 */
#include "RawFilePlayerMain.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "QuillonError.h"
#include "RecoThread.h"
#include "SharedConstants.h"
#include "TextHelpers.h"
#include "WindowPlacement.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

TfrmRawFilePlayer::TfrmRawFilePlayer(TRecoThread& recoThread, TPlayWaveFile playWaveFile, QWidget* parent)
    : QDialog(parent), recoThread_(recoThread), playWaveFile_(std::move(playWaveFile)) {
    setObjectName("frmRawFilePlayer");
    setWindowTitle("RAW File Player");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Double-click a recording to play it.", this));
    lstRawFiles_ = new QListWidget(this);
    lstRawFiles_->setObjectName("lstRawFiles");
    connect(lstRawFiles_, &QListWidget::itemDoubleClicked, this, [this] { lstRawFilesDblClick(); });
    layout->addWidget(lstRawFiles_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cmdRefreshFileList_ = new QPushButton("Refresh File List", this);
    cmdRefreshFileList_->setObjectName("cmdRefreshFileList");
    connect(cmdRefreshFileList_, &QPushButton::clicked, this, &TfrmRawFilePlayer::refreshFileList);
    buttons->addWidget(cmdRefreshFileList_);
    layout->addLayout(buttons);
    resize(420, 360);
}

void TfrmRawFilePlayer::refreshFileList() {
    TDynamicStringArray files;
    // Each entry becomes one line of the list, whose fields lstRawFilesDblClick splits apart.
    BuildFileList(speechFolder() + "*.raw", &files, true);
    lstRawFiles_->clear();
    for (const std::string& line : files) {
        lstRawFiles_->addItem(QString::fromStdString(line));
    }
}

void TfrmRawFilePlayer::lstRawFilesDblClick() {
    const QListWidgetItem* selected = lstRawFiles_->currentItem();
    // A double-click with nothing selected does nothing.
    if (selected == nullptr) {
        return;
    }
    // Date, time and name: a name with a blank in it cannot be told from the line.
    const TDynamicStringArray parts = Split(selected->text().toStdString(), ' ', true);
    // Exactly three fields are required; any other count raises instead of guessing the name.
    if (parts.size() != 3) {
        throw EQuillonError("(TfrmRawFilePlayer.lstRawFilesDblClick) Error splitting list entry.");
    }
    const std::string rawFile = speechFolder() + parts[2];
    const TDynamicSampleArray samples = loadRawAudioFile(rawFile);
    // Example: "speech/a.raw" becomes "speech/a.wav", written next to the raw file.
    const std::string waveFile = changeFileExt(rawFile, ".wav");
    recoThread_.getCreateWaveFile_SyncCall().doCreateWaveFile_ext(waveFile, samples);
    playTheSound(waveFile);
}

void TfrmRawFilePlayer::playTheSound(const std::string& fileName) {
    // Raises before the callback when the recognition thread left no wave file at the path.
    if (!fileExists(fileName)) {
        throw EQuillonError("(TfrmRawFilePlayer.playTheSound) Missing sound file: " + std::string(CRLF) +
                            "  " + fileName + ".");
    }
    playWaveFile_(fileName);
}

bool TfrmRawFilePlayer::event(QEvent* event) {
    // Rebuilt on every activation, so recordings made while the dialog was in the background
    // appear when the user returns to it.
    if (event->type() == QEvent::WindowActivate) {
        refreshFileList();
    }
    return QDialog::event(event);
}

void TfrmRawFilePlayer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only on the first show, so a dialog that is hidden and shown again keeps the position it had
    // instead of the stored one.
    if (!positionRestored_) {
        positionRestored_ = true;
        LoadFormPosFromIniFile(*this, TIniFile(IniFileName("quillon")), false);
    }
}

void TfrmRawFilePlayer::closeEvent(QCloseEvent* event) {
    TIniFile ini(IniFileName("quillon"));
    // Saved on every close, so the next first show restores this position.
    SaveFormPosToIniFile(*this, ini);
    QDialog::closeEvent(event);
}

} // namespace quillon
