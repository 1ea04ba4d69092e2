// File listing and the File filter command through the headless window over a made-up disk:
// which files become nodes and how, listing again, the patterns the command sets, and its box.
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/headless_window.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;
using tree::Tag;

const std::vector<std::string> kFolders = {"C:\\Tools\\Old", "C:\\Docs"};
const std::vector<std::string> kFiles = {
    "C:\\setup.exe",        "C:\\Tools\\run.EXE", "C:\\Tools\\notes.txt",
    "C:\\Tools\\a.c",       "C:\\Tools\\ab.c",    "C:\\Tools\\\xC3\xA9t\xC3\xA9.txt",
    "C:\\Docs\\readme.TXT", "C:\\Docs\\data.bin", "C:\\Tools\\Old\\old.exe",
};
const std::string kPrompt =
    "Entrer les nouveaus filtres\rs\xC3\xA9par\xC3\xA9 par des ;\rExample: *.exe;*.txt";

class FileListingTest : public ::testing::Test {
protected:
    FileListingTest() : w(PathStyle::Windows, kFolders, {"c: [SYSTEM]"})
    {
        for (const auto& file : kFiles) w.disk.AddFile(file);
        w.Open("C:\\");
        w.form.ConnectDrive();  // C:\ with Tools and Docs, not yet Old
        w.toolkit.log.clear();
        w.toolkit.pumps = 0;
    }

    // Every file node, as its folder's text, "/" and its own text, in index order.
    std::vector<std::string> FileNodes()
    {
        std::vector<std::string> files;
        for (int32_t i = 1; i <= w.form.TV.Nodes.Count(); ++i) {
            const Node node = w.form.TV.Nodes.Item(i);
            if (node.GetTag() == Tag::File)
                files.push_back(std::string(node.Parent().Text()) + "/" + std::string(node.Text()));
        }
        return files;
    }
    void SetFilter(std::optional<std::string> reply)
    {
        w.toolkit.inputAnswers.push_back(std::move(reply));
        w.form.MNfichierEXE_Click();
    }

    HeadlessWindow w;
};

TEST_F(FileListingTest, FilesBecomeKeylessLastChildrenOfEveryFolderNode)
{
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(FileNodes(), (std::vector<std::string>{"C:\\/setup.exe", "Tools/run.EXE"}));
    const Node root = w.form.TV.Nodes.Item(1);
    EXPECT_EQ(w.ChildTexts(root), (std::vector<std::string>{"Tools", "Docs", "setup.exe"}));
    const Node setup = w.form.TV.Nodes.Item(4);
    EXPECT_EQ(setup.Key(), "");
    EXPECT_EQ(setup.Image(), 5);
    EXPECT_EQ(setup.SelectedImage(), std::nullopt);
    EXPECT_FALSE(setup.Child());  // visited by the same walk, which lists nothing under it
    // Panel 1 is written by each folder's listing, Docs' too although it has no match, and
    // counts the file nodes; the file nodes' own visits write nothing.
    EXPECT_EQ(
        w.toolkit.Lines("panel 1"),
        (std::vector<std::string>{"panel 1 4 Folders", "panel 1 5 Folders", "panel 1 5 Folders"}));
    EXPECT_EQ(w.toolkit.log.front(), "pointer 11");
    EXPECT_EQ(w.toolkit.log.back(), "pointer 0");
    EXPECT_EQ(w.toolkit.pumps, 5);  // one per node visited, the two file nodes included
    EXPECT_EQ(w.form.TV.Nodes.Count(), 5);
}

struct PatternCase {
    const char* what;
    std::optional<std::string> reply;  // no File filter command when absent
    std::string pattern;               // as stored
    std::vector<std::string> files;
    friend void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.what; }
};

class FilePatternTest : public FileListingTest,
                        public ::testing::WithParamInterface<PatternCase> {};

