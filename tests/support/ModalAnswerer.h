#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quillon::testbed {

// Waits (looking every 50 ms, for up to five seconds) for a modal window of type Modal to come up
// and hands it to answer; a slow machine may take a while to show it.
template <class Modal> void answerNextModal(std::function<void(Modal*)> answer) {
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, answer] {
        if (auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (++*tries > 100) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(50);
}

// While it lives, closes (as Escape would) every modal window that read knows, looking every 20 ms,
// and keeps what read makes of it; read gives nothing for other windows, which are left alone. For
// windows a test expects only sometimes, or never: one that nobody closes would stop the test.
class ModalRecorder {
public:
    using Reader = std::function<std::optional<QString>(QDialog*)>;

    static std::optional<QString> messageBoxText(QDialog* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            return box->text();
        }
        return std::nullopt;
    }

    explicit ModalRecorder(Reader read = messageBoxText) : read_(std::move(read)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (const std::optional<QString> text = read_(modal)) {
                    seen << *text;
                    modal->reject();
                }
            }
        });
        timer_.start(20);
    }

    QStringList seen;

private:
    Reader read_;
    QTimer timer_;
};

} // namespace quillon::testbed
