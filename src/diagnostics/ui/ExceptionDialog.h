#pragma once

#include "ErrorReport.h"

#include <QApplication>
#include <QDialog>

#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace quillon {

// The report of an error nobody caught: the message, our technical details, and ways to pass it on
// (clipboard, forum, mail).
class TExceptionDialog : public QDialog {
    Q_OBJECT

public:
    TExceptionDialog(TErrorReport report, std::string currentRobot, QWidget* parent = nullptr);

    QString reportText() const;
    void copyReportToClipboard();

    QPushButton* copyButton() const { return cmdCopyToClipboard_; }
    QPushButton* forumButton() const { return cmdVisitForum_; }
    QPlainTextEdit* detailsMemo() const { return detailsMemo_; }
    QPlainTextEdit* messageText() const { return textLabel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void visitForum();
    void sendBugReport();

    TErrorReport report_;
    std::string currentRobot_;
    QPlainTextEdit* textLabel_ = nullptr;
    QPlainTextEdit* detailsMemo_ = nullptr;
    QPushButton* cmdCopyToClipboard_ = nullptr;
    QPushButton* cmdVisitForum_ = nullptr;
    QPushButton* cmdSendBugReport_ = nullptr;
};

// Shows every error that reaches it in the report dialog, one at a time; an error while the dialog
// is up goes to a plain message box. Main thread only; worker threads' errors are queued to it.
class TExceptionHandler {
public:
    // Makes this the handler of worker threads' errors; currentRobot names the robot in reports.
    static void install(std::function<std::string()> currentRobot);
    static void uninstall();
    static void showException(const std::string& message, const std::string& errorClass,
                              const std::string& threadInfo);
    static bool showing();
    // Runs an event handler's work and shows the error it raises here: the toolkit's own frames are
    // built without exception support, so an error that unwinds through them skips their clean-up.
    static void reportErrorsOf(const std::function<void()>& action);
};

// An application whose event handlers' uncaught errors end in the report dialog.
class TQuillonApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quillon