// Over the whole folder tree: C:\ , Tools, Docs, Old in index order.
TEST_P(FilePatternTest, ListsTheFilesThePatternMatchesInAnyLetterCase)
{
    const PatternCase& c = GetParam();
    w.form.Toolbar1_ButtonClick(kExpandButton);
    if (c.reply) SetFilter(c.reply);
    EXPECT_EQ(w.form.File1.Pattern(), c.pattern);
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(FileNodes(), c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FilePatternTest,
    ::testing::Values(
        PatternCase{"starting pattern",
                    std::nullopt,
                    "*.exe",
                    {"C:\\/setup.exe", "Tools/run.EXE", "Old/old.exe"}},
        PatternCase{"the prompt's example",
                    "*.exe;*.txt",
                    "*.EXE;*.TXT",
                    {"C:\\/setup.exe", "Tools/run.EXE", "Tools/notes.txt",
                     "Tools/\xC3\xA9t\xC3\xA9.txt", "Docs/readme.TXT", "Old/old.exe"}},
        PatternCase{"mixed case",
                    "*.TxT",
                    "*.TXT",
                    {"Tools/notes.txt", "Tools/\xC3\xA9t\xC3\xA9.txt", "Docs/readme.TXT"}},
        PatternCase{"accented",
                    "\xC3\xA9t\xC3\xA9*",
                    "\xC3\x89T\xC3\x89*",
                    {"Tools/\xC3\xA9t\xC3\xA9.txt"}},
        PatternCase{"one character", "?.c", "?.C", {"Tools/a.c"}},
        PatternCase{"empty lists every file",
                    "",
                    "",
                    {"C:\\/setup.exe", "Tools/run.EXE", "Tools/notes.txt", "Tools/a.c",
                     "Tools/ab.c", "Tools/\xC3\xA9t\xC3\xA9.txt", "Docs/readme.TXT",
                     "Docs/data.bin", "Old/old.exe"}}),
    kCaseNameOfWhat);

// Files, read deeper, Files; then a wider pattern: each file stands once under its folder.
TEST_F(FileListingTest, ListingAgainAddsOnlyFilesNotListedYet)
{
    w.form.Toolbar1_ButtonClick(kFilesButton);
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(FileNodes(), (std::vector<std::string>{"C:\\/setup.exe", "Tools/run.EXE"}));
    w.form.Toolbar1_ButtonClick(kExpandButton);
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(FileNodes(),
              (std::vector<std::string>{"C:\\/setup.exe", "Tools/run.EXE", "Old/old.exe"}));
    SetFilter("*.exe;*.txt");
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(FileNodes(), (std::vector<std::string>{
                               "C:\\/setup.exe", "Tools/run.EXE", "Old/old.exe", "Tools/notes.txt",
                               "Tools/\xC3\xA9t\xC3\xA9.txt", "Docs/readme.TXT"}));
}

// Tools' file comes before its subfolder Old among its children: exploring Tools still reads Old.
TEST_F(FileListingTest, FilesListedBeforeTheFoldersDoNotHideThemFromExploring)
{
    w.disk.AddFolder("C:\\Tools\\Old\\Deep");
    w.form.Toolbar1_ButtonClick(kFilesButton);
    w.form.TV.Nodes.Item(1).SetExpanded(true);
    const Node tools = w.NodeWithKey("C:\\Tools\\");
    EXPECT_EQ(w.ChildTexts(tools), (std::vector<std::string>{"run.EXE", "Old"}));
    tools.SetExpanded(true);
    EXPECT_EQ(w.ChildTexts(w.NodeWithKey("C:\\Tools\\Old\\")), (std::vector<std::string>{"Deep"}));
}

TEST_F(FileListingTest, FolderThatCannotBeReadGetsNothingAndTheWalkGoesOn)
{
    w.disk.MakeUnreadable("C:\\Tools");
    SetFilter("");
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(FileNodes(),
              (std::vector<std::string>{"C:\\/setup.exe", "Docs/readme.TXT", "Docs/data.bin"}));
    EXPECT_EQ(w.toolkit.Lines("panel 1").size(), 2u);  // not for Tools
}

TEST_F(FileListingTest, StopEndsTheWalkAfterTheFolderInHand)
{
    w.toolkit.DuringPump(1, [&] { w.form.Toolbar1_ButtonClick(kStopButton); });
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(FileNodes(), (std::vector<std::string>{"C:\\/setup.exe"}));
    EXPECT_EQ(w.toolkit.pumps, 1);
    EXPECT_EQ(w.toolkit.log.back(), "pointer 0");
}

TEST_F(FileListingTest, ClearDuringAPumpEndsTheWalkWithThePointerBack)
{
    w.toolkit.DuringPump(1, [&] { w.form.TV.Nodes.Clear(); });
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(w.toolkit.pumps, 1);
    EXPECT_EQ(w.toolkit.log.back(), "pointer 0");
}

TEST_F(FileListingTest, OffLineOnlyTurnsThePointer)
{
    w.form.OnDiskMode = false;
    w.form.Toolbar1_ButtonClick(kFilesButton);
    EXPECT_EQ(w.toolkit.log, (std::vector<std::string>{"pointer 11", "pointer 0"}));
    EXPECT_TRUE(FileNodes().empty());
}

// --- The File filter command ----------------------------------------------------------------

TEST_F(FileListingTest, FilterShowsTheOldPatternAndStoresTheReplyInUpperCase)
{
    SetFilter("*.exe;*.txt");
    SetFilter(std::nullopt);
    EXPECT_EQ(w.toolkit.log,
              (std::vector<std::string>{"input " + kPrompt + "|Ancien filtre : *.exe",
                                        "input " + kPrompt + "|Ancien filtre : *.EXE;*.TXT"}));
    EXPECT_EQ(w.form.File1.Pattern(), "*.EXE;*.TXT");  // a cancel keeps the pattern
    EXPECT_EQ(w.form.TV.Nodes.Count(), 3);

    SetFilter("");
    SetFilter(std::nullopt);
    EXPECT_EQ(w.toolkit.log.back(), "input " + kPrompt + "|Ancien filtre : ");
    EXPECT_EQ(w.form.File1.Pattern(), "");
}

}  // namespace
}  // namespace tarvel::testing
