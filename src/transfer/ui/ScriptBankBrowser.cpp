/*
 * Hosts the Script Bank tab's web view, whose page asks a predicate before every navigation and
 * which shares one off-the-record profile across the process. Addresses come from TScriptBank;
 * with no root configured, the local page explaining how to set one is loaded instead. Downloads
 * arrive through the profile's signal, are refused unless they come from this view, start below
 * the site root and stay within the script size limit, and are saved under a staging name;
 * scriptDownloaded then hands the staging path and the server's suggested name to the window for
 * acceptDownload. Reading the page and filling the upload form run asynchronously and answer
 * through callbacks.
 */
#include "ScriptBankBrowser.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "SharedConstants.h"
#include "Trace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace quillon {

namespace {

constexpr const char* kNotConfiguredPage = "scriptbank-not-set.html";

// A page that asks before every navigation, its own start included.
class TFilteredPage : public QWebEnginePage {
public:
    TFilteredPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> allowed, QObject* parent)
        : QWebEnginePage(profile, parent), allowed_(std::move(allowed)) {}

protected:
    // The page's first load passes through here too, and every refused address is traced.
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool /*isMainFrame*/) override {
        const bool allowed = allowed_(url);
        if (!allowed) {
            trace("transfer", "Navigation cancelled: " + url.toString().toStdString());
        }
        return allowed;
    }

private:
    std::function<bool(const QUrl&)> allowed_;
};

// Off the record: the bank's cookies and cache never reach the disk. One for the process, which
// outlives every page made with it.
QWebEngineProfile* bankProfile() {
    // A profile made without a storage name is off the record; parented to the application and
    // static, it is shared by every browser and lives until the application goes.
    static QWebEngineProfile* profile = new QWebEngineProfile(qApp);
    return profile;
}

} // namespace

TScriptBankBrowser::TScriptBankBrowser(QWidget* parent) : QWidget(parent), random_(std::random_device{}()) {
    profile_ = bankProfile();
    // The profile is shared, so this handler also sees downloads of other pages; handleDownload
    // drops those.
    connect(profile_, &QWebEngineProfile::downloadRequested, this, &TScriptBankBrowser::handleDownload);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    view_->setObjectName("webBrowser");
    view_->setPage(new TFilteredPage(
        profile_,
        [this](const QUrl& url) {
            // The local explanation page is let through by name because it does not lie below the
            // site root; anything else is compared in fully encoded form, like the percent-encoded
            // addresses the bank builds.
            return url == notConfiguredPage() ||
                   bank_.allowsNavigation(url.toString(QUrl::FullyEncoded).toStdString());
        },
        view_));
    // loadFinished also fires for a failed load; its success flag is not passed on.
    connect(view_, &QWebEngineView::loadFinished, this, [this] { emit documentComplete(); });
    layout->addWidget(view_);
}

QUrl TScriptBankBrowser::notConfiguredPage() {
    return QUrl::fromLocalFile(QString::fromStdString(GetExePath() + DOCS_FOLDER + kNotConfiguredPage));
}

double TScriptBankBrowser::nextRandom() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_);
}

void TScriptBankBrowser::browse(const std::string& robotName) {
    // Each load gets a fresh random value so that the page is fetched anew.
    view_->load(bank_.configured()
                    ? QUrl(QString::fromStdString(bank_.browseAddress(robotName, nextRandom())))
                    : notConfiguredPage());
}

void TScriptBankBrowser::openUploadForm(const std::string& userScriptsFolder,
                                        const std::string& scriptFileName) {
    view_->load(bank_.configured() ? QUrl(QString::fromStdString(bank_.uploadFormAddress(
                                         userScriptsFolder, scriptFileName, nextRandom())))
                                   : notConfiguredPage());
}

void TScriptBankBrowser::showBlank() {
    view_->load(QUrl("about:blank"));
}

QString TScriptBankBrowser::title() const {
    return view_->title();
}

void TScriptBankBrowser::pageText(std::function<void(const QString&)> done) const {
    // toHtml answers later, after this returns; done runs then with the page's HTML.
    view_->page()->toHtml([done = std::move(done)](const QString& html) { done(html); });
}

