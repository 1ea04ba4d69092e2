// The headless window: start-up, the two layout rules around their thresholds, the toolbar and
// menu dispatch, and Exit.
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/headless_window.h"

namespace tarvel::testing {
namespace {

using platform::ControlLayout;
using platform::PathStyle;
using platform::TwipsRect;

struct DriveCase {
    const char* what;
    PathStyle style;
    std::vector<std::string> entries;
    std::vector<std::string> roots;
    // Index into roots: 1 when there are at least two, 0 when there is one, and -1 for an empty
    // list.
    int chosen;
    friend void PrintTo(const DriveCase& c, std::ostream* out) { *out << c.what; }
};

class StartUpTest : public ::testing::TestWithParam<DriveCase> {};

TEST_P(StartUpTest, FillsTheDriveListAndChoosesTheSecondRoot)
{
    const DriveCase& c = GetParam();
    // A Windows entry becomes its upper-case letter plus ":\" without the label, so "e: [USB]"
    // gives "E:\". A mount point keeps its spaces and gains a final slash unless it is "/" itself.
    HeadlessWindow w(c.style, {}, c.entries);
    w.form.Form_Load();
    EXPECT_EQ(w.form.CBdrive.entries, c.roots);
    EXPECT_EQ(w.form.CBdrive.listIndex, c.chosen);
    EXPECT_TRUE(w.form.Running);
    EXPECT_FALSE(w.form.OnDiskMode);
    // ASSERT stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(w.form.PathNodes.has_value());
    EXPECT_TRUE(w.form.PathNodes->empty());
    EXPECT_EQ(w.form.TV.Nodes.Count(), 0);
    EXPECT_EQ(w.form.PanelText(1), "");
    EXPECT_EQ(w.form.PanelText(2), "");
    EXPECT_EQ(w.form.TV.Nodes.PathSeparator(), platform::Separator(c.style));
}

INSTANTIATE_TEST_SUITE_P(
    Drives, StartUpTest,
    ::testing::Values(
        DriveCase{"letters",
                  PathStyle::Windows,
                  {"a:", "c: [SYSTEM]", "d: [DATA]"},
                  {"A:\\", "C:\\", "D:\\"},
                  1},
        DriveCase{"lower case", PathStyle::Windows, {"e: [USB]", "z:"}, {"E:\\", "Z:\\"}, 1},
        DriveCase{"one root", PathStyle::Windows, {"c: [SYSTEM]"}, {"C:\\"}, 0},
        DriveCase{"no root", PathStyle::Windows, {}, {}, -1},
        DriveCase{"mount points",
                  PathStyle::Posix,
                  {"/", "/media/usb", "/mnt/my disk"},
                  {"/", "/media/usb/", "/mnt/my disk/"},
                  1}),
    kCaseNameOfWhat);

// --- Layout rules ---------------------------------------------------------------------------

struct LayoutCase {
    const char* what;
    // In order: window width and height, client width and height, status bar height. The
    // thresholds test the window's size, but the new sizes are computed from the client area.
    WindowMetrics metrics;
    ControlLayout expected;
    friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.what; }
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, PlacesTheTreePathBoxAndPanel)
{
    const LayoutCase& c = GetParam();
    HeadlessWindow w(PathStyle::Windows, {}, {"c:"});
    w.form.Form_Load();
    w.form.Form_Resize(c.metrics);
    EXPECT_EQ(w.form.Layout, c.expected);
    // The toolkit must have been handed a layout before it can be compared; it has to equal the
    // one the form keeps.
    ASSERT_TRUE(w.toolkit.lastLayout);
    EXPECT_EQ(*w.toolkit.lastLayout, c.expected);
}

constexpr TwipsRect kOpeningTree{60, 960, 8535, 6315};
constexpr TwipsRect kOpeningPath{840, 600, 7755, 315};

// Above a window height of 5000 the tree becomes client width - 120 by client height - status bar
// - 1020: 4251 - 315 - 1020 = 2916. Above a window width of 5000 the path box becomes client width
// - 900 and the panel client width - 2000, so 4881 gives 3981 and 2881. At exactly 5000 the old
// values stay, which for the panel is 4000 after loading.
INSTANTIATE_TEST_SUITE_P(
    Rules, LayoutTest,
    ::testing::Values(
        // The opening size: client 8655 x 7650 under a menu bar, status bar 315.
        LayoutCase{"opening", {8775, 8400, 8655, 7650, 315}, {kOpeningTree, kOpeningPath, 6655}},
        LayoutCase{"bigger",
                   {12120, 9015, 12000, 8265, 330},
                   {{60, 960, 11880, 6915}, {840, 600, 11100, 315}, 10000}},
        LayoutCase{"height 5000 keeps the tree",
                   {8775, 5000, 8655, 4250, 315},
                   {kOpeningTree, kOpeningPath, 6655}},
        LayoutCase{"height 5001 moves it",
                   {8775, 5001, 8655, 4251, 315},
                   {{60, 960, 8535, 2916}, kOpeningPath, 6655}},
        LayoutCase{"width 5000 keeps path box and panel",
                   {5000, 8400, 4880, 7650, 315},
                   {{60, 960, 4760, 6315}, kOpeningPath, 4000}},
        LayoutCase{"width 5001 moves them",
                   {5001, 8400, 4881, 7650, 315},
                   {{60, 960, 4761, 6315}, {840, 600, 3981, 315}, 2881}},
        LayoutCase{
            "small both ways", {4000, 4000, 3880, 3250, 315}, {kOpeningTree, kOpeningPath, 4000}}),
    kCaseNameOfWhat);

TEST(LayoutTest, NarrowTallWindowResizesOnlyTheTreeAfterAWideOne)
{
    HeadlessWindow w(PathStyle::Windows, {}, {"c:"});
    w.form.Form_Load();
    w.form.Form_Resize({10120, 8400, 10000, 7650, 315});
    // Height 9000 passes its threshold and width 3000 does not, so the tree shrinks to 2880 - 120
    // = 2760 while the path box and panel keep 9100 and 8000 from the first resize.
    w.form.Form_Resize({3000, 9000, 2880, 8250, 315});
    EXPECT_EQ(w.form.Layout.tree, (TwipsRect{60, 960, 2760, 6915}));
    EXPECT_EQ(w.form.Layout.pathBox, (TwipsRect{840, 600, 9100, 315}));
    EXPECT_EQ(w.form.Layout.panel2Width, 8000);
}

// --- Dispatch -------------------------------------------------------------------------------

class DispatchTest : public ::testing::Test {
protected:
    DispatchTest() : w(PathStyle::Windows, {"C:\\Windows"}, {"c:"}) { w.Open("C:\\"); }
    HeadlessWindow w;
};

TEST_F(DispatchTest, EveryToolbarClickSetsRunningFirstAndStopEndsItFalse)
{
    for (int button = 0; button <= 11; ++button) {
        if (button == kOpenButton || button == kSaveButton) continue;  // they show dialogs
        // Cleared before each click, so a true value afterwards can only come from that click.
        w.form.Running = false;
        w.form.Toolbar1_ButtonClick(button);
        EXPECT_EQ(w.form.Running, button != kStopButton) << "button " << button;
    }
}

TEST_F(DispatchTest, OnDiskFromTheToolbarAndTheMenuConnectTheChosenDrive)
{
    w.form.Toolbar1_ButtonClick(kOnDiskButton);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 2);
    w.form.TV.Nodes.Clear();
    w.form.Running = false;
    w.form.MNfichierConnect_Click();
    EXPECT_EQ(w.form.TV.Nodes.Count(), 2);
    EXPECT_FALSE(w.form.Running);  // menu items leave Running alone
}

