// Commands that arrive in the pumps of the operations that read the disk, nested up to three
// deep, over real folder trees, with a second drive and with folders made and removed on the disk
// meanwhile; and commands that arrive while the window waits for a listing read ahead, which the
// test holds back (a wait is a pump before the folder is read). Three things must hold whatever
// arrives, and wherever:
// - every listing the window takes is of a folder whose node is there and not read yet (but a
//   drive's root, which OnDisk reads again): no folder is read twice, none without its node;
// - at every quiet moment (after each command of the user's that ran on its own) every expanded
//   node has its own folder read, and each of its folder children read one level ahead;
// - once OnDisk, Expand all and Files have then run to the end, every folder and every matching
//   file of the disk stands in the tree exactly once, in its place, and nothing else does; only
//   what lies at or below a node a command deleted, edited or left behind may be missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/disk_reading/posix_listers.h"
#include "platform/catalogue_files/posix_text_files.h"
#include "platform/wildcard.h"
#include "support/case_names.h"
#include "support/fake_disk.h"
#include "support/file_bytes.h"
#include "support/held_back_listers.h"
#include "support/quiet_toolkit.h"
#include "support/temp_folder.h"
#include "support/tree_checks.h"

namespace tarvel::testing {
namespace {

// The folder a hit of the nested Find names: no temporary path holds a space.
constexpr const char* kHitName = "find me";
constexpr const char* kPattern = "*.txt";
// What the file filter command is answered with; the final listing goes back to kPattern.
constexpr const char* kOtherPattern = "*.BIN";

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
        shape.folders.push_back(
            parent < 0 ? own : shape.folders[static_cast<size_t>(parent)] + "/" + own);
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
        {"three_b",
         {"A", "A/b1", "A/b1/c", "A/b2", "A/b2/c", "A/b3", "A/b3/c", "A/find me"},
         {"A/b2/c/x.txt", "A/b1/y.bin", "A/b3/z.txt"}},
        {"X_Y_Z",
         {"X", "X/c", "X/c/d", "Y", "Y/c", "Y/c/d", "Y/find me", "Z", "Z/c", "Z/c/d"},
         {"X/c/d/a.txt", "Z/c/b.txt"}},
        RandomShape("random_deep", 7, 45, 3),
        RandomShape("random_wide", 11, 45, 25),
    };
}

// The second drive, the same in every case.
const Shape kSecondDrive{"second", {"P", "P/q", "P/q/r", "S"}, {"P/q/w.txt", "S/v.bin"}};

void MakeShape(const std::string& root, const Shape& shape)
{
    std::filesystem::create_directory(root);
    for (const std::string& folder : shape.folders)
        std::filesystem::create_directory(root + "/" + folder);
    for (const std::string& file : shape.files) WriteBytes(root + "/" + file, "");
}

// --- The listers ------------------------------------------------------------------------------

// The folder's key: its path with one "/" after it.
std::string KeyOf(const std::string& path) { return path.ends_with('/') ? path : path + '/'; }

// The directory lister of the real disk, holding the window to reading each folder once: every
// listing the window takes (its ListCount) must be of a folder whose node is there and not read
// yet, but a drive's root.
class OnceReadingLister : public platform::DirectoryLister {
public:
    OnceReadingLister(std::set<std::string> roots, Problems& problems)
        : roots_(std::move(roots)), problems_(problems)
    {
    }
    void Watch(tree::NodeCollection& nodes) { nodes_ = &nodes; }

    platform::PathStyle Style() const override { return platform::PathStyle::Posix; }
    const std::string& Path() const override { return real.Path(); }
    int32_t ListCount() override
    {
        if (fresh_) CheckReadOnce();
        fresh_ = false;
        return real.ListCount();
    }
    std::string List(int32_t i) override { return real.List(i); }
    bool ReadAhead(std::string_view path) override { return real.ReadAhead(path); }
    bool AwaitReadAhead(std::string_view path, std::chrono::milliseconds wait) override
    {
        return real.AwaitReadAhead(path, wait) && held.Ask(path);
    }
    void ForgetReadAhead(std::string_view key) override { real.ForgetReadAhead(key); }
    void ReleaseHeldFolder() override { real.ReleaseHeldFolder(); }

