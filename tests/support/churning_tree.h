// A folder tree that changes while the window reads it. A stable part (folders and files nobody
// touches, at every level) is made once; mutators then create, rename, move and delete folder
// subtrees and files among the stable names, replace folders by files or links of the same name
// and back, swap subtrees in one step and move subtrees into other subtrees. Each mutator logs every folder it ever put at a path and
// every name it ever put in a folder, so that a tree read meanwhile can be checked: each node must
// name what was, at some time, in a folder that was, at some time, at its parent's path.
//
// A mutator runs in a thread of its own, or step by step from the window's pumps; a pumped step
// may aim at the folder the window is reading, to move or delete it, or its parent, mid-walk.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/remove_tree.h"
#include "support/tree_checks.h"
#include "tree/tree.h"

namespace tarvel::testing {

struct ChurnSize {
    int branching = 3;         // stable folders in each stable folder
    int depth = 3;             // levels of stable folders below the root
    int stableFiles = 2;       // stable files in each stable folder, the root's included
    int itemsPerMutator = 30;  // the churning subtrees and files a mutator keeps about
    uint32_t seed = 20261222;
};

// A folder or file a mutator made, with what it holds; folders have an identity of their own.
struct ChurnItem {
    uint64_t id = 0;
    std::string name;
    bool folder = false;
    bool link = false;  // to the drive's root: a loop, if it were followed
    std::vector<ChurnItem> children;
};

struct StableFolder {
    std::string key;  // the path and a "/"
    uint64_t id;
    std::vector<std::string> names;  // of the stable folders and files in it
    std::vector<std::string> files;
};

class ChurnMutator {
public:
    ChurnMutator(const std::vector<StableFolder>& stables, int number, const ChurnSize& size,
                 std::atomic<long long>& mutations)
        : stables_(stables), number_(number), target_(size.itemsPerMutator),
          random_(size.seed + static_cast<uint32_t>(number)), mutations_(mutations)
    {
    }

    // One change of the disk. When busy names a folder inside one of this mutator's subtrees,
    // the change is, every other time, to that subtree: the one the window is reading.
    void Step(std::string_view busy = {})
    {
        size_t aimed = items_.size();
        if (!busy.empty() && Chance(2)) {
            for (size_t i = 0; i < items_.size(); ++i)
                if (busy.starts_with(PathOf(i) + "/")) aimed = i;
        }
        if (aimed < items_.size()) {
            ++aimedChanges_;
            ChangeItem(aimed, Pick(6));
        } else if (items_.empty() || (items_.size() < target_ && Chance(2))) {
            Create();
        } else {
            ChangeItem(Pick(items_.size()), Pick(7));
        }
        mutations_.fetch_add(1, std::memory_order_relaxed);
    }

    // Starts the logs afresh with what this mutator's items are now.
    void LogState()
    {
        placed_.clear();
        named_.clear();
        for (size_t i = 0; i < items_.size(); ++i) {
            named_.emplace_back(stables_[items_[i].stable].id, items_[i].item.name);
            LogPlaced(PathOf(i), items_[i].item);
        }
    }

    // Every (folder key, identity) and (identity, name) since LogState.
    const std::vector<std::pair<std::string, uint64_t>>& Placed() const { return placed_; }
    const std::vector<std::pair<uint64_t, std::string>>& Named() const { return named_; }
    const std::string& Failure() const { return failure_; }

    // The changes made, by kind: see kChangeNames.
    static constexpr const char* kChangeNames[] = {"renamed",
                                                   "moved to a stable folder",
                                                   "moved into a subtree",
                                                   "replaced by another kind",
                                                   "moved out of a subtree",
                                                   "swapped",
                                                   "deleted",
                                                   "created"};
    static constexpr size_t kChangeKinds = std::size(kChangeNames);
    long long Changes(size_t kind) const { return changes_[kind]; }
    long long AimedChanges() const { return aimedChanges_; }

private:
    struct TopItem {
        size_t stable;
        ChurnItem item;
    };

