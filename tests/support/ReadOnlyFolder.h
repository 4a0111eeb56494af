#pragma once

#include "WithdrawnPermissions.h"

namespace quillon::testbed {

// Nothing can be created in or removed from the folder while the object lives, not even by a test run
// as root: the folder loses its write bits.
class ReadOnlyFolder : public WithdrawnPermissions {
public:
    explicit ReadOnlyFolder(std::string path) : WithdrawnPermissions(std::move(path), 07555) {}
};

} // namespace quillon::testbed
