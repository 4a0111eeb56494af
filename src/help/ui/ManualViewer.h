#pragma once

#include <QMainWindow>
#include <QUrl>

class QPushButton;
class QTextBrowser;

namespace quillon {

// The user manual in Quillon's own viewer: the manual's pages with their links, back, forward, home,
// and a button that hands the page to the desktop's web browser.
class TfrmManualViewer : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmManualViewer(QWidget* parent = nullptr);

    // Shows the manual's file; false, after saying which file is missing, when it is not there.
    bool openManual(const QUrl& manual);
    QTextBrowser* browser() const { return browser_; }
    QPushButton* externalButton() const { return cmdOpenInBrowser_; }

private:
    void openInBrowser();

    QTextBrowser* browser_ = nullptr;
    QPushButton* cmdOpenInBrowser_ = nullptr;
};

} // namespace quillon
