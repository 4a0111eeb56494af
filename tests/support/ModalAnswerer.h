#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

namespace quillon::testing {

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

} // namespace quillon::testing
