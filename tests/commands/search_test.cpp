// Find, Next and Stop through the headless window: the walk in index order, the end of the walk,
// letter case, and what happens when a Stop or a Delete arrives while the walk lets events run.
#include <gtest/gtest.h>

#include "support/headless_window.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;

std::string SelectedText(Form1& form)
{
    const Node selected = form.TV.SelectedItem();
    return selected ? std::string(selected.Text()) : std::string();
}

// A window whose tree holds top-level nodes with these texts, as a catalogue could bring back:
// no ancestors to open, so a walk shows nothing but its pumps and its message.
struct FlatTree {
    explicit FlatTree(const std::vector<std::string>& texts) : w(PathStyle::Windows, {}, {"c:"})
    {
        w.Open();
        for (const std::string& text : texts)
            w.form.TV.Nodes.Add(tree::Relative::None(), 0, std::nullopt, text, 1, 3);
    }
    void Find(std::optional<std::string> reply)
    {
        w.toolkit.inputAnswers.push_back(std::move(reply));
        w.form.MNfichierFind_Click();
    }
    HeadlessWindow w;
};

// --- The four-node walk, from every entry point ---------------------------------------------

struct EntryCase {
    const char* what;
    bool findFromToolbar;
    const char* prompt;
    friend void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.what; }
};

class FourNodeWalkTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(FourNodeWalkTest, FindWinThenNextThreeTimesGoesRoundOnce)
{
    const EntryCase& c = GetParam();
    HeadlessWindow w(PathStyle::Windows, {"C:\\Windows", "C:\\WINNT", "C:\\Program Files"}, {"c:"});
    w.Open("C:\\");
    w.form.ConnectDrive();
    ASSERT_EQ(w.form.TV.Nodes.Count(), 4);
    w.toolkit.log.clear();

    w.toolkit.inputAnswers.push_back("win");
    c.findFromToolbar ? w.form.Toolbar1_ButtonClick(kFindButton) : w.form.MNfichierFind_Click();
    EXPECT_EQ(w.toolkit.Lines("input"),
              (std::vector<std::string>{std::string("input ") + c.prompt + "|"}));
    EXPECT_EQ(SelectedText(w.form), "Windows");
    EXPECT_EQ(w.form.SearchText, "WIN");
    EXPECT_EQ(w.form.SearchIndex, 3);  // the node after the hit
    EXPECT_FALSE(w.form.Running);
    EXPECT_TRUE(w.form.TV.Nodes.Item(1).Expanded());  // brought into view
    EXPECT_EQ(w.toolkit.Lines("pointer").front(), "pointer 11");
    EXPECT_EQ(w.toolkit.log.back(), "pointer 0");

    w.form.MNfichierF3_Click();
    EXPECT_EQ(SelectedText(w.form), "WINNT");
    EXPECT_EQ(w.form.SearchIndex, 4);
    EXPECT_TRUE(w.toolkit.Lines("message").empty());

    w.form.TV_KeyDown(Form1::kKeyF3, Form1::kShiftMask);
    EXPECT_EQ(w.toolkit.Lines("message"),
              (std::vector<std::string>{"message 64 Recherche terminée"}));
    EXPECT_EQ(SelectedText(w.form), "WINNT");
    EXPECT_EQ(w.form.SearchIndex, 1);

    w.form.Toolbar1_ButtonClick(kNextButton);
    EXPECT_EQ(SelectedText(w.form), "Windows");
    EXPECT_EQ(w.form.SearchIndex, 3);
    EXPECT_EQ(w.toolkit.Lines("message").size(), 1u);
    EXPECT_EQ(w.toolkit.Lines("input").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Entries, FourNodeWalkTest,
                         ::testing::Values(EntryCase{"Toolbar", true, "Text to Find :"},
                                           EntryCase{"Menu", false, "Text to find :"}),
                         [](const auto& info) { return std::string(info.param.what); });

// --- The end of the walk ------------------------------------------------------------------

struct EndCase {
    const char* what;
    std::vector<std::string> texts;
    std::string reply;
    std::string selected;  // empty: none
    int pumps;
    friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }
};

class WalkEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(WalkEndTest, ShowsTheEndMessageAndStartsAgainAtTheFirstNode)
{
    const EndCase& c = GetParam();
    FlatTree t(c.texts);
    t.Find(c.reply);
    std::vector<std::string> expected = {"input Text to find :|", "pointer 11"};
    expected.insert(expected.end(), static_cast<size_t>(c.pumps), "pump");
    expected.insert(expected.end(), {"message 64 Recherche terminée", "pointer 0"});
    EXPECT_EQ(t.w.toolkit.log, expected);
    EXPECT_EQ(SelectedText(t.w.form), c.selected);
    EXPECT_EQ(t.w.form.SearchIndex, 1);
    EXPECT_EQ(t.w.form.Running, c.selected.empty());  // only a hit clears it
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WalkEndTest,
    ::testing::Values(EndCase{"EmptyTree", {}, "x", "", 0},
                      EndCase{
                          "HitOnTheLastNode", {"Temp", "Users", "Windows"}, "win", "Windows", 3},
                      EndCase{"NoHit", {"Temp", "Users"}, "win", "", 2}),
    [](const auto& info) { return std::string(info.param.what); });

// --- No search text -----------------------------------------------------------------------

TEST(SearchTest, NextBeforeAnyFindDoesNothing)
{
    FlatTree t({"Windows"});
    t.w.form.MNfichierF3_Click();
    t.w.form.TV_KeyDown(Form1::kKeyF3, 0);
    EXPECT_TRUE(t.w.toolkit.log.empty());
    EXPECT_EQ(t.w.form.SearchIndex, 0);
    EXPECT_FALSE(t.w.form.TV.SelectedItem());
}

TEST(SearchTest, CancelledOrEmptyReplySearchesNothingAndNextStaysIdle)
{
    for (const std::optional<std::string>& reply :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        FlatTree t({"Windows"});
        t.Find(reply);
        t.w.form.MNfichierF3_Click();
        EXPECT_EQ(t.w.toolkit.log, (std::vector<std::string>{"input Text to find :|"}));
        EXPECT_EQ(t.w.form.SearchText, "");
        EXPECT_EQ(t.w.form.SearchIndex, 1);
        EXPECT_FALSE(t.w.form.TV.SelectedItem());
    }
}

// --- Letter case --------------------------------------------------------------------------

struct CaseCase {
    const char* what;
    std::string text;
    std::string reply;
    std::string searchText;
    bool hit;
    friend void PrintTo(const CaseCase& c, std::ostream* out) { *out << c.what; }
};

class LetterCaseTest : public ::testing::TestWithParam<CaseCase> {};