TEST_F(DispatchTest, MenuStopOnlyClearsRunningUntilAToolbarClickSetsItAgain)
{
    w.form.MNfichierStop_Click();
    EXPECT_FALSE(w.form.Running);
    w.form.MNfichierConnect_Click();
    EXPECT_FALSE(w.form.Running);
    // The separator shows that the click itself sets Running, whichever command the button has.
    w.form.Toolbar1_ButtonClick(kSeparatorButton);
    EXPECT_TRUE(w.form.Running);
}

TEST_F(DispatchTest, StopButtonDuringAPumpLeavesRunningFalseForTheOuterLoop)
{
    bool sawRunningDuringPump = false;
    // The Stop click is nested inside the On Disk command, after that command's own click has set
    // Running to true.
    w.toolkit.DuringPump(1, [&] {
        w.form.Toolbar1_ButtonClick(kStopButton);
        sawRunningDuringPump = w.form.Running;
    });
    w.form.Toolbar1_ButtonClick(kOnDiskButton);
    EXPECT_FALSE(sawRunningDuringPump);
    // This also proves that the nested click ran, since an On Disk click alone would leave Running
    // true.
    EXPECT_FALSE(w.form.Running);
}

TEST_F(DispatchTest, ACommandRunInsideAnotherKeepsTheBusyPointerUntilTheOuterOneEnds)
{
    w.disk.AddFolder("C:\\Windows\\System\\Drivers");
    w.form.ConnectDrive();
    // Drops what connecting the drive logged, so the pointer lines below belong to the two
    // commands alone.
    w.toolkit.log.clear();
    w.toolkit.inputAnswers = {"Drivers"};
    w.toolkit.DuringPump(1, [&] { w.form.Toolbar1_ButtonClick(kFindButton); });
    w.form.Toolbar1_ButtonClick(kExpandButton);
    // Find runs inside Expand, yet only one on/off pair appears: the inner command must neither
    // set the pointer again nor restore it early.
    EXPECT_EQ(w.toolkit.Lines("pointer"), (std::vector<std::string>{"pointer 11", "pointer 0"}));
    EXPECT_EQ(w.toolkit.Lines("message"),
              std::vector<std::string>{"message 64 Recherche terminée"});
    // Alone, each command still turns the pointer on and off.
    w.toolkit.log.clear();
    w.toolkit.inputAnswers = {"Drivers"};
    w.form.Toolbar1_ButtonClick(kFindButton);
    EXPECT_EQ(w.toolkit.Lines("pointer"), (std::vector<std::string>{"pointer 11", "pointer 0"}));
}

TEST_F(DispatchTest, ExitClosesTheWindowWithoutAQuestion)
{
    w.form.MNfichierConnect_Click();
    w.form.MNfichierQuitter_Click();
    EXPECT_TRUE(w.form.Closed());
    // Form_Load gives PathNodes a value, even if an empty one, so nothing here means that closing
    // released it.
    EXPECT_FALSE(w.form.PathNodes.has_value());
    EXPECT_TRUE(w.toolkit.Lines("message").empty());
    EXPECT_TRUE(w.toolkit.Lines("input").empty());
    EXPECT_EQ(w.toolkit.log.back(), "close");
}

}  // namespace
}  // namespace tarvel::testing
