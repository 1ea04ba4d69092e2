// Commands that arrive while the window waits for a listing read ahead, over real folder trees. A
// wait is a pump before the folder is read, so any command may arrive there: whatever arrives,
// nested up to two deep, once OnDisk, Expand all and Files have then run to the end, every folder
// and every matching file of the disk stands in the tree exactly once, in its place; only what lies
// at or below a node a command deleted may be missing; and when the operation has ended, every
// expanded node and its children have their folders read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/wildcard.h"
#include "support/case_names.h"
#include "support/fake_disk.h"
#include "support/held_back_listers.h"
#include "support/quiet_toolkit.h"
#include "support/temp_folder.h"
#include "support/tree_checks.h"

namespace tarvel::testing {
namespace {

constexpr const char* kHitName = "find me";
constexpr const char* kPattern = "*.txt";

struct Shape {
    std::string name;
    std::vector<std::string> folders;  // parents before children
    std::vector<std::string> files;
};

// Folders under one of the last few made, so that the tree runs deep as well as wide, with a
// matching file and another in every third.
Shape RandomShape(const std::string& name, unsigned seed, int count, int window)
{
    std::mt19937 random(seed);
    Shape shape{name, {"f000", "f000/find me"}, {}};
    for (int i = 1; i < count; ++i) {
        const int newest = static_cast<int>(shape.folders.size());
        std::uniform_int_distribution<int> pick(std::max(-1, newest - window), newest - 1);
        const int parent = pick(random);
        const std::string own = "f" + std::to_string(100 + i);
        shape.folders.push_back(parent < 0 ? own : shape.folders[static_cast<size_t>(parent)] + "/" + own);
        if (i % 3 == 0) {
            shape.files.push_back(shape.folders.back() + "/notes.txt");
            shape.files.push_back(shape.folders.back() + "/image.bin");
        }
    }
    return shape;
}

std::vector<Shape> Shapes() { return {RandomShape("deep", 7, 30, 3), RandomShape("wide", 11, 30, 20)}; }

class WaitingWindow;

// Runs the action due in the n-th pump that comes while a listing is awaited; answers Clear's
// question with Yes and Find's prompt with the hit's name.
class WaitingToolkit : public QuietToolkit {
public:
    explicit WaitingToolkit(WaitingWindow& window) : window_(window) {}
    void Pump() override;
    void During(long long n, std::function<void()> action) { actions_[waitPumps + n] = std::move(action); }
    void Cancel() { actions_.clear(); }
    int MessageBox(std::string_view, int style) override
    {
        return (style & 0x7) == platform::mb::YesNo ? platform::mb::AnswerYes : platform::mb::AnswerOk;
    }
    std::optional<std::string> InputBox(std::string_view, std::string_view) override { return kHitName; }

    long long waitPumps = 0;

private:
    WaitingWindow& window_;
    std::map<long long, std::function<void()>> actions_;
};

class WaitingWindow {
public:
    explicit WaitingWindow(const std::string& root)
        : drives(platform::PathStyle::Posix, {root}), files(&directory), heldDirectories(directory),
          heldFiles(files), toolkit(*this), form(toolkit, drives, heldDirectories, heldFiles)
    {
        directory.ReadAheadOfFolders().SetThreads(2);
        files.ReadAheadOfFiles().SetThreads(2);
        form.Form_Load();
        form.File1.SetPattern(kPattern);
    }
    bool Waiting() const { return heldDirectories.held.waiting || heldFiles.held.waiting; }

