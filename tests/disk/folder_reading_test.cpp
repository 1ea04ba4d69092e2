// Folder reading through the headless window over a made-up disk: OnDisk, expansion one level
// ahead, the status texts in their order, and what happens when events arrive during a pump.
#include <gtest/gtest.h>

#include <map>

#include "support/headless_window.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;
using tree::Tag;

const std::vector<std::string> kDiskC = {
    "C:\\Windows\\Fonts",
    "C:\\Windows\\System\\Drivers",
    "C:\\Program Files\\App",
    "C:\\Temp",
};

class FolderReadingTest : public ::testing::Test {
protected:
    FolderReadingTest() : w(PathStyle::Windows, kDiskC, {"c: [SYSTEM]", "d: [DATA]"}, "C:\\Temp")
    {
        w.disk.AddFolder("D:\\Data");
        w.Open("C:\\");
    }
    Node Key(const std::string& key) { return w.NodeWithKey(key); }
    HeadlessWindow w;
};

TEST_F(FolderReadingTest, OnDiskAddsTheRootAndItsTopLevelFoldersOnly)
{
    w.form.MNfichierConnect_Click();
    const Node root = w.form.TV.Nodes.Item(1);
    EXPECT_EQ(root.Text(), "C:\\");
    EXPECT_EQ(root.Key(), "C:\\");
    EXPECT_EQ(w.ChildTexts(root), (std::vector<std::string>{"Windows", "Program Files", "Temp"}));
    EXPECT_EQ(w.form.TV.Nodes.Count(), 4);
    const Node programFiles = Key("C:\\Program Files\\");
    ASSERT_TRUE(programFiles);
    EXPECT_EQ(programFiles.Text(), "Program Files");
    EXPECT_EQ(programFiles.Image(), 1);
    EXPECT_EQ(programFiles.SelectedImage(), 3);
    EXPECT_EQ(programFiles.GetTag(), Tag::None);
    EXPECT_FALSE(programFiles.Child());
    EXPECT_TRUE(w.form.OnDiskMode);
    EXPECT_EQ(w.form.PanelText(1), "4 Folders");
    EXPECT_EQ(w.form.PanelText(2), "On disk");
}

TEST_F(FolderReadingTest, OnDiskShowsItsStepsInOrder)
{
    w.form.Toolbar1_ButtonClick(kOnDiskButton);
    EXPECT_EQ(w.toolkit.log, (std::vector<std::string>{
                                 "pointer 11", "pump",  // once the root's folders are all added
                                 "panel 1 4 Folders", "pump", "panel 2 On disk", "pointer 0"}));
}

TEST_F(FolderReadingTest, ConnectingAgainAddsOnlyWhatIsNewAndASecondDriveStandsBeside)
{
    w.form.ConnectDrive();
    w.disk.AddFolder("C:\\New");
    w.form.ConnectDrive();
    EXPECT_EQ(w.ChildTexts(w.form.TV.Nodes.Item(1)),
              (std::vector<std::string>{"Windows", "Program Files", "Temp", "New"}));
    EXPECT_EQ(w.form.TV.Nodes.Count(), 5);

    w.form.CBdrive.listIndex = 1;  // D:\ .
    w.form.ConnectDrive();
    EXPECT_EQ(w.form.TV.Nodes.Item(6).Text(), "D:\\");
    EXPECT_FALSE(w.form.TV.Nodes.Item(6).Parent());
    EXPECT_EQ(w.ChildTexts(w.form.TV.Nodes.Item(6)), (std::vector<std::string>{"Data"}));
}

TEST_F(FolderReadingTest, DriveWithoutSubfoldersAddsNoNodeAtAll)
{
    w.disk.AddFolder("E:\\");
    w.form.CBdrive.entries.push_back("E:\\");
    w.form.CBdrive.listIndex = 2;
    w.form.ConnectDrive();
    EXPECT_EQ(w.form.TV.Nodes.Count(), 0);
    EXPECT_EQ(w.form.PanelText(1), "0 Folders");
    EXPECT_EQ(w.form.PanelText(2), "On disk");
}

