// Saves that fail on the real disk: a file system with no room left, and a folder where nothing may
// be created, through SaveTree and through the Save command. Each time the previous catalogue stays
// byte for byte, the failure is told, and no temporary file is left behind. A file-size limit in a
// child process stands in for the full disk: a write past it fails as one on a full disk does, and
// it needs no privileges.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "catalogue/mod_tv.h"
#include "support/as_ordinary_user.h"
#include "support/file_bytes.h"
#include "support/headless_window.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;

constexpr char kPrevious[] = "previous\t\t\t1\t3\r\n";

// Runs the step in a child whose files may not grow past limit bytes (a write past it fails with
// EFBIG) and gives what the step returned, or -1 when the child did not end by itself.
int WithFileSizeLimit(rlim_t limit, const std::function<int()>& step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(255);
        ::_exit(step() & 0xFF);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A tree whose catalogue spans more than one write block, so that the limit can fall inside one.
void BuildLargeTree(tree::Tree& tv)
{
    tv.Nodes.Add(tree::Relative::None(), 0, std::nullopt, "C:\\", 1, 3);
    for (int i = 1; i < 60000; ++i)
        tv.Nodes.Add(tree::Relative::ByIndex(1 + i / 50), tree::tvwChild, std::nullopt,
                     "folder " + std::to_string(i), 1, 3);
}

TEST(SaveOntoAFullDisk, TheSaveFailsUnlessTheWholeCatalogueFitsAndThePreviousOneStays)
{
    TempFolder folder;
    tree::Tree tv;
    BuildLargeTree(tv);
    ASSERT_EQ(catalogue::SaveTree(tv, folder / "whole.TV", platform::SystemTextFiles()), 0);
    const std::string whole = ReadBytes(folder / "whole.TV");
    ASSERT_GT(whole.size(), size_t{1} << 20);
    ::unlink((folder / "whole.TV").c_str());

    struct Case {
        rlim_t room;
        int result;
    };
    const Case cases[] = {
        {0, EFBIG},                 // no room at all
        {whole.size() / 2, EFBIG},  // the room runs out inside a write block
        {size_t{1} << 20, EFBIG},   // a mebibyte, just short of the first block written
        {whole.size() - 1, EFBIG},  // one byte short
        {whole.size(), 0},          // just enough
    };
    for (const Case& c : cases) {
        WriteBytes(folder / "c.TV", kPrevious);
        const int result = WithFileSizeLimit(c.room, [&] {
            return catalogue::SaveTree(tv, folder / "c.TV", platform::SystemTextFiles());
        });
        EXPECT_EQ(result, c.result) << c.room;
        EXPECT_TRUE(ReadBytes(folder / "c.TV") == (c.result == 0 ? whole : std::string(kPrevious)))
            << c.room;
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"c.TV"}) << c.room;
    }
}

// The window over the worked example's drive, its Save command answered with that file name; gives
// the messages the command showed.
std::vector<std::string> SaveThroughTheWindow(const std::string& file)
{
    HeadlessWindow w(PathStyle::Windows, {"C:\\Data\\Old", "C:\\Temp"}, {"c: [SYSTEM]"},
                     "C:\\Temp");
    w.Open("C:\\");
    w.form.ConnectDrive();
    w.toolkit.log.clear();
    w.toolkit.fileAnswers.push_back(file);
    w.form.MNfichierEnregistre_Click();
    return w.toolkit.Lines("message");
}

std::vector<std::string> NotSaved(const std::string& file, int32_t error)
{
    return {"message 48 Catalogue not saved: " + file + "\n" + platform::ErrorText(error)};
}

TEST(SaveOntoAFullDisk, TheSaveCommandSaysSoAndThePreviousCatalogueStays)
{
    TempFolder folder;
    WriteBytes(folder / "c.TV", kPrevious);
    const std::string file = folder / "c.TV";
    const int told = WithFileSizeLimit(
        8, [&] { return SaveThroughTheWindow(file) == NotSaved(file, EFBIG) ? 0 : 1; });
    EXPECT_EQ(told, 0);
    EXPECT_EQ(ReadBytes(file), kPrevious);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"c.TV"});
}

TEST(SaveIntoAReadOnlyFolder, TheSaveCommandSaysSoAndThePreviousCatalogueStays)
{
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    folder.Folder("shut");
    WriteBytes(folder / "shut/old.TV", kPrevious);
    ASSERT_EQ(::chmod((folder / "shut/old.TV").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((folder / "shut").c_str(), 0555), 0);
    for (const std::string name : {"old.TV", "new.TV"}) {
        const std::string file = folder / ("shut/" + name);
        EXPECT_TRUE(AsOrdinaryUser([&] {
            return SaveThroughTheWindow(file) == NotSaved(file, EACCES);
        })) << name;
        EXPECT_EQ(ReadBytes(folder / "shut/old.TV"), kPrevious) << name;
        EXPECT_EQ(FolderEntries(folder / "shut"), std::vector<std::string>{"old.TV"}) << name;
    }
    ::chmod((folder / "shut").c_str(), 0755);
}

}  // namespace
}  // namespace tarvel::testing
