// A made-up disk for the scenario tests: folders and files written as a short table of paths,
// served through the window's lister interfaces in either path style.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/listers.h"

namespace tarvel::testing {

class FakeDisk {
public:
    // Every path names a folder; its drive root and parent folders exist implicitly.
    FakeDisk(platform::PathStyle style, std::vector<std::string> folders);

    void AddFolder(const std::string& path);
    void RemoveFolder(const std::string& path);  // with everything below it
    void AddFile(const std::string& path);
    void MakeUnreadable(const std::string& path);

    platform::PathStyle style;
    char separator;
    std::vector<std::string> roots;  // in order of first mention
    // How often each folder's subfolders were read, by the folder's path as it was set.
    std::map<std::string, int> folderReads;
    int fileReads = 0;

    bool IsReadableFolder(const std::string& path) const;
    std::vector<std::string> SubfolderNames(const std::string& path) const;
    std::vector<std::string> FileNames(const std::string& path) const;

private:
    std::string Normal(const std::string& path) const;  // without a trailing separator
    std::string ParentOf(const std::string& path) const;
    bool IsRoot(const std::string& path) const;

    // folder (normal form) -> children names in order of addition
    std::map<std::string, std::vector<std::string>> subfolders_;
    std::map<std::string, std::vector<std::string>> files_;
    std::set<std::string> unreadable_;
};

class FakeDriveLister : public platform::DriveLister {
public:
    FakeDriveLister(platform::PathStyle style, std::vector<std::string> entries)
        : style_(style), entries_(std::move(entries))
    {
    }
    platform::PathStyle Style() const override { return style_; }
    int32_t Count() override { return static_cast<int32_t>(entries_.size()); }
    std::string Entry(int32_t i) override { return entries_.at(static_cast<size_t>(i)); }

private:
    platform::PathStyle style_;
    std::vector<std::string> entries_;
};

class FakeDirectoryLister : public platform::DirectoryLister {
public:
    // Starts at the given folder, as a real control starts at the program's folder.
    FakeDirectoryLister(FakeDisk& disk, std::string start = {});
    platform::PathStyle Style() const override { return disk_.style; }
    const std::string& Path() const override { return path_; }
    int32_t ListCount() override;
    std::string List(int32_t i) override;

protected:
    bool Open(std::string_view path) override;

private:
    FakeDisk& disk_;
    std::string path_;
    std::vector<std::string> entries_;
};

class FakeFileLister : public platform::FileLister {
public:
    explicit FakeFileLister(FakeDisk& disk) : disk_(disk) {}
    platform::PathStyle Style() const override { return disk_.style; }
    bool SetPath(std::string_view path) override;
    const std::string& Path() const override { return path_; }
    const std::string& Pattern() const override { return pattern_; }
    void SetPattern(std::string_view pattern) override
    {
        pattern_ = pattern;
        read_ = false;
    }
    int32_t ListCount() override;
    std::string List(int32_t i) override;

private:
    void Read();
    FakeDisk& disk_;
    std::string path_;
    std::string pattern_;
    std::vector<std::string> entries_;
    bool read_ = false;
};

}  // namespace tarvel::testing