    platform::PosixDirectoryLister real{std::unordered_set<std::string>()};
    HeldBack held;  // holds back no listing unless told to

protected:
    bool Open(std::string_view path) override
    {
        held.waiting = false;
        if (!real.SetPath(path)) return false;
        fresh_ = true;
        return true;
    }

private:
    void CheckReadOnce()
    {
        const std::string key = KeyOf(real.Path());
        if (!nodes_ || roots_.contains(key)) return;
        const Node node = nodes_->FindKey(key);
        if (!node)
            problems_.Add("read with no node: " + Printable(key));
        else if (node.FolderRead())
            problems_.Add("read again: " + Printable(key));
    }

    std::set<std::string> roots_;
    Problems& problems_;
    tree::NodeCollection* nodes_ = nullptr;
    bool fresh_ = false;
};

// --- The window -------------------------------------------------------------------------------

// A toolkit that runs scheduled commands in given pumps, answers Clear's question with Yes,
// Find's prompt with the hit's name and the file filter's with the other pattern.
class SchedulingToolkit : public QuietToolkit {
public:
    void Pump() override
    {
        QuietToolkit::Pump();
        if (waiting && waiting()) {
            ++waitPumps;
            const auto due = waitActions_.find(waitPumps);
            if (due != waitActions_.end()) {
                const std::function<void()> action = std::move(due->second);
                waitActions_.erase(due);
                action();
            }
        }
        const auto due = actions_.find(pumps);
        if (due == actions_.end()) return;
        const std::function<void()> action = std::move(due->second);
        actions_.erase(due);
        action();
    }
    // Runs the action in the n-th pump from now (1: the next one).
    void During(long long n, std::function<void()> action)
    {
        actions_[pumps + n] = std::move(action);
    }
    // Runs the action in the n-th pump from now that comes while a listing is awaited.
    void DuringWait(long long n, std::function<void()> action)
    {
        waitActions_[waitPumps + n] = std::move(action);
    }
    void Cancel()
    {
        actions_.clear();
        waitActions_.clear();
    }
    int MessageBox(std::string_view, int style) override
    {
        return (style & 0x7) == platform::mb::YesNo ? platform::mb::AnswerYes
                                                    : platform::mb::AnswerOk;
    }
    std::optional<std::string> InputBox(std::string_view prompt, std::string_view) override
    {
        return prompt.starts_with("Entrer") ? kOtherPattern : kHitName;
    }

    // Whether the window waits for a listing held back now, the wait then taken as seen: one
    // pump for each listing held back.
    std::function<bool()> waiting;
    long long waitPumps = 0;

private:
    std::map<long long, std::function<void()>> actions_;
    std::map<long long, std::function<void()>> waitActions_;
};

// Save and Open are among the commands: the window's catalogues go through the system's text files.
struct ReadingWindow {
    ReadingWindow(const std::string& root, const std::string& secondRoot, Problems& readProblems)
        : drives(platform::PathStyle::Posix, {root, secondRoot}),
          directory({KeyOf(root), KeyOf(secondRoot)}, readProblems), files(&directory.real),
          heldFiles(files), form(toolkit, drives, directory, heldFiles, platform::SystemTextFiles())
    {
        directory.Watch(form.TV.Nodes);
        directory.held.holds = 0;
        heldFiles.held.holds = 0;
        toolkit.waiting = [this] {
            const bool waits = directory.held.waiting || heldFiles.held.waiting;
            directory.held.waiting = heldFiles.held.waiting = false;
            return waits;
        };
        // Two workers read ahead as many do, and the thousands of scenarios start fewer threads.
        directory.real.ReadAheadOfFolders().SetThreads(2);
        files.ReadAheadOfFiles().SetThreads(2);
        form.Form_Load();
        form.CBdrive.listIndex = 0;
        form.File1.SetPattern(kPattern);
    }
    // The first ask for each listing is answered "not yet": the window waits for every folder.
    void HoldBack(bool hold) { directory.held.holds = heldFiles.held.holds = hold ? 1 : 0; }

    FakeDriveLister drives;
    OnceReadingLister directory;
    platform::PosixFileLister files;
    HeldBackFiles heldFiles;
    SchedulingToolkit toolkit;
    Form1 form;
};

