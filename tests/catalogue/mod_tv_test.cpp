/*
 * Checks that a tree is saved as a catalogue file and loaded back, on real files in a temporary
 * folder. Each node is one line of tab-separated text, parent number, key, image and selected
 * image, and the parent number is the one-based position of an earlier line, left empty for a
 * root. A load empties the tree first, does not restore the keys, and stops at the first line it
 * cannot take. The tests compare either the exact bytes written or the text that Describe makes of
 * the tree, and a LoadReport tells how far a load came.
 */
#include "catalogue/mod_tv.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/catalogue_files/posix_text_files.h"
#include "support/failing_text_files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using catalogue::LoadReport;
using catalogue::LoadTree;
using catalogue::SaveTree;
using tree::Node;
using tree::Relative;
using tree::tvwChild;

platform::TextFiles& files = platform::SystemTextFiles();

// The drive C:\ read with its folders Data and Temp, and the file setup.exe listed under Data.
void BuildWorkedExample(tree::Tree& tv)
{
    tv.Nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3);
    tv.Nodes.Add(Relative::ByIndex(1), tvwChild, "C:\\Data\\", "Data", 1, 3);
    tv.Nodes.Add(Relative::ByIndex(1), tvwChild, "C:\\Temp\\", "Temp", 1, 3);
    tv.Nodes.Add(Relative::ByIndex(2), tvwChild, std::nullopt, "setup.exe", 5);
}

// One line per node: text, parent index, key, image, selected image, tag.
std::string Describe(tree::Tree& tv)
{
    std::ostringstream out;
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        // A 0 stands for a missing parent or a missing selected image. It cannot be mistaken for a
        // real parent, as indexes start at 1.
        out << node.Text() << '|' << (node.Parent() ? node.Parent().Index() : 0) << '|'
            << node.Key() << '|' << node.Image() << '|' << node.SelectedImage().value_or(0) << '|'
            << tree::TagText(node.GetTag()) << (node.Expanded() ? "|expanded" : "") << '\n';
    }
    return out.str();
}

TEST(CatalogueFile, TheWorkedExampleIsWrittenByteForByte)
{
    TempFolder folder;
    tree::Tree tv;
    BuildWorkedExample(tv);
    ASSERT_EQ(SaveTree(tv, folder / "c.TV", files), 0);
    EXPECT_EQ(ReadBytes(folder / "c.TV"), ReadBytes(Fixture("worked_example.TV")));
}

TEST(CatalogueFile, TheWorkedExampleOpensKeylessExploredAndSavesAgainWithoutKeys)
{
    TempFolder folder;
    tree::Tree tv;
    // This node must be gone after the load. If it stayed, it would be index 1 and every parent
    // number read from the file would point one node too early.
    tv.Nodes.Add(Relative::None(), 0, std::nullopt, "left over", 1);
    LoadReport report;
    ASSERT_EQ(LoadTree(tv, Fixture("worked_example.TV"), files, &report), 0);
    // The third column is empty because the keys in the file are not restored. setup.exe has no
    // selected image in the file, so its image 5 serves as both. Each loaded node is tagged E.
    EXPECT_EQ(Describe(tv), "C:\\|0||1|3|E\n"
                            "Data|1||1|3|E\n"
                            "Temp|1||1|3|E\n"
                            "setup.exe|2||5|5|E\n");
    EXPECT_EQ(report.linesRead, 4);
    EXPECT_EQ(report.malformedLine, 0);

    ASSERT_EQ(SaveTree(tv, folder / "again.TV", files), 0);
    // The second save differs from the file that was opened: the key fields are empty, and
    // setup.exe now has its selected image 5 written out.
    EXPECT_EQ(ReadBytes(folder / "again.TV"),
              "C:\\\t\t\t1\t3\r\nData\t1\t\t1\t3\r\nTemp\t1\t\t1\t3\r\nsetup.exe\t2\t\t5\t5\r\n");
}

