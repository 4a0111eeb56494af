/*
 * Drives the error report dialog offscreen with real key presses and clicks. The first test builds
 * a report with buildErrorReport, then checks the message, the details, and the text that Ctrl+C
 * and the copy button put on the clipboard. The second installs TExceptionHandler, raises an error
 * on a worker thread and uses answerNextModal to act inside each modal dialog as it opens. There,
 * a second error must get a plain message box, and a repeat of the error on screen must open
 * nothing. QTEST_MAIN runs both slots.
 */
#include "ExceptionDialog.h"
#include "ModalAnswerer.h"
#include "TempTree.h"
#include "WorkerExceptions.h"

#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <thread>

using namespace quillon;
using quillon::testbed::answerNextModal;
using quillon::testbed::TempTree;

// The error report as a user meets it: real dialogs, keys and clicks, offscreen.
class ExceptionDialogTest : public QObject {
    Q_OBJECT

private slots:
    void theMessageGetsAFullStopAndCtrlCCopiesTheReport() {
        // The second argument is the current robot, which the report ends with.
        TExceptionDialog dialog(buildErrorReport("(TTest.run) It broke\nbadly", "std::runtime_error", ""),
                                "ROBOSAPIEN_V2");
        dialog.show();
        // A full stop is added to the message, and the newline inside it is kept.
        QCOMPARE(dialog.messageText()->toPlainText(), QString("(TTest.run) It broke\nbadly."));
        QVERIFY(dialog.detailsMemo()->toPlainText().contains("Exception class: std::runtime_error"));
        QVERIFY(dialog.detailsMemo()->toPlainText().contains("Operating system: Linux"));
        QApplication::clipboard()->clear();
        QTest::keyClick(&dialog, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QApplication::clipboard()->text();
        // The copy uses "\r\n" line ends, with a blank line between the message and the details.
        QVERIFY(copied.startsWith("(TTest.run) It broke\r\nbadly.\r\n\r\nException class:"));
        QVERIFY(copied.endsWith("Version: 4.0.0.3a\r\nCurrent robot: ROBOSAPIEN_V2"));
        QApplication::clipboard()->clear();
        QTest::mouseClick(dialog.copyButton(), Qt::LeftButton);
        // The copy button must give exactly the text that Ctrl+C gave.
        QCOMPARE(QApplication::clipboard()->text(), copied);
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            // Only when QUILLON_SCREENSHOTS is set is an image saved, into that directory.
            dialog.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/error-report.png");
        }
    }

    void aWorkerErrorIsShownOnTheMainThreadAndASecondOneInAPlainBox() {
        TempTree tree;
        // The function supplies the robot name for each report.
        TExceptionHandler::install([] { return std::string("ROBORAPTOR_V1"); });
        QStringList seen;
        // The report dialog comes first; while it is up, a second error gets a plain message box.
        answerNextModal<TExceptionDialog>([&seen](TExceptionDialog* dialog) {
            seen << dialog->messageText()->toPlainText();
            QVERIFY(dialog->detailsMemo()->toPlainText().contains("Thread: worker"));
            // Set up before the second error is raised, so the handler is in place when its
            // message box opens.
            answerNextModal<QMessageBox>([&seen](QMessageBox* box) {
                seen << box->text();
                box->accept();
            });
            TExceptionHandler::showException("second", "std::exception", "");
            // The same error again while it is on the screen is not stacked on top of it.
            QTimer::singleShot(0, [&seen] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    seen << "again: " + box->text();
                    box->close();
                }
            });
            TExceptionHandler::showException("(TUIRTSendCommandThread.uirtSend) UIRT transmit failed",
                                             "worker thread error", "");
            // Lets the queued check run before the report dialog is closed.
            QTest::qWait(50);
            dialog->accept();
        });
        std::thread worker(
            [] { reportWorkerException("(TUIRTSendCommandThread.uirtSend) UIRT transmit failed"); });
        worker.join();
        // Waits up to 5 s for both dialogs to be seen and for the handler to have nothing left on
        // screen.
        QVERIFY(QTest::qWaitFor([&] { return seen.size() == 2 && !TExceptionHandler::showing(); }, 5000));
        QCOMPARE(seen.at(0), QString("(TUIRTSendCommandThread.uirtSend) UIRT transmit failed."));
        QCOMPARE(seen.at(1), QString("second."));
        // Removed so the handler does not stay installed after this test.
        TExceptionHandler::uninstall();
    }
};

QTEST_MAIN(ExceptionDialogTest)
#include "ExceptionDialogTest.moc"
