#pragma once

#include "ScriptBank.h"

#include <QWidget>

#include <functional>
#include <random>
#include <string>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace quillon {

// The Script Bank tab's browser: goes only where the bank's navigation filter lets it, keeps
// nothing on disk but the scripts it downloads (into one folder, under a staging name, for the
// window to check), and reads and fills the bank's pages for the window.
class TScriptBankBrowser : public QWidget {
    Q_OBJECT

public:
    explicit TScriptBankBrowser(QWidget* parent = nullptr);

    void setBank(const TScriptBank& bank) { bank_ = bank; }
    const TScriptBank& bank() const { return bank_; }
    // Where downloads go; created when the first one arrives.
    void setDownloadFolder(const std::string& folder) { downloadFolder_ = folder; }
    QWebEngineView* view() const { return view_; }

    // Without a configured bank both show the page that tells how to set one.
    void browse(const std::string& robotName);
    void openUploadForm(const std::string& userScriptsFolder, const std::string& scriptFileName);
    void showBlank();
    // The page that stands in for an unconfigured bank.
    static QUrl notConfiguredPage();

    QString title() const;
    // The page's text, handed over once the page gives it.
    void pageText(std::function<void(const QString&)> done) const;
    // Sets the upload form's script and robot fields by their identifiers; done gets "ok", or
    // "no form", "no script field" or "no robot field".
    void fillUploadForm(const std::string& script, const std::string& robotName,
                        std::function<void(const QString&)> done) const;

signals:
    // The browser finished loading a document.
    void documentComplete();
    // A script arrived in the download folder under a staging name, to be checked and named.
    void scriptDownloaded(const QString& stagingFile, const QString& suggestedName);
    void downloadRefused(const QString& reason);

private:
    void handleDownload(QWebEngineDownloadRequest* download);
    double nextRandom();

    TScriptBank bank_{std::string()};
    std::string downloadFolder_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    std::mt19937 random_;
    int downloadsStarted_ = 0;
};

} // namespace quillon
