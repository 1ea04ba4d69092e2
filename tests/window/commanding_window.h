// The real window over a made-up disk, its boxes answered at once, that runs a command of the
// user's in the middle of whichever long loop is running: during the loop's Nth pump, as an event
// delivered there would. For the tests and the stress run of commands that meet inside a loop.
// Its catalogues are real files, through the system's text files.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "app/qt/tree_model.h"
#include "platform/catalogue_files/posix_text_files.h"
#include "support/fake_disk.h"

namespace tarvel::testing {

class CommandingWindow final : public view::MainWindow {
public:
    CommandingWindow(FakeDisk& disk, std::vector<std::string> drives)
        : CommandingWindow(std::make_unique<Listers>(disk, std::move(drives)))
    {
    }

    // The action runs once, during the pump that many pumps from now.
    void ActAfter(long pumps, std::function<void()> action)
    {
        actAt_ = pumps_ + std::max(1L, pumps);
        action_ = std::move(action);
    }
    long Pumps() const { return pumps_; }

    void Pump() override
    {
        if (++pumps_ == actAt_ && action_) {
            const std::function<void()> action = std::move(action_);
            action_ = nullptr;
            action();
        }
        MainWindow::Pump();
    }
    int MessageBox(std::string_view text, int style) override
    {
        messages.emplace_back(text);
        return (style & 0x7) == platform::mb::YesNo ? platform::mb::AnswerYes
                                                    : platform::mb::AnswerOk;
    }
    std::optional<std::string> InputBox(std::string_view, std::string_view) override
    {
        return inputAnswer;
    }
    bool ShowFileDialog(platform::FileDialogKind, platform::CommonDialog& dialog) override
    {
        dialog.FileName = fileAnswer;
        dialog.FileTitle = fileAnswer.substr(fileAnswer.find_last_of("/\\") + 1);
        return true;
    }

    void ClickToolbarButton(int number)
    {
        auto* toolbar = findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        QAction* action = toolbar->findChild<QAction*>(QStringLiteral("Button%1").arg(number));
        QTest::mouseClick(toolbar->widgetForAction(action), Qt::LeftButton);
    }
    const std::string& DirectoryPath() const { return listers_->directory.Path(); }
    const std::string& FilesPath() const { return listers_->files.Path(); }

    std::string inputAnswer;
    std::string fileAnswer;
    std::vector<std::string> messages;

private:
    struct Listers {
        Listers(FakeDisk& disk, std::vector<std::string> entries)
            : drives(disk.style, std::move(entries)), directory(disk), files(disk)
        {
        }
        FakeDriveLister drives;
        FakeDirectoryLister directory;
        FakeFileLister files;
    };
    explicit CommandingWindow(std::unique_ptr<Listers> listers)
        : MainWindow(listers->drives, listers->directory, listers->files,
                     platform::SystemTextFiles()),
          listers_(std::move(listers))
    {
    }

