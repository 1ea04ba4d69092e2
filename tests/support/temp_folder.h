// A folder made fresh for one test under $TMPDIR (or /tmp), removed with all it holds afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::testing {

class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (base && *base) ? base : "/tmp";
        if (pattern.back() != '/') pattern += '/';
        pattern += "tarvel-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed under " << pattern;
            return;
        }
        // Its real path: the listers open no path through a link, and the temporary directory
        // may be reached through one.
        char* real = ::realpath(pattern.c_str(), nullptr);
        path_ = real ? real : pattern;
        std::free(real);
    }

    ~TempFolder()
    {
        if (path_.empty()) return;
        ::nftw(
            path_.c_str(),
            [](const char* p, const struct stat*, int flag, struct FTW*) {
                if (flag == FTW_DP) {
                    ::rmdir(p);
                } else {
                    ::unlink(p);
                }
                return 0;  // keep removing what can be removed
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void Folder(const std::string& relative) const
    {
        ASSERT_EQ(::mkdir((*this / relative).c_str(), 0755), 0) << relative;
    }
    void File(const std::string& relative) const
    {
        const int fd =
            ::open((*this / relative).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << relative;
        ::close(fd);
    }
    void Link(const std::string& target, const std::string& relative) const
    {
        ASSERT_EQ(::symlink(target.c_str(), (*this / relative).c_str()), 0) << relative;
    }

private:
    std::string path_;
};

}  // namespace tarvel::testing
