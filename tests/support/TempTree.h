#pragma once

#include <initializer_list>
#include <string>

namespace quillon::testbed {

// A throw-away program folder: every path of the program points into it while the object lives.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The folder, ending in "/".
    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + relative; }
    // Writes a file below the folder, creating its folders.
    void write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Copies folders of an installed program (the build's bin folder) into this one.
    void copyFolders(const std::string& installation, std::initializer_list<const char*> folders) const;

private:
    std::string root_;
};

} // namespace quillon::testbed
