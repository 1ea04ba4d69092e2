// What the window tells its listers to read ahead: during OnDisk, an expansion, Expand all,
// Files and "*", each folder is named before it is set and in the order it is set, nothing is
// named that the operation does not read, a lister that takes no more names now is asked again
// later, and Stop, Clear, closing the window and a Delete reach the listers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/form1.h"
#include "support/fake_disk.h"
#include "support/no_text_files.h"
#include "support/scripted_toolkit.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;

// One line per call: "name D path", "set D path", "forget F key", "release D"; D for the
// directory lister, F for the file lister.
using CallLog = std::vector<std::string>;

// Takes names while fewer than `room` are named and not set yet.
struct Naming {
    CallLog& log;
    const char* who;
    size_t room;
    std::vector<std::string> waiting;

    bool Name(std::string_view path)
    {
        if (std::find(waiting.begin(), waiting.end(), path) != waiting.end()) return true;
        if (waiting.size() >= room) return false;
        waiting.emplace_back(path);
        log.push_back(std::string("name ") + who + " " + std::string(path));
        return true;
    }
    void Set(std::string_view path)
    {
        waiting.erase(std::remove(waiting.begin(), waiting.end(), path), waiting.end());
        log.push_back(std::string("set ") + who + " " + std::string(path));
    }
    void Forget(std::string_view key)
    {
        log.push_back(std::string("forget ") + who + " " + std::string(key));
    }
    void Release()
    {
        waiting.clear();
        log.push_back(std::string("release ") + who);
    }
};

class NamedDirectories final : public FakeDirectoryLister {
public:
    NamedDirectories(FakeDisk& disk, Naming naming) : FakeDirectoryLister(disk), naming_(naming) {}
    bool ReadAhead(std::string_view path) override { return naming_.Name(path); }
    void ForgetReadAhead(std::string_view key) override { naming_.Forget(key); }
    void ReleaseHeldFolder() override { naming_.Release(); }

protected:
    bool Open(std::string_view path) override
    {
        naming_.Set(path);
        return FakeDirectoryLister::Open(path);
    }

private:
    Naming naming_;
};

class NamedFiles final : public FakeFileLister {
public:
    NamedFiles(FakeDisk& disk, Naming naming) : FakeFileLister(disk), naming_(naming) {}
    bool ReadAhead(std::string_view path) override { return naming_.Name(path); }
    void ForgetReadAhead(std::string_view key) override { naming_.Forget(key); }
    void ReleaseHeldFolder() override { naming_.Release(); }
    bool SetPath(std::string_view path) override
    {
        naming_.Set(path);
        return FakeFileLister::SetPath(path);
    }

private:
    Naming naming_;
};

// Three levels of folders under C:\, with a file in some.
const std::vector<std::string> kDisk = {
    "C:\\A\\A1\\A11", "C:\\A\\A1\\A12", "C:\\A\\A2", "C:\\B\\B1\\B11\\B111", "C:\\B\\B2", "C:\\C",
};

struct Window {
    explicit Window(size_t room = 1'000'000)
        : disk(PathStyle::Windows, kDisk), drives(PathStyle::Windows, {"c: [SYSTEM]"}),
          directory(disk, {log, "D", room, {}}), files(disk, {log, "F", room, {}}),
          form(toolkit, drives, directory, files, NoCatalogueFiles())
    {
        disk.AddFile("C:\\A\\a.exe");
        disk.AddFile("C:\\B\\B1\\b.exe");
        toolkit.onClose = [this] { form.Form_Unload(); };
        form.Form_Load();
        form.CBdrive.listIndex = 0;
    }

    // The log lines of one lister that start with the word, without it, from the mark on (up to
    // the second).
    std::vector<std::string> Paths(const std::string& word, const char* who, size_t from = 0,
                                   size_t to = SIZE_MAX) const
    {
        const std::string prefix = word + " " + who + " ";
        std::vector<std::string> paths;
        for (size_t i = from; i < std::min(to, log.size()); ++i)
            if (log[i].starts_with(prefix) &&
                log[i].size() > prefix.size())  // not a node with no key
                paths.push_back(log[i].substr(prefix.size()));
        return paths;
    }

    CallLog log;
    FakeDisk disk;
    FakeDriveLister drives;
    NamedDirectories directory;
    NamedFiles files;
    ScriptedToolkit toolkit;
    Form1 form;
};