TEST(CatalogueFile, ASaveOpenSaveRoundTripKeepsEveryByteOfTheTexts)
{
    TempFolder folder;
    std::string everyByte;
    // Leaves 252 of the 256 byte values: NUL is not tried, and tab, CR and LF would be written as
    // spaces because they separate fields and lines.
    for (int c = 1; c < 256; ++c)
        if (c != '\t' && c != '\r' && c != '\n') everyByte += static_cast<char>(c);
    tree::Tree tv;
    tv.Nodes.Add(Relative::None(), 0, std::nullopt, "/", 2, 3);
    tv.Nodes.Add(Relative::ByIndex(1), tvwChild, std::nullopt, everyByte, 4, 3);
    tv.Nodes.Add(Relative::None(), 0, std::nullopt, "/media/usb/", 1, 3);  // a second drive
    tv.Nodes.Add(Relative::ByIndex(3), tvwChild, std::nullopt, "", 1);     // an empty name
    // The literal is split because a hex escape takes in every hex digit that follows, so the e of
    // "es" would become part of it. The text mixes a lone \xe9 with UTF-8 sequences, so it is not
    // valid UTF-8 as a whole and survives only if no step converts it.
    tv.Nodes.Add(Relative::ByIndex(2), tvwChild, std::nullopt,
                 "Donn\xe9"
                 "es \xc3\xa9t\xc3\xa9",
                 5, 5);
    ASSERT_EQ(SaveTree(tv, folder / "a.TV", files), 0);

    tree::Tree opened;
    ASSERT_EQ(LoadTree(opened, folder / "a.TV", files), 0);
    ASSERT_EQ(SaveTree(opened, folder / "b.TV", files), 0);
    // The same bytes, but that the node without a selected image now has its image as one.
    std::string expected = ReadBytes(folder / "a.TV");
    // The only node without a selected image is the one with the empty name, whose line is an
    // empty text, parent 3, an empty key and image 1. The five bytes searched for are the end of
    // that line, and the replacement puts a 1 into its last field.
    const size_t noSelected = expected.find("\t1\t\r\n");
    ASSERT_NE(noSelected, std::string::npos);
    expected.replace(noSelected, 5, "\t1\t1\r\n");
    EXPECT_EQ(ReadBytes(folder / "b.TV"), expected);
    EXPECT_EQ(opened.Nodes.Item(2).Text(), everyByte);
    // An empty parent field makes a second root, even though the lines before it belong to another
    // drive.
    EXPECT_EQ(opened.Nodes.Item(3).Parent(), Node());
    EXPECT_FALSE(opened.Nodes.Item(1).Expanded());  // the picture comes back, not the state
    EXPECT_EQ(opened.Nodes.Item(1).Image(), 2);
}

TEST(CatalogueFile, AfterARemovalTheParentNumbersWrittenAreTheNewIndexes)
{
    TempFolder folder;
    tree::Tree tv;
    BuildWorkedExample(tv);  // C:\, Data, Temp, setup.exe
    tv.Nodes.Add(Relative::ByIndex(3), tvwChild, "C:\\Temp\\Old\\", "Old", 1, 3);  // 5
    ASSERT_TRUE(tv.Nodes.Remove(2));  // Data and setup.exe: Temp is 2 now, Old 3
    // New nodes take the freed slots, so that slots and indexes no longer go together.
    tv.Nodes.Add(Relative::ByIndex(3), tvwChild, std::nullopt, "new.txt", 5);      // 4
    tv.Nodes.Add(Relative::ByIndex(2), tvwChild, "C:\\Temp\\New\\", "New", 1, 3);  // 5
    ASSERT_EQ(SaveTree(tv, folder / "c.TV", files), 0);
    // Old was added under index 3 but is written with parent 2, since Temp moved up when Data
    // went. The parent number has to be the position of the parent's line in this file, as the
    // load looks it up among the nodes already read. A number remembered from the time of adding,
    // or a slot number, would attach the node to the wrong parent.
    EXPECT_EQ(ReadBytes(folder / "c.TV"), "C:\\\t\tC:\\\t1\t3\r\n"
                                          "Temp\t1\tC:\\Temp\\\t1\t3\r\n"
                                          "Old\t2\tC:\\Temp\\Old\\\t1\t3\r\n"
                                          "new.txt\t3\t\t5\t\r\n"
                                          "New\t2\tC:\\Temp\\New\\\t1\t3\r\n");
}