    bool Chance(int oneIn)
    {
        return std::uniform_int_distribution<int>(0, oneIn - 1)(random_) == 0;
    }
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    // A name no other mutator makes, starting with any letter, so that churning names sort
    // among the stable ones.
    std::string FreshName()
    {
        return std::string(1, static_cast<char>('a' + Pick(26))) + "_" + std::to_string(number_) +
               "_" + std::to_string(++names_);
    }
    uint64_t FreshId() { return (static_cast<uint64_t>(number_ + 1) << 40) + ++ids_; }

    std::string PathOf(size_t i) const
    {
        return stables_[items_[i].stable].key + items_[i].item.name;
    }

    void Check(bool ok, const std::string& what)
    {
        if (!ok && failure_.empty()) failure_ = what + ": " + std::to_string(errno);
    }

    void LogPlaced(const std::string& path, const ChurnItem& item)
    {
        if (!item.folder) return;
        placed_.emplace_back(path + "/", item.id);
        for (const ChurnItem& child : item.children) {
            named_.emplace_back(item.id, child.name);
            LogPlaced(path + "/" + child.name, child);
        }
    }

    ChurnItem MakeFolder(const std::string& path, int levels)
    {
        ChurnItem folder{FreshId(), path.substr(path.rfind('/') + 1), true, false, {}};
        Check(::mkdir(path.c_str(), 0755) == 0, "mkdir " + path);
        for (size_t n = Pick(4); n > 0; --n) {
            const std::string child = path + "/" + FreshName();
            folder.children.push_back(levels > 0 && Chance(2) ? MakeFolder(child, levels - 1)
                                                              : MakeFile(child));
        }
        return folder;
    }

    ChurnItem MakeFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        Check(fd >= 0, "create " + path);
        if (fd >= 0) ::close(fd);
        return {0, path.substr(path.rfind('/') + 1), false, false, {}};
    }

    ChurnItem MakeLink(const std::string& path)
    {
        Check(::symlink(stables_[0].key.c_str(), path.c_str()) == 0, "link " + path);
        return {0, path.substr(path.rfind('/') + 1), false, true, {}};
    }

    void Remove(const std::string& path, const ChurnItem& item)
    {
        for (const ChurnItem& child : item.children) Remove(path + "/" + child.name, child);
        Check((item.folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0,
              "remove " + path);
    }

    static int Depth(const ChurnItem& item)
    {
        int deepest = 0;
        for (const ChurnItem& child : item.children) deepest = std::max(deepest, Depth(child));
        return deepest + 1;
    }

    void Create()
    {
        const size_t stable = Pick(stables_.size());
        const std::string path = stables_[stable].key + FreshName();
        items_.push_back({stable, Chance(3) ? MakeFile(path) : MakeFolder(path, 2)});
        ++changes_[7];
        named_.emplace_back(stables_[stable].id, items_.back().item.name);
        LogPlaced(path, items_.back().item);
    }

    void Rename(const std::string& from, const std::string& to)
    {
        Check(::rename(from.c_str(), to.c_str()) == 0, "rename " + from + " " + to);
    }

    void ChangeItem(size_t i, size_t change)
    {
        if (change <= 5) ++changes_[change];  // taken back where a change falls back on another
        const std::string path = PathOf(i);
        ChurnItem& item = items_[i].item;
        switch (change) {
        case 0: {  // a new name in the same folder
            item.name = FreshName();
            Rename(path, PathOf(i));
            named_.emplace_back(stables_[items_[i].stable].id, item.name);
            LogPlaced(PathOf(i), item);
            break;
        }
        case 1: {  // to another stable folder
            items_[i].stable = Pick(stables_.size());
            Rename(path, PathOf(i));
            named_.emplace_back(stables_[items_[i].stable].id, item.name);
            LogPlaced(PathOf(i), item);
            break;
        }
        case 2: {  // into another subtree, which then holds it
            const size_t into = Pick(items_.size());
            if (into == i || !items_[into].item.folder ||
                Depth(items_[into].item) + Depth(item) > 6) {
                --changes_[2];
                ChangeItem(i, 1);
                return;
            }
            const std::string to = PathOf(into) + "/" + item.name;
            Rename(path, to);
            named_.emplace_back(items_[into].item.id, item.name);
            LogPlaced(to, item);
            items_[into].item.children.push_back(std::move(item));
            Drop(i);
            break;
        }
        case 3: {  // a folder by a file or a link of the same name, a file or a link by a folder
            Remove(path, item);
            const std::string name = item.name;
            item = !item.folder ? MakeFolder(path, 1) : Chance(2) ? MakeLink(path) : MakeFile(path);
            item.name = name;
            LogPlaced(path, item);
            break;
        }
        case 4: {  // one of its folders out to a stable folder, as a subtree of its own
            size_t child = item.children.size();
            for (size_t c = 0; c < item.children.size(); ++c)
                if (item.children[c].folder) child = c;
            if (child == item.children.size()) {
                --changes_[4];
                ++changes_[6];
                Drop(i, path);
                return;
            }
            const size_t stable = Pick(stables_.size());
            ChurnItem moved = std::move(item.children[child]);
            item.children.erase(item.children.begin() + static_cast<std::ptrdiff_t>(child));
            const std::string to = stables_[stable].key + moved.name;
            Rename(path + "/" + moved.name, to);
            named_.emplace_back(stables_[stable].id, moved.name);
            LogPlaced(to, moved);
            items_.push_back({stable, std::move(moved)});
            break;
        }
        case 5: {  // swapped with another one, in one step
            const size_t with = Pick(items_.size());
            const std::string other = PathOf(with);
            if (with == i || ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(),
                                         RENAME_EXCHANGE) != 0) {
                --changes_[5];
                ChangeItem(i, 0);  // also where the file system cannot swap
                return;
            }
            std::swap(items_[i].item, items_[with].item);
            std::swap(items_[i].item.name, items_[with].item.name);
            LogPlaced(path, items_[i].item);
            LogPlaced(other, items_[with].item);
            break;
        }
        default: ++changes_[6]; Drop(i, path);
        }
    }

