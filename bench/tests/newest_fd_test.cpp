// The newest fd: an fd unpacked once runs from the cache through its own loader with no network,
// and where none can be fetched or run, the system's is used and the reason given. The mirror
// given is one that refuses every connection, so nothing here goes to the network.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/newest_fd.h"
#include "bench/peer_command.h"
#include "support/temp_folder.h"

namespace tarvel::bench {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr const char* kDeadMirror = "http://127.0.0.1:9/debian";

// The libraries and loader a program runs with, from ldd.
std::vector<std::string> LibrariesOf(const std::string& program)
{
    std::vector<std::string> paths;
    if (std::FILE* pipe = ::popen(("ldd " + ShellQuote(program)).c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text = line;
            const size_t slash = text.find('/');
            if (slash == std::string::npos) continue;
            paths.push_back(text.substr(slash, text.find(' ', slash) - slash));
        }
        ::pclose(pipe);
    }
    return paths;
}

class NewestFdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        systemVersion = FirstLineOf("fdfind --version");
        if (!systemVersion.starts_with("fdfind "))
            GTEST_SKIP() << "no fdfind here (the fd-find package)";
        if (NewestFd(cache / "probe", kDeadMirror).origin == "the system's")
            GTEST_SKIP() << "the system's fd is the newest here: nothing is fetched";
    }
    std::string Cache() const { return cache / "newest-fd"; }

    TempFolder cache;
    std::string systemVersion;
};

TEST_F(NewestFdTest, RunsAnUnpackedFdThroughItsOwnLoaderWithNoFetch)
{
    // The system's own fd and libraries, laid out as unpacked packages are.
    const std::string libraries = Cache() + "/root/usr/lib/x86_64-linux-gnu";
    fs::create_directories(libraries);
    fs::create_directories(Cache() + "/root/usr/bin");
    for (const std::string& library : LibrariesOf("/usr/bin/fdfind"))
        fs::copy_file(library, libraries + "/" + fs::path(library).filename().string());
    fs::copy_file("/usr/bin/fdfind", Cache() + "/root/usr/bin/fdfind");

    const FdPeer fd = NewestFd(Cache(), kDeadMirror);
    EXPECT_EQ(fd.version, systemVersion);
    EXPECT_TRUE(fd.command.starts_with("'" + libraries + "/ld-linux")) << fd.command;
    EXPECT_NE(fd.command.find("--library-path " + ShellQuote(libraries)), std::string::npos)
        << fd.command;
    EXPECT_NE(fd.origin.find("own libc's loader"), std::string::npos) << fd.origin;
    EXPECT_FALSE(fs::exists(Cache() + "/apt")) << "fetched though the cache had it";
}

TEST_F(NewestFdTest, UsesTheSystemsAndSaysWhyWhereNoneCanBeFetchedOrRun)
{
    struct Case {
        const char* what;
        bool brokenUnpack;
        const char* reason;
    };
    const Case cases[] = {
        {"no network", false, "apt-get update failed"},
        {"an unpacked fd that does not run", true, "does not run"},
    };
    for (const Case& c : cases) {
        fs::remove_all(Cache());
        if (c.brokenUnpack) {
            fs::create_directories(Cache() + "/root/usr/lib/x86_64-linux-gnu");
            fs::create_directories(Cache() + "/root/usr/bin");
            std::ofstream(Cache() + "/root/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2")
                << "not a loader\n";
            std::ofstream(Cache() + "/root/usr/bin/fdfind") << "not a program\n";
        }
        const FdPeer fd = NewestFd(Cache(), kDeadMirror);
        EXPECT_EQ(fd.command, "fdfind") << c.what;
        EXPECT_EQ(fd.version, systemVersion) << c.what;
        EXPECT_NE(fd.origin.find("not at hand"), std::string::npos) << c.what << ": " << fd.origin;
        EXPECT_NE(fd.origin.find(c.reason), std::string::npos) << c.what << ": " << fd.origin;
    }
}

}  // namespace
}  // namespace tarvel::bench