TEST(CatalogueFile, TabsAndLineEndsInTextsAndKeysAreWrittenAsSpacesSoNoNodeIsLost)
{
    TempFolder folder;
    tree::Tree tv;
    tv.Nodes.Add(Relative::None(), 0, "/", "/", 1, 3);
    tv.Nodes.Add(Relative::ByIndex(1), tvwChild, "/a\tb\r\nc/", "a\tb\r\nc", 1, 3);
    tv.Nodes.Add(Relative::ByIndex(2), tvwChild, std::nullopt, "last", 5);
    ASSERT_EQ(SaveTree(tv, folder / "a.TV", files), 0);
    // Each tab, CR and LF becomes one space, so CR LF leaves two: "a\tb\r\nc" is written as "a b
    // c". Left as they were, the tab would shift the fields and the line end would break the node
    // into two lines, neither of them a catalogue line.
    EXPECT_EQ(ReadBytes(folder / "a.TV"),
              "/\t\t/\t1\t3\r\na b  c\t1\t/a b  c/\t1\t3\r\nlast\t2\t\t5\t\r\n");
    tree::Tree opened;
    ASSERT_EQ(LoadTree(opened, folder / "a.TV", files), 0);
    EXPECT_EQ(opened.Nodes.Count(), 3);
}

TEST(CatalogueFile, AnEmptyTreeIsAnEmptyFileAndOpensEmpty)
{
    TempFolder folder;
    tree::Tree tv;
    ASSERT_EQ(SaveTree(tv, folder / "empty.TV", files), 0);
    EXPECT_EQ(ReadBytes(folder / "empty.TV"), "");
    tv.Nodes.Add(Relative::None(), 0, std::nullopt, "left over", 1);
    LoadReport report;
    EXPECT_NE(LoadTree(tv, folder / "empty.TV", files, &report), 0);  // the first read fails
    // The tree is emptied although the load returns an error, so the old node does not stay. The
    // report counts the missing first line neither as malformed nor as a read error.
    EXPECT_EQ(tv.Nodes.Count(), 0);
    EXPECT_EQ(report.malformedLine, 0);
    EXPECT_EQ(report.readError, 0);
}

TEST(CatalogueFile, LineFeedsAloneAParentOfZeroAndAnEmptyLastLineAreRead)
{
    TempFolder folder;
    // Line ends may be mixed within one file. The empty line is accepted here because nothing
    // follows it; in the middle of a file it stops the load.
    WriteBytes(folder / "a.TV", "A\t\t\t1\t3\nB\t0\tkey\t1\t\nC\t2\t\t5\t\r\n\r\n");
    tree::Tree tv;
    LoadReport report;
    EXPECT_EQ(LoadTree(tv, folder / "a.TV", files, &report), 0);
    EXPECT_EQ(Describe(tv), "A|0||1|3|E\nB|0||1|1|E\nC|2||5|5|E\n");
    EXPECT_EQ(report.malformedLine, 0);
}

