/*
 * Keeps a disk in memory as maps from folder path to child names, and lists it the way the
 * window's listers do. Paths are brought to one normal form before they serve as keys, so a folder
 * is found with or without its trailing separator. The listers hold a reference to the disk and
 * count their reads in it. The directory lister copies the subfolders when a folder is opened; the
 * file lister waits until its list is first asked for.
 */
#include "support/fake_disk.h"

#include <algorithm>

#include "platform/wildcard.h"

namespace tarvel::testing {

FakeDisk::FakeDisk(platform::PathStyle style_, std::vector<std::string> folders)
    : style(style_), separator(platform::Separator(style_))
{
    for (const auto& folder : folders) AddFolder(folder);
}

bool FakeDisk::IsRoot(const std::string& path) const
{
    if (style == platform::PathStyle::Windows) return path.size() == 3 && path.ends_with(":\\");
    return path == "/";
}

std::string FakeDisk::Normal(const std::string& path) const
{
    // A bare drive stands for its root here: "C:" becomes "C:\", the form IsRoot accepts.
    if (style == platform::PathStyle::Windows && path.size() == 2 && path[1] == ':')
        return path + '\\';
    std::string normal = path;
    while (normal.size() > 1 && normal.back() == separator && !IsRoot(normal)) normal.pop_back();
    return normal;
}

// Expects a path without a trailing separator. "C:\A\A1" gives "C:\A", but "C:\A" gives "C:\",
// because a root keeps its separator; a path with no separator gives an empty text.
std::string FakeDisk::ParentOf(const std::string& path) const
{
    const size_t last = path.rfind(separator);
    if (last == std::string::npos) return {};
    const std::string parent = path.substr(0, last + 1);
    return IsRoot(parent) ? parent : path.substr(0, last);
}

// Adds missing parents first by calling itself, and stops at a root or a known folder, so the path
// must lead up from a root. A folder added twice is listed once.
void FakeDisk::AddFolder(const std::string& given)
{
    const std::string path = Normal(given);
    if (IsRoot(path)) {
        if (!subfolders_.contains(path)) {
            subfolders_[path];
            roots.push_back(path);
        }
        return;
    }
    if (subfolders_.contains(path)) return;
    const std::string parent = ParentOf(path);
    AddFolder(parent);
    subfolders_[parent].push_back(path.substr(path.rfind(separator) + 1));
    // The empty entry is what makes a folder without children exist.
    subfolders_[path];
}

void FakeDisk::RemoveFolder(const std::string& given)
{
    const std::string path = Normal(given);
    auto& siblings = subfolders_[ParentOf(path)];
    siblings.erase(
        std::remove(siblings.begin(), siblings.end(), path.substr(path.rfind(separator) + 1)),
        siblings.end());
    // The separator keeps siblings with a longer name: removing "C:\A" takes "C:\A\A1" but not
    // "C:\AB".
    const std::string below = path + separator;
    std::erase_if(subfolders_, [&](const auto& entry) {
        return entry.first == path || entry.first.starts_with(below);
    });
}

void FakeDisk::AddFile(const std::string& path)
{
    const std::string folder = ParentOf(path);
    AddFolder(folder);
    files_[Normal(folder)].push_back(path.substr(path.rfind(separator) + 1));
}

void FakeDisk::MakeUnreadable(const std::string& path) { unreadable_.insert(Normal(path)); }

bool FakeDisk::IsReadableFolder(const std::string& path) const
{
    if (path.empty()) return false;
    const std::string normal = Normal(path);
    return subfolders_.contains(normal) && !unreadable_.contains(normal);
}

std::vector<std::string> FakeDisk::SubfolderNames(const std::string& path) const
{
    const auto found = subfolders_.find(Normal(path));
    return found == subfolders_.end() ? std::vector<std::string>() : found->second;
}

std::vector<std::string> FakeDisk::FileNames(const std::string& path) const
{
    const auto found = files_.find(Normal(path));
    return found == files_.end() ? std::vector<std::string>() : found->second;
}

// --- Listers --------------------------------------------------------------------------------

FakeDirectoryLister::FakeDirectoryLister(FakeDisk& disk, std::string start) : disk_(disk)
{
    if (!start.empty()) Open(start);
}

// A refused folder leaves the former path and entries as they were. The entries are a snapshot, so
// later changes to the disk show only after another Open.
bool FakeDirectoryLister::Open(std::string_view given)
{
    const std::string path(given);
    if (!disk_.IsReadableFolder(path)) return false;
    path_ = path;
    ++disk_.folderReads[path];
    // A root already ends with the separator, so "C:\" gives "C:\A" and not "C:\\A".
    const std::string base = path.ends_with(disk_.separator) ? path : path + disk_.separator;
    entries_.clear();
    for (const auto& name : disk_.SubfolderNames(path)) entries_.push_back(base + name);
    return true;
}

int32_t FakeDirectoryLister::ListCount() { return static_cast<int32_t>(entries_.size()); }

std::string FakeDirectoryLister::List(int32_t i)
{
    return i >= 0 && i < ListCount() ? entries_[static_cast<size_t>(i)] : std::string();
}

bool FakeFileLister::SetPath(std::string_view given)
{
    const std::string path(given);
    if (!disk_.IsReadableFolder(path)) return false;
    path_ = path;
    read_ = false;
    return true;
}

// Runs once after each change of path or pattern, both of which clear read_, so repeated ListCount
// and List calls add only one to fileReads.
void FakeFileLister::Read()
{
    if (read_) return;
    read_ = true;
    ++disk_.fileReads;
    entries_.clear();
    for (const auto& name : disk_.FileNames(path_))
        if (platform::MatchesPattern(name, pattern_)) entries_.push_back(name);
}

int32_t FakeFileLister::ListCount()
{
    Read();
    return static_cast<int32_t>(entries_.size());
}

std::string FakeFileLister::List(int32_t i)
{
    Read();
    return i >= 0 && i < static_cast<int32_t>(entries_.size()) ? entries_[static_cast<size_t>(i)]
                                                               : std::string();
}

}  // namespace tarvel::testing