TEST_P(LetterCaseTest, BothSidesAreUpperCasedByTheSameRule)
{
    const CaseCase& c = GetParam();
    FlatTree t({"first", c.text});
    t.Find(c.reply);
    EXPECT_EQ(t.w.form.SearchText, c.searchText);
    EXPECT_EQ(SelectedText(t.w.form), c.hit ? c.text : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LetterCaseTest,
    ::testing::Values(CaseCase{"LowerReplyUpperText", "WINNT", "win", "WIN", true},
                      CaseCase{"MixedReplyMixedText", "Program Files", "fILeS", "FILES", true},
                      CaseCase{"AccentedLowerReply", "Photos \xC3\x89t\xC3\xA9 2020",
                               "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},
                      CaseCase{"AccentedUpperReply", "vacances d'\xC3\xA9t\xC3\xA9",
                               "\xC3\x89T\xC3\x89", "\xC3\x89T\xC3\x89", true},
                      CaseCase{"WindowsTextFoundByWhatItShows",
                               "Donn\xE9"
                               "es 2020",
                               "donn\xC3\xA9"
                               "es",
                               "DONN\xC3\x89"
                               "ES",
                               true},
                      CaseCase{"AccentsAreNotDropped", "\xC3\xA9t\xC3\xA9", "ete", "ETE", false},
                      CaseCase{"NoTrimming", "Windows", " win", " WIN", false},
                      CaseCase{"PlainTextAccentedReply", "Ete 2020", "\xC3\xA9t\xC3\xA9",
                               "\xC3\x89T\xC3\x89", false},
                      CaseCase{"HitOverlappingAPartialOne", "wWwin", "wwin", "WWIN", true},
                      CaseCase{"ReplyLongerThanText", "win", "windows", "WINDOWS", false},
                      CaseCase{"PunctuationAndDigitsAsThemselves", "a[b]_2020", "]_2", "]_2",
                               true}),
    [](const auto& info) { return std::string(info.param.what); });

// --- Commands that arrive during the walk's pump ------------------------------------------

TEST(SearchTest, StopDuringTheWalkEndsItAfterItsStepAndNextResumesThere)
{
    FlatTree t({"a1", "b2", "c3", "d4", "win5"});
    t.w.toolkit.DuringPump(2, [&] { t.w.form.Toolbar1_ButtonClick(kStopButton); });
    t.Find("win");
    EXPECT_FALSE(t.w.form.Running);
    EXPECT_EQ(t.w.form.SearchIndex, 3);  // the step of node 2 completed its increment
    EXPECT_TRUE(t.w.toolkit.Lines("message").empty());
    EXPECT_EQ(t.w.toolkit.log.back(), "pointer 0");

    t.w.toolkit.log.clear();
    t.w.form.MNfichierF3_Click();
    EXPECT_EQ(t.w.toolkit.log,
              (std::vector<std::string>{"pointer 11", "pump", "pump", "pump",
                                        "message 64 Recherche terminée", "pointer 0"}));
    EXPECT_EQ(SelectedText(t.w.form), "win5");
}

// A Find or Next in the first pump of Find "win" runs a whole walk of its own on the shared
// SearchText, SearchIndex and Running; the interrupted walk then ends its step on what it finds:
// it adds one to the SearchIndex the nested walk left, and stops since the nested hit cleared
// Running. The nested Find's hit b3 leaves 4, the outer step makes it 5, past the last node: the
// outer walk tells the end and starts again at 1. The nested Next walks again from node 1, the
// outer step not having counted it yet: its hit win2 leaves 3, the outer step 4, no end.
struct NestedCase {
    const char* what;
    bool nestedFind;  // otherwise a Next
    std::string selected;
    std::string searchText;
    int32_t searchIndex;
    std::vector<std::string> log;
    friend void PrintTo(const NestedCase& c, std::ostream* out) { *out << c.what; }
};

class NestedSearchTest : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedSearchTest, TheInterruptedWalkGoesOnFromWhatTheNestedOneLeft)
{
    const NestedCase& c = GetParam();
    FlatTree t({"a1", "win2", "b3", "win4"});
    t.w.toolkit.DuringPump(1, [&] { c.nestedFind ? t.Find("b") : t.w.form.MNfichierF3_Click(); });
    t.Find("win");
    EXPECT_EQ(SelectedText(t.w.form), c.selected);
    EXPECT_EQ(t.w.form.SearchText, c.searchText);
    EXPECT_EQ(t.w.form.SearchIndex, c.searchIndex);
    EXPECT_FALSE(t.w.form.Running);
    EXPECT_EQ(t.w.toolkit.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    InTheFirstPumpOfFindWin, NestedSearchTest,
    ::testing::Values(
        NestedCase{"FindB",
                   true,
                   "b3",
                   "B",
                   1,
                   {"input Text to find :|", "pointer 11", "pump", "input Text to find :|", "pump",
                    "pump", "pump", "message 64 Recherche terminée", "pointer 0"}},
        NestedCase{"Next",
                   false,
                   "win2",
                   "WIN",
                   4,
                   {"input Text to find :|", "pointer 11", "pump", "pump", "pump", "pointer 0"}}),
    [](const auto& info) { return std::string(info.param.what); });

// Removing node 1 moves every node down: the walk, at index 2, passes over win2.
TEST(SearchTest, DeleteDuringTheWalkShiftsTheNodesUnderIt)
{
    FlatTree t({"x1", "win2", "win3"});
    t.w.toolkit.DuringPump(1, [&] {
        t.w.form.TV.Nodes.Item(1).SetSelected(true);
        t.w.form.TV_KeyDown(Form1::kKeyDelete, 0);
    });
    t.Find("win");
    EXPECT_EQ(t.w.form.TV.Nodes.Count(), 2);
    EXPECT_EQ(SelectedText(t.w.form), "win3");
    // win3 is now the last node: the same call tells the end of the walk.
    EXPECT_EQ(t.w.toolkit.Lines("message").size(), 1u);
    EXPECT_EQ(t.w.form.SearchIndex, 1);
    EXPECT_EQ(t.w.form.SearchText, "WIN");
}

}  // namespace
}  // namespace tarvel::testing
