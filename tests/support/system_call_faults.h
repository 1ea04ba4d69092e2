// Makes system calls of the calling process fail from then on, as a file system or a disk fails
// them: a filter (seccomp) in the kernel answers the chosen calls with an error number, or with
// success, and runs nothing of them. For a child process of its own (child_process.h): the filter cannot be removed.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvel::testing {

// The error "number" of a call answered as done without being run: a disk that says it did it.
constexpr int kSucceeds = 0;

struct SystemCallFault {
    long call;          // the call's number: SYS_fallocate, SYS_ftruncate, ...
    int error;          // what it fails with, or kSucceeds
    int argument = -1;  // when 0 or more, only calls whose argument of that place equals value fail
    uint64_t value = 0;
};

// False where no filter can be set (another machine type, or a kernel without them).
inline bool FailSystemCalls(const std::vector<SystemCallFault>& faults)
{
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    constexpr uint32_t kArch = 0;
    return false;
#endif
    const auto load = [](size_t offset) {
        return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offset));
    };
    const auto skipUnless = [](uint32_t value, uint8_t skip) {
        return sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, skip);
    };
    std::vector<sock_filter> program = {
        load(offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const SystemCallFault& fault : faults) {
        // The number, then each half of the argument (low half first: a little-endian machine).
        program.push_back(load(offsetof(seccomp_data, nr)));
        program.push_back(
            skipUnless(static_cast<uint32_t>(fault.call), fault.argument < 0 ? 1 : 5));
        if (fault.argument >= 0) {
            const size_t at =
                offsetof(seccomp_data, args) + 8 * static_cast<size_t>(fault.argument);
            program.push_back(load(at));
            program.push_back(skipUnless(static_cast<uint32_t>(fault.value), 3));
            program.push_back(load(at + 4));
            program.push_back(skipUnless(static_cast<uint32_t>(fault.value >> 32), 1));
        }
        program.push_back(BPF_STMT(
            BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(fault.error) & 0xFFFF)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace tarvel::testing