// --- Operations and commands ------------------------------------------------------------------

enum class Operation { OnDisk, Expansion, ExpandAll, Files, Find, StarKey };
enum class Command {
    ExpandCurrent,
    ExpandAll,
    OnDisk,
    Files,
    FindHit,
    Next,
    SecondDrive,
    DeleteCurrent,
    DeleteParent,
    Clear,
    Stop,
    EditLabel,
    Open,
    Save,
    FileFilter,
    Click,
    MakeFolder,
    RemoveFolder
};

const char* NameOf(Operation operation)
{
    switch (operation) {
    case Operation::OnDisk: return "OnDisk";
    case Operation::Expansion: return "expansion of the root";
    case Operation::ExpandAll: return "Expand all";
    case Operation::Files: return "Files";
    case Operation::Find: return "Find";
    case Operation::StarKey: return "the star key on the root";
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
    case Command::Next: return "Next";
    case Command::SecondDrive: return "OnDisk of the second drive";
    case Command::DeleteCurrent: return "Delete of the node being read";
    case Command::DeleteParent: return "Delete of its parent";
    case Command::Clear: return "Clear";
    case Command::Stop: return "Stop";
    case Command::EditLabel: return "a label edit of the node being read";
    case Command::Open: return "Open of a catalogue";
    case Command::Save: return "Save";
    case Command::FileFilter: return "File filter";
    case Command::Click: return "a click on the node being read";
    case Command::MakeFolder: return "a folder made on the disk";
    case Command::RemoveFolder: return "a folder removed from the disk";
    }
    return "";
}

constexpr Command kCommands[] = {
    Command::ExpandCurrent, Command::ExpandAll,   Command::OnDisk,      Command::Files,
    Command::FindHit,       Command::Next,        Command::SecondDrive, Command::DeleteCurrent,
    Command::DeleteParent,  Command::Clear,       Command::Stop,        Command::EditLabel,
    Command::Open,          Command::Save,        Command::FileFilter,  Command::Click,
    Command::MakeFolder,    Command::RemoveFolder};
// The commands that pump, in which another one can arrive.
constexpr Command kPumpingCommands[] = {Command::ExpandCurrent, Command::ExpandAll, Command::OnDisk,
                                        Command::Files,         Command::FindHit,   Command::Next,
                                        Command::SecondDrive};

bool Pumps(Command command)
{
    return std::find(std::begin(kPumpingCommands), std::end(kPumpingCommands), command) !=
           std::end(kPumpingCommands);
}

// What the commands did that lets the final check pass over a part of the tree or of the disk.
struct Changes {
    // Keys below which folders may be missing: those of the nodes deleted or edited ("" for all).
    std::vector<std::string> keys;
    // Nodes the check passes over with everything below them: edited labels, catalogues opened.
    std::vector<Node> passedOver;
    // Folders removed from the disk, and folders made where a read may have missed them: their
    // nodes may stand in the tree or not.
    std::vector<std::string> removed;
    std::vector<std::string> madeUnseen;
    bool secondDrive = false;
    bool otherPattern = false;
    int made = 0;

    bool Covers(const std::string& key) const
    {
        const auto below = [&](const std::string& k) { return key.starts_with(k); };
        return std::any_of(keys.begin(), keys.end(), below) || Gone(key) ||
               std::any_of(madeUnseen.begin(), madeUnseen.end(), below);
    }
    bool Gone(const std::string& key) const
    {
        return std::any_of(removed.begin(), removed.end(),
                           [&](const std::string& k) { return key.starts_with(k); });
    }
    bool PassesOver(Node node) const
    {
        for (; node; node = node.Parent())
            if (std::find(passedOver.begin(), passedOver.end(), node) != passedOver.end())
                return true;
        return false;
    }
};

// What the operation needs done before it, with nothing arriving.
std::vector<std::function<void(Form1&)>> Preparation(Operation operation)
{
    std::vector<std::function<void(Form1&)>> steps;
    if (operation == Operation::OnDisk) return steps;
    steps.push_back([](Form1& form) { form.Toolbar1_ButtonClick(kOnDiskButton); });
    if (operation == Operation::Files)
        steps.push_back([](Form1& form) { form.Toolbar1_ButtonClick(kExpandButton); });
    return steps;
}

