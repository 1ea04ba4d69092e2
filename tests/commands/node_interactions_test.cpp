// Clicks, label edits, Delete and Clear through the headless window: the path marks and the path
// text, which key an edit removes, and what Delete and Clear leave as it was.
#include <gtest/gtest.h>

#include "support/headless_window.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;
using tree::Relative;
using tree::tvwChild;

// C:\ > Windows > System > Drivers, a file under Windows after System, Fonts, and a second
// drive D:\ : keys as folder reading gives them, the file without one.
class NodeInteractionsTest : public ::testing::Test {
protected:
    NodeInteractionsTest() : w(PathStyle::Windows, {}, {"c:"})
    {
        w.Open();
        w.form.TV.Nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3);
        Folder("C:\\", "Windows");
        Folder("C:\\Windows\\", "System");
        Folder("C:\\Windows\\System\\", "Drivers");
        w.form.TV.Nodes.Add(Relative::ByKey("C:\\Windows\\"), tvwChild, std::nullopt, "notepad.exe",
                            5);
        Folder("C:\\Windows\\", "Fonts");
        w.form.TV.Nodes.Add(Relative::None(), 0, "D:\\", "D:\\", 1, 3);
        w.toolkit.log.clear();
    }
    void Folder(const std::string& parent, const std::string& name)
    {
        w.form.TV.Nodes.Add(Relative::ByKey(parent), tvwChild, parent + name + "\\", name, 1, 3);
    }
    Node Key(const std::string& key) { return w.NodeWithKey(key); }
    std::vector<std::string> Marked() const
    {
        std::vector<std::string> texts;
        for (const Node& node : *w.form.PathNodes) texts.emplace_back(node.Text());
        return texts;
    }
    std::vector<int> Images()
    {
        std::vector<int> images;
        for (int i = 1; i <= w.form.TV.Nodes.Count(); ++i)
            images.push_back(w.form.TV.Nodes.Item(i).Image());
        return images;
    }
    HeadlessWindow w;
};

// --- Clicks -------------------------------------------------------------------------------

struct ClickCase {
    const char* what;
    std::string key;
    std::vector<std::string> marked;
    std::vector<int> images;  // by index, afterwards
    std::string path;
    friend void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.what; }
};

class PathMarkTest : public NodeInteractionsTest,
                     public ::testing::WithParamInterface<ClickCase> {};

