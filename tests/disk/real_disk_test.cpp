// Folder reading through the real listers, on a folder tree made for the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "app/form1.h"
#include "platform/disk_reading/posix_listers.h"
#include "support/as_ordinary_user.h"
#include "support/open_descriptors.h"
#include "support/real_disk_window.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

std::vector<std::string> ChildTexts(Node node)
{
    std::vector<std::string> texts;
    for (Node child = node.Child(); child; child = child.Next()) texts.emplace_back(child.Text());
    return texts;
}

TEST(RealDiskTest, OnDiskAndExpansionReadTheTreeAsItIsOnDisk)
{
    TempFolder disk;
    for (const char* folder : {"Beta", "alpha", "alpha/one", "alpha/one/deep", "alpha/two",
                               "my docs", "my docs/\xC3\xA9t\xC3\xA9", ".hidden", "raw\xE9"})
        disk.Folder(folder);
    disk.File("alpha/setup.exe");
    disk.Link("..", "alpha/up");  // a loop, never followed

    RealDiskWindow window({disk.Path()});
    Form1& form = window.form;
    form.ConnectDrive();

    const std::string root = disk.Path() + "/";
    const Node rootNode = form.TV.Nodes.FindKey(root);
    ASSERT_TRUE(rootNode);
    EXPECT_EQ(rootNode.Text(), root);
    EXPECT_EQ(ChildTexts(rootNode),
              (std::vector<std::string>{".hidden", "alpha", "Beta", "my docs", "raw\xE9"}));

    rootNode.SetExpanded(true);
    const Node alpha = form.TV.Nodes.FindKey(root + "alpha/");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(ChildTexts(alpha), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(ChildTexts(form.TV.Nodes.FindKey(root + "my docs/")),
              (std::vector<std::string>{"\xC3\xA9t\xC3\xA9"}));
    EXPECT_FALSE(form.TV.Nodes.FindKey(root + "alpha/one/deep/"));  // one level ahead only
    form.TV.Nodes.FindKey(root + "alpha/").SetExpanded(true);
    EXPECT_TRUE(form.TV.Nodes.FindKey(root + "alpha/one/deep/"));
    EXPECT_EQ(form.PanelText(2), "Read On Disk Mode");
    EXPECT_EQ(form.TV.Nodes.Count(), 10);
}

// An expansion points the file lister at the folder twice, through Change and then directly: the
// folder the directory lister has just read is taken as checked both times, and its files are
// read only once something lists them.
TEST(RealDiskTest, AnExpansionReadsNoFilesNobodyLists)
{
    TempFolder disk;
    for (const char* folder : {"a", "a/inner", "b"}) disk.Folder(folder);
    disk.File("setup.exe");
    disk.File("a/inner/tool.exe");
    RealDiskWindow window({disk.Path()});
    Form1& form = window.form;
    form.ConnectDrive();
    const size_t before = window.files.FoldersReadHere();
    form.TV.Nodes.Item(1).SetExpanded(true);
    form.TV.Nodes.FindKey(disk.Path() + "/a/").SetExpanded(true);
    EXPECT_EQ(window.files.FoldersReadHere(), before);
    EXPECT_EQ(form.File1.Path(), disk.Path() + "/a/inner/");  // the last folder the walk read
    EXPECT_EQ(form.File1.ListCount(), 1);
    EXPECT_EQ(form.File1.List(0), "tool.exe");
    EXPECT_EQ(window.files.FoldersReadHere(), before + 1);
}

// A folder that cannot be read is listed but not read, and its siblings after it still are.
TEST(RealDiskTest, UnreadableFolderIsPassedOverByTheWalk)
{
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    TempFolder disk;
    ASSERT_EQ(::chmod(disk.Path().c_str(), 0755), 0);
    for (const char* folder : {"a", "a/inside", "b", "b/inside", "c", "c/inside"})
        disk.Folder(folder);
    ASSERT_EQ(::chmod((disk / "b").c_str(), 0), 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        RealDiskWindow window({disk.Path()});
        Form1& form = window.form;
        form.ConnectDrive();
        form.TV.Nodes.Item(1).SetExpanded(true);
        const std::string root = disk.Path() + "/";
        return form.TV.Nodes.Count() == 6 && form.TV.Nodes.FindKey(root + "a/inside/") &&
               form.TV.Nodes.FindKey(root + "b/") && !form.TV.Nodes.FindKey(root + "b/inside/") &&
               form.TV.Nodes.FindKey(root + "c/inside/");
    }));
    ::chmod((disk / "b").c_str(), 0755);
}

