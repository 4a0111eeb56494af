/*
 * Starts the desktop application: sets the browser sandbox switch, opens the main window with the
 * command-line arguments and keeps the exception handler installed for the event loop's lifetime.
 * The handler asks the window for the current robot's name.
 */
#include "ExceptionDialog.h"
#include "MainQLN.h"

#include <unistd.h>

int main(int argc, char** argv) {
    // The browser's sandbox cannot run as root; only then is it switched off.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    quillon::TQuillonApplication application(argc, argv);
    QApplication::setApplicationName("Quillon");
    QStringList arguments = QApplication::arguments();
    // The first argument is the program path; only the rest go to the window.
    arguments.removeFirst();
    quillon::TfrmMain window(arguments);
    quillon::TExceptionHandler::install([&window] { return window.getCurrentRobotName(); });
    window.show();
    const int result = QApplication::exec();
    quillon::TExceptionHandler::uninstall();
    return result;
}