// The lister still points at its starting folder C:\Temp, which has a subfolder: reading it
// would put C:\Temp\ into the catalogue as a drive.
TEST_F(FolderReadingTest, UnreadableDriveAddsNothingFromTheListersLastFolder)
{
    w.disk.AddFolder("C:\\Temp\\Cache");
    w.form.CBdrive.entries.push_back("F:\\");  // no medium
    w.form.CBdrive.listIndex = 2;
    w.form.ConnectDrive();
    EXPECT_EQ(w.form.TV.Nodes.Count(), 0);
    EXPECT_TRUE(w.form.OnDiskMode);
    EXPECT_EQ(w.form.PanelText(2), "On disk");
    EXPECT_EQ(w.toolkit.log,
              (std::vector<std::string>{"pointer 11", "pump", "panel 2 On disk", "pointer 0"}));
}

TEST_F(FolderReadingTest, FirstExpansionReadsOneLevelAheadOnceAndOnlyOnce)
{
    w.form.ConnectDrive();
    w.toolkit.log.clear();
    const Node root = w.form.TV.Nodes.Item(1);
    root.SetExpanded(true);
    EXPECT_EQ(root.GetTag(), Tag::Explored);
    EXPECT_EQ(root.Image(), 2);
    EXPECT_EQ(w.ChildTexts(Key("C:\\Windows\\")), (std::vector<std::string>{"Fonts", "System"}));
    EXPECT_EQ(w.ChildTexts(Key("C:\\Program Files\\")), (std::vector<std::string>{"App"}));
    EXPECT_FALSE(Key("C:\\Windows\\System\\Drivers\\"));  // two levels down: not yet
    EXPECT_EQ(w.toolkit.Lines("panel 2"), (std::vector<std::string>{"panel 2 Read On Disk Mode"}));
    EXPECT_EQ(w.toolkit.log.front(), "pointer 11");
    EXPECT_EQ(w.toolkit.log.back(), "pointer 0");
    EXPECT_EQ(w.form.PanelText(1), "7 Folders");

    const auto readsBefore = w.disk.folderReads;
    root.SetExpanded(false);
    EXPECT_EQ(root.Image(), 1);
    w.toolkit.log.clear();
    root.SetExpanded(true);
    EXPECT_EQ(w.toolkit.Lines("panel"),
              (std::vector<std::string>{"panel 2 Off Line Mode", "panel 1 7 Folders"}));
    // Only the handler's own pointing of the lister at the node's folder, no child read.
    EXPECT_EQ(w.disk.folderReads["C:\\"], readsBefore.at("C:\\") + 1);
    EXPECT_EQ(w.disk.folderReads["C:\\Windows\\"], readsBefore.at("C:\\Windows\\"));
    EXPECT_EQ(w.form.TV.Nodes.Count(), 7);
}

TEST_F(FolderReadingTest, ExpansionMovesBothListersAndTheFileListerReadsNothing)
{
    w.form.ConnectDrive();
    w.form.TV.Nodes.Item(1).SetExpanded(true);
    Key("C:\\Windows\\").SetExpanded(true);
    // The walk left both listers at the last child it read.
    EXPECT_EQ(w.directory.Path(), "C:\\Windows\\System\\");
    EXPECT_EQ(w.files.Path(), "C:\\Windows\\System\\");
    EXPECT_EQ(w.disk.fileReads, 0);
    EXPECT_EQ(w.ChildTexts(Key("C:\\Windows\\System\\")), (std::vector<std::string>{"Drivers"}));
}

TEST_F(FolderReadingTest, ExploringANodeWithoutChildrenMarksItAndReadsNothing)
{
    w.form.ConnectDrive();
    w.form.TV.Nodes.Item(1).SetExpanded(true);  // Temp's own folder read: it has no subfolder
    const Node temp = Key("C:\\Temp\\");
    const int count = w.form.TV.Nodes.Count();
    const auto readsBefore = w.disk.folderReads;
    w.form.ExploreNode(temp);
    EXPECT_EQ(temp.GetTag(), Tag::Explored);
    EXPECT_EQ(w.form.TV.Nodes.Count(), count);
    EXPECT_EQ(w.disk.folderReads, readsBefore);
}