TEST(CatalogueFile, ALineIsTakenApartIntoItsFieldsOrRefusedWhole)
{
    struct Case {
        const char* line;
        bool taken;
        // The defaults let a refused case give just its line and false, as its fields are not
        // looked at.
        std::string_view text = {};
        int32_t parent = 0, image = 0, selectedImage = 0;
    };
    // Numbers are plain decimal digits up to 2147483647, and the next value up is refused, not
    // wrapped. Leading zeros are accepted, so 007 is 7, but a sign, a blank or a trailing letter
    // refuses the line. The parser has no tree to check against: parent 7 is taken here, and
    // whether such a node exists is for the load to decide.
    const Case cases[] = {
        {"C:\\\t\t\t1\t3", true, "C:\\", 0, 1, 3},
        {"\t\t\t1\t", true, "", 0, 1, 1},  // an empty text; the image stands for the selected one
        {"a b\t007\tkey\t02\t", true, "a b", 7, 2, 2},
        {"x\t2147483647\tC:\\x\\\t4\t5", true, "x", INT32_MAX, 4, 5},
        {"x\t2147483648\t\t1\t1", false},
        {"x\t1\t\t99999999999999999999\t1", false},
        {"x\t1\t\t1\t2147483648", false},
        {"x\t1\t\t1\t3x", false},
        {"x\t1\t\t1\t 3", false},
        {"x\t1\t\t-1\t3", false},
        {"x\t1\t\t1", false},
        {"x\t1\t", false},
        {"x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto fields = catalogue::ParseCatalogueLine(c.line);
        // Stops the test on a mismatch, since the checks below read the fields and need them to be
        // there.
        ASSERT_EQ(fields.has_value(), c.taken) << c.line;
        if (!fields) continue;
        EXPECT_EQ(fields->text, c.text) << c.line;
        EXPECT_EQ(fields->parent, c.parent) << c.line;
        EXPECT_EQ(fields->image, c.image) << c.line;
        EXPECT_EQ(fields->selectedImage, c.selectedImage) << c.line;
    }
}

TEST(CatalogueFile, TheLoadStopsAtTheFirstLineThatIsNoCatalogueLineAndKeepsTheNodesBefore)
{
    const std::vector<std::pair<std::string, std::string>> badLines = {
        {"three tabs", "a\t1\t\t1"},
        {"no tab", "a"},
        {"a parent that is no number", "a\tx\t\t1\t3"},
        {"a signed parent", "a\t+1\t\t1\t3"},
        {"a blank before the parent", "a\t 1\t\t1\t3"},
        {"a parent beyond 32 bits", "a\t4294967297\t\t1\t3"},
        {"a parent naming no earlier node", "a\t2\t\t1\t3"},
        {"an image that is no number", "a\t1\t\tx\t3"},
        {"an empty image", "a\t1\t\t\t3"},
        {"an image the tree lacks", "a\t1\t\t6\t3"},
        {"a selected image the tree lacks", "a\t1\t\t1\t0"},
        {"a fifth tab", "a\t1\t\t1\t3\t"},
        {"an empty line in the middle", ""},
    };
    TempFolder folder;
    for (const auto& [what, bad] : badLines) {
        WriteBytes(folder / "a.TV", "C:\\\t\t\t1\t3\r\n" + bad + "\r\nafter\t1\t\t1\t3\r\n");
        tree::Tree tv;
        LoadReport report;
        EXPECT_NE(LoadTree(tv, folder / "a.TV", files, &report), 0) << what;
        EXPECT_EQ(Describe(tv), "C:\\|0||1|3|E\n") << what;
        EXPECT_EQ(report.linesRead, 1) << what;
        EXPECT_EQ(report.malformedLine, 2) << what;
    }
}

TEST(CatalogueFile, ALineLongerThanTheReaderTakesIsNoCatalogueLine)
{
    TempFolder folder;
    const std::string fields = "\t1\t\t1\t3";
    for (const size_t length : {platform::kLongestLine, platform::kLongestLine + 1}) {
        // The text fills the line up to the wanted length, which does not count the CR LF: the
        // fields take 7 bytes, so the text gets length - 7. The two rounds differ by one byte and
        // lie on either side of the limit.
        const std::string text(length - fields.size(), 'a');
        WriteBytes(folder / "a.TV",
                   "C:\\\t\t\t1\t3\r\n" + text + fields + "\r\nafter\t1\t\t1\t3\r\n");
        tree::Tree tv;
        LoadReport report;
        const int32_t error = LoadTree(tv, folder / "a.TV", files, &report);
        if (length == platform::kLongestLine) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(tv.Nodes.Count(), 3);
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both very long texts on a
            // failure.
            EXPECT_TRUE(tv.Nodes.Item(2).Text() == text);
        } else {
            EXPECT_EQ(error, catalogue::kMalformedLine);
            EXPECT_EQ(report.linesRead, 1);
            EXPECT_EQ(report.malformedLine, 2);
            EXPECT_EQ(tv.Nodes.Count(), 1);
        }
    }
}

