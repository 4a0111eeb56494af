#pragma once

namespace quillon::testbed {

// While one exists, operator new fails with std::bad_alloc on the thread that made it, in the test
// program and in every library it has loaded (the test program's operator new replaces theirs), so
// a test can see how a library's exported functions cope with running out of memory. Other threads
// allocate as usual.
class FailingAllocations {
public:
    FailingAllocations();
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

} // namespace quillon::testbed