// --- The mark that a node's own folder has been read -------------------------------------------

// Windows was read when the root was connected, not when it was explored: exploring it first
// reads its own folder, then its children's.
TEST_F(FolderReadingTest, ExploringANodeWhoseFolderWasNotReadReadsItFirst)
{
    w.form.ConnectDrive();
    const Node windows = Key("C:\\Windows\\");
    ASSERT_FALSE(windows.Child());
    w.form.ExploreNode(windows);
    EXPECT_EQ(w.ChildTexts(windows), (std::vector<std::string>{"Fonts", "System"}));
    EXPECT_EQ(w.ChildTexts(Key("C:\\Windows\\System\\")), (std::vector<std::string>{"Drivers"}));
    EXPECT_TRUE(windows.FolderRead());
    EXPECT_TRUE(Key("C:\\Windows\\Fonts\\").FolderRead());  // read, and found nothing
    EXPECT_FALSE(Key("C:\\Windows\\System\\Drivers\\").FolderRead());
}

// Under an explored node every child already shows whether it can be opened: a folder OnDisk
// adds there again (after a Delete) or for the first time (created since) is read before the
// read pumps.
TEST_F(FolderReadingTest, FoldersAddedUnderAnExploredNodeAreReadBeforeThePump)
{
    w.form.ConnectDrive();
    w.form.TV.Nodes.Item(1).SetExpanded(true);
    w.form.TV.Nodes.Remove(Key("C:\\Windows\\").Index());
    w.disk.AddFolder("C:\\New\\Sub");
    std::vector<std::string> windows, added;
    w.toolkit.DuringPump(1, [&] {
        windows = w.ChildTexts(Key("C:\\Windows\\"));
        added = w.ChildTexts(Key("C:\\New\\"));
    });
    w.disk.folderReads.clear();
    w.form.ConnectDrive();
    EXPECT_EQ(windows, (std::vector<std::string>{"Fonts", "System"}));
    EXPECT_EQ(added, (std::vector<std::string>{"Sub"}));
    // The root, the two folders new under it, and the root again, where the read found the
    // lister; the folders below them wait for their own parents' exploration.
    EXPECT_EQ(w.disk.folderReads,
              (std::map<std::string, int>{{"C:\\", 2}, {"C:\\Windows\\", 1}, {"C:\\New\\", 1}}));
    EXPECT_EQ(w.directory.Path(), "C:\\");
}

// A child removed while its folder is read does not end the walk: its siblings still get theirs.
TEST_F(FolderReadingTest, ChildRemovedDuringItsReadLeavesTheWalkToTheOthers)
{
    HeadlessWindow xyz(PathStyle::Windows, {"C:\\X\\c\\d", "C:\\Y\\c\\d", "C:\\Z\\c\\d"},
                       {"c: [SYSTEM]"});
    xyz.Open("C:\\");
    xyz.form.ConnectDrive();
    xyz.toolkit.DuringPump(1,
                           [&] { xyz.form.TV.Nodes.Remove(xyz.NodeWithKey("C:\\X\\").Index()); });
    xyz.form.TV.Nodes.Item(1).SetExpanded(true);
    EXPECT_FALSE(xyz.NodeWithKey("C:\\X\\"));
    EXPECT_EQ(xyz.ChildTexts(xyz.NodeWithKey("C:\\Y\\")), (std::vector<std::string>{"c"}));
    EXPECT_EQ(xyz.ChildTexts(xyz.NodeWithKey("C:\\Z\\")), (std::vector<std::string>{"c"}));
}

