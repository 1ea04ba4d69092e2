// The store's largest arrays (the records of a million nodes, their key index) are filled a node
// at a time and read all over: each block of at least kHugeFrom bytes is mapped on its own, on
// huge-page boundaries, and the system is asked to back it with huge pages where it can. Filling
// it then takes a page fault every 2 MiB rather than every 4 KiB, and records scattered over it
// miss the processor's address cache less. Smaller blocks come from the heap: the one huge page
// a block has touched but not filled would be a large share of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace tarvel::tree {

namespace large_arrays {
constexpr size_t kHugeFrom = size_t{16} << 20;
// A block of at least kHugeFrom bytes; std::bad_alloc when the system gives no memory.
void* Map(size_t bytes);
void Unmap(void* block, size_t bytes);
}  // namespace large_arrays

template <class T> struct LargeArrayAllocator {
    using value_type = T;

    LargeArrayAllocator() = default;
    template <class U> explicit LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) < large_arrays::kHugeFrom) return std::allocator<T>().allocate(n);
        return static_cast<T*>(large_arrays::Map(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) noexcept
    {
        if (n * sizeof(T) < large_arrays::kHugeFrom)
            std::allocator<T>().deallocate(block, n);
        else
            large_arrays::Unmap(block, n * sizeof(T));
    }
    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) { return true; }
};

template <class T> using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

}  // namespace tarvel::tree
