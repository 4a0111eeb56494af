/*
 * Takes every permission bit from an existing file and, under root, the calling thread's file
 * access override. The destructor turns the override back on and restores the saved mode.
 */
#include "UnreadableFile.h"
#include "FileAccessOverride.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::testbed {

UnreadableFile::UnreadableFile(std::string path) : path_(std::move(path)) {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        throw std::runtime_error("no such file: " + path_);
    }
    mode_ = info.st_mode & 07777;
    ::chmod(path_.c_str(), 0);
    if (::geteuid() == 0) {
        overrideDropped_ = setFileAccessOverride(false);
        if (!overrideDropped_) {
            ::chmod(path_.c_str(), mode_);
            throw std::runtime_error("cannot give up root's file access override");
        }
    }
}

UnreadableFile::~UnreadableFile() {
    if (overrideDropped_) {
        setFileAccessOverride(true);
    }
    ::chmod(path_.c_str(), mode_);
}

} // namespace quillon::testbed