// "*" opens every level of these disks.
constexpr uint32_t kEveryLevel = 4096;

void Start(ReadingWindow& w, Operation operation)
{
    Form1& form = w.form;
    switch (operation) {
    case Operation::OnDisk: form.Toolbar1_ButtonClick(kOnDiskButton); break;
    case Operation::Expansion: form.TV.Nodes.Item(1).SetExpanded(true); break;
    case Operation::ExpandAll: form.Toolbar1_ButtonClick(kExpandButton); break;
    case Operation::Files: form.Toolbar1_ButtonClick(kFilesButton); break;
    case Operation::Find: form.Toolbar1_ButtonClick(kFindButton); break;
    case Operation::StarKey: form.OpenEveryNodeBelow(form.TV.Nodes.Item(1), kEveryLevel); break;
    }
}

// The node being worked at: the folder the directory lister (or, for Files, the file lister)
// points at, or the node the search is at.
Node Current(ReadingWindow& w, Operation operation)
{
    tree::NodeCollection& nodes = w.form.TV.Nodes;
    if (operation == Operation::Find) return nodes.Item(w.form.SearchIndex);
    const std::string& path = operation == Operation::Files ? w.files.Path() : w.directory.Path();
    return nodes.FindKey(KeyOf(path));
}

void Delete(ReadingWindow& w, Node node, Changes& changes)
{
    if (!node) return;
    // A node without a key (a file node) takes no folder with it; Files lists its file again.
    if (node.HasKey()) changes.keys.emplace_back(node.Key());
    node.SetSelected(true);
    w.form.TV_KeyDown(Form1::kKeyDelete, 0);
}

// The folder a change on the disk goes to: that of the node after the current one among its
// siblings, which the walk has still to read, or else the current one's own; below a drive's
// root, that of its first child. Never a root.
std::string FolderToChange(ReadingWindow& w, Operation operation)
{
    const Node current = Current(w, operation);
    if (!current || !current.HasKey()) return {};
    Node target = current.Parent() ? current.Next() : current.Child();
    while (target && !target.HasKey()) target = target.Next();
    if (!target && current.Parent()) target = current;
    if (!target) return {};
    return std::string(target.Key());
}

struct Paths {
    std::string root;       // of the first drive
    std::string catalogue;  // the catalogue Open opens
    std::string saved;      // where Save writes
};

