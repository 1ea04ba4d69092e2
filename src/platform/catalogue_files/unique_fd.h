// A file descriptor with one owner, closed when the owner goes unless handed on, so that no exit
// of a procedure leaks one or closes one twice.
#pragma once

#include <unistd.h>

#include <cstdint>

#include "platform/catalogue_files/posix_file_calls.h"

namespace tarvel::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Hands the descriptor on: this owner closes it no more.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes it now, for the callers that must know whether the close failed (a write's last
    // data may fail there): 0, or the error number.
    int32_t Close()
    {
        if (fd_ < 0) return 0;
        const int closed = ::close(Release());
        return closed == 0 ? 0 : LastError();
    }

private:
    int fd_ = -1;
};

}  // namespace tarvel::platform
