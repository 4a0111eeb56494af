#pragma once

#include "WithdrawnPermissions.h"

namespace quillon::testbed {

// The file cannot be read or written while the object lives, not even by a test run as root: it loses
// every permission bit.
class UnreadableFile : public WithdrawnPermissions {
public:
    explicit UnreadableFile(std::string path) : WithdrawnPermissions(std::move(path), 0) {}
};

} // namespace quillon::testbed