void RunCommand(ReadingWindow& w, Operation operation, Command command, const Paths& paths,
                Changes& changes, Problems& problems)
{
    Form1& form = w.form;
    tree::NodeCollection& nodes = form.TV.Nodes;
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
    case Command::Next: form.Toolbar1_ButtonClick(kNextButton); break;
    case Command::SecondDrive: {
        // Chosen in the drive list for as long as this OnDisk runs: an OnDisk nested in it reads
        // the second drive again.
        const int chosen = form.CBdrive.listIndex;
        form.CBdrive.listIndex = 1;
        changes.secondDrive = true;
        form.Toolbar1_ButtonClick(kOnDiskButton);
        form.CBdrive.listIndex = chosen;
        break;
    }
    case Command::DeleteCurrent: Delete(w, Current(w, operation), changes); break;
    case Command::DeleteParent: {
        const Node node = Current(w, operation);
        Delete(w, node ? node.Parent() : Node(), changes);
        break;
    }
    case Command::Clear:
        form.Toolbar1_ButtonClick(kClearButton);
        changes.keys.emplace_back("");  // everything
        break;
    case Command::Stop: form.Toolbar1_ButtonClick(kStopButton); break;
    case Command::EditLabel:
        if (const Node node = Current(w, operation); node && node.HasKey()) {
            changes.keys.emplace_back(node.Key());
            changes.passedOver.push_back(node);
            nodes.EditLabel(node.Id(), "edited");
            if (node.HasKey()) problems.Add("the edited label kept its key");
        }
        break;
    case Command::Open:
        w.toolkit.fileAnswer = paths.catalogue;
        form.Toolbar1_ButtonClick(kOpenButton);
        changes.keys.emplace_back("");
        for (Node top = nodes.Item(1); top; top = top.Next()) changes.passedOver.push_back(top);
        if (nodes.Count() != 2 || form.OnDiskMode)
            problems.Add("Open did not give the catalogue, off line");
        break;
    case Command::Save: {
        w.toolkit.fileAnswer = paths.saved;
        form.Toolbar1_ButtonClick(kSaveButton);
        const std::string saved = ReadBytes(paths.saved);
        if (std::count(saved.begin(), saved.end(), '\n') != nodes.Count())
            problems.Add("Save wrote another number of lines than the tree has nodes");
        break;
    }
    case Command::FileFilter:
        form.MNfichierEXE_Click();
        changes.otherPattern = true;
        if (form.File1.Pattern() != kOtherPattern)
            problems.Add("the file filter did not change the pattern");
        break;
    case Command::Click:
        if (const Node node = Current(w, operation)) form.TV_NodeClick(node);
        break;
    case Command::MakeFolder: {
        // One in the drive's root, which the next OnDisk reads again: it must be read, its file
        // listed.
        const std::string name = "made" + std::to_string(++changes.made);
        std::filesystem::create_directory(paths.root + "/" + name);
        WriteBytes(paths.root + "/" + name + "/new.txt", "");
        // One where the walk reads next, which a listing read ahead may not hold, and which no
        // read meets again once the folder around it has been read.
        if (const std::string folder = FolderToChange(w, operation); !folder.empty()) {
            std::filesystem::create_directory(folder + name);
            changes.madeUnseen.push_back(folder + name + "/");
        }
        break;
    }
    case Command::RemoveFolder:
        if (const std::string folder = FolderToChange(w, operation); !folder.empty()) {
            std::filesystem::remove_all(folder);
            changes.removed.push_back(folder);
        }
        break;
    }
}

// --- The checks -------------------------------------------------------------------------------

// At a quiet moment: every expanded node with a key has its folder read, and each of its children
// with a key too; but a folder that is gone from the disk cannot be.
void CheckExpandedNodesRead(tree::Tree& tv, const Changes& changes, const std::string& when,
                            Problems& problems)
{
    const auto unread = [&](const Node& node) {
        return node.HasKey() && !node.FolderRead() && !changes.Gone(std::string(node.Key()));
    };
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        if (!node.Expanded() || !node.HasKey()) continue;
        if (unread(node))
            problems.Add(when + ": an expanded node's folder unread: " + Printable(node.Key()));
        for (Node child = node.Child(); child; child = child.Next())
            if (unread(child))
                problems.Add(when +
                             ": a child of an expanded node unread: " + Printable(child.Key()));
    }
}

// What is wrong with the tree against the disks: a node out of its place, a folder or file twice,
// one not on the disk or lost (but below a node deleted or edited, or where the disk changed).
void CheckAgainstDisks(tree::Tree& tv, const std::vector<std::string>& roots,
                       const Changes& changes, Problems& problems)
{
    DiskContents disk;
    for (size_t d = 0; d < roots.size(); ++d) {
        if (d == 1 && !changes.secondDrive) continue;
        DiskContents one = ReadDisk(roots[d]);
        disk.folders.merge(one.folders);
        disk.files.merge(one.files);
    }
    const auto listed = [&](const std::string& name) {
        return platform::MatchesPattern(name, kPattern) ||
               (changes.otherPattern && platform::MatchesPattern(name, kOtherPattern));
    };
    DiskContents held;
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        if (changes.PassesOver(node)) continue;
        const std::string key(node.Key());
        const std::string text(node.Text());
        const Node parent = node.Parent();
        if (!parent) {
            if (std::find(roots.begin(), roots.end(), key.substr(0, key.size() - 1)) ==
                    roots.end() ||
                text != key)
                problems.Add("a top-level node that is no drive: " + Printable(key));
            else if (!held.folders.insert(key).second)
                problems.Add("a drive twice: " + Printable(key));
            continue;
        }
        const std::string parentKey(parent.Key());
        if (parent.GetTag() == tree::Tag::File || parentKey.empty()) {
            problems.Add("a node under a file node: " + Printable(text));
            continue;
        }
        if (node.GetTag() == tree::Tag::File) {
            if (!key.empty()) problems.Add("a file node with a key: " + Printable(key));
            if (!held.files.emplace(parentKey, text).second)
                problems.Add("a file twice: " + Printable(parentKey + text));
            if (!disk.files.contains({parentKey, text}) && !changes.Gone(parentKey))
                problems.Add("a file not on the disk: " + Printable(parentKey + text));
            else if (!listed(text))
                problems.Add("a file no pattern lists: " + Printable(parentKey + text));
            continue;
        }
        if (key != parentKey + text + "/")
            problems.Add("a key that is not the path: " + Printable(key));
        if (!held.folders.insert(key).second) problems.Add("a folder twice: " + Printable(key));
        if (!disk.folders.contains(key) && !changes.Gone(key))
            problems.Add("a folder not on the disk: " + Printable(key));
    }
    for (const std::string& key : disk.folders)
        if (!held.folders.contains(key) && !changes.Covers(key))
            problems.Add("a folder lost: " + Printable(key));
    for (const auto& [folder, name] : disk.files)
        if (platform::MatchesPattern(name, kPattern) && !held.files.contains({folder, name}) &&
            !changes.Covers(folder))
            problems.Add("a file lost: " + Printable(folder + name));
}