    FakeDriveLister drives;
    platform::PosixDirectoryLister directory;
    platform::PosixFileLister files;
    HeldBackDirectories heldDirectories;
    HeldBackFiles heldFiles;
    WaitingToolkit toolkit;
    Form1 form;
};

void WaitingToolkit::Pump()
{
    QuietToolkit::Pump();
    if (!window_.Waiting()) return;
    // One pump for each "not yet": the walk's own pumps after it are not in a wait.
    window_.heldDirectories.held.waiting = false;
    window_.heldFiles.held.waiting = false;
    ++waitPumps;
    const auto due = actions_.find(waitPumps);
    if (due == actions_.end()) return;
    const std::function<void()> action = std::move(due->second);
    actions_.erase(due);
    action();
}

enum class Operation { Expansion, ExpandAll, Files };
enum class Command { ExpandAwaited, ExpandAll, OnDisk, Files, FindHit, DeleteAwaited, DeleteParent, Clear, Stop };

const char* NameOf(Operation operation)
{
    switch (operation) {
    case Operation::Expansion: return "expansion of the root";
    case Operation::ExpandAll: return "Expand all";
    case Operation::Files: return "Files";
    }
    return "";
}

const char* NameOf(Command command)
{
    switch (command) {
    case Command::ExpandAwaited: return "Expand of the node awaited";
    case Command::ExpandAll: return "Expand all";
    case Command::OnDisk: return "OnDisk";
    case Command::Files: return "Files";
    case Command::FindHit: return "Find with a hit";
    case Command::DeleteAwaited: return "Delete of the node awaited";
    case Command::DeleteParent: return "Delete of its parent";
    case Command::Clear: return "Clear";
    case Command::Stop: return "Stop";
    }
    return "";
}

constexpr Command kCommands[] = {Command::ExpandAwaited, Command::ExpandAll,     Command::OnDisk,
                                 Command::Files,         Command::FindHit,       Command::DeleteAwaited,
                                 Command::DeleteParent,  Command::Clear,         Command::Stop};
constexpr Command kPumpingCommands[] = {Command::ExpandAwaited, Command::ExpandAll, Command::OnDisk,
                                        Command::Files, Command::FindHit};

void Prepare(WaitingWindow& w, Operation operation)
{
    w.form.Toolbar1_ButtonClick(kOnDiskButton);
    if (operation == Operation::Files) w.form.Toolbar1_ButtonClick(kExpandButton);
}

void Start(WaitingWindow& w, Operation operation)
{
    switch (operation) {
    case Operation::Expansion: w.form.TV.Nodes.Item(1).SetExpanded(true); break;
    case Operation::ExpandAll: w.form.Toolbar1_ButtonClick(kExpandButton); break;
    case Operation::Files: w.form.Toolbar1_ButtonClick(kFilesButton); break;
    }
}

// The keys below which folders may be missing at the end: those of the nodes deleted.
struct Deleted {
    std::vector<std::string> keys;
    bool Covers(const std::string& key) const
    {
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return key.starts_with(k); });
    }
};

// The node whose listing the window waits for: the one it asked about last.
Node Awaited(WaitingWindow& w, Operation operation)
{
    const std::string& path = operation == Operation::Files ? w.heldFiles.held.lastAsked : w.heldDirectories.held.lastAsked;
    return w.form.TV.Nodes.FindKey(path);
}

void Delete(WaitingWindow& w, Node node, Deleted& deleted)
{
    if (!node) return;
    if (!node.Key().empty()) deleted.keys.emplace_back(node.Key());
    node.SetSelected(true);
    w.form.TV_KeyDown(Form1::kKeyDelete, 0);
}

void RunCommand(WaitingWindow& w, Operation operation, Command command, Deleted& deleted)
{
    Form1& form = w.form;
    switch (command) {
    case Command::ExpandAwaited:
        if (const Node node = Awaited(w, operation)) {
            if (node.Expanded()) node.SetExpanded(false);
            if (node) node.SetExpanded(true);
        }
        break;
    case Command::ExpandAll: form.Toolbar1_ButtonClick(kExpandButton); break;
    case Command::OnDisk: form.Toolbar1_ButtonClick(kOnDiskButton); break;
    case Command::Files: form.Toolbar1_ButtonClick(kFilesButton); break;
    case Command::FindHit: form.Toolbar1_ButtonClick(kFindButton); break;
    case Command::DeleteAwaited: Delete(w, Awaited(w, operation), deleted); break;
    case Command::DeleteParent: {
        const Node node = Awaited(w, operation);
        Delete(w, node ? node.Parent() : Node(), deleted);
        break;
    }
    case Command::Clear:
        form.Toolbar1_ButtonClick(kClearButton);
        deleted.keys.emplace_back("");
        break;
    case Command::Stop: form.Toolbar1_ButtonClick(kStopButton); break;
    }
}

