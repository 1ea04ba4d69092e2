// Every command that walks a subtree, over a catalogue that is one chain a million nodes deep:
// Delete, Clear, Expand all, Files, Find, Save, Open and the marks of a click each finish, with
// what they must leave, where a walk that recursed once per level would overflow the stack.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/catalogue_files/posix_text_files.h"
#include "support/deep_chain.h"
#include "support/fake_disk.h"
#include "support/file_bytes.h"
#include "support/quiet_toolkit.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;
using tree::Relative;
using tree::tvwChild;

constexpr int32_t kDepth = 1'000'000;

// Says Yes to Clear, and gives the chain's last text to Find.
class AnsweringToolkit : public QuietToolkit {
public:
    int MessageBox(std::string_view text, int style) override
    {
        messages.emplace_back(text);
        return (style & 0x7) == platform::mb::YesNo ? platform::mb::AnswerYes
                                                    : platform::mb::AnswerOk;
    }
    std::optional<std::string> InputBox(std::string_view, std::string_view) override
    {
        return std::string(kChainEnd);
    }
    std::vector<std::string> messages;
};

// Keeps the keys the window says it will not ask for.
class ForgettingLister : public FakeDirectoryLister {
public:
    using FakeDirectoryLister::FakeDirectoryLister;
    void ForgetReadAhead(std::string_view key) override { forgotten.emplace(key); }
    std::set<std::string> forgotten;
};

// The window over a small disk, with a chain a million nodes deep in its tree, as Open leaves it;
// its catalogues are saved and opened through the system's text files.
class DeepChain : public ::testing::Test {
protected:
    DeepChain()
        : disk(PathStyle::Posix, {"/data/old"}), drives(PathStyle::Posix, {"/"}), directory(disk),
          files(disk), form(toolkit, drives, directory, files, platform::SystemTextFiles())
    {
        disk.AddFile("/data/setup.exe");
        form.Form_Load();
        bottom = AddChain(form.TV.Nodes, kDepth);
    }

    Node At(int32_t index) { return form.TV.Nodes.Item(index); }

    FakeDisk disk;
    FakeDriveLister drives;
    ForgettingLister directory;
    FakeFileLister files;
    AnsweringToolkit toolkit;
    Form1 form;
    Node bottom;
};

TEST_F(DeepChain, DeleteOfTheTopRemovesTheWholeChainAndForgetsTheFoldersBelowIt)
{
    // An edited label keeps the folders below it: one at the bottom, read from disk once.
    const Node folder = form.TV.Nodes.Add(Relative::Of(bottom), tvwChild, "/x/", "x", 1, 3).node;
    ASSERT_TRUE(form.TV.Nodes.Add(Relative::Of(folder), tvwChild, "/x/y/", "y", 1, 3));
    At(1).SetSelected(true);
    form.TV_KeyDown(Form1::kKeyDelete, 0);
    EXPECT_EQ(form.TV.Nodes.Count(), 0);
    EXPECT_EQ(directory.forgotten, std::set<std::string>{"/x/"});
    EXPECT_FALSE(form.TV.Nodes.FindKey("/x/y/"));
}

TEST_F(DeepChain, DeleteInTheMiddleLeavesTheChainAboveIt)
{
    At(kDepth / 2).SetSelected(true);
    form.TV_KeyDown(Form1::kKeyDelete, 0);
    EXPECT_EQ(form.TV.Nodes.Count(), kDepth / 2 - 1);
    EXPECT_EQ(ChainFault(form.TV.Nodes, 1, kDepth / 2 - 1), "");
    EXPECT_FALSE(At(kDepth / 2 - 1).Child());
}

TEST_F(DeepChain, ClearEmptiesTheTreeAndTheNextNodeTakesIndexOne)
{
    form.Toolbar1_ButtonClick(kClearButton);
    EXPECT_EQ(form.TV.Nodes.Count(), 0);
    AddChain(form.TV.Nodes, 3);
    EXPECT_EQ(ChainFault(form.TV.Nodes, 1, 3), "");
}

TEST_F(DeepChain, ExpandAllAndFilesWalkTheChainAndReadTheDiskBesideIt)
{
    form.Toolbar1_ButtonClick(kOnDiskButton);
    form.Toolbar1_ButtonClick(kExpandButton);
    ASSERT_TRUE(form.TV.Nodes.FindKey("/data/old/"));
    form.File1.SetPattern("*.exe");
    form.Toolbar1_ButtonClick(kFilesButton);
    // The chain, then /, data, old and the file.
    EXPECT_EQ(form.TV.Nodes.Count(), kDepth + 4);
    EXPECT_EQ(form.PanelText(1), std::to_string(kDepth + 4) + " Folders");
    EXPECT_EQ(ChainFault(form.TV.Nodes, 1, kDepth), "");
    const Node data = form.TV.Nodes.FindKey("/data/");
    ASSERT_TRUE(data.Child().Next());
    EXPECT_EQ(data.Child().Next().Text(), "setup.exe");
}

TEST_F(DeepChain, FindOpensEveryAncestorOfAHitAtTheBottom)
{
    int expansions = 0;
    const auto expand = form.TV.Nodes.Events.Expand;
    form.TV.Nodes.Events.Expand = [&](Node node) {
        ++expansions;
        expand(node);
    };
    form.Toolbar1_ButtonClick(kFindButton);
    EXPECT_EQ(form.TV.SelectedItem(), bottom);
    EXPECT_EQ(expansions, kDepth - 1);
    for (int32_t i = 1; i < kDepth; ++i) {
        const Node node = At(i);
        ASSERT_TRUE(node.Expanded() && node.Image() == 2) << "node " << i;
    }
    // The hit is the last node: the walk has passed the end too.
    EXPECT_EQ(toolkit.messages, std::vector<std::string>{"Recherche terminée"});
    EXPECT_EQ(form.SearchIndex, 1);
}

TEST_F(DeepChain, SaveWritesEveryLineAndOpenRebuildsTheChain)
{
    const TempFolder folder;
    toolkit.fileAnswer = folder / "deep.TV";
    form.Toolbar1_ButtonClick(kSaveButton);
    ASSERT_EQ(ReadBytes(folder / "deep.TV"), ChainCatalogue(kDepth));
    form.Toolbar1_ButtonClick(kClearButton);
    form.Toolbar1_ButtonClick(kOpenButton);
    EXPECT_EQ(form.TV.Nodes.Count(), kDepth);
    EXPECT_EQ(ChainFault(form.TV.Nodes, 1, kDepth), "");
    EXPECT_EQ(At(kDepth).Text(), kChainEnd);
}

TEST_F(DeepChain, AClickMarksEveryAncestorAndTheNextClickGivesThemBack)
{
    form.TV_NodeClick(bottom);
    ASSERT_EQ(form.PathNodes->size(), static_cast<size_t>(kDepth - 1));
    for (int32_t i = 1; i < kDepth; ++i) ASSERT_EQ(At(i).Image(), 4) << "node " << i;
    EXPECT_EQ(bottom.Image(), 1);
    std::string path;
    for (int32_t i = 1; i < kDepth; ++i) path.append(kChainText).append("/");
    EXPECT_EQ(form.PathText(), path.append(kChainEnd));

    form.TV_NodeClick(At(1));
    EXPECT_TRUE(form.PathNodes->empty());
    for (int32_t i = 1; i < kDepth; ++i) ASSERT_EQ(At(i).Image(), 1) << "node " << i;
    EXPECT_EQ(form.PathText(), kChainText);
}

}  // namespace
}  // namespace tarvel::testing