TEST(RealDiskTest, VanishedDriveAddsNothing)
{
    TempFolder disk;
    disk.Folder("kept");
    RealDiskWindow window({disk.Path() + "/gone", disk.Path()});
    Form1& form = window.form;
    form.CBdrive.listIndex = 1;
    form.ConnectDrive();
    ASSERT_EQ(form.TV.Nodes.Count(), 2);
    form.CBdrive.listIndex = 0;  // no such folder: the lister keeps the previous one
    form.ConnectDrive();
    EXPECT_EQ(form.TV.Nodes.Count(), 2);
    EXPECT_EQ(form.PanelText(2), "On disk");
}

// A few thousand folders, a deeper chain, hidden and non-UTF-8 names, files and a link to a
// folder: Expand all through the real listers finds every folder the file system lists, no more.
TEST(RealDiskTest, ExpandAllReadsEveryFolderOfTheTree)
{
    TempFolder disk;
    const std::vector<std::string> names = {"a", "B", "c d", ".h", "\xC3\xA9", "raw\xE9", "g",
                                            "h", "i", "j",   "k",  "l",        "m",       "n"};
    for (const auto& one : names) {
        disk.Folder(one);
        disk.File(one + "/setup.exe");
        for (const auto& two : names) {
            disk.Folder(one + "/" + two);
            for (const auto& three : names) disk.Folder(one + "/" + two + "/" + three);
        }
    }
    std::string chain = "a/a/a";
    for (int level = 0; level < 5; ++level) disk.Folder(chain += "/deep");
    disk.Link(disk / "B", "a/link");

    RealDiskWindow window({disk.Path()});
    Form1& form = window.form;
    form.ConnectDrive();
    form.Toolbar1_ButtonClick(kExpandButton);

    namespace fs = std::filesystem;
    std::set<std::string> onDisk = {disk.Path() + "/"};
    for (const auto& entry : fs::recursive_directory_iterator(disk.Path())) {
        if (entry.is_directory() && !entry.is_symlink()) onDisk.insert(entry.path().string() + "/");
    }
    ASSERT_GT(onDisk.size(), 2900u);

    std::set<std::string> inTree;
    for (int32_t i = 1; i <= form.TV.Nodes.Count(); ++i) {
        const Node node = form.TV.Nodes.Item(i);
        inTree.emplace(node.Key());
        EXPECT_EQ(node.GetTag(), tree::Tag::Explored) << node.Key();
        if (const Node parent = node.Parent()) {
            const std::string parentKey(parent.Key());  // a made key lives until the next
            EXPECT_EQ(node.Key(), parentKey + std::string(node.Text()) + "/");
        }
    }
    EXPECT_EQ(inTree, onDisk);
    EXPECT_EQ(static_cast<size_t>(form.TV.Nodes.Count()), onDisk.size());
    EXPECT_EQ(form.PanelText(1), std::to_string(onDisk.size()) + " Folders");
}

// The listers keep a folder open only while an operation runs: once the busy pointer is off,
// nothing holds the medium, and it can be ejected.
TEST(RealDiskTest, NothingHeldOpenOnceAnOperationEnds)
{
    TempFolder disk;
    for (const char* folder : {"a", "a/one", "a/two", "a/two/deep", "b", "b/three"})
        disk.Folder(folder);
    disk.File("a/two/setup.exe");
    RealDiskWindow window({disk.Path()});
    Form1& form = window.form;
    const int before = OpenDescriptors();
    form.Toolbar1_ButtonClick(kOnDiskButton);
    EXPECT_EQ(OpenDescriptors(), before) << "OnDisk";
    form.TV.Nodes.FindKey(disk.Path() + "/").SetExpanded(true);
    EXPECT_EQ(OpenDescriptors(), before) << "an expansion";
    form.MNfichierDevelop_Click();
    EXPECT_EQ(OpenDescriptors(), before) << "Expand all";
    form.File1.SetPattern("*");
    form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(OpenDescriptors(), before) << "Files";
    EXPECT_TRUE(form.TV.Nodes.FindKey(disk.Path() + "/a/two/deep/"));
    EXPECT_EQ(form.TV.Nodes.Count(), 8);  // the root, six folders and the file
}

}  // namespace
}  // namespace tarvel::testing