void CheckAgainstDisk(tree::Tree& tv, const std::string& root, const Deleted& deleted, Problems& problems)
{
    DiskContents disk = ReadDisk(root);
    std::erase_if(disk.files, [](const auto& file) { return !platform::MatchesPattern(file.second, kPattern); });
    const DiskContents held = CheckReadTree(tv, root + "/", problems);
    for (const std::string& key : held.folders)
        if (!disk.folders.contains(key)) problems.Add("folder not on disk: " + Printable(key));
    for (const auto& [folder, name] : held.files)
        if (!disk.files.contains({folder, name})) problems.Add("file not on disk: " + Printable(folder + name));
    for (const std::string& key : disk.folders)
        if (!held.folders.contains(key) && !deleted.Covers(key)) problems.Add("folder lost: " + Printable(key));
    for (const auto& [folder, name] : disk.files)
        if (!held.files.contains({folder, name}) && !deleted.Covers(folder))
            problems.Add("file lost: " + Printable(folder + name));
}

// What must hold whenever no command runs: every expanded node has its own folder read, and each
// of its children with a folder has that folder read, one level ahead of the user.
void CheckExpandedReadAhead(tree::Tree& tv, Problems& problems)
{
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        if (!node.Expanded()) continue;
        if (node.HasKey() && !node.FolderRead()) problems.Add("expanded, its folder unread: " + Printable(node.Key()));
        for (Node child = node.Child(); child; child = child.Next())
            if (child.HasKey() && !child.FolderRead())
                problems.Add("under an expanded node, its folder unread: " + Printable(child.Key()));
    }
}

struct Case {
    size_t shape;
    Operation operation;
};

void PrintTo(const Case& c, std::ostream* out) { *out << Shapes()[c.shape].name << ", " << NameOf(c.operation); }

class CommandsDuringWaitsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const Shape& shape = shapes_[GetParam().shape];
        root_ = disk_ / "disk";
        disk_.Folder("disk");
        for (const std::string& folder : shape.folders) disk_.Folder("disk/" + folder);
        for (const std::string& file : shape.files) disk_.File("disk/" + file);
    }

    // How many pumps in waits the operation takes with nothing arriving.
    long long WaitsAlone(Operation operation)
    {
        WaitingWindow w(root_);
        Prepare(w, operation);
        const long long before = w.toolkit.waitPumps;
        Start(w, operation);
        return w.toolkit.waitPumps - before;
    }

    std::vector<std::string> Scenario(Operation operation, long long at, Command first, std::optional<Command> second)
    {
        WaitingWindow w(root_);
        Prepare(w, operation);
        Deleted deleted;
        w.toolkit.During(at, [&] {
            if (second) w.toolkit.During(1, [&] { RunCommand(w, operation, *second, deleted); });
            RunCommand(w, operation, first, deleted);
        });
        Start(w, operation);
        Problems problems;
        CheckExpandedReadAhead(w.form.TV, problems);
        w.toolkit.Cancel();
        w.heldDirectories.held.holds = 0;
        w.heldFiles.held.holds = 0;
        for (const int button : {kOnDiskButton, kExpandButton, kFilesButton}) w.form.Toolbar1_ButtonClick(button);
        CheckAgainstDisk(w.form.TV, root_, deleted, problems);
        return problems.List();
    }

    const std::vector<Shape> shapes_ = Shapes();
    TempFolder disk_;
    std::string root_;
};

