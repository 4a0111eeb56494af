#include "ManualViewer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace quillon {

// Builds a window around a QTextBrowser that shows the manual's local pages, with buttons wired to
// the browser's history and home. The back and forward buttons follow the browser's availability
// signals, and the window title follows the shown page's title. openManual must be called to give
// the browser its first page. openInBrowser then hands the current page's address to the desktop.
TfrmManualViewer::TfrmManualViewer(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmManualViewer");
    setWindowTitle("Quillon Manual");
    auto* central = new QWidget(this);
    auto* rows = new QVBoxLayout(central);
    auto* buttons = new QHBoxLayout();
    // Each button gets a standard style icon and an object name, and is added to the row in call
    // order. The stretch after Contents therefore pushes the last button to the right.
    const auto button = [&](QStyle::StandardPixmap icon, const QString& text, const char* name) {
        auto* result = new QPushButton(style()->standardIcon(icon), text, central);
        result->setObjectName(name);
        buttons->addWidget(result);
        return result;
    };
    QPushButton* back = button(QStyle::SP_ArrowBack, "Back", "cmdBack");
    QPushButton* forward = button(QStyle::SP_ArrowForward, "Forward", "cmdForward");
    QPushButton* home = button(QStyle::SP_DirHomeIcon, "Contents", "cmdContents");
    buttons->addStretch(1);
    cmdOpenInBrowser_ = button(QStyle::SP_DesktopIcon, "Open in Web Browser", "cmdOpenInBrowser");
    rows->addLayout(buttons);
    browser_ = new QTextBrowser(central);
    browser_->setObjectName("browserManual");
    // Links out of the manual go to the desktop's browser; its own pages stay here.
    browser_->setOpenExternalLinks(true);
    rows->addWidget(browser_, 1);
    setCentralWidget(central);
    // Both stay disabled until the browser reports history to move through.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(home, &QPushButton::clicked, browser_, &QTextBrowser::home);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    // A page without a title shows the default window title.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        setWindowTitle(browser_->documentTitle().isEmpty() ? "Quillon Manual" : browser_->documentTitle());
    });
    connect(cmdOpenInBrowser_, &QPushButton::clicked, this, &TfrmManualViewer::openInBrowser);
    resize(900, 700);
}

bool TfrmManualViewer::openManual(const QUrl& manual) {
    if (!QFileInfo::exists(manual.toLocalFile())) {
        // The warning is placed over the owner window when there is one, else over the viewer
        // itself.
        QMessageBox::warning(parentWidget() != nullptr ? parentWidget() : this, "Quillon",
                             "The manual is missing: " + manual.toLocalFile() +
                                 " was not found. Installing Quillon again puts it back.");
        return false;
    }
    // The first source set is the page that the Contents button's home slot returns to.
    browser_->setSource(manual);
    return true;
}

void TfrmManualViewer::openInBrowser() {
    // openUrl returns false when no handler could be started. The viewer keeps its page in that
    // case.
    if (!QDesktopServices::openUrl(browser_->source())) {
        QMessageBox::information(this, windowTitle(),
                                 "No web browser could be started on this computer. The manual stays open "
                                 "here.");
    }
}

} // namespace quillon
