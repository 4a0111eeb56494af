/*
 * Builds one scrolling tab and returns its inner widget, the parent of the command group's frame.
 */
#include "CommandTabHost.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillon {

QWidget* addScrollingCommandTab(QTabWidget& tabs, const std::string& name, const std::string& caption) {
    auto* tab = new QWidget();
    tab->setObjectName(QString::fromStdString("tab" + name));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(tab);
    // Resizable, so the holder follows the view's width and scrolls only when its content is
    // wider.
    scroll->setWidgetResizable(true);
    auto* frameHolder = new QWidget();
    // This layout is what lets the group's frame be added to the returned parent.
    new QVBoxLayout(frameHolder);
    scroll->setWidget(frameHolder);
    layout->addWidget(scroll);
    tabs.addTab(tab, QString::fromStdString(caption));
    return frameHolder;
}

} // namespace quillon
