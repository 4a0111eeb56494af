/*
 * Guards program start against a settings file that cannot be read. It asks the ini wrapper for a
 * reason, and only a non-empty reason stops the start: the reason is logged, shown to the user in
 * a critical box, and false is returned.
 */
#include "SettingsCheck.h"

#include "AppPaths.h"
#include "ErrorLog.h"
#include "IniFile.h"

#include <QMessageBox>

namespace quillon {

bool settingsReadable(QWidget* parent, const QString& program) {
    const std::string reason = TIniFile(IniFileName("quillon")).unreadableReason();
    if (reason.empty()) {
        return true;
    }
    writeErrorLog("(settingsReadable) " + program.toStdString() + " did not start: " + reason);
    QMessageBox::critical(parent, program,
                          program +
                              " cannot read its settings file, and stops rather than lose them.\r\n\r\n" +
                              QString::fromStdString(reason) +
                              "\r\n\r\nNothing was changed in the file. Make it readable again (or move it "
                              "away to start afresh), then start " +
                              program + " again.");
    // False tells the caller not to go on reading settings, so the file is left as it is.
    return false;
}

} // namespace quillon