// --- The table --------------------------------------------------------------------------------

struct Case {
    size_t shape;
    Operation operation;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << Shapes()[c.shape].name << ", " << NameOf(c.operation);
}

class CommandsDuringReadsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        roots_ = {scratch_ / "disk", scratch_ / "second"};
        paths_ = {roots_[0], scratch_ / "catalogue.TV", scratch_ / "saved.TV"};
        WriteBytes(paths_.catalogue, "Catalogue\t\t\t1\t3\r\nOld\t1\t\t1\t3\r\n");
        MakeDisks();
    }

    void MakeDisks()
    {
        for (const std::string& root : roots_) std::filesystem::remove_all(root);
        MakeShape(roots_[0], shapes_[GetParam().shape]);
        MakeShape(roots_[1], kSecondDrive);
    }

    // How many pumps (or, inWaits, pumps in waits for listings held back) the operation takes
    // with nothing arriving.
    long long PumpsAlone(Operation operation, bool inWaits = false)
    {
        Problems ignored;
        ReadingWindow w(roots_[0], roots_[1], ignored);
        for (const auto& step : Preparation(operation)) step(w.form);
        w.HoldBack(inWaits);
        const long long before = inWaits ? w.toolkit.waitPumps : w.toolkit.pumps;
        Start(w, operation);
        return (inWaits ? w.toolkit.waitPumps : w.toolkit.pumps) - before;
    }

    // The operation with the first command arriving in its pump at, each further one (if any) in
    // the first pump of the one before; inWaits, in the pumps of waits for listings held back.
    // Then everything read to the end and held against the disks, with the listings and the quiet
    // moments checked all along.
    std::vector<std::string> Scenario(Operation operation, long long at,
                                      const std::vector<Command>& commands, bool inWaits = false)
    {
        Problems problems;
        Changes changes;
        {
            ReadingWindow w(roots_[0], roots_[1], problems);
            const auto quiet = [&](const std::string& when) {
                CheckExpandedNodesRead(w.form.TV, changes, when, problems);
            };
            for (const auto& step : Preparation(operation)) {
                step(w.form);
                quiet("after the preparation");
            }
            // Each command schedules the next for the first pump it runs, before it runs itself.
            const auto during = [&](long long n, std::function<void()> action) {
                if (inWaits)
                    w.toolkit.DuringWait(n, std::move(action));
                else
                    w.toolkit.During(n, std::move(action));
            };
            std::function<void(size_t)> run = [&](size_t k) {
                if (k + 1 < commands.size()) during(1, [&run, k] { run(k + 1); });
                RunCommand(w, operation, commands[k], paths_, changes, problems);
            };
            during(at, [&] { run(0); });
            w.HoldBack(inWaits);
            Start(w, operation);
            w.toolkit.Cancel();
            w.HoldBack(false);
            quiet("after the operation");
            w.form.CBdrive.listIndex = 0;
            w.form.File1.SetPattern(kPattern);
            for (const int button : {kOnDiskButton, kExpandButton, kFilesButton}) {
                w.form.Toolbar1_ButtonClick(button);
                quiet("after the final run");
            }
            CheckAgainstDisks(w.form.TV, roots_, changes, problems);
        }
        if (!changes.removed.empty() || changes.made > 0) MakeDisks();
        return problems.List();
    }

    void Expect(Operation operation, long long at, long long pumps,
                const std::vector<Command>& commands, bool inWaits = false)
    {
        const std::string pump = inWaits ? "wait" : "pump";
        std::string where;
        for (const Command command : commands)
            where += (where.empty() ? "" : ", then in its first " + pump + " ") +
                     std::string(NameOf(command));
        where += " in " + pump + " " + std::to_string(at) + " of " + std::to_string(pumps);
        for (const std::string& problem : Scenario(operation, at, commands, inWaits))
            ADD_FAILURE() << where << ": " << problem;
    }

    const std::vector<Shape> shapes_ = Shapes();
    TempFolder scratch_;
    std::vector<std::string> roots_;
    Paths paths_;
};

