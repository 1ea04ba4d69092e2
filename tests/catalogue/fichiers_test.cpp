/*
 * Checks how an extension list becomes a dialog filter, how the open and save dialogs are set up
 * and answered, and how text streams are opened, created and closed. The dialogs run against a
 * scripted toolkit that gives prepared answers and records what it was shown, while the streams
 * work on real files in a temporary folder. The dialog and the title are changed in place, so what
 * one call leaves in them reaches the next call of the same test.
 */
#include "catalogue/fichiers.h"

#include <gtest/gtest.h>

#include "platform/catalogue_files/posix_text_files.h"
#include "support/file_bytes.h"
#include "support/scripted_toolkit.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using catalogue::BuildFilter;

TEST(BuildFilter, SplitsAtEverySingleSpaceAndKeepsEmptyPieces)
{
    // A list with n spaces gives n + 1 entries: "TV  TXT" has two spaces and so three entries, the
    // middle one with an empty extension. The wholly empty list gives the all-files entry instead
    // of an empty one. Commas, tabs and semicolons do not separate.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Tous les fichiers (*.*)|*.*"},
        {"TV", "Fichiers TV|*.TV"},
        {"tv", "Fichiers TV|*.TV"},
        {"TV TXT", "Fichiers TV|*.TV|Fichiers TXT|*.TXT"},
        {"TV ", "Fichiers TV|*.TV|Fichiers |*."},
        {" TV", "Fichiers |*.|Fichiers TV|*.TV"},
        {"TV  TXT", "Fichiers TV|*.TV|Fichiers |*.|Fichiers TXT|*.TXT"},
        {"T TV T", "Fichiers T|*.T|Fichiers TV|*.TV|Fichiers T|*.T"},
        {" ", "Fichiers |*.|Fichiers |*."},
        {"a,b\tc;d", "Fichiers A,B\tC;D|*.A,B\tC;D"},
        {"t\xc3\xa9", "Fichiers T\xc3\x89|*.T\xc3\x89"},  // té: letter case beyond ASCII too
    };
    for (const auto& [list, filter] : cases)
        EXPECT_EQ(BuildFilter(list), filter) << '"' << list << '"';
}

struct DialogProcedures : ::testing::Test {
    ScriptedToolkit toolkit;
    platform::CommonDialog dialog;
    // Neither starting value is one that a successful call gives, so the checks can tell that the
    // procedure wrote them.
    std::string title = "untouched";
    int32_t error = -1;
};

TEST_F(DialogProcedures, SetTheDialogUpAndReturnTheChosenNameAndTitle)
{
    // Preset to values other than those expected below, which shows that the procedure overwrites
    // what an earlier use left in the dialog.
    dialog.Flags = 0x200;
    dialog.FilterIndex = 3;
    toolkit.fileAnswers = {"/media/disk/backup.TV"};
    EXPECT_EQ(catalogue::ShowSaveDialog(toolkit, dialog, "TV", title, "", error),
              "/media/disk/backup.TV");
    EXPECT_EQ(title, "backup.TV");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(toolkit.log, std::vector<std::string>{"dialog save Fichiers TV|*.TV"});
    const platform::CommonDialog& shown = toolkit.dialogsShown.at(0);
    EXPECT_EQ(shown.Flags, platform::cdlOFNHideReadOnly);
    EXPECT_EQ(shown.FilterIndex, 1);
    EXPECT_EQ(shown.DialogTitle, "");
}

TEST_F(DialogProcedures, KeepTheLastTitleAndTheLastChosenFileBetweenUses)
{
    toolkit.fileAnswers = {"/a/one.TV", std::nullopt};
    catalogue::ShowOpenDialog(toolkit, dialog, "TV", title, "Choose", error);
    EXPECT_EQ(catalogue::ShowSaveDialog(toolkit, dialog, "TXT", title, "", error), "");  // a cancel
    const platform::CommonDialog& second = toolkit.dialogsShown.at(1);
    // The second call passed an empty title, which does not replace the one the dialog already
    // holds.
    EXPECT_EQ(second.DialogTitle, "Choose");
    EXPECT_EQ(second.FileName, "/a/one.TV");
    EXPECT_EQ(second.Filter, "Fichiers TXT|*.TXT");
    EXPECT_EQ(title, "one.TV");  // a cancel leaves the file title alone
    EXPECT_EQ(toolkit.Lines("dialog"),
              (std::vector<std::string>{"dialog open Fichiers TV|*.TV",
                                        "dialog save Fichiers TXT|*.TXT"}));
}

TEST(TextStreamProcedures, OpenCreateAndCloseReturnTheFailedStepsNumber)
{
    TempFolder folder;
    WriteBytes(folder / "a.TV", "old\r\n");
    auto& files = platform::SystemTextFiles();
    catalogue::TextStreamPtr stream;
    EXPECT_NE(catalogue::OpenTextStream(files, folder / "missing.TV", stream, true, false), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_NE(catalogue::CloseTextStream(stream), 0);  // no stream was handed out

    // Reading wins over appending.
    ASSERT_EQ(catalogue::OpenTextStream(files, folder / "a.TV", stream, true, true), 0);
    std::string line;
    EXPECT_EQ(stream->ReadLine(line), 0);
    // The line comes back without its CR LF.
    EXPECT_EQ(line, "old");
    EXPECT_EQ(catalogue::CloseTextStream(stream), 0);
    EXPECT_NE(stream, nullptr);  // the caller's stream stays

    // Creating replaces the existing file, empty until lines are written.
    ASSERT_EQ(catalogue::CreateTextStream(files, folder / "a.TV", stream), 0);
    EXPECT_EQ(catalogue::CloseTextStream(stream), 0);
    EXPECT_EQ(ReadBytes(folder / "a.TV"), "");
}

}  // namespace
}  // namespace tarvel::testing
