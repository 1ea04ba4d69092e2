// The read-ahead's table of jobs by path, against a plain map: whatever is put in and taken out
// (by path or by the item itself), in whatever order, with paths whose hashes collide and runs
// that wrap round the end of the array, it finds exactly what the map holds.
#include "platform/disk_reading/path_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace tarvel::platform {
namespace {

struct Item {
    std::string path;
};

// Paths that share their last 32 bytes and their length hash alike: they differ in their first
// names only.
std::string PathOf(int i)
{
    return "/" + std::to_string(1000 + i % 900) + "/the same last names of all of them/";
}

TEST(PathTable, FindsWhatAMapHoldsWhateverComesAndGoes)
{
    std::mt19937 random(42);
    for (const int kinds : {50, 900}) {  // many alike, or few
        PathTable<Item> table;
        std::map<std::string, std::unique_ptr<Item>> model;
        for (int step = 0; step < 20000; ++step) {
            const std::string path =
                PathOf(static_cast<int>(random() % static_cast<unsigned>(kinds))) +
                (random() % 3 == 0 ? "" : std::to_string(random() % 40));
            if (random() % 2 == 0) {
                auto item = std::make_unique<Item>(Item{path});
                const bool inserted = table.Insert(item.get());
                ASSERT_EQ(inserted, !model.contains(path)) << path;
                if (inserted) model.emplace(path, std::move(item));
            } else {
                // By its path, or by the item itself: the one in the table, or one of the same
                // path that is not.
                const auto found = model.find(path);
                const Item alike{path};
                const int how = static_cast<int>(random() % 3);
                const Item* const removed = how == 0 ? table.Remove(path)
                                            : how == 1 && found != model.end()
                                                ? table.Remove(found->second.get())
                                                : table.Remove(&alike);
                const bool taken = found != model.end() && how != 2;
                ASSERT_EQ(removed, taken ? found->second.get() : nullptr) << path << " " << how;
                if (taken) model.erase(found);
            }
            ASSERT_EQ(table.Size(), model.size());
            if (step % 1000 != 0) continue;
            for (const auto& [key, item] : model) ASSERT_EQ(table.Find(key), item.get()) << key;
        }
        for (const auto& [key, item] : model) EXPECT_EQ(table.Find(key), item.get()) << key;
        EXPECT_EQ(table.Find("/never/"), nullptr);
        const auto selected =
            table.Select([](std::string_view path) { return path.starts_with("/10"); });
        EXPECT_EQ(selected.size(), static_cast<size_t>(std::count_if(
                                       model.begin(), model.end(), [](const auto& entry) {
                                           return entry.first.starts_with("/10");
                                       })));
    }
}

}  // namespace
}  // namespace tarvel::platform
