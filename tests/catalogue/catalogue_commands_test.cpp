// The Save and Open commands through the headless window: the dialog, the busy pointer and the
// panels in their order, off-line browsing afterwards, and what a cancel or a failure leaves.
#include <gtest/gtest.h>

#include <cerrno>

#include "support/failing_text_files.h"
#include "support/file_bytes.h"
#include "support/headless_window.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;

const std::vector<std::string> kDiskC = {"C:\\Data\\Old", "C:\\Temp"};

class CatalogueCommands : public ::testing::Test {
protected:
    explicit CatalogueCommands(platform::TextFiles& textFiles = platform::SystemTextFiles())
        : w(PathStyle::Windows, kDiskC, {"c: [SYSTEM]"}, "C:\\Temp", textFiles)
    {
        w.Open("C:\\");
        w.form.ConnectDrive();  // C:\, Data, Temp
        w.toolkit.log.clear();
    }

    void Answer(const std::optional<std::string>& file) { w.toolkit.fileAnswers.push_back(file); }
    // What the window shows and holds, to check that a command left it alone.
    std::string State()
    {
        return std::to_string(w.form.TV.Nodes.Count()) + "|" + (w.form.OnDiskMode ? "on disk" : "off line") +
               "|" + w.form.PanelText(1) + "|" + w.form.PanelText(2);
    }

    TempFolder folder;
    HeadlessWindow w;
};

TEST_F(CatalogueCommands, SaveAsksForANameAndWritesTheTreeUnderTheBusyPointer)
{
    Answer(folder / "c.TV");
    const std::string before = State();
    w.form.Toolbar1_ButtonClick(kSaveButton);
    EXPECT_EQ(w.toolkit.log, (std::vector<std::string>{"dialog save Fichiers TV|*.TV", "pointer 11", "pointer 0"}));
    EXPECT_EQ(ReadBytes(folder / "c.TV"),
              "C:\\\t\tC:\\\t1\t3\r\nData\t1\tC:\\Data\\\t1\t3\r\nTemp\t1\tC:\\Temp\\\t1\t3\r\n");
    EXPECT_EQ(State(), before);
}

TEST_F(CatalogueCommands, ACancelledSaveWritesNothingAndSaysNothing)
{
    Answer(std::nullopt);
    w.form.MNfichierEnregistre_Click();
    EXPECT_EQ(w.toolkit.log, (std::vector<std::string>{"dialog save Fichiers TV|*.TV", "pointer 11", "pointer 0"}));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{});
}

TEST_F(CatalogueCommands, ASaveThatFailsSaysSoWithTheNameAndTheReason)
{
    Answer(folder / "missing/c.TV");
    w.form.MNfichierEnregistre_Click();
    EXPECT_EQ(w.toolkit.Lines("message"),
              std::vector<std::string>{"message 48 Catalogue not saved: " + folder / "missing/c.TV" + "\n" +
                                       platform::ErrorText(ENOENT)});
    EXPECT_EQ(w.toolkit.log.back(), w.toolkit.Lines("message").back());  // after the pointer is back
}

struct FailingWrites : CatalogueCommands {
    static inline FailingTextFiles failing{2};
    FailingWrites() : CatalogueCommands(failing) {}
};

