#include "AppPaths.h"
#include "DataLayout.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "QuillonError.h"
#include "RobotDataPreparation.h"
#include "RobotList.h"
#include "SharedConstants.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

using namespace quillon;

namespace {

// What the installation holds for the configured robot, until the full main window takes over.
QString describeInstallation() {
    const TRobotList robots;
    const TIniFile ini(IniFileName());
    const std::string current = ini.readString(SECTION_MAIN_CONFIGURATION, KEY_CURRENT_ROBOT, "NONE");
    QString text = QString("<h2>Quillon</h2><p>Program folder: %1</p><p>Known robots:</p><ul>")
                       .arg(QString::fromStdString(GetExePath()).toHtmlEscaped());
    for (const TRobot& robot : robots.robots()) {
        text += QString("<li>%1 (%2)</li>").arg(QString::fromStdString(robot.robotName)).arg(robot.robotID);
    }
    text += "</ul>";
    if (robots.validRobotName(current)) {
        const TDataLayout layout(robots);
        const TRobotWorkingFiles files = prepareRobotData(layout, current);
        text += QString("<p>Current robot: <b>%1</b><br>Command file: %2</p>")
                    .arg(QString::fromStdString(current),
                         QString::fromStdString(files.codesFile).toHtmlEscaped());
    } else {
        text += "<p>No robot chosen yet.</p>";
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Quillon");
    auto* label = new QLabel(&window);
    label->setMargin(16);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    try {
        writeErrorLog("Program startup.");
        label->setText(describeInstallation());
    } catch (const EQuillonError& error) {
        QMessageBox::critical(nullptr, "Quillon", QString::fromStdString(error.what()));
        return 1;
    }
    window.setCentralWidget(label);
    window.resize(640, 420);
    window.show();
    return app.exec();
}