    // Forgets the item; removes it from the disk first when given its path.
    void Drop(size_t i, const std::string& path = {})
    {
        if (!path.empty()) Remove(path, items_[i].item);
        items_[i] = std::move(items_.back());
        items_.pop_back();
    }

    const std::vector<StableFolder>& stables_;
    int number_;
    size_t target_;
    std::mt19937 random_;
    std::atomic<long long>& mutations_;
    uint64_t names_ = 0;
    uint64_t ids_ = 0;
    std::vector<TopItem> items_;
    std::array<long long, kChangeKinds> changes_{};
    long long aimedChanges_ = 0;
    std::vector<std::pair<std::string, uint64_t>> placed_;
    std::vector<std::pair<uint64_t, std::string>> named_;
    std::string failure_;
};

class ChurningTree {
public:
    // Makes the stable part inside the existing, empty folder `root`; threads mutators run in
    // threads, and one more is stepped by PumpStep.
    ChurningTree(std::string root, ChurnSize size, int threads) : root_(std::move(root))
    {
        MakeStable(root_ + "/", size, size.depth);
        for (int n = 0; n <= threads; ++n)
            mutators_.push_back(std::make_unique<ChurnMutator>(stables_, n, size, mutations_));
        for (auto& mutator : mutators_) mutator->LogState();
    }