TEST_P(CommandsDuringReadsTest, NoFolderLostNoneTwiceNoneReadTwiceWhateverArrivesInAPump)
{
    const Operation operation = GetParam().operation;
    const long long pumps = PumpsAlone(operation);
    ASSERT_GE(pumps, 1) << "the operation does not pump";
    for (const long long at : {1LL, std::max(1LL, pumps / 2), pumps}) {
        for (const Command first : kCommands) {
            Expect(operation, at, pumps, {first});
            if (!Pumps(first)) continue;
            for (const Command second : kCommands) Expect(operation, at, pumps, {first, second});
        }
    }
}

// The same with every listing held back once, each command arriving while a listing is awaited.
TEST_P(CommandsDuringReadsTest,
       NoFolderLostNoneTwiceNoneReadTwiceWhateverArrivesWhileAListingIsAwaited)
{
    const Operation operation = GetParam().operation;
    const long long waits = PumpsAlone(operation, true);
    if (operation == Operation::OnDisk || operation == Operation::Find) {
        EXPECT_EQ(waits, 0) << "reads one folder, or none";
        return;
    }
    ASSERT_GE(waits, 1) << "the operation never waits";
    for (const long long at : {1LL, std::max(1LL, waits / 2), waits}) {
        for (const Command first : kCommands) {
            Expect(operation, at, waits, {first}, true);
            if (!Pumps(first)) continue;
            for (const Command second : kCommands)
                Expect(operation, at, waits, {first, second}, true);
        }
    }
}

// Three deep: a pumping command in a pumping command in a pump of the operation, then any: a
// draw of them from a fixed seed, another for every case (all 882 of them in each of the three
// places would take minutes).
TEST_P(CommandsDuringReadsTest, ThreeDeepNoFolderLostNoneTwiceNoneReadTwice)
{
    const Operation operation = GetParam().operation;
    const long long pumps = PumpsAlone(operation);
    ASSERT_GE(pumps, 1) << "the operation does not pump";
    std::mt19937 random(
        20260101 + static_cast<unsigned>(GetParam().shape * 10 + static_cast<size_t>(operation)));
    const auto pick = [&](const auto& commands) {
        return commands[random() % std::size(commands)];
    };
    for (int draw = 0; draw < 40; ++draw) {
        const long long at =
            std::max(1LL, static_cast<long long>(random() % static_cast<unsigned>(pumps)) + 1);
        Expect(operation, at, pumps,
               {pick(kPumpingCommands), pick(kPumpingCommands), pick(kCommands)});
    }
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (size_t shape = 0; shape < Shapes().size(); ++shape)
        for (const Operation operation :
             {Operation::OnDisk, Operation::Expansion, Operation::ExpandAll, Operation::Files,
              Operation::Find, Operation::StarKey})
            cases.push_back({shape, operation});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Reads, CommandsDuringReadsTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return CaseName(Shapes()[info.param.shape].name + " " +
                                             NameOf(info.param.operation));
                         });

}  // namespace
}  // namespace tarvel::testing
