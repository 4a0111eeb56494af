#include "TempTree.h"

#include "AppPaths.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace quillon::testbed {

namespace fs = std::filesystem;

TempTree::TempTree() {
    std::string pattern = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    root_ = pattern + "/";
    // A portable tree: programs copied into it keep their files in it, as in the build folder.
    write("quillon.portable", "");
    setExePathOverrideForTests(root_);
}

TempTree::~TempTree() {
    setExePathOverrideForTests({});
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TempTree::write(const std::string& relative, const std::string& content) const {
    const fs::path file = root_ + relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string TempTree::read(const std::string& relative) const {
    std::ifstream in(root_ + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempTree::exists(const std::string& relative) const {
    return fs::exists(root_ + relative);
}

void TempTree::copyFolders(const std::string& installation,
                           std::initializer_list<const char*> folders) const {
    for (const char* folder : folders) {
        std::filesystem::copy(std::filesystem::path(installation) / folder, path(folder),
                              std::filesystem::copy_options::recursive);
    }
}

} // namespace quillon::testbed
