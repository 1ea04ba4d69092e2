// The real listers with their read-ahead held back by the test: the first times the window asks
// whether a folder's listing is there yet, it is not, so the window pumps while it waits, as it
// does while a slow link keeps a listing. Everything else goes to the real listers.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/disk_reading/posix_listers.h"

namespace tarvel::testing {

// Counts the asks for each folder and says "not yet" to the first `holds` of them; `waiting`
// stays true from a "not yet" until the window asks again or sets a path.
class HeldBack {
public:
    bool Ask(std::string_view path)
    {
        lastAsked.assign(path);
        const int asked = asks_[lastAsked]++;
        waiting = asked < holds || path == holdForever;
        if (waiting) ++waits;
        return !waiting;
    }
    void Forget() { asks_.clear(); }

    int holds = 1;
    std::string holdForever;  // a folder whose listing is never there, as on a stalled disk
    bool waiting = false;
    std::string lastAsked;
    long long waits = 0;  // the "not yet"s given

private:
    std::unordered_map<std::string, int> asks_;
};

class HeldBackDirectories final : public platform::DirectoryLister {
public:
    explicit HeldBackDirectories(platform::PosixDirectoryLister& inner) : inner_(inner) {}
    platform::PathStyle Style() const override { return inner_.Style(); }
    const std::string& Path() const override { return inner_.Path(); }
    int32_t ListCount() override { return inner_.ListCount(); }
    std::string List(int32_t i) override { return inner_.List(i); }
    void AppendList(int32_t i, std::string& to) override { inner_.AppendList(i, to); }
    bool ReadAhead(std::string_view path) override { return inner_.ReadAhead(path); }
    bool AwaitReadAhead(std::string_view path, std::chrono::milliseconds wait) override
    {
        return inner_.AwaitReadAhead(path, wait) && held.Ask(path);
    }
    void ForgetReadAhead(std::string_view key) override { inner_.ForgetReadAhead(key); }
    void ReleaseHeldFolder() override { inner_.ReleaseHeldFolder(); }

    HeldBack held;

protected:
    bool Open(std::string_view path) override
    {
        held.waiting = false;
        return inner_.SetPath(path);
    }

private:
    platform::PosixDirectoryLister& inner_;
};

class HeldBackFiles final : public platform::FileLister {
public:
    explicit HeldBackFiles(platform::PosixFileLister& inner) : inner_(inner) {}
    platform::PathStyle Style() const override { return inner_.Style(); }
    bool SetPath(std::string_view path) override
    {
        held.waiting = false;
        return inner_.SetPath(path);
    }
    const std::string& Path() const override { return inner_.Path(); }
    const std::string& Pattern() const override { return inner_.Pattern(); }
    void SetPattern(std::string_view pattern) override { inner_.SetPattern(pattern); }
    int32_t ListCount() override { return inner_.ListCount(); }
    std::string List(int32_t i) override { return inner_.List(i); }
    bool ReadAhead(std::string_view path) override { return inner_.ReadAhead(path); }
    bool AwaitReadAhead(std::string_view path, std::chrono::milliseconds wait) override
    {
        return inner_.AwaitReadAhead(path, wait) && held.Ask(path);
    }
    void ForgetReadAhead(std::string_view key) override { inner_.ForgetReadAhead(key); }
    void ReleaseHeldFolder() override { inner_.ReleaseHeldFolder(); }

    HeldBack held;

private:
    platform::PosixFileLister& inner_;
};

}  // namespace tarvel::testing