TEST_P(CommandsDuringWaitsTest, NoFolderLostNoneTwiceWhateverArrivesWhileAListingIsAwaited)
{
    const Operation operation = GetParam().operation;
    const long long waits = WaitsAlone(operation);
    ASSERT_GE(waits, 1) << "the operation never waits";
    for (const long long at : {1LL, std::max(1LL, waits / 2), waits}) {
        for (const Command first : kCommands) {
            const std::string where = std::string(NameOf(first)) + " in wait " + std::to_string(at) + " of " +
                                      std::to_string(waits);
            for (const std::string& problem : Scenario(operation, at, first, std::nullopt))
                ADD_FAILURE() << where << ": " << problem;
            if (std::find(std::begin(kPumpingCommands), std::end(kPumpingCommands), first) ==
                std::end(kPumpingCommands))
                continue;
            for (const Command second : kCommands)
                for (const std::string& problem : Scenario(operation, at, first, second))
                    ADD_FAILURE() << where << ", then " << NameOf(second) << " in its first wait: " << problem;
        }
    }
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (size_t shape = 0; shape < Shapes().size(); ++shape)
        for (const Operation operation : {Operation::Expansion, Operation::ExpandAll, Operation::Files})
            cases.push_back({shape, operation});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Waits, CommandsDuringWaitsTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return CaseName(Shapes()[info.param.shape].name + " " + NameOf(info.param.operation));
                         });

// A Stop while Expand all waits on a folder that never comes (a stalled disk) ends Expand all in
// that wait: the node whose walk it cut is unexplored again, and its next expansion reads the
// children left. An expansion the user asked for is not cut: it goes on waiting, the window
// pumping, until the listing comes.
TEST(StopDuringAWait, EndsExpandAllThereButNotAnExpansion)
{
    TempFolder disk;
    for (const char* folder : {"disk", "disk/a", "disk/a/x", "disk/a/y", "disk/a/y/inner", "disk/a/z", "disk/b"})
        disk.Folder(folder);
    const std::string root = disk / "disk";
    for (const bool expansion : {false, true}) {
        WaitingWindow w(root);
        w.heldDirectories.held.holds = 0;
        w.form.Toolbar1_ButtonClick(kOnDiskButton);
        if (expansion) w.form.TV.Nodes.Item(1).SetExpanded(true);  // which reads a's folder
        w.heldDirectories.held.holdForever = root + "/a/y/";
        w.toolkit.During(3, [&] { w.form.Toolbar1_ButtonClick(kStopButton); });
        // The stalled folder comes back, late, should the wait not end.
        w.toolkit.During(50, [&] { w.heldDirectories.held.holdForever.clear(); });
        const Node a = w.form.TV.Nodes.FindKey(root + "/a/");
        ASSERT_TRUE(a);
        if (expansion) {
            a.SetExpanded(true);
            EXPECT_EQ(w.toolkit.waitPumps, 50) << "waited until the listing came";
            EXPECT_TRUE(w.form.TV.Nodes.FindKey(root + "/a/y/inner/"));
        } else {
            w.form.Toolbar1_ButtonClick(kExpandButton);
            EXPECT_EQ(w.toolkit.waitPumps, 3) << "ended in the wait the Stop came in";
            EXPECT_EQ(a.GetTag(), tree::Tag::None) << "to be explored again";
            EXPECT_FALSE(w.form.TV.Nodes.FindKey(root + "/a/y/inner/"));
            w.heldDirectories.held.holdForever.clear();
            a.SetExpanded(true);
            EXPECT_TRUE(w.form.TV.Nodes.FindKey(root + "/a/y/inner/"));
        }
        Problems problems;
        CheckExpandedReadAhead(w.form.TV, problems);
        EXPECT_EQ(problems.List(), std::vector<std::string>{}) << expansion;
    }
}

}  // namespace
}  // namespace tarvel::testing
