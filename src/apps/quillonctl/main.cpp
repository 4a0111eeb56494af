#include "QuillonCtl.h"

#include <exception>
#include <iostream>
#include <new>

int main(int argc, char** argv) {
    // The tool reports its own errors with exit code 1; anything else that escapes (memory, the
    // system, a library) is reported the same way instead of ending in an abort.
    try {
        quillon::TQuillonCtl ctl(std::cout, std::cerr);
        return ctl.run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::cerr << "quillonctl: out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << "quillonctl: unexpected error: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "quillonctl: unexpected error of an unknown kind\n";
    }
    return 1;
}