// Every name is set later in the same stretch of the log, in the order named; every set path
// that was named was named before it; and the names are at least `atLeast` of the sets.
void ExpectNamedAheadInOrder(const Window& w, const char* who, size_t from, size_t atLeast,
                             size_t to = SIZE_MAX)
{
    to = std::min(to, w.log.size());
    const std::vector<std::string> names = w.Paths("name", who, from, to);
    std::vector<std::string> setAfterNaming;
    std::vector<std::string> named;
    for (size_t i = from; i < to; ++i) {
        const std::string& line = w.log[i];
        const std::string path = line.substr(line.find(' ', 5) + 1);
        if (line.starts_with(std::string("name ") + who)) named.push_back(path);
        if (line.starts_with(std::string("set ") + who) &&
            std::find(named.begin(), named.end(), path) != named.end() &&
            std::find(setAfterNaming.begin(), setAfterNaming.end(), path) == setAfterNaming.end())
            setAfterNaming.push_back(path);
    }
    EXPECT_EQ(setAfterNaming, names) << who << ": every name set, in the order named";
    EXPECT_GE(names.size(), atLeast) << who;
}

TEST(ReadAheadNames, ExpandAllNamesEveryFolderItReadsInOrderAndNothingElse)
{
    for (const size_t room : {size_t{1'000'000}, size_t{2}, size_t{1}}) {
        Window w(room);
        w.form.Toolbar1_ButtonClick(kOnDiskButton);
        const size_t mark = w.log.size();
        w.form.Toolbar1_ButtonClick(kExpandButton);
        // The walk reads the folders of every node but the root: eleven folders below C:\.
        const std::vector<std::string> sets = w.Paths("set", "D", mark);
        ASSERT_EQ(sets.size(), 11u) << room;
        // With room for one name only, the refused names are given again at later steps.
        ExpectNamedAheadInOrder(w, "D", mark, room == 1 ? 5 : 10);
        EXPECT_EQ(w.Paths("name", "F", mark), std::vector<std::string>{}) << room;
        EXPECT_EQ(w.log.back(), "release F") << room;
        EXPECT_EQ(w.log[w.log.size() - 2], "release D") << room;
    }
}

TEST(ReadAheadNames, AnExpansionNamesItsChildrenOnly)
{
    Window w;
    w.form.Toolbar1_ButtonClick(kOnDiskButton);
    EXPECT_EQ(w.Paths("name", "D"), std::vector<std::string>{}) << "OnDisk reads one folder";
    const size_t mark = w.log.size();
    w.form.TV.Nodes.FindKey("C:\\").SetExpanded(true);
    EXPECT_EQ(w.Paths("name", "D", mark),
              (std::vector<std::string>{"C:\\A\\", "C:\\B\\", "C:\\C\\"}));
    ExpectNamedAheadInOrder(w, "D", mark, 3);
    const size_t second = w.log.size();
    w.form.TV.Nodes.FindKey("C:\\A\\").SetExpanded(true);
    EXPECT_EQ(w.Paths("name", "D", second),
              (std::vector<std::string>{"C:\\A\\A1\\", "C:\\A\\A2\\"}));
}

TEST(ReadAheadNames, FilesNamesEveryFolderItListsInOrder)
{
    for (const size_t room : {size_t{1'000'000}, size_t{3}}) {
        Window w(room);
        w.form.Toolbar1_ButtonClick(kOnDiskButton);
        w.form.Toolbar1_ButtonClick(kExpandButton);
        const size_t mark = w.log.size();
        w.form.File1.SetPattern("*");
        w.form.Toolbar1_ButtonClick(kFilesButton);
        // Node 1, the root, is listed before anything can be named; the other twelve folders are
        // named, and the two file nodes are not.
        EXPECT_EQ(w.Paths("set", "F", mark).size(), 12u) << room;
        ExpectNamedAheadInOrder(w, "F", mark, 11);
        EXPECT_EQ(w.Paths("name", "D", mark), std::vector<std::string>{}) << room;
    }
}

