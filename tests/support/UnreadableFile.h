#pragma once

#include <string>
#include <sys/types.h>

namespace quillon::testbed {

// The file cannot be read or written while the object lives, not even by a test run as root: it loses
// every permission bit and the calling thread gives up root's override. Both come back on destruction.
class UnreadableFile {
public:
    explicit UnreadableFile(std::string path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

private:
    std::string path_;
    mode_t mode_ = 0;
    bool overrideDropped_ = false;
};

} // namespace quillon::testbed
