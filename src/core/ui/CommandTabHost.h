#pragma once

#include <string>

class QTabWidget;
class QWidget;

namespace quillon {

// A window with one tab of command buttons per command group (voice control, the Wii map command
// picker); the workshop fills the tabs when it builds its pickers.
class TCommandTabHost {
public:
    virtual ~TCommandTabHost() = default;
    // A new tab named "tab" + name with that caption: the parent of the group's frame, which goes
    // into the parent's layout when it has one.
    virtual QWidget* addCommandTab(const std::string& name, const std::string& caption) = 0;
    // A command button of one of the tabs was clicked.
    virtual void commandButtonClicked(const std::string& commandName) = 0;
};

// The tab addCommandTab makes, on a host's tab widget: the group's frame scrolls, as a group of four
// columns is wider than the window.
QWidget* addScrollingCommandTab(QTabWidget& tabs, const std::string& name, const std::string& caption);

} // namespace quillon
