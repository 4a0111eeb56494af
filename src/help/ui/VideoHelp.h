#pragma once

#include <QDialog>

#include <string>

class QPushButton;
class QWebEngineView;

namespace quillon {

// Shows a help video (or the page standing in for one) in a browser through the filled video host
// page. With waitUntilReady, events keep running until the page has loaded; a page that fails, or
// is not loaded within 30 seconds, is replaced by the video error page. Raises the host page's
// errors (a location that cannot be shown, a missing or broken template).
void loadVideoFile(QWebEngineView& browser, const std::string& location, bool autoplay, bool waitUntilReady);

// The "Video Help" window: one browser and a button that closes the window.
class TfrmVideoHelp : public QDialog {
    Q_OBJECT

public:
    explicit TfrmVideoHelp(QWidget* parent = nullptr);

    void showVideo(const std::string& location);
    QWebEngineView* videoHelp() const { return videoHelp_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWebEngineView* videoHelp_ = nullptr;
    QPushButton* closeWindow_ = nullptr;
    bool positionRestored_ = false;
};

} // namespace quillon
