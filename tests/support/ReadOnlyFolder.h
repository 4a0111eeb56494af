#pragma once

#include <string>
#include <sys/types.h>

namespace quillon::testbed {

// Nothing can be created in or removed from the folder while the object lives, not even by a test
// run as root: the folder loses its write bits, and root's calling thread (capabilities belong to
// threads) gives up the capability that writes past them. Both come back on destruction.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::string path_;
    mode_t mode_ = 0;
    bool overrideDropped_ = false;
};

} // namespace quillon::testbed
