// The store's largest arrays: a block mapped on its own holds what a heap block would, to its last
// byte, from huge-page boundaries; and one the system will not map fails as an allocation does.
#include "tree/large_arrays.h"

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace tarvel::tree {
namespace {

TEST(LargeArray, GrowsPastTheHeapsShareKeepingEveryValue)
{
    // Elements of an odd size, so that the mapped blocks end inside a small page.
    struct Odd {
        uint32_t value = 0;
        char fill[9] = {};
    };
    const size_t count = large_arrays::kHugeFrom / sizeof(Odd) * 3 + 5;
    LargeArray<Odd> array;
    for (size_t i = 0; i < count; ++i) array.push_back({static_cast<uint32_t>(i), {}});
    ASSERT_GE(array.capacity() * sizeof(Odd), large_arrays::kHugeFrom);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data()) % (size_t{2} << 20), 0u);
    size_t wrong = 0;
    for (size_t i = 0; i < count; ++i) wrong += array[i].value != i;
    EXPECT_EQ(wrong, 0u);
    array.resize(array.capacity());
    array.back().value = 7;  // the block's last bytes are its own
    EXPECT_EQ(array.back().value, 7u);
    LargeArray<Odd>().swap(array);
    EXPECT_EQ(array.capacity(), 0u);
}

// The address space a process may take (`ulimit -v`), a little over what it takes already.
bool LimitAddressSpaceToAFewMoreMegabytes()
{
    size_t pages = 0;
    if (!(std::ifstream("/proc/self/statm") >> pages)) return false;
    const rlim_t bytes = pages * 4096 + (rlim_t{64} << 20);
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

TEST(LargeArray, ABlockTheSystemWillNotMapIsABadAllocation)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps memory of its own that a limit on it would refuse";
#endif
    const auto result = testing::InChildProcess([] {
        if (!LimitAddressSpaceToAFewMoreMegabytes()) return std::string("no limit");
        LargeArray<char> array(large_arrays::kHugeFrom, 'a');
        try {
            array.resize(size_t{1} << 30);  // a gigabyte, far over the limit
            return std::string("mapped");
        } catch (const std::bad_alloc&) {
        }
        return array.size() == large_arrays::kHugeFrom && array.back() == 'a'
                   ? std::string("refused, the array as it was")
                   : std::string("refused, the array changed");
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "refused, the array as it was");
}

}  // namespace
}  // namespace tarvel::tree