// A child with no folder to read must not end the walk: the siblings after it still get their
// subfolders, although the node is marked explored.
TEST_F(FolderReadingTest, ChildrenWithoutAFolderArePassedOver)
{
    w.form.ConnectDrive();
    const Node root = w.form.TV.Nodes.Item(1);
    w.form.TV.Nodes.Add(tree::Relative::Of(root), tree::tvwChild, std::nullopt, "setup.exe", 5)
        .node.SetTag(Tag::File);  // a file node
    w.disk.AddFolder("C:\\Zeta\\Inner");
    w.form.ConnectDrive();                     // Zeta comes after the file node
    Key("C:\\Windows\\").SetKey("");           // an edited label
    w.disk.RemoveFolder("C:\\Program Files");  // vanished since it was read
    w.disk.AddFolder("C:\\Temp\\Cache");
    ASSERT_EQ(w.ChildTexts(root),
              (std::vector<std::string>{"Windows", "Program Files", "Temp", "setup.exe", "Zeta"}));

    w.form.ExploreNode(root);
    EXPECT_EQ(root.GetTag(), Tag::Explored);
    EXPECT_EQ(w.ChildTexts(Key("C:\\Temp\\")), (std::vector<std::string>{"Cache"}));
    EXPECT_EQ(w.ChildTexts(Key("C:\\Zeta\\")), (std::vector<std::string>{"Inner"}));
    EXPECT_EQ(w.disk.folderReads.count("C:\\Windows\\"), 0u);
}

TEST_F(FolderReadingTest, PosixRootsGiveSlashKeysAndNames)
{
    HeadlessWindow posix(PathStyle::Posix, {"/home/ann", "/media/usb/docs", "/srv"},
                         {"/", "/media/usb"});
    posix.Open("/");
    posix.form.ConnectDrive();
    const Node root = posix.form.TV.Nodes.Item(1);
    EXPECT_EQ(root.Key(), "/");
    EXPECT_EQ(posix.ChildTexts(root), (std::vector<std::string>{"home", "media", "srv"}));
    EXPECT_EQ(posix.NodeWithKey("/home/").Text(), "home");
    posix.NodeWithKey("/").SetExpanded(true);
    EXPECT_EQ(posix.NodeWithKey("/home/ann/").Text(), "ann");
    EXPECT_EQ(posix.NodeWithKey("/home/ann/").FullPath(), "//home/ann");
}

// --- Events that arrive while a read lets events run ------------------------------------------

TEST_F(FolderReadingTest, StopDuringAReadDoesNotShortenIt)
{
    w.toolkit.DuringPump(1, [&] { w.form.Toolbar1_ButtonClick(kStopButton); });
    w.form.ConnectDrive();
    EXPECT_FALSE(w.form.Running);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 4);
}

// The nested OnDisk moves the shared lister to D:\ while C:\ is being read: neither read may take
// the other's entries.
TEST_F(FolderReadingTest, SecondOnDiskDuringTheFirstMixesNoFolders)
{
    w.disk.AddFolder("D:\\Music");
    w.toolkit.DuringPump(1, [&] {
        w.form.CBdrive.listIndex = 1;
        w.form.Toolbar1_ButtonClick(kOnDiskButton);
    });
    w.form.CBdrive.listIndex = 0;
    w.form.ConnectDrive();
    EXPECT_EQ(w.ChildTexts(Key("C:\\")),
              (std::vector<std::string>{"Windows", "Program Files", "Temp"}));
    EXPECT_EQ(w.ChildTexts(Key("D:\\")), (std::vector<std::string>{"Data", "Music"}));
    EXPECT_EQ(w.form.TV.Nodes.Count(), 7);
}

TEST_F(FolderReadingTest, NodeRemovedDuringTheWalkEndsItWithoutDangling)
{
    w.form.ConnectDrive();
    const Node root = w.form.TV.Nodes.Item(1);
    w.toolkit.DuringPump(1, [&] { w.form.TV.Nodes.Remove(root.Index()); });
    root.SetExpanded(true);
    EXPECT_FALSE(root);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 0);
    EXPECT_EQ(w.toolkit.log.back(), "pointer 0");
}

TEST_F(FolderReadingTest, ClosingTheWindowDuringAReadEndsIt)
{
    w.toolkit.DuringPump(1, [&] { w.form.MNfichierQuitter_Click(); });
    w.form.MNfichierConnect_Click();
    EXPECT_TRUE(w.form.Closed());
    EXPECT_EQ(w.form.TV.Nodes.Count(), 4);  // the root's folder whole, then no more
    EXPECT_TRUE(w.toolkit.Lines("panel 2").empty());
}

}  // namespace
}  // namespace tarvel::testing
