// Commands that arrive in the pumps of the operations that read the disk, nested up to two deep,
// over real folder trees. Whatever arrives, and wherever, once OnDisk, Expand all and Files have
// then run to the end, every folder and every matching file of the disk stands in the tree
// exactly once, in its place, and nothing else does; only what lies at or below a node a command
// deleted may be missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/posix/posix_listers.h"
#include "support/quiet_toolkit.h"
#include "platform/wildcard.h"
#include "support/case_names.h"
#include "support/fake_disk.h"
#include "support/temp_folder.h"
#include "support/tree_checks.h"

namespace tarvel::testing {
namespace {

// The folder a hit of the nested Find names: no temporary path holds a space.
constexpr const char* kHitName = "find me";
constexpr const char* kPattern = "*.txt";

// --- The disks --------------------------------------------------------------------------------

struct Shape {
    std::string name;
    std::vector<std::string> folders;  // each below the root, parents before children
    std::vector<std::string> files;
};

// A tree of that many folders, each under one of the last few made, so that it runs deep as
// well as wide; a file that matches and one that does not in every third folder.
Shape RandomShape(const std::string& name, unsigned seed, int count, int window)
{
    std::mt19937 random(seed);
    Shape shape{name, {"f000", "f000/find me"}, {}};
    for (int i = 1; i < count; ++i) {
        const int newest = static_cast<int>(shape.folders.size());
        std::uniform_int_distribution<int> pick(std::max(-1, newest - window), newest - 1);
        const int parent = pick(random);
        char own[16];
        std::snprintf(own, sizeof own, "f%03d", i);
        shape.folders.push_back(parent < 0 ? own : shape.folders[static_cast<size_t>(parent)] + "/" + own);
        if (i % 3 == 0) {
            shape.files.push_back(shape.folders.back() + "/notes.txt");
            shape.files.push_back(shape.folders.back() + "/image.bin");
        }
    }
    return shape;
}

std::vector<Shape> Shapes()
{
    return {
        {"three_b", {"A", "A/b1", "A/b1/c", "A/b2", "A/b2/c", "A/b3", "A/b3/c", "A/find me"},
         {"A/b2/c/x.txt", "A/b1/y.bin", "A/b3/z.txt"}},
        {"X_Y_Z", {"X", "X/c", "X/c/d", "Y", "Y/c", "Y/c/d", "Y/find me", "Z", "Z/c", "Z/c/d"},
         {"X/c/d/a.txt", "Z/c/b.txt"}},
        RandomShape("random_deep", 7, 45, 3),
        RandomShape("random_wide", 11, 45, 25),
    };
}

// --- The window -------------------------------------------------------------------------------

// A toolkit that runs scheduled commands in given pumps, answers Clear's question with Yes and
// Find's prompt with the hit's name.
class SchedulingToolkit : public QuietToolkit {
public:
    void Pump() override
    {
        QuietToolkit::Pump();
        const auto due = actions_.find(pumps);
        if (due == actions_.end()) return;
        const std::function<void()> action = std::move(due->second);
        actions_.erase(due);
        action();
    }
    // Runs the action in the n-th pump from now (1: the next one).
    void During(long long n, std::function<void()> action) { actions_[pumps + n] = std::move(action); }
    void Cancel() { actions_.clear(); }
    int MessageBox(std::string_view, int style) override
    {
        return (style & 0x7) == platform::mb::YesNo ? platform::mb::AnswerYes : platform::mb::AnswerOk;
    }
    std::optional<std::string> InputBox(std::string_view, std::string_view) override { return kHitName; }

private:
    std::map<long long, std::function<void()>> actions_;
};

struct ReadingWindow {
    explicit ReadingWindow(const std::string& root)
        : drives(platform::PathStyle::Posix, {root}), files(&directory),
          form(toolkit, drives, directory, files)
    {
        form.Form_Load();
        form.File1.SetPattern(kPattern);
    }
    FakeDriveLister drives;
    platform::PosixDirectoryLister directory;
    platform::PosixFileLister files;
    SchedulingToolkit toolkit;
    Form1 form;
};

// --- Operations and commands ------------------------------------------------------------------

enum class Operation { OnDisk, Expansion, ExpandAll, Files, Find };
enum class Command { ExpandCurrent, ExpandAll, OnDisk, Files, FindHit, DeleteCurrent, DeleteParent, Clear, Stop };

const char* NameOf(Operation operation)
{
    switch (operation) {
    case Operation::OnDisk: return "OnDisk";
    case Operation::Expansion: return "expansion of the root";
    case Operation::ExpandAll: return "Expand all";
    case Operation::Files: return "Files";
    case Operation::Find: return "Find";
    }
    return "";
}

const char* NameOf(Command command)
{
    switch (command) {
    case Command::ExpandCurrent: return "Expand of the node being read";
    case Command::ExpandAll: return "Expand all";
    case Command::OnDisk: return "OnDisk";
    case Command::Files: return "Files";
    case Command::FindHit: return "Find with a hit";
    case Command::DeleteCurrent: return "Delete of the node being read";
    case Command::DeleteParent: return "Delete of its parent";
    case Command::Clear: return "Clear";
    case Command::Stop: return "Stop";
    }
    return "";
}

constexpr Command kCommands[] = {Command::ExpandCurrent, Command::ExpandAll, Command::OnDisk,
                                 Command::Files,         Command::FindHit,   Command::DeleteCurrent,
                                 Command::DeleteParent,  Command::Clear,     Command::Stop};
// The commands that pump, in which a second one can arrive.
constexpr Command kPumpingCommands[] = {Command::ExpandCurrent, Command::ExpandAll, Command::OnDisk,
                                        Command::Files, Command::FindHit};

// What the operation needs done before it, with nothing arriving.
void Prepare(ReadingWindow& w, Operation operation)
{
    if (operation == Operation::OnDisk) return;
    w.form.Toolbar1_ButtonClick(kOnDiskButton);
    if (operation == Operation::Files) w.form.Toolbar1_ButtonClick(kExpandButton);
}

void Start(ReadingWindow& w, Operation operation)
{
    Form1& form = w.form;
    switch (operation) {
    case Operation::OnDisk: form.Toolbar1_ButtonClick(kOnDiskButton); break;
    case Operation::Expansion: form.TV.Nodes.Item(1).SetExpanded(true); break;
    case Operation::ExpandAll: form.Toolbar1_ButtonClick(kExpandButton); break;
    case Operation::Files: form.Toolbar1_ButtonClick(kFilesButton); break;
    case Operation::Find: form.Toolbar1_ButtonClick(kFindButton); break;
    }
}

// The node being worked at: the folder the directory lister (or, for Files, the file lister)
// points at, or the node the search is at.
Node Current(ReadingWindow& w, Operation operation)
{
    tree::NodeCollection& nodes = w.form.TV.Nodes;
    if (operation == Operation::Find) return nodes.Item(w.form.SearchIndex);
    const std::string& path = operation == Operation::Files ? w.files.Path() : w.directory.Path();
    if (const Node node = nodes.FindKey(path)) return node;
    return nodes.FindKey(path + "/");
}

// The keys below which folders may be missing at the end: those of the nodes deleted.
struct Deleted {
    std::vector<std::string> keys;
    bool Covers(const std::string& key) const
    {
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return key.starts_with(k); });
    }
};