TEST_P(PathMarkTest, MarksTheAncestorsAndShowsTheFullPathTheSameOnEveryClick)
{
    const ClickCase& c = GetParam();
    for (int click = 0; click < 2; ++click) {
        w.form.TV_NodeClick(Key(c.key));
        EXPECT_EQ(Marked(), c.marked);
        EXPECT_EQ(Images(), c.images);
        EXPECT_EQ(w.form.PathText(), c.path);
    }
    EXPECT_EQ(w.toolkit.Lines("path"), (std::vector<std::string>(2, "path " + c.path)));
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, PathMarkTest,
    ::testing::Values(ClickCase{"TopLevel", "C:\\", {}, {1, 1, 1, 1, 5, 1, 1}, "C:\\"},
                      ClickCase{"ThirdLevel",
                                "C:\\Windows\\System\\",
                                {"Windows", "C:\\"},
                                {4, 4, 1, 1, 5, 1, 1},
                                "C:\\\\Windows\\System"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(NodeInteractionsTest, ClickingTheParentGivesTheFirstPathItsPicturesBack)
{
    Key("C:\\Windows\\").SetExpanded(true);
    w.form.TV_NodeClick(Key("C:\\Windows\\System\\"));
    EXPECT_EQ(Images(), (std::vector<int>{4, 4, 1, 1, 5, 1, 1}));

    w.form.TV_NodeClick(Key("C:\\Windows\\"));
    EXPECT_EQ(Marked(), (std::vector<std::string>{"C:\\"}));
    EXPECT_EQ(Images(), (std::vector<int>{4, 2, 1, 1, 5, 1, 1}));  // Windows is open
    EXPECT_EQ(w.form.PathText(), "C:\\\\Windows");

    w.form.TV_NodeClick(Key("D:\\"));
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(Images(), (std::vector<int>{1, 2, 1, 1, 5, 1, 1}));  // C:\ is closed
}

// Recorded by index, the marks would give a folder picture to the file that moved into the
// place of a removed node, and to the node that a catalogue brought back at index 1.
TEST_F(NodeInteractionsTest, MarksOfRemovedNodesGoWithThemAndTouchNoOtherNode)
{
    w.form.TV_NodeClick(Key("C:\\Windows\\System\\Drivers\\"));
    ASSERT_EQ(Marked(), (std::vector<std::string>{"System", "Windows", "C:\\"}));
    Key("C:\\Windows\\System\\").SetSelected(true);
    w.form.TV_KeyDown(Form1::kKeyDelete, 0);
    ASSERT_EQ(w.form.TV.Nodes.Item(3).Text(), "notepad.exe");  // moved into System's index

    w.form.TV_NodeClick(Key("D:\\"));
    EXPECT_EQ(Images(), (std::vector<int>{1, 1, 5, 1, 1}));

    w.form.TV_NodeClick(Key("C:\\Windows\\Fonts\\"));
    w.toolkit.messageAnswers.push_back(platform::mb::AnswerYes);
    w.form.Toolbar1_ButtonClick(kClearButton);
    w.form.TV.Nodes.Add(Relative::None(), 0, std::nullopt, "C:\\", 4,
                        3);  // as saved, path mark kept
    w.form.TV.Nodes.Add(Relative::ByIndex(1), tvwChild, std::nullopt, "Windows", 4, 3);
    w.form.TV_NodeClick(w.form.TV.Nodes.Item(1));
    EXPECT_EQ(Images(), (std::vector<int>{4, 4}));
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(w.form.PathText(), "C:\\");
}

// --- Label edits --------------------------------------------------------------------------

TEST_F(NodeInteractionsTest, LabelEditRemovesOnlyTheEditedNodesKey)
{
    Key("D:\\").SetSelected(true);  // the edit ends on Windows, whatever else is selected
    const Node windows = Key("C:\\Windows\\");
    w.form.TV.Nodes.EditLabel(windows.Id(), "Win");
    EXPECT_EQ(windows.Text(), "Win");
    EXPECT_EQ(windows.Key(), "");
    EXPECT_FALSE(Key("C:\\Windows\\"));
    EXPECT_EQ(windows.Image(), 1);
    EXPECT_EQ(windows.SelectedImage(), 3);
    EXPECT_EQ(w.ChildTexts(windows), (std::vector<std::string>{"System", "notepad.exe", "Fonts"}));
    for (const char* kept : {"C:\\", "C:\\Windows\\System\\", "C:\\Windows\\System\\Drivers\\",
                             "C:\\Windows\\Fonts\\", "D:\\"})
        EXPECT_TRUE(Key(kept)) << kept;
    EXPECT_TRUE(w.toolkit.log.empty());
}

// An edit that gives the node its own text again, byte for byte, is no change: the node keeps its
// key and can still be read from the disk. Other bytes, even ones that look the same once shown
// (UTF-8 for a Windows-1252 name), are an edit that removes the key.
TEST_F(NodeInteractionsTest, ALabelEditThatChangesNoByteKeepsTheKey)
{
    Folder("C:\\", "\xE9t\xE9");  // a Windows-1252 name
    struct Case {
        const char* what;
        std::string key;
        std::string typed;
        bool keyKept;
    };
    const Case cases[] = {
        {"the same text", "C:\\Windows\\", "Windows", true},
        {"the same Windows-1252 bytes", "C:\\\xE9t\xE9\\", "\xE9t\xE9", true},
        {"the same letters in UTF-8", "C:\\\xE9t\xE9\\", "\xC3\xA9t\xC3\xA9", false},
        {"another letter case", "C:\\Windows\\System\\", "SYSTEM", false},
    };
    for (const Case& c : cases) {
        const Node node = Key(c.key);
        ASSERT_TRUE(node) << c.what;
        int edits = 0;
        w.form.TV.Nodes.Events.AfterLabelEdit = [&](Node edited) {
            ++edits;
            w.form.TV_AfterLabelEdit(edited);
        };
        w.form.TV.Nodes.EditLabel(node.Id(), c.typed);
        EXPECT_EQ(node.Text(), c.typed) << c.what;
        EXPECT_EQ(node.Key(), c.keyKept ? c.key : "") << c.what;
        EXPECT_EQ(Key(c.key) == node, c.keyKept) << c.what;
        EXPECT_EQ(edits, c.keyKept ? 0 : 1) << c.what;
    }
}

// --- Delete and Clear ---------------------------------------------------------------------

// What Delete and Clear must leave as it was.
struct Kept {
    std::string panel1, panel2, path, searchText;
    int32_t searchIndex;
    std::vector<Node> pathNodes;
};

Kept KeptOf(const Form1& form)
{
    return {form.PanelText(1), form.PanelText(2), form.PathText(),
            form.SearchText,   form.SearchIndex,  *form.PathNodes};
}

void ExpectKept(const Form1& form, const Kept& before)
{
    const Kept now = KeptOf(form);
    EXPECT_EQ(now.panel1, before.panel1);
    EXPECT_EQ(now.panel2, before.panel2);
    EXPECT_EQ(now.path, before.path);
    EXPECT_EQ(now.searchText, before.searchText);
    EXPECT_EQ(now.searchIndex, before.searchIndex);
    EXPECT_EQ(now.pathNodes, before.pathNodes);
}

class DeleteTest : public NodeInteractionsTest, public ::testing::WithParamInterface<int> {
protected:
    // A clicked node, a search that stopped at a hit, and the panels written.
    void SetUpState()
    {
        w.form.TV_NodeClick(Key("C:\\Windows\\System\\"));
        w.toolkit.inputAnswers.push_back("fonts");
        w.form.MNfichierFind_Click();
        w.form.ShowNodeCount();
        w.form.SetPanelText(2, "On disk");
        w.toolkit.log.clear();
    }
};

TEST_P(DeleteTest, RemovesTheSelectedNodeAndItsDescendantsWhateverTheShiftState)
{
    SetUpState();
    const Kept before = KeptOf(w.form);
    Key("C:\\Windows\\").SetSelected(true);
    w.form.TV_KeyDown(Form1::kKeyDelete, GetParam());
    EXPECT_EQ(w.form.TV.Nodes.Count(), 2);  // Windows and its four descendants gone
    EXPECT_FALSE(Key("C:\\Windows\\Fonts\\"));
    EXPECT_EQ(w.ChildTexts(Key("C:\\")), std::vector<std::string>{});
    EXPECT_EQ(w.form.PanelText(1), "7 Folders");  // the count from before
    ExpectKept(w.form, before);
    EXPECT_TRUE(w.toolkit.log.empty());
}

INSTANTIATE_TEST_SUITE_P(ShiftStates, DeleteTest,
                         ::testing::Values(0, Form1::kShiftMask, Form1::kCtrlMask,
                                           Form1::kShiftMask | Form1::kCtrlMask));

TEST_F(NodeInteractionsTest, DeleteWithoutASelectedNodeAndOtherKeysDoNothing)
{
    w.form.TV_KeyDown(Form1::kKeyDelete, 0);
    ASSERT_FALSE(w.form.TV.SelectedItem());
    EXPECT_EQ(w.form.TV.Nodes.Count(), 7);
    Key("D:\\").SetSelected(true);
    for (int other : {8, 45, 113, 115})  // Backspace, Insert, F2, F4
        w.form.TV_KeyDown(other, 0);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 7);
    EXPECT_TRUE(w.toolkit.log.empty());

    HeadlessWindow empty(PathStyle::Windows, {}, {"c:"});
    empty.Open();
    empty.form.TV_KeyDown(Form1::kKeyDelete, 0);
    EXPECT_EQ(empty.form.TV.Nodes.Count(), 0);
}

TEST_F(DeleteTest, ClearAsksAndEmptiesTheTreeOnlyOnYes)
{
    SetUpState();
    const Kept before = KeptOf(w.form);
    w.toolkit.messageAnswers = {platform::mb::AnswerNo, platform::mb::AnswerYes};
    w.form.Running = false;
    w.form.Toolbar1_ButtonClick(kClearButton);
    EXPECT_EQ(w.toolkit.log, (std::vector<std::string>{"message 36 Delete all nodes ?"}));
    EXPECT_EQ(w.form.TV.Nodes.Count(), 7);

    w.form.Toolbar1_ButtonClick(kClearButton);
    EXPECT_EQ(w.toolkit.Lines("message").size(), 2u);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 0);
    EXPECT_TRUE(w.form.Running);  // set by the toolbar
    ExpectKept(w.form, before);
    EXPECT_EQ(w.toolkit.log.size(), 2u);  // the two questions and nothing else
}

}  // namespace
}  // namespace tarvel::testing