// "*" reads what Expand all reads below the node, down to the deepest level it opens, named as
// Expand all names them; then each opening sets the lister to its node's folder, named ahead of
// it, in the order of the openings. A node with no children is not opened, and nothing below the
// deepest level opened is read.
TEST(ReadAheadNames, TheStarKeyNamesEveryFolderItReadsThenEveryFolderItOpens)
{
    using Paths = std::vector<std::string>;
    const struct {
        uint32_t levels;
        Paths reads;
        Paths openings;
    } cases[] = {
        {100,
         {"C:\\A\\", "C:\\B\\", "C:\\C\\", "C:\\A\\A1\\", "C:\\A\\A2\\", "C:\\B\\B1\\",
          "C:\\B\\B2\\", "C:\\A\\A1\\A11\\", "C:\\A\\A1\\A12\\", "C:\\B\\B1\\B11\\",
          "C:\\B\\B1\\B11\\B111\\"},
         {"C:\\", "C:\\A\\", "C:\\A\\A1\\", "C:\\B\\", "C:\\B\\B1\\", "C:\\B\\B1\\B11\\"}},
        {2,
         {"C:\\A\\", "C:\\B\\", "C:\\C\\", "C:\\A\\A1\\", "C:\\A\\A2\\", "C:\\B\\B1\\",
          "C:\\B\\B2\\"},
         {"C:\\", "C:\\A\\", "C:\\B\\"}},
    };
    for (const auto& c : cases) {
        for (const size_t room : {size_t{1'000'000}, size_t{2}, size_t{1}}) {
            Window w(room);
            w.form.Toolbar1_ButtonClick(kOnDiskButton);
            const size_t mark = w.log.size();
            w.form.OpenEveryNodeBelow(w.form.TV.Nodes.FindKey("C:\\"), c.levels);
            Paths expected = c.reads;
            expected.insert(expected.end(), c.openings.begin(), c.openings.end());
            EXPECT_EQ(w.Paths("set", "D", mark), expected) << c.levels << " levels, room " << room;
            // The openings begin where the top's folder, read by OnDisk, is named or set again.
            const auto openings =
                std::find_if(w.log.begin() + static_cast<std::ptrdiff_t>(mark), w.log.end(),
                             [](const std::string& line) { return line.ends_with(" D C:\\"); });
            const size_t split = static_cast<size_t>(openings - w.log.begin());
            // With little room, some are read unnamed, as under Expand all.
            ExpectNamedAheadInOrder(w, "D", mark, room > 2 ? c.reads.size() : 3, split);
            // With room for one name, the openings' are named all the same, one before each.
            ExpectNamedAheadInOrder(w, "D", split, c.openings.size());
            Paths opened;
            for (int32_t i = 1; i <= w.form.TV.Nodes.Count(); ++i)
                if (w.form.TV.Nodes.Item(i).Expanded())
                    opened.emplace_back(w.form.TV.Nodes.Item(i).Key());
            std::sort(opened.begin(), opened.end());
            Paths sorted = c.openings;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(opened, sorted) << c.levels << " levels, room " << room;
            EXPECT_EQ(w.log.back(), "release F");
        }
    }
}

// Each command that ends the reading (Stop, Clear, closing the window), arriving in the first
// pump of Expand all, releases both listers in that pump: before the walk's own end.
TEST(ReadAheadNames, StopClearAndClosingReleaseTheListersInThePump)
{
    const struct {
        const char* what;
        std::function<void(Window&)> command;
    } cases[] = {
        {"Stop", [](Window& w) { w.form.Toolbar1_ButtonClick(kStopButton); }},
        {"Clear",
         [](Window& w) {
             w.toolkit.messageAnswers.push_back(platform::mb::AnswerYes);
             w.form.Toolbar1_ButtonClick(kClearButton);
         }},
        {"closing", [](Window& w) { w.form.MNfichierQuitter_Click(); }},
    };
    for (const auto& c : cases) {
        Window w;
        w.form.Toolbar1_ButtonClick(kOnDiskButton);
        size_t inPump = 0;
        w.toolkit.DuringPump(1, [&] {
            const size_t before = w.log.size();
            c.command(w);
            inPump = static_cast<size_t>(std::count_if(
                w.log.begin() + static_cast<std::ptrdiff_t>(before), w.log.end(),
                [](const std::string& line) { return line.starts_with("release "); }));
        });
        w.form.Toolbar1_ButtonClick(kExpandButton);
        EXPECT_EQ(inPump, 2u) << c.what;
    }
}

TEST(ReadAheadNames, DeleteForgetsTheSubtreeOfTheDeletedNode)
{
    Window w;
    w.form.Toolbar1_ButtonClick(kOnDiskButton);
    w.form.Toolbar1_ButtonClick(kExpandButton);
    w.form.TV.Nodes.FindKey("C:\\B\\").SetSelected(true);
    const size_t mark = w.log.size();
    w.form.TV_KeyDown(Form1::kKeyDelete, 0);
    EXPECT_EQ(w.Paths("forget", "D", mark), std::vector<std::string>{"C:\\B\\"});
    EXPECT_EQ(w.Paths("forget", "F", mark), std::vector<std::string>{"C:\\B\\"});
    EXPECT_FALSE(w.form.TV.Nodes.FindKey("C:\\B\\B1\\"));
}

}  // namespace
}  // namespace tarvel::testing
