#include "ExceptionDialog.h"
#include "MainQLN.h"

int main(int argc, char** argv) {
    quillon::TQuillonApplication application(argc, argv);
    QApplication::setApplicationName("Quillon");
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    quillon::TfrmMain window(arguments);
    quillon::TExceptionHandler::install([&window] { return window.getCurrentRobotName(); });
    window.show();
    const int result = QApplication::exec();
    quillon::TExceptionHandler::uninstall();
    return result;
}