    ~ChurningTree()
    {
        Stop();
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            RemoveContents(fd);
            ::close(fd);
        }
    }

    ChurningTree(const ChurningTree&) = delete;
    ChurningTree& operator=(const ChurningTree&) = delete;

    // Starts the logs afresh and the mutator threads.
    void Start()
    {
        for (auto& mutator : mutators_) mutator->LogState();
        stop_ = false;
        for (size_t n = 1; n < mutators_.size(); ++n) {
            threads_.emplace_back([this, n] {
                while (!stop_.load(std::memory_order_relaxed)) mutators_[n]->Step();
            });
        }
    }

    void Stop()
    {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

    // One change by the stepped mutator, aimed now and then at the folder being read.
    void PumpStep(std::string_view busy) { mutators_[0]->Step(busy); }
    long long AimedChanges() const { return mutators_[0]->AimedChanges(); }

    long long Mutations() const { return mutations_.load(); }
    // The changes of that kind all mutators made (they must be stopped).
    long long Changes(size_t kind) const
    {
        long long n = 0;
        for (const auto& mutator : mutators_) n += mutator->Changes(kind);
        return n;
    }
    std::string RootKey() const { return root_ + "/"; }
    size_t StableFolderCount() const { return stables_.size(); }

    // The first failed change of the disk, empty when every change succeeded.
    std::string Failure() const
    {
        if (!stableFailure_.empty()) return stableFailure_;
        for (const auto& mutator : mutators_)
            if (!mutator->Failure().empty()) return mutator->Failure();
        return {};
    }

    // What is wrong with a tree read while the mutators ran since Start (they must be stopped).
    // Each folder node's key is its parent's key, its text and "/"; each node's text was at some
    // time in a folder that was at some time at its parent's path; no key stands twice, nor a
    // file twice in a folder; file nodes are under folder nodes; every stable folder and file
    // is there, at its place.
    void CheckRead(tree::Tree& tv, Problems& problems) const
    {
        std::unordered_map<std::string, std::vector<uint64_t>> idsAt;
        std::set<std::pair<uint64_t, std::string>> namesIn;
        for (const StableFolder& stable : stables_) {
            idsAt[stable.key].push_back(stable.id);
            for (const std::string& name : stable.names) namesIn.emplace(stable.id, name);
        }
        for (const auto& mutator : mutators_) {
            for (const auto& [key, id] : mutator->Placed()) idsAt[key].push_back(id);
            for (const auto& named : mutator->Named()) namesIn.insert(named);
        }
        const auto wasThere = [&](const std::string& parentKey, const std::string& name) {
            const auto ids = idsAt.find(parentKey);
            if (ids == idsAt.end()) return false;
            for (const uint64_t id : ids->second)
                if (namesIn.contains({id, name})) return true;
            return false;
        };

        const DiskContents held = CheckReadTree(tv, RootKey(), problems, [&](const SeenNode& node) {
            if (!wasThere(node.parentKey, node.text))
                problems.Add("never there: " + Printable(node.parentKey + node.text));
        });
        for (size_t s = 1; s < stables_.size(); ++s) {
            const StableFolder& stable = stables_[s];
            const Node node = tv.Nodes.FindKey(stable.key);
            const std::string parentKey =
                stable.key.substr(0, stable.key.rfind('/', stable.key.size() - 2) + 1);
            if (!node || !node.Parent() || node.Parent().Key() != parentKey)
                problems.Add("stable folder missing: " + stable.key);
        }
        for (const StableFolder& stable : stables_)
            for (const std::string& file : stable.files)
                if (!held.files.contains({stable.key, file}))
                    problems.Add("stable file missing: " + stable.key + file);
    }

private:
    void MakeStable(const std::string& key, const ChurnSize& size, int levels)
    {
        const size_t index = stables_.size();
        stables_.push_back({key, index, {}, {}});
        for (int f = 0; f < size.stableFiles; ++f) {
            const std::string name =
                std::string(1, static_cast<char>('a' + (7 * f + 3) % 26)) + "_kept_file";
            const int fd =
                ::open((key + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) stableFailure_ = "create " + key + name;
            if (fd >= 0) ::close(fd);
            stables_[index].names.push_back(name);
            stables_[index].files.push_back(name);
        }
        if (levels == 0) return;
        for (int b = 0; b < size.branching; ++b) {
            const std::string name =
                std::string(1, static_cast<char>('a' + (5 * b + 1) % 26)) + "_kept";
            if (::mkdir((key + name).c_str(), 0755) != 0) stableFailure_ = "mkdir " + key + name;
            stables_[index].names.push_back(name);
            MakeStable(key + name + "/", size, levels - 1);
        }
    }

    std::string root_;
    std::vector<StableFolder> stables_;
    std::vector<std::unique_ptr<ChurnMutator>> mutators_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> mutations_{0};
    std::string stableFailure_;
};

}  // namespace tarvel::testing
