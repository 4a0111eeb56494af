/*
 * Keeps one entry per process ID that has reported itself. Add inserts a new entry or refreshes a
 * known one, and Update removes entries by the age of their last report.
 */
#include "QuillonInstances.h"

#include "Conversions.h"

#include <algorithm>

namespace quillon {

// A linear scan by process ID that returns the vector index, or -1 when the ID is unknown.
int TQuillonInstances::findProcessID(int32_t pid) const {
    for (size_t i = 0; i < instances_.size(); ++i) {
        if (instances_[i].processID == pid) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Process IDs stay unique: a known ID is refreshed in place, so its position in the vector is
// kept.
void TQuillonInstances::Add(int32_t robotID, int32_t pid, Clock::time_point now) {
    const int index = findProcessID(pid);
    if (index < 0) {
        instances_.push_back({robotID, pid, now});
        return;
    }
    instances_[static_cast<size_t>(index)].robotID = robotID;
    instances_[static_cast<size_t>(index)].lastHeard = now;
}

void TQuillonInstances::Update(Clock::time_point now) {
    std::erase_if(instances_, [now](const TInstance& instance) {
        const double seconds = std::chrono::duration<double>(now - instance.lastHeard).count();
        // The age is rounded to whole seconds first. An instance last heard 1.4 s ago rounds to 1
        // and stays; one heard 1.6 s ago rounds to 2 and is dropped.
        return roundHalfEven(seconds) > 1;
    });
}

} // namespace quillon
