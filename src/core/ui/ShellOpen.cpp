/*
 * Opens URLs with the desktop's default handler and turns failures into warning boxes worded by
 * ShellExecuteError. The forum shortcut reads the forum address from quillon.ini and hands it to
 * shellOpen.
 */
#include "ShellOpen.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "SharedConstants.h"
#include "SystemMessages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace quillon {

namespace {

// The shell's result codes for a missing file and for a file nothing is set to open.
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;

} // namespace

bool shellOpen(QWidget* parent, const QUrl& url) {
    // A missing local file is checked first, because openUrl's false alone cannot tell a missing
    // file from one nothing can open; URLs that are not local files skip this check.
    if (url.isLocalFile() && !fileExists(url.toLocalFile().toStdString())) {
        QMessageBox::warning(parent, QApplication::applicationName(),
                             QString::fromStdString(ShellExecuteError(kFileNotFound)));
        return false;
    }
    // Any other failure is reported as having no associated program.
    if (!QDesktopServices::openUrl(url)) {
        QMessageBox::warning(parent, QApplication::applicationName(),
                             QString::fromStdString(ShellExecuteError(kNoAssociation)));
        return false;
    }
    return true;
}

void visitForum(QWidget* parent) {
    const std::string forum =
        TIniFile(IniFileName("quillon")).readString(SECTION_MAIN_CONFIGURATION, KEY_FORUM_URL, "");
    // Without an address the user is told where to set one, instead of getting a shell error.
    if (forum.empty()) {
        QMessageBox::information(parent, QApplication::applicationName(),
                                 "No forum page is set. Set its address in Tools > Preferences.");
        return;
    }
    shellOpen(parent, QUrl(QString::fromStdString(forum)));
}

} // namespace quillon
