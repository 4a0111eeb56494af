/*
 * Loads a help video into a web view through the host page that prepareVideoHostPage fills, and
 * hosts that view in a dialog. loadVideoFile starts the load and, when asked, blocks in a local
 * event loop until the page finishes or the timeout passes. A failed or late page is replaced by
 * the error page. TfrmVideoHelp shows itself before loading, restores its saved position on its
 * first show and saves it on close.
 */
#include "VideoHelp.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "SharedConstants.h"
#include "VideoHelpManager.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace quillon {

namespace {

constexpr int kReadyTimeoutMs = 30'000;

QUrl videoPage(const std::string& name) {
    // The error page always comes from the program folder, even when the host page was written
    // among the user's files.
    return QUrl::fromLocalFile(QString::fromStdString(GetExePath() + VIDEO_FOLDER + name));
}

} // namespace

void loadVideoFile(QWebEngineView& browser, const std::string& location, bool autoplay, bool waitUntilReady) {
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(prepareVideoHostPage(location, autoplay)));
    // The first load that ends decides: a failure shows our error page, never the browser's own.
    auto* firstLoad = new QObject(&browser);
    // The handler is tied to firstLoad, so deleting that object disconnects it. Only the first
    // loadFinished can load the error page; the error page's own finish is ignored.
    QObject::connect(&browser, &QWebEngineView::loadFinished, firstLoad, [&browser, firstLoad](bool ok) {
        if (!ok) {
            browser.load(videoPage(VIDEO_HELP_ERROR_PAGE));
        }
        firstLoad->deleteLater();
    });
    browser.load(page);
    if (!waitUntilReady) {
        return;
    }
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&browser, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    timeout.start(kReadyTimeoutMs);
    loop.exec();
    // The timer is still running only when loadFinished ended the loop. On a timeout the guard is
    // deleted first, so a loadFinished sent by stopping cannot load the error page a second time.
    if (!timeout.isActive()) {
        delete firstLoad;
        browser.stop();
        browser.load(videoPage(VIDEO_HELP_ERROR_PAGE));
    }
}

TfrmVideoHelp::TfrmVideoHelp(QWidget* parent) : QDialog(parent) {
    setObjectName("frmVideoHelp");
    setWindowTitle("Video Help");
    auto* layout = new QVBoxLayout(this);
    videoHelp_ = new QWebEngineView(this);
    videoHelp_->setObjectName("videoHelp");
    layout->addWidget(videoHelp_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    closeWindow_ = new QPushButton("Close Window", this);
    closeWindow_->setObjectName("cmdCloseWindow");
    connect(closeWindow_, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(closeWindow_);
    layout->addLayout(buttons);
    resize(680, 520);
}

void TfrmVideoHelp::showVideo(const std::string& location) {
    show();
    raise();
    // Lets the window appear before loadVideoFile blocks in its own event loop.
    QCoreApplication::processEvents();
    loadVideoFile(*videoHelp_, location, true, true);
}

void TfrmVideoHelp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show restores the saved position; later shows keep where the user left the
    // window.
    if (!positionRestored_) {
        positionRestored_ = true;
        LoadFormPosFromIniFile(*this, TIniFile(IniFileName("quillon")), false);
    }
}

void TfrmVideoHelp::closeEvent(QCloseEvent* event) {
    TIniFile ini(IniFileName("quillon"));
    SaveFormPosToIniFile(*this, ini);
    // Stops a playing video with the window.
    videoHelp_->setUrl(QUrl("about:blank"));
    QDialog::closeEvent(event);
}

} // namespace quillon
