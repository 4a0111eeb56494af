/*
 * Starts the Qt configuration utility, handing the robot selection window the command-line
 * arguments without the program name.
 */
#include "SelectRobot.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillon - Configuration Utility");
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    quillon::TfrmSelectRobot window(arguments);
    window.show();
    return QApplication::exec();
}
