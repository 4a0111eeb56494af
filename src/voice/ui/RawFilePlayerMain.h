#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QListWidget;
class QPushButton;

namespace quillon {

class TRecoThread;

// The "RAW File Player" debug window: lists the raw recordings of the speech folder with their dates;
// a double click has the speech engine turn one into a wave file beside it and plays that.
class TfrmRawFilePlayer : public QDialog {
    Q_OBJECT

public:
    // Plays a wave file on the default output (the main window's playWaveFile).
    using TPlayWaveFile = std::function<void(const std::string& fileName)>;

    // The recognition thread writes the wave files; it must have been started for that.
    TfrmRawFilePlayer(TRecoThread& recoThread, TPlayWaveFile playWaveFile, QWidget* parent = nullptr);

    // Fills the list with the "*.raw" files of the speech folder, "yyyy-mm-dd hh:mm:ss name" each.
    void refreshFileList();
    // What a double click on the list does, for the selected entry.
    void lstRawFilesDblClick();

    QListWidget* lstRawFiles() const { return lstRawFiles_; }
    QPushButton* cmdRefreshFileList() const { return cmdRefreshFileList_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void playTheSound(const std::string& fileName);

    TRecoThread& recoThread_;
    TPlayWaveFile playWaveFile_;
    QListWidget* lstRawFiles_ = nullptr;
    QPushButton* cmdRefreshFileList_ = nullptr;
    bool positionRestored_ = false;
};

} // namespace quillon