// No node a disk or the label editor gives comes near the longest line; a node made otherwise
// loses the end of its key, which is not read back, and then of its text.
TEST(CatalogueFile, NoLineIsSavedThatTheReaderWouldRefuse)
{
    TempFolder folder;
    const std::string name(1000, 'n');
    // Key and text are each twice the longest line, so either one alone is more than a line can
    // hold.
    const std::string longKey(2 * platform::kLongestLine, 'k');
    const std::string longText(2 * platform::kLongestLine, 't');
    tree::Tree tv;
    tv.Nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3);
    tv.Nodes.Add(Relative::ByIndex(1), tvwChild, longKey, name, 1, 3);
    tv.Nodes.Add(Relative::ByIndex(1), tvwChild, longKey + "x", longText, 5);
    tv.Nodes.Add(Relative::ByIndex(3), tvwChild, std::nullopt, "after", 5);
    ASSERT_EQ(SaveTree(tv, folder / "a.TV", files), 0);
    const std::string bytes = ReadBytes(folder / "a.TV");
    // The longest lines: the second with its key cut, the third without key and with its text cut.
    const std::string second =
        name + "\t1\t" + std::string(platform::kLongestLine - name.size() - 7, 'k') + "\t1\t3";
    // Everything but the text takes 6 bytes here: four tabs, the parent 1 and the image 5. In the
    // second line the fixed part is 7 bytes, as it also has a selected image, and the 1000-byte
    // name is kept whole, which leaves kLongestLine - 1007 bytes for the key. Both lines thus have
    // exactly the longest length the reader takes.
    const std::string third = std::string(platform::kLongestLine - 6, 't') + "\t1\t\t5\t";
    EXPECT_TRUE(bytes ==
                "C:\\\t\tC:\\\t1\t3\r\n" + second + "\r\n" + third + "\r\nafter\t3\t\t5\t\r\n");
    tree::Tree opened;
    LoadReport report;
    ASSERT_EQ(LoadTree(opened, folder / "a.TV", files, &report), 0);
    // A cut line still counts as one node, so "after" keeps its place as the fourth and its parent
    // number 3 stays right.
    ASSERT_EQ(opened.Nodes.Count(), 4);
    EXPECT_EQ(opened.Nodes.Item(2).Text(), name);
    EXPECT_EQ(opened.Nodes.Item(3).Text().size(), platform::kLongestLine - 6);
    EXPECT_EQ(opened.Nodes.Item(4).Text(), "after");
}

