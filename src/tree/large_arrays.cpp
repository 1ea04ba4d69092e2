#include "tree/large_arrays.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvel::tree::large_arrays {
namespace {

#if defined(__linux__)
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallPage = 4096;

constexpr size_t RoundedUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }
#endif

}  // namespace

#if defined(__linux__)
// Maps a huge page more than asked for, then gives back what lies before the first huge-page
// boundary and after the block. The block's last, partial, huge page is left to small pages.
void* Map(size_t bytes)
{
    const size_t length = RoundedUp(bytes, kSmallPage);
    if (length > SIZE_MAX - kHugePage) throw std::bad_alloc();
    void* const mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = RoundedUp(start, kHugePage);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const uintptr_t end = start + length + kHugePage;
    if (end > aligned + length)
        ::munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    void* const block = reinterpret_cast<void*>(aligned);
    ::madvise(block, length, MADV_HUGEPAGE);  // only a wish: small pages serve as well
    return block;
}

void Unmap(void* block, size_t bytes) { ::munmap(block, RoundedUp(bytes, kSmallPage)); }
#else
void* Map(size_t bytes) { return ::operator new(bytes); }
void Unmap(void* block, size_t) { ::operator delete(block); }
#endif

}  // namespace tarvel::tree::large_arrays