void Delete(ReadingWindow& w, Node node, Deleted& deleted)
{
    if (!node) return;
    // A node without a key (a file node) takes no folder with it; Files lists its file again.
    if (!node.Key().empty()) deleted.keys.emplace_back(node.Key());
    node.SetSelected(true);
    w.form.TV_KeyDown(Form1::kKeyDelete, 0);
}

void RunCommand(ReadingWindow& w, Operation operation, Command command, Deleted& deleted)
{
    Form1& form = w.form;
    switch (command) {
    case Command::ExpandCurrent:
        if (const Node node = Current(w, operation)) {
            if (node.Expanded()) node.SetExpanded(false);
            if (node) node.SetExpanded(true);
        }
        break;
    case Command::ExpandAll: form.Toolbar1_ButtonClick(kExpandButton); break;
    case Command::OnDisk: form.Toolbar1_ButtonClick(kOnDiskButton); break;
    case Command::Files: form.Toolbar1_ButtonClick(kFilesButton); break;
    case Command::FindHit: form.Toolbar1_ButtonClick(kFindButton); break;
    case Command::DeleteCurrent: Delete(w, Current(w, operation), deleted); break;
    case Command::DeleteParent: {
        const Node node = Current(w, operation);
        Delete(w, node ? node.Parent() : Node(), deleted);
        break;
    }
    case Command::Clear:
        form.Toolbar1_ButtonClick(kClearButton);
        deleted.keys.emplace_back("");  // everything
        break;
    case Command::Stop: form.Toolbar1_ButtonClick(kStopButton); break;
    }
}

