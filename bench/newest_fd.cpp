#include "bench/newest_fd.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "bench/peer_command.h"

namespace tarvel::bench {
namespace {

namespace fs = std::filesystem;

// Debian 13: its fd-find is fd 10.2, three times as fast as Debian 12's on a warm tree.
constexpr int kNewestRelease = 13;
constexpr const char* kNewestSuite = "trixie";
// Debian 12's keyring holds Debian 13's archive keys: the lists are checked as apt always does.
constexpr const char* kKeyring = "/usr/share/keyrings/debian-archive-keyring.gpg";

std::string OsReleaseField(const std::string& field)
{
    std::ifstream release("/etc/os-release");
    for (std::string line; std::getline(release, line);) {
        if (!line.starts_with(field + "=")) continue;
        std::string value = line.substr(field.size() + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

bool OlderDebianThanNewest()
{
    return OsReleaseField("ID") == "debian" &&
           std::atoi(OsReleaseField("VERSION_ID").c_str()) < kNewestRelease;
}

std::string VersionOf(const std::string& command) { return FirstLineOf(command + " --version"); }

// The unpacked libc's loader, found by its name, so that any architecture's serves.
std::string LoaderIn(const std::string& root)
{
    std::error_code error;
    for (const auto& folder : fs::directory_iterator(root + "/usr/lib", error)) {
        for (const auto& file : fs::directory_iterator(folder.path(), error))
            if (file.path().filename().string().starts_with("ld-linux"))
                return file.path().string();
    }
    return "";
}

std::string CommandIn(const std::string& root)
{
    const std::string program = root + "/usr/bin/fdfind";
    const std::string loader = LoaderIn(root);
    if (loader.empty() || !fs::exists(program)) return "";
    return ShellQuote(loader) + " --library-path " +
           ShellQuote(fs::path(loader).parent_path().string()) + " " + ShellQuote(program);
}

// apt's options that keep it to the folder: its own sources, lists, cache and package state.
std::string AptOptions(const std::string& apt)
{
    const auto option = [](const char* name, const std::string& value) {
        return std::string(" -o ") + name + "=" + ShellQuote(value);
    };
    return option("Dir::Etc::SourceList", apt + "/sources.list") +
           option("Dir::Etc::SourceParts", apt + "/empty") +
           option("Dir::Etc::Preferences", apt + "/preferences") +
           option("Dir::Etc::PreferencesParts", apt + "/empty") +
           option("Dir::State::Lists", apt + "/lists") +
           option("Dir::State::Status", apt + "/status") + option("Dir::Cache", apt + "/cache") +
           // Offline, the bench goes on with the system's fd after a short wait.
           option("Acquire::http::Timeout", "30") + option("Acquire::Retries", "0") + " -q";
}

// Every package fd-find needs, itself included, from `apt-cache depends --recurse`: the lines
// that name a package are the ones not indented; virtual ones come in angle brackets.
std::vector<std::string> PackagesOf(const std::string& options)
{
    std::vector<std::string> packages;
    const std::string command = "apt-cache" + options +
                                " depends --recurse --no-recommends --no-suggests --no-conflicts "
                                "--no-breaks --no-replaces --no-enhances fd-find 2>/dev/null";
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            std::string line = buffer;
            while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
            if (!line.empty() && line[0] != ' ' && line[0] != '<') packages.push_back(line);
        }
        if (::pclose(pipe) != 0) packages.clear();
    }
    return packages;
}

// Brings the packages into cache/root; empty when done, else what failed.
std::string Fetch(const std::string& cache, const std::string& mirror)
{
    const std::string apt = cache + "/apt";
    const std::string log = cache + "/fetch.log";
    for (const char* folder : {"/lists/partial", "/cache/archives/partial", "/empty"})
        fs::create_directories(apt + folder);
    std::ofstream(apt + "/sources.list")
        << "deb [signed-by=" << kKeyring << "] " << mirror << " " << kNewestSuite << " main\n";
    std::ofstream(apt + "/status").flush();
    const std::string options = AptOptions(apt);
    const auto logged = [&log](const std::string& command) {
        return std::system((command + " >>" + ShellQuote(log) + " 2>&1").c_str()) == 0;
    };
    if (!logged("apt-get" + options + " update --error-on=any"))
        return "apt-get update failed (no network?)";
    const std::vector<std::string> packages = PackagesOf(options);
    if (packages.empty()) return std::string("no fd-find in Debian ") + kNewestSuite + "'s lists";
    const std::string debs = cache + "/debs";
    fs::remove_all(debs);
    fs::create_directories(debs);
    std::string download = "cd " + ShellQuote(debs) + " && apt-get" + options + " download";
    for (const std::string& package : packages) (download += ' ') += ShellQuote(package);
    if (!logged(download)) return "apt-get download failed";
    // Unpacked beside the cache's root and moved there whole: a run cut short leaves no half.
    const std::string unpacking = cache + "/root.new";
    fs::remove_all(unpacking);
    for (const auto& deb : fs::directory_iterator(debs)) {
        if (!logged("dpkg-deb -x " + ShellQuote(deb.path().string()) + " " + ShellQuote(unpacking)))
            return "dpkg-deb -x failed";
    }
    fs::remove_all(cache + "/root");
    fs::rename(unpacking, cache + "/root");
    fs::remove_all(debs);
    return "";
}

FdPeer SystemFd(const std::string& origin)
{
    const std::string version = VersionOf("fdfind");
    if (!version.starts_with("fdfind "))
        throw std::runtime_error("no fdfind runs here (the fd-find package)");
    return {"fdfind", version, origin};
}

}  // namespace

FdPeer NewestFd(const std::string& cache, const std::string& mirror)
{
    if (!OlderDebianThanNewest()) return SystemFd("the system's");
    const std::string root = cache + "/root";
    std::string failed;
    if (CommandIn(root).empty()) {
        std::fprintf(stderr, "Fetching Debian %d's fd-find into %s\n", kNewestRelease,
                     cache.c_str());
        try {
            failed = Fetch(cache, mirror);
        } catch (const fs::filesystem_error& error) {
            failed = error.what();
        }
    }
    if (failed.empty()) {
        const std::string command = CommandIn(root);
        const std::string version = VersionOf(command);
        if (version.starts_with("fdfind "))
            return {command, version,
                    "Debian " + std::to_string(kNewestRelease) +
                        "'s fd-find, run by its own libc's loader"};
        failed = "the fetched fdfind does not run";
    }
    std::fprintf(stderr, "Debian %d's fd-find: %s (see %s/fetch.log)\n", kNewestRelease,
                 failed.c_str(), cache.c_str());
    return SystemFd("the system's, for Debian " + std::to_string(kNewestRelease) +
                    "'s is not at hand: " + failed);
}

}  // namespace tarvel::bench
