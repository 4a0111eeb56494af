#pragma once

#include <initializer_list>
#include <string>

namespace quillon::testbed {

// The two kinds of tree the programs run in: a portable one keeps what they write beside them; an
// installed one has a read-only program folder and keeps what they write in the user's XDG folders.
enum class TreeLayout { portable, installed };

// The layout this test run uses: installed when QUILLON_TEST_LAYOUT is "installed", else portable.
TreeLayout testLayout();

// A throw-away program folder: every path of the program points into it while the object lives. In the
// installed layout the program folder can only be changed through this object, and XDG_DATA_HOME and
// XDG_CONFIG_HOME point into a temporary home beside it.
class TempTree {
public:
    explicit TempTree(TreeLayout layout = testLayout());
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    TreeLayout layout() const { return layout_; }
    // The program folder, ending in "/".
    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + relative; }
    // Where the programs keep a file of their own (robot data, logs, recordings, temporary files), and
    // their settings (the .ini files).
    std::string userPath(const std::string& relative) const { return userData_ + relative; }
    std::string configPath(const std::string& relative) const { return userConfig_ + relative; }
    // Paths are relative to the program folder, or absolute (userPath, configPath).
    // Writes a file, creating its folders.
    void write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Removes a file or folder of the tree (a factory file a test takes away).
    void remove(const std::string& relative) const;
    // Copies a file (a program, a library) into the program folder under the relative name.
    void copyIn(const std::string& source, const std::string& relative) const;
    // Copies folders of an installed program (the build's bin folder) into this one.
    void copyFolders(const std::string& installation, std::initializer_list<const char*> folders) const;

private:
    // Lets this object change the read-only program folder of an installed tree.
    void setProgramFolderWritable(bool writable) const;
    std::string absolute(const std::string& relative) const;

    TreeLayout layout_;
    std::string base_;
    std::string root_;
    std::string userData_;
    std::string userConfig_;
    std::string savedDataHome_;
    std::string savedConfigHome_;
    bool hadDataHome_ = false;
    bool hadConfigHome_ = false;
};

} // namespace quillon::testbed
