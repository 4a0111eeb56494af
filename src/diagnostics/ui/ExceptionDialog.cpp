/*
 * Shows uncaught errors in a report dialog and offers ways to pass the report on.
 * TExceptionHandler keeps file-level state: a flag while the dialog is up, the set of messages on
 * screen for dropping duplicates, and a callback that names the current robot. Errors arrive three
 * ways: notify catching exceptions that escape event handlers, reportErrorsOf wrapping a handler's
 * work, and worker threads, whose handler queues the call to the main thread. The dialog builds
 * its text from a TErrorReport and reads the bug-report address from quillon.ini each time it
 * needs it.
 */
#include "ExceptionDialog.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "QtText.h"
#include "SharedConstants.h"
#include "ShellOpen.h"
#include "WorkerExceptions.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <set>
#include <sstream>
#include <thread>
#include <typeinfo>

namespace quillon {

namespace {

// %1 is filled with the bug-report address setting, or with a generic phrase when that setting is
// empty.
const char* const kHelpText =
    "Press the \"Copy To Clipboard\" button to have this debug report placed in to\n"
    "your clipboard.  Then visit the Ferrowind forum and post it as a message \n"
    "in the \"Bugs\" section by clicking on the \"Visit Forum\" button.  Start a\n"
    "new forum message and type up a brief description of what you were doing \n"
    "when the bug happened and then paste the debug message into your forum \n"
    "message.\n"
    "\n"
    "If you can't register on the forum due to a problem then send an E-mail to \n"
    "%1 and we will get you registered on the forum so you\n"
    "can post your message.";

// Opens the ini file on every call, so a setting changed since start is seen; a missing key gives
// an empty string.
std::string setting(const char* key) {
    return TIniFile(IniFileName("quillon")).readString(SECTION_MAIN_CONFIGURATION, key, "");
}

// Shared by all handler calls and not guarded, so only the main thread may touch these.
bool dialogShowing = false;
std::set<std::string> messagesOnScreen;
std::function<std::string()> currentRobotName;

} // namespace

TExceptionDialog::TExceptionDialog(TErrorReport report, std::string currentRobot, QWidget* parent)
    : QDialog(parent), report_(std::move(report)), currentRobot_(std::move(currentRobot)) {
    setObjectName("ExceptionDialog");
    setWindowTitle(QApplication::applicationName() + " - application error");
    auto* layout = new QVBoxLayout(this);

    textLabel_ = new QPlainTextEdit(fromStd(report_.message), this);
    textLabel_->setObjectName("TextLabel");
    textLabel_->setReadOnly(true);
    textLabel_->setToolTip("Use Ctrl+C to copy the report to the clipboard");
    // The message box stays small, while the details memo below gets stretch factor 1 and takes
    // the spare height.
    textLabel_->setMaximumHeight(80);
    layout->addWidget(textLabel_);

    const std::string address = setting(KEY_BUG_REPORT_ADDRESS);
    auto* help =
        new QLabel(QString(kHelpText).arg(address.empty() ? "our support address" : fromStd(address)), this);
    help->setObjectName("Memo1");
    help->setWordWrap(true);
    layout->addWidget(help);

    detailsMemo_ = new QPlainTextEdit(fromStd(report_.details), this);
    detailsMemo_->setObjectName("DetailsMemo");
    detailsMemo_->setReadOnly(true);
    detailsMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    detailsMemo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(detailsMemo_, 1);

    auto* buttons = new QHBoxLayout();
    cmdCopyToClipboard_ = new QPushButton("Copy To Clipboard", this);
    cmdVisitForum_ = new QPushButton("Visit Forum", this);
    cmdSendBugReport_ = new QPushButton("Send Bug Report", this);
    cmdSendBugReport_->hide();
    auto* ok = new QPushButton("&OK", this);
    ok->setDefault(true);
    buttons->addWidget(cmdCopyToClipboard_);
    buttons->addWidget(cmdVisitForum_);
    buttons->addWidget(cmdSendBugReport_);
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCopyToClipboard_, &QPushButton::clicked, this, &TExceptionDialog::copyReportToClipboard);
    connect(cmdVisitForum_, &QPushButton::clicked, this, &TExceptionDialog::visitForum);
    connect(cmdSendBugReport_, &QPushButton::clicked, this, &TExceptionDialog::sendBugReport);
    resize(720, 560);
}

QString TExceptionDialog::reportText() const {
    return fromStd(reportAsText(report_, currentRobot_));
}

void TExceptionDialog::copyReportToClipboard() {
    QApplication::clipboard()->setText(reportText());
}

// A Ctrl+C that reaches the dialog copies the whole report (message, details, version, robot) and
// beeps. Other keys go to QDialog.
void TExceptionDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copyReportToClipboard();
        QApplication::beep();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TExceptionDialog::visitForum() {
    quillon::visitForum(this);
}

void TExceptionDialog::sendBugReport() {
    QDesktopServices::openUrl(QUrl(fromStd(bugReportMailto(setting(KEY_BUG_REPORT_ADDRESS)))));
}

void TExceptionHandler::install(std::function<std::string()> currentRobot) {
    // The callback is stored before the worker handler is set, so reports queued from workers can
    // name the robot.
    currentRobotName = std::move(currentRobot);
    // Runs on the worker thread, so get_id records that worker's id.
    setWorkerExceptionHandler([](const std::string& message) {
        std::ostringstream thread;
        thread << "worker " << std::this_thread::get_id();
        const std::string threadInfo = thread.str();
        // Queued to qApp so that showException runs in the main thread's event loop. message and
        // threadInfo are captured by value so they outlive the worker's call.
        QMetaObject::invokeMethod(
            qApp, [message, threadInfo] { showException(message, "worker thread error", threadInfo); },
            Qt::QueuedConnection);
    });
}

void TExceptionHandler::uninstall() {
    // Reports that arrive later name the robot "(none)", because showException checks for an empty
    // callback.
    setWorkerExceptionHandler(nullptr);
    currentRobotName = nullptr;
}

bool TExceptionHandler::showing() {
    return dialogShowing;
}

void TExceptionHandler::showException(const std::string& message, const std::string& errorClass,
                                      const std::string& threadInfo) {
    // A failing device reports every request it cannot send: an error already in front of the user
    // is not stacked again.
    if (!messagesOnScreen.insert(message).second) {
        return;
    }
    // A second error while the dialog is up gets a plain modal box. Its message is then removed
    // from the set, so it can show again later.
    if (dialogShowing) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), fromStd(reportMessage(message)));
        messagesOnScreen.erase(message);
        return;
    }
    // exec runs a nested event loop, so queued worker errors and handler errors can re-enter
    // showException while the dialog is up; the checks above handle them, and the flag and set are
    // restored only after exec returns.
    dialogShowing = true;
    QApplication::beep();
    TExceptionDialog dialog(buildErrorReport(message, errorClass, threadInfo),
                            currentRobotName ? currentRobotName() : std::string("(none)"));
    dialog.exec();
    dialogShowing = false;
    messagesOnScreen.erase(message);
}

void TExceptionHandler::reportErrorsOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        // typeid(error).name() gives the implementation's name for the dynamic type, which may be
        // mangled.
        showException(error.what(), typeid(error).name(), {});
    }
}

bool TQuillonApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // An exception derived from std::exception that escapes any handler ends here, and the
        // event counts as not handled; other exception types pass on.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        TExceptionHandler::showException(error.what(), typeid(error).name(), {});
    }
    return false;
}

} // namespace quillon