    std::unique_ptr<Listers> listers_;
    long pumps_ = 0;
    long actAt_ = 0;
    std::function<void()> action_;
};

// --- The long loops, and the commands that arrive in them ---------------------------------------

enum class Loop { OnDisk, Expansion, StarKey, ExpandAll, Files, Find };
enum class Command { DeleteSelected, DeleteCurrent, DeleteAncestor, Clear, Open, Find, Mix };

inline const char* NameOf(Loop loop)
{
    switch (loop) {
    case Loop::OnDisk: return "OnDisk";
    case Loop::Expansion: return "expansion";
    case Loop::StarKey: return "the * key";
    case Loop::ExpandAll: return "Expand all";
    case Loop::Files: return "Files";
    case Loop::Find: return "Find";
    }
    return "";
}

inline const char* NameOf(Command command)
{
    switch (command) {
    case Command::DeleteSelected: return "Delete of the selected node";
    case Command::DeleteCurrent: return "Delete of the node the loop is at";
    case Command::DeleteAncestor: return "Delete of its top-level ancestor";
    case Command::Clear: return "Clear";
    case Command::Open: return "Open";
    case Command::Find: return "Find";
    case Command::Mix: return "Delete, Find, Open, then Clear";
    }
    return "";
}

constexpr Loop kLoops[] = {Loop::OnDisk,    Loop::Expansion, Loop::StarKey,
                           Loop::ExpandAll, Loop::Files,     Loop::Find};
constexpr Command kCommands[] = {Command::DeleteSelected,
                                 Command::DeleteCurrent,
                                 Command::DeleteAncestor,
                                 Command::Clear,
                                 Command::Open,
                                 Command::Find,
                                 Command::Mix};

// What runs before the loop, without any command arriving: the drive read for the loops that need
// its root, and the whole disk read for those that walk it. The drive is the window's first.
inline void PrepareLoop(CommandingWindow& w, Loop loop)
{
    Form1& form = w.Form();
    form.CBdrive.listIndex = 0;
    if (loop == Loop::OnDisk) return;
    w.ClickToolbarButton(kOnDiskButton);
    if (loop == Loop::Expansion || loop == Loop::StarKey) return;
    w.ClickToolbarButton(kExpandButton);
    form.File1.SetPattern("*");
    w.inputAnswer = "no such name";
}

// Starts the loop as the user would, and returns once it has ended.
inline void RunLoop(CommandingWindow& w, Loop loop)
{
    switch (loop) {
    case Loop::OnDisk: w.ClickToolbarButton(kOnDiskButton); break;
    case Loop::Expansion: {
        // The drive's root opened in the view: every folder below it is read.
        const QModelIndex root =
            w.Model().IndexOf(w.Form().TV.Nodes.FindKey(w.Form().CBdrive.Text()).Id());
        w.Tree()->expand(root);
        break;
    }
    case Loop::StarKey: {
        // "*" on the drive's root: every folder below it is opened, and read.
        const QModelIndex root =
            w.Model().IndexOf(w.Form().TV.Nodes.FindKey(w.Form().CBdrive.Text()).Id());
        w.Tree()->setCurrentIndex(root);
        QTest::keyClick(w.Tree(), Qt::Key_Asterisk);
        break;
    }
    case Loop::ExpandAll: w.ClickToolbarButton(kExpandButton); break;
    case Loop::Files: w.ClickToolbarButton(kFilesButton); break;
    case Loop::Find: w.ClickToolbarButton(kFindButton); break;
    }
}

// The node the loop is working at: the folder being read or listed, or the node being searched.
inline Node CurrentNode(CommandingWindow& w, Loop loop)
{
    tree::NodeCollection& nodes = w.Form().TV.Nodes;
    if (loop == Loop::Find) return nodes.Item(w.Form().SearchIndex);
    const std::string& path = loop == Loop::Files ? w.FilesPath() : w.DirectoryPath();
    if (const Node node = nodes.FindKey(path)) return node;
    if (const Node node = nodes.FindKey(path + nodes.PathSeparator())) return node;
    const Node newest = nodes.Item(nodes.Count());
    return newest ? newest.Parent() : newest;
}

inline Node TopLevelAncestor(Node node)
{
    while (node && node.Parent()) node = node.Parent();
    return node;
}

// Runs the command now, through the window's events, and says what went wrong right after it:
// empty when the command did what it does.
inline std::string RunCommand(CommandingWindow& w, Loop loop, Command command,
                              const std::string& otherCatalogue, int32_t otherCatalogueNodes)
{
    Form1& form = w.Form();
    tree::NodeCollection& nodes = form.TV.Nodes;
    const auto deleteNode = [&](Node node) -> std::string {
        if (!node) return {};  // nothing there to delete: the key goes to no node
        node.SetSelected(true);
        form.TV_KeyDown(Form1::kKeyDelete, 0);
        return node ? "the deleted node is still there" : "";
    };
    switch (command) {
    case Command::DeleteSelected: return deleteNode(form.TV.SelectedItem());
    case Command::DeleteCurrent: return deleteNode(CurrentNode(w, loop));
    case Command::DeleteAncestor: return deleteNode(TopLevelAncestor(CurrentNode(w, loop)));
    case Command::Clear:
        w.ClickToolbarButton(kClearButton);
        return nodes.Count() == 0 ? "" : "Clear left nodes";
    case Command::Open:
        w.fileAnswer = otherCatalogue;
        w.ClickToolbarButton(kOpenButton);
        return nodes.Count() == otherCatalogueNodes ? "" : "Open did not give the other catalogue";
    case Command::Find: {
        const std::string outerSearch = form.SearchText;
        w.inputAnswer = "G1";  // a folder name of the disk
        w.ClickToolbarButton(kFindButton);
        w.inputAnswer = outerSearch;
        return form.SearchText == "G1" ? "" : "the nested Find searched something else";
    }
    case Command::Mix:
        for (const Command part :
             {Command::DeleteCurrent, Command::Find, Command::Open, Command::Clear})
            if (std::string fault = RunCommand(w, loop, part, otherCatalogue, otherCatalogueNodes);
                !fault.empty())
                return fault;
        return {};
    }
    return {};
}

}  // namespace tarvel::testing