// --- The check --------------------------------------------------------------------------------

// What is wrong with the tree against the disk: a folder or file missing (but below a deleted
// node), one twice, one not on the disk, one under the wrong parent.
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

// --- The table --------------------------------------------------------------------------------

struct Case {
    size_t shape;
    Operation operation;
};

void PrintTo(const Case& c, std::ostream* out) { *out << Shapes()[c.shape].name << ", " << NameOf(c.operation); }

class CommandsDuringReadsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const Shape& shape = shapes_[GetParam().shape];
        root_ = disk_ / "disk";
        disk_.Folder("disk");
        for (const std::string& folder : shape.folders) disk_.Folder("disk/" + folder);
        for (const std::string& file : shape.files) disk_.File("disk/" + file);
    }

    // How many pumps the operation takes with nothing arriving.
    long long PumpsAlone(Operation operation)
    {
        ReadingWindow w(root_);
        Prepare(w, operation);
        const long long before = w.toolkit.pumps;
        Start(w, operation);
        return w.toolkit.pumps - before;
    }

    // The operation with the first command arriving in its pump at, the second (if any) in the
    // first pump of the first; then everything read to the end and held against the disk.
    std::vector<std::string> Scenario(Operation operation, long long at, Command first,
                                      std::optional<Command> second)
    {
        ReadingWindow w(root_);
        Prepare(w, operation);
        Deleted deleted;
        w.toolkit.During(at, [&] {
            if (second) w.toolkit.During(1, [&] { RunCommand(w, operation, *second, deleted); });
            RunCommand(w, operation, first, deleted);
        });
        Start(w, operation);
        w.toolkit.Cancel();
        for (const int button : {kOnDiskButton, kExpandButton, kFilesButton}) w.form.Toolbar1_ButtonClick(button);
        Problems problems;
        CheckAgainstDisk(w.form.TV, root_, deleted, problems);
        return problems.List();
    }

    const std::vector<Shape> shapes_ = Shapes();
    TempFolder disk_;
    std::string root_;
};

TEST_P(CommandsDuringReadsTest, NoFolderLostNoneTwiceWhateverArrivesInAPump)
{
    const Operation operation = GetParam().operation;
    const long long pumps = PumpsAlone(operation);
    ASSERT_GE(pumps, 1) << "the operation does not pump";
    for (const long long at : {1LL, std::max(1LL, pumps / 2), pumps}) {
        for (const Command first : kCommands) {
            const std::string where = std::string(NameOf(first)) + " in pump " + std::to_string(at) + " of " +
                                      std::to_string(pumps);
            for (const std::string& problem : Scenario(operation, at, first, std::nullopt))
                ADD_FAILURE() << where << ": " << problem;
            if (std::find(std::begin(kPumpingCommands), std::end(kPumpingCommands), first) ==
                std::end(kPumpingCommands))
                continue;
            for (const Command second : kCommands)
                for (const std::string& problem : Scenario(operation, at, first, second))
                    ADD_FAILURE() << where << ", then " << NameOf(second) << " in its first pump: " << problem;
        }
    }
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (size_t shape = 0; shape < Shapes().size(); ++shape)
        for (const Operation operation : {Operation::OnDisk, Operation::Expansion, Operation::ExpandAll,
                                          Operation::Files, Operation::Find})
            cases.push_back({shape, operation});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Reads, CommandsDuringReadsTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return CaseName(Shapes()[info.param.shape].name + " " + NameOf(info.param.operation));
                         });

}  // namespace
}  // namespace tarvel::testing