TEST_F(FailingWrites, AWriteThatFailsIsToldAndThePreviousCatalogueStays)
{
    WriteBytes(folder / "c.TV", "previous\t\t\t1\t3\r\n");
    Answer(folder / "c.TV");
    w.form.MNfichierEnregistre_Click();
    EXPECT_EQ(w.toolkit.Lines("message"),
              std::vector<std::string>{"message 48 Catalogue not saved: " + folder / "c.TV" + "\n" +
                                       platform::ErrorText(ENOSPC)});
    EXPECT_EQ(ReadBytes(folder / "c.TV"), "previous\t\t\t1\t3\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"c.TV"});
}

TEST_F(CatalogueCommands, OpenRebuildsTheTreeAndSwitchesToOffLineBrowsing)
{
    w.form.Running = false;
    w.form.SearchText = "WIN";
    w.form.SearchIndex = 3;
    Answer(Fixture("worked_example.TV"));
    w.form.Toolbar1_ButtonClick(kOpenButton);
    EXPECT_EQ(w.toolkit.log, (std::vector<std::string>{"dialog open Fichiers TV|*.TV",
                                                       "panel 2 " + Fixture("worked_example.TV"),
                                                       "pointer 11", "panel 1 4 Folders", "pointer 0"}));
    EXPECT_FALSE(w.form.OnDiskMode);
    EXPECT_EQ(w.ChildTexts(w.form.TV.Nodes.Item(1)), (std::vector<std::string>{"Data", "Temp"}));
    EXPECT_EQ(w.form.SearchText, "WIN");
    EXPECT_EQ(w.form.SearchIndex, 3);
    EXPECT_TRUE(w.form.Running);  // set by the toolbar click, as every button does

    // Expanding a loaded node never touches the disk.
    const auto reads = w.disk.folderReads;
    w.toolkit.log.clear();
    w.form.TV.Nodes.Item(2).SetExpanded(true);
    EXPECT_EQ(w.form.PanelText(2), "Off Line Mode");
    EXPECT_EQ(w.disk.folderReads, reads);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 4);
}

TEST_F(CatalogueCommands, AnOpenThatCannotReadACatalogueChangesNothingAndSaysWhy)
{
    folder.Folder("sub");
    WriteBytes(folder / "notes.txt", "just some text\r\nC:\\\t\t\t1\t3\r\n");
    WriteBytes(folder / "child-first.TV", "Data\t1\t\t1\t3\r\n");
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, ""},  // a cancel says nothing
        {folder / "missing.TV", platform::ErrorText(ENOENT)},
        {folder / "sub", "Not a regular file."},
        {folder / "notes.txt", "Line 1 is not a catalogue line."},
        {folder / "child-first.TV", "Line 1 is not a catalogue line."},
    };
    w.form.SetPanelText(2, "before");
    const std::string before = State();
    for (const auto& [file, reason] : cases) {
        w.toolkit.log.clear();
        Answer(file);
        w.form.MNfichierOuvrir_Click();
        const std::vector<std::string> message =
            file ? std::vector<std::string>{"message 48 Catalogue not opened: " + *file + "\n" + reason}
                 : std::vector<std::string>{};
        EXPECT_EQ(w.toolkit.Lines("message"), message) << file.value_or("cancel");
        EXPECT_EQ(w.toolkit.Lines("pointer"), std::vector<std::string>{}) << file.value_or("cancel");
        EXPECT_EQ(State(), before) << file.value_or("cancel");
    }
}

TEST_F(CatalogueCommands, AnOpenThatStopsAtAMalformedLineKeepsWhatWasReadAndSaysWhere)
{
    WriteBytes(folder / "c.TV", "C:\\\t\t\t1\t3\r\nData\t1\t\t1\t3\r\nbroken\r\nTemp\t1\t\t1\t3\r\n");
    Answer(folder / "c.TV");
    w.form.MNfichierOuvrir_Click();
    EXPECT_EQ(w.toolkit.Lines("message"),
              std::vector<std::string>{"message 48 Catalogue read up to line 2: line 3 is not a catalogue "
                                       "line; the lines after it were not read."});
    EXPECT_EQ(w.toolkit.log.back(), w.toolkit.Lines("message").back());
    EXPECT_EQ(State(), "2|off line|2 Folders|" + folder / "c.TV");
}

TEST_F(CatalogueCommands, AnEmptyFileOrAnEmptyLastLineOpensWithoutAMessage)
{
    WriteBytes(folder / "empty.TV", "");
    WriteBytes(folder / "blank-end.TV", "C:\\\t\t\t1\t3\r\n\r\n");
    for (const auto& [file, count] : {std::pair{folder / "empty.TV", 0}, std::pair{folder / "blank-end.TV", 1}}) {
        w.toolkit.log.clear();
        Answer(file);
        w.form.MNfichierOuvrir_Click();
        EXPECT_EQ(w.toolkit.Lines("message"), std::vector<std::string>{}) << file;
        EXPECT_EQ(State(), std::to_string(count) + "|off line|" + std::to_string(count) + " Folders|" + file);
    }
}

}  // namespace
}  // namespace tarvel::testing
