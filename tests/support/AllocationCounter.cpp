/*
 * Counts heap allocations per thread by replacing every global operator new and delete form and,
 * outside sanitizer builds, malloc, calloc, realloc, aligned_alloc and posix_memalign. Each
 * allocation on a thread whose counting flag is set adds one to that thread's total.
 * ScopedAllocationCounter sets the flag, remembers the total, and restores the earlier flag when
 * it ends, so counters can nest. Deletes go straight to free and are not counted.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// Sanitizer builds interpose the allocation functions themselves; there only
// operator new is counted, which is where the code under test allocates.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZENTARA_COUNT_MALLOC 0
#else
 #define ZENTARA_COUNT_MALLOC 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t counted = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++counted;
}

// operator new is counted here only where malloc is not counted itself.
inline void noteNew() noexcept
{
    // When malloc is counted, each new already reaches the replaced malloc or posix_memalign
    // below, so counting here too would count it twice.
    if (! ZENTARA_COUNT_MALLOC)
        noteAllocation();
}

void* allocateOrThrow (std::size_t size)
{
    noteNew();
    // Zero is raised to one so a zero-size new gets a distinct pointer rather than a possible null
    // that would throw.
    if (size == 0)
        size = 1;
    if (auto* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteNew();
    void* p = nullptr;
    auto align = (std::size_t) alignment;
    // posix_memalign needs a multiple of sizeof (void*): on a 64-bit build a requested alignment
    // of 4 becomes 8.
    if (align < sizeof (void*))
        align = sizeof (void*);
    if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace zentara::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (counted), wasCounting (counting)
{
    // The previous flag is kept in wasCounting so an inner counter ending does not switch off an
    // outer one.
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

std::size_t ScopedAllocationCounter::getCount() const
{
    // If the total was 10 at construction and is 13 now, the result is 3.
    return counted - startCount;
}

std::size_t allocationsOnThisThread()
{
    return counted;
}
} // namespace zentara::test

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc from allocateOrThrow into a null result.
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if ZENTARA_COUNT_MALLOC
extern "C"
{
// These underlying glibc entry points let the replacements below allocate without calling
// themselves.
extern void* __libc_malloc (std::size_t);
extern void* __libc_calloc (std::size_t, std::size_t);
extern void* __libc_realloc (void*, std::size_t);
extern void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif
