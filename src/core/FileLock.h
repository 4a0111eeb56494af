#pragma once

#include <string>

namespace quillon {

// Holds an exclusive advisory lock shared by every process that locks the same file, for a
// read-modify-write of that file. The lock lives on a sibling "<file>.lock", because the file itself is
// replaced by a rename on every write. Where no lock file can be made (a read-only folder) it holds
// nothing: the write that follows fails and says why.
class TFileLock {
public:
    explicit TFileLock(const std::string& fileName);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace quillon