// The room the load makes for the nodes is judged from the first lines of the file; a file whose
// later lines are far shorter or far longer than its first ones must still open whole.
TEST(CatalogueFile, ALargeCatalogueOpensWholeHoweverItsLinesChangeInLength)
{
    struct Case {
        const char* what;
        size_t firstTexts;  // the length of the first texts
        size_t laterTexts;  // of the texts after them
    };
    // Dividing the file size by the length of the first lines gives roughly 6,800 nodes instead of
    // 30,000 in the first case, and more than 700,000 in the second. Neither a guess that is far
    // too low nor one that is far too high may lose nodes or fail the load.
    const Case cases[] = {
        {"long lines first", 400, 1},
        {"short lines first", 1, 400},
        {"lines alike", 12, 12},
    };
    constexpr int32_t kNodes = 30000;
    constexpr int32_t kFirst = 6000;
    const auto text = [](const Case& c, int32_t i) {
        // The letter changes with the index, so that a node mixed up with its neighbour is
        // noticed.
        return std::string(i <= kFirst ? c.firstTexts : c.laterTexts,
                           static_cast<char>('a' + i % 26));
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::string bytes;
        for (int32_t i = 1; i <= kNodes; ++i) {
            // Node i hangs under node i / 2, for example 7 under 3, so a parent comes before its
            // children as the load requires. For i = 1 the division would give 0, and the field is
            // left empty for the root.
            bytes += text(c, i) + '\t' + (i == 1 ? "" : std::to_string(i / 2)) + "\t\t1\t3\r\n";
        }
        WriteBytes(folder / "a.TV", bytes);
        tree::Tree tv;
        LoadReport report;
        ASSERT_EQ(LoadTree(tv, folder / "a.TV", files, &report), 0) << c.what;
        EXPECT_EQ(report.linesRead, kNodes) << c.what;
        ASSERT_EQ(tv.Nodes.Count(), kNodes) << c.what;
        // The step grows with the index, which checks the early nodes closely and the later ones
        // by sample. The last node is checked on its own below, as the steps may pass over it.
        for (int32_t i = 2; i <= kNodes; i += 1 + i / 7) {
            const Node node = tv.Nodes.Item(i);
            EXPECT_EQ(node.Text(), text(c, i)) << c.what << " " << i;
            EXPECT_EQ(node.Parent(), tv.Nodes.Item(i / 2)) << c.what << " " << i;
        }
        EXPECT_EQ(tv.Nodes.Item(kNodes).Text(), text(c, kNodes)) << c.what;
    }
}

TEST(CatalogueFile, ACatalogueFromAnEightBitWindowsSystemOpensAndSavesWithEveryByte)
{
    TempFolder folder;
    tree::Tree tv;
    ASSERT_EQ(LoadTree(tv, Fixture("windows_1252.TV"), files), 0);
    // Bytes above 0x7F come back as they stand in the file. They are not valid UTF-8 here, so
    // reading them as UTF-8 would refuse or change the names.
    EXPECT_EQ(Describe(tv), "D:\\|0||1|3|E\n"
                            "Donn\xe9"
                            "es|1||2|3|E\n"
                            "\x8cuvres compl\xe8tes|2||1|3|E\n"
                            "Fa\xe7"
                            "ade|1||4|3|E\n"
                            "r\xe9sum\xe9.txt|3||5|5|E\n"
                            "E:\\|0||1|3|E\n");
    ASSERT_EQ(SaveTree(tv, folder / "again.TV", files), 0);
    EXPECT_EQ(ReadBytes(folder / "again.TV"),
              "D:\\\t\t\t1\t3\r\nDonn\xe9"
              "es\t1\t\t2\t3\r\n\x8cuvres compl\xe8tes\t2\t\t1\t3\r\n"
              "Fa\xe7"
              "ade\t1\t\t4\t3\r\nr\xe9sum\xe9.txt\t3\t\t5\t5\r\nE:\\\t\t\t1\t3\r\n");
}

TEST(CatalogueFile, AFailedSaveLeavesThePreviousCatalogueAndNoTemporaryFile)
{
    TempFolder folder;
    // The old content differs from anything the save would write, so a file that was emptied or
    // partly overwritten cannot pass for the previous one.
    WriteBytes(folder / "c.TV", "previous\t\t\t1\t3\r\n");
    tree::Tree tv;
    BuildWorkedExample(tv);
    FailingTextFiles failing(3);
    EXPECT_EQ(SaveTree(tv, folder / "c.TV", failing), ENOSPC);
    EXPECT_EQ(ReadBytes(folder / "c.TV"), "previous\t\t\t1\t3\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"c.TV"});

    EXPECT_EQ(SaveTree(tv, folder / "missing/c.TV", files), ENOENT);  // the create step
}

}  // namespace
}  // namespace tarvel::testing
