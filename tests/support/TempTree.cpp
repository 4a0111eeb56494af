/*
 * Builds and tears down a throw-away folder tree for tests, in a layout chosen from
 * QUILLON_TEST_LAYOUT. In the portable layout the program folder, user data and settings are one
 * temporary folder. In the installed layout they are three folders, the XDG variables point into
 * the tree, and the program folder is made read-only. Each method that changes the program folder
 * unlocks it, does its work and locks it again. The destructor undoes the environment and
 * permissions before deleting the tree.
 */
#include "TempTree.h"
#include "WithdrawnPermissions.h"

#include "AppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace quillon::testbed {

namespace fs = std::filesystem;

namespace {

// Root gives up writing past permissions before any thread starts, so every thread of an installed-
// layout test meets the read-only program folder a user meets.
[[maybe_unused]] const bool fileAccessOverrideDropped =
    testLayout() == TreeLayout::installed && ::geteuid() == 0 && dropFileAccessOverrideForGood();

// A non-empty value is set; otherwise the saved value comes back if the variable existed, else the
// variable is removed.
void setEnvironment(const char* name, const std::string& value, bool had, const std::string& saved) {
    if (!value.empty()) {
        ::setenv(name, value.c_str(), 1);
    } else if (had) {
        ::setenv(name, saved.c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace

TreeLayout testLayout() {
    // Any other value, or none, gives the portable layout.
    const char* layout = std::getenv("QUILLON_TEST_LAYOUT");
    return layout != nullptr && std::string(layout) == "installed" ? TreeLayout::installed
                                                                   : TreeLayout::portable;
}

TempTree::TempTree(TreeLayout layout) : layout_(layout) {
    std::string pattern = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the path of the created
    // folder.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    base_ = pattern + "/";
    if (layout_ == TreeLayout::portable) {
        root_ = base_;
        userData_ = root_;
        userConfig_ = root_;
        // Programs copied into it keep their files in it, as in the build folder.
        write("quillon.portable", "");
    } else {
        // userData_ and userConfig_ are the quillon folders under the XDG_DATA_HOME and
        // XDG_CONFIG_HOME set below.
        root_ = base_ + "program/";
        userData_ = base_ + "share/quillon/";
        userConfig_ = base_ + "config/quillon/";
        fs::create_directories(root_);
        const auto save = [](const char* name, bool& had, std::string& saved) {
            const char* value = std::getenv(name);
            had = value != nullptr;
            saved = had ? value : "";
        };
        save("XDG_DATA_HOME", hadDataHome_, savedDataHome_);
        save("XDG_CONFIG_HOME", hadConfigHome_, savedConfigHome_);
        ::setenv("XDG_DATA_HOME", (base_ + "share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (base_ + "config").c_str(), 1);
        // A user's folders are there before any program of ours runs.
        fs::create_directories(userData_);
        fs::create_directories(userConfig_);
        // Locked only after the user folders exist; it touches nothing outside root_.
        setProgramFolderWritable(false);
    }
    setExePathOverrideForTests(root_);
}

TempTree::~TempTree() {
    setExePathOverrideForTests({});
    // Write permission comes back before removal, as entries cannot be deleted from a folder that
    // lacks it.
    if (layout_ == TreeLayout::installed) {
        setEnvironment("XDG_DATA_HOME", {}, hadDataHome_, savedDataHome_);
        setEnvironment("XDG_CONFIG_HOME", {}, hadConfigHome_, savedConfigHome_);
        setProgramFolderWritable(true);
    }
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(base_, ec);
}

void TempTree::setProgramFolderWritable(bool writable) const {
    if (layout_ != TreeLayout::installed) {
        return;
    }
    const auto set = [writable](const fs::path& entry) {
        std::error_code ec;
        // Only the owner write bit is added or removed; every other bit stays as it was.
        fs::permissions(entry, fs::perms::owner_write,
                        writable ? fs::perm_options::add : fs::perm_options::remove, ec);
    };
    set(root_);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks are skipped, as changing permissions through one would change its target
        // instead.
        if (!it->is_symlink()) {
            set(it->path());
        }
    }
}

std::string TempTree::absolute(const std::string& relative) const {
    // For example, "codes/x.txt" becomes root_ + "codes/x.txt", while a path from userPath, which
    // starts with "/", is used as it is.
    return !relative.empty() && relative.front() == '/' ? relative : root_ + relative;
}

void TempTree::write(const std::string& relative, const std::string& content) const {
    const fs::path file = absolute(relative);
    // A prefix test, true only under the program folder, so files in the user folders are written
    // without unlocking anything.
    const bool inProgramFolder = file.string().rfind(root_, 0) == 0;
    if (inProgramFolder) {
        setProgramFolderWritable(true);
    }
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    if (inProgramFolder) {
        setProgramFolderWritable(false);
    }
}

std::string TempTree::read(const std::string& relative) const {
    std::ifstream in(absolute(relative), std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields no characters, so the result is then an empty string.
    text << in.rdbuf();
    return text.str();
}

bool TempTree::exists(const std::string& relative) const {
    return fs::exists(absolute(relative));
}

void TempTree::remove(const std::string& relative) const {
    setProgramFolderWritable(true);
    std::error_code ignored;
    // Errors are ignored, so removing a path that does not exist does nothing.
    fs::remove_all(absolute(relative), ignored);
    setProgramFolderWritable(false);
}

void TempTree::copyIn(const std::string& source, const std::string& relative) const {
    setProgramFolderWritable(true);
    // The destination is always under the program folder, and a file already there is overwritten.
    fs::copy_file(source, path(relative), fs::copy_options::overwrite_existing);
    setProgramFolderWritable(false);
}

void TempTree::copyFolders(const std::string& installation,
                           std::initializer_list<const char*> folders) const {
    setProgramFolderWritable(true);
    for (const char* folder : folders) {
        fs::copy(fs::path(installation) / folder, path(folder), fs::copy_options::recursive);
    }
    setProgramFolderWritable(false);
}

} // namespace quillon::testbed