void TScriptBankBrowser::fillUploadForm(const std::string& script, const std::string& robotName,
                                        std::function<void(const QString&)> done) const {
    // The values travel as JSON, so no text of theirs can end the string they are put in.
    const QByteArray values =
        QJsonDocument(QJsonArray{QString::fromStdString(script), QString::fromStdString(robotName)})
            .toJson(QJsonDocument::Compact);
    // The %4 slot receives a JSON array, which is also a valid JavaScript array literal; the
    // function returns the status string that is handed to done.
    const QString code =
        QString("(function (values) {"
                "  var form = document.getElementById('%1'); if (!form) return 'no form';"
                "  var script = document.getElementById('%2'); if (!script) return 'no script field';"
                "  var robot = document.getElementById('%3'); if (!robot) return 'no robot field';"
                "  script.value = values[0]; robot.value = values[1]; return 'ok';"
                "})(%4)")
            .arg(TScriptBank::kUploadFormID, TScriptBank::kScriptFieldID, TScriptBank::kRobotFieldID,
                 QString::fromUtf8(values));
    view_->page()->runJavaScript(
        code, [done = std::move(done)](const QVariant& result) { done(result.toString()); });
}

void TScriptBankBrowser::handleDownload(QWebEngineDownloadRequest* download) {
    // Only downloads started by this browser's own page are handled here.
    if (download->page() != view_->page()) {
        return;
    }
    const std::string address = download->url().toString(QUrl::FullyEncoded).toStdString();
    const auto refuse = [this, download](const QString& reason) {
        download->cancel();
        emit downloadRefused(reason);
    };
    // The same prefix rule as for navigation, applied to the download's own address.
    if (!bank_.configured() || !StartsWith(address, bank_.siteRoot(), false)) {
        refuse("It does not come from the script bank: " + QString::fromStdString(address));
        return;
    }
    const auto limit = static_cast<qint64>(TScriptBank::kMaximumScriptBytes);
    // An unknown size reports -1 and passes here; the receivedBytes watch below then enforces the
    // limit.
    if (download->totalBytes() > limit) {
        refuse(QString("The file is %1 bytes long; a script has at most %2 bytes.")
                   .arg(download->totalBytes())
                   .arg(limit));
        return;
    }
    if (downloadFolder_.empty() || !forceDirectories(downloadFolder_)) {
        refuse("The folder for downloaded scripts cannot be made: " +
               QString::fromStdString(downloadFolder_));
        return;
    }
    // Our own name inside the folder: the bank's name for the file is only looked at once the file
    // has been checked.
    const QString folder = QString::fromStdString(downloadFolder_);
    // The counter gives each download of the process its own name, e.g. ".incoming-3.part"; any
    // leftover file of that name is removed first.
    const QString staging = QString(".incoming-%1.part").arg(++downloadsStarted_);
    QFile::remove(QDir(folder).filePath(staging));
    const QString suggested = download->suggestedFileName();
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(staging);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [download, limit] {
        // The "oversize" property makes the cancel happen once and tells the finish handler why
        // the download stopped.
        if (download->receivedBytes() > limit && !download->property("oversize").toBool()) {
            download->setProperty("oversize", true);
            download->cancel();
        }
    });
    connect(
        download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, suggested, limit] {
            // The signal also fires when the flag changes for other reasons; only a finished
            // download is handled.
            if (!download->isFinished()) {
                return;
            }
            const QString path = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
            if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
                emit scriptDownloaded(path, suggested);
                return;
            }
            // A cancelled or interrupted download leaves a partial file, which is removed before
            // the refusal is reported.
            QFile::remove(path);
            emit downloadRefused(
                download->property("oversize").toBool()
                    ? QString("The file is longer than %1 bytes, the most a script may have.").arg(limit)
                    : "The download did not complete: " + download->interruptReasonString());
        });
    // Accepted only after the folder, the staging name and both handlers are in place.
    download->accept();
}

} // namespace quillon
