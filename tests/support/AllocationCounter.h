#pragma once

#include <cstddef>

namespace zentara::test
{
/**
    Counts heap allocations made by the calling thread while an instance lives.
    The test program replaces the global allocation functions (operator new in
    all its forms, malloc, calloc, realloc, aligned_alloc, posix_memalign) so
    that every allocation on a counting thread is seen.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    /** Allocations made on this thread since construction. */
    std::size_t getCount() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};

/** Allocations counted on this thread so far, while counting was on. */
std::size_t allocationsOnThisThread();
} // namespace zentara::test
