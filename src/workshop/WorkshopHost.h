#pragma once

#include "CommandTabHost.h"

#include <string>

namespace quillon {

// What the Scripting Workshop needs from the program's main window.
class TWorkshopHost {
public:
    virtual ~TWorkshopHost() = default;
    virtual bool isShuttingDown() const = 0;
    virtual void showMainScreen() = 0;
    virtual void showVideoHelp(const std::string& topic) = 0;
};

} // namespace quillon
