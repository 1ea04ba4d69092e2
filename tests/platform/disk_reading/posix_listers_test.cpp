#include "platform/disk_reading/posix_listers.h"

#include "support/as_ordinary_user.h"
#include "support/open_descriptors.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace tarvel::platform {
namespace {

using tarvel::testing::AsOrdinaryUser;
using tarvel::testing::kNoOrdinaryUser;
using tarvel::testing::MayBecomeOrdinaryUser;
using tarvel::testing::OpenDescriptors;
using tarvel::testing::TempFolder;

const std::unordered_set<std::string> kNoMountPoints;

std::vector<std::string> Folders(DirectoryLister& lister)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < lister.ListCount(); ++i) out.push_back(lister.List(i));
    return out;
}

std::vector<std::string> Files(FileLister& lister)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < lister.ListCount(); ++i) out.push_back(lister.List(i));
    return out;
}

// Open descriptors of this process, as the kernel shows them.
// --- Order and kinds ---

TEST(PosixListers, SubfoldersSortedWithoutCaseThenByBytes)
{
    TempFolder tmp;
    for (const char* name : {"b", "C", "a", ".hidden", "A", "_x", "B2"}) tmp.Folder(name);
    PosixDirectoryLister lister(kNoMountPoints);
    ASSERT_TRUE(lister.SetPath(tmp.Path()));
    const std::string base = tmp.Path() + "/";
    const std::vector<std::string> expected = {
        base + ".hidden", base + "_x", base + "A", base + "a", base + "b", base + "B2", base + "C"};
    EXPECT_EQ(Folders(lister), expected);
}

TEST(PosixListers, FoldersAndFilesKeptApart)
{
    TempFolder tmp;
    tmp.Folder("sub");
    tmp.Folder("folder.exe");
    tmp.File("setup.exe");
    tmp.File(".hidden.exe");
    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister files;
    ASSERT_TRUE(folders.SetPath(tmp.Path()));
    ASSERT_TRUE(files.SetPath(tmp.Path()));
    EXPECT_EQ(Folders(folders), (std::vector<std::string>{tmp / "folder.exe", tmp / "sub"}));
    EXPECT_EQ(Files(files), (std::vector<std::string>{".hidden.exe", "setup.exe"}));
}

// Following the directory lister, the file lister trusts the folder that lister has just opened,
// once; any other path, or the same one again, is checked.
TEST(PosixListers, FileListerFollowingTheDirectoryListerChecksOnlyWhatItWasNotJustGiven)
{
    TempFolder tmp;
    tmp.Folder("a");
    tmp.Folder("b");
    tmp.File("b/setup.exe");
    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister files(&folders);
    ASSERT_TRUE(folders.SetPath(tmp / "b"));
    EXPECT_FALSE(files.SetPath(tmp / "missing"));
    ASSERT_TRUE(folders.SetPath(tmp / "a"));
    ASSERT_EQ(::rmdir((tmp / "a").c_str()), 0);
    EXPECT_TRUE(files.SetPath(tmp / "a"));  // taken as just checked by the directory lister
    EXPECT_EQ(files.ListCount(), 0);
    EXPECT_FALSE(files.SetPath(tmp / "a"));  // a second time, it is checked: gone
    ASSERT_TRUE(folders.SetPath(tmp / "b"));
    ASSERT_TRUE(files.SetPath(tmp / "b"));
    EXPECT_EQ(Files(files), (std::vector<std::string>{"setup.exe"}));
}

// The directory lister has read a folder, which goes before the file lister, following it, lists
// its files: it lists nothing, and none of the files of the folder it listed before.
TEST(PosixListers, AFolderGoneBeforeItsFilesAreListedListsNoneOfAnotherFolders)
{
    TempFolder tmp;
    tmp.Folder("listed");
    tmp.File("listed/setup.exe");
    tmp.Folder("gone");
    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister files(&folders);
    ASSERT_TRUE(files.SetPath(tmp / "listed"));
    ASSERT_EQ(Files(files), (std::vector<std::string>{"setup.exe"}));
    ASSERT_TRUE(folders.SetPath(tmp / "gone"));
    ASSERT_EQ(::rmdir((tmp / "gone").c_str()), 0);
    ASSERT_TRUE(files.SetPath(tmp / "gone"));  // taken as just read by the directory lister
    EXPECT_EQ(files.ListCount(), 0);
    EXPECT_EQ(files.List(0), "");
}

TEST(PosixListers, SymbolicLinksNeitherFollowedNorListed)
{
    TempFolder tmp;
    tmp.Folder("real");
    tmp.File("real/file.txt");
    tmp.Link(".", "real/loop");
    tmp.Link("..", "real/up");
    tmp.Link("file.txt", "real/to-file");
    tmp.Link("missing", "real/dangling");
    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister files;
    files.SetPattern("");
    ASSERT_TRUE(folders.SetPath(tmp / "real"));
    ASSERT_TRUE(files.SetPath(tmp / "real"));
    EXPECT_EQ(folders.ListCount(), 0);
    EXPECT_EQ(Files(files), (std::vector<std::string>{"file.txt"}));
}

TEST(PosixListers, RawByteNamesPassThroughUntouched)
{
    // In listing order: ASCII letters first by their letter, the stray byte 0xE9 last.
    const std::vector<std::string> names = {"back\\slash", "caf\xC3\xA9", "new\nline",
                                            "tab\there",   "with space",  "\xE9t\xE9"};
    TempFolder tmp;
    tmp.Folder("folders");
    tmp.Folder("files");
    for (const std::string& name : names) {
        tmp.Folder("folders/" + name);
        tmp.File("files/" + name);
    }
    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister files;
    files.SetPattern("*");
    ASSERT_TRUE(folders.SetPath(tmp / "folders"));
    ASSERT_TRUE(files.SetPath(tmp / "files"));
    std::vector<std::string> expectedFolders;
    for (const std::string& name : names) expectedFolders.push_back(tmp / "folders/" + name);
    EXPECT_EQ(Folders(folders), expectedFolders);
    EXPECT_EQ(Files(files), names);
}

// A folder whose entries take many reads of the system's directory buffer is listed whole.
TEST(PosixListers, LargeFolderListedWhole)
{
    TempFolder tmp;
    const std::string padding(200, 'n');
    std::vector<std::string> folders, files;
    tmp.Folder("big");
    for (int i = 0; i < 1500; ++i) {
        const std::string number = std::to_string(10000 + i);
        tmp.Folder("big/" + number + padding);
        tmp.File("big/" + number + padding + ".exe");
        folders.push_back(tmp / ("big/" + number + padding));
        files.push_back(number + padding + ".exe");
    }
    PosixDirectoryLister folderLister(kNoMountPoints);
    PosixFileLister fileLister;
    ASSERT_TRUE(folderLister.SetPath(tmp / "big"));
    ASSERT_TRUE(fileLister.SetPath(tmp / "big"));
    EXPECT_EQ(Folders(folderLister), folders);
    EXPECT_EQ(Files(fileLister), files);
}

TEST(PosixListers, NameOrderIsTotal)
{
    struct Case {
        std::string less, more;
    };
    const Case cases[] = {
        {"A", "a"},         // same letters: bytes decide
        {"a", "B"},         // letters first, whatever their case
        {"ab", "abc"},      // a prefix first
        {"_", "a"},         // letters fold to lower case, so "_" comes before them
        {"z", "\xC3\xA9"},  // other bytes by value
        {"Abc", "aBc"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(NameLess(c.less, c.more)) << c.less << " < " << c.more;
        EXPECT_FALSE(NameLess(c.more, c.less)) << c.more << " < " << c.less;
    }
    EXPECT_FALSE(NameLess("same", "same"));
}

// --- Paths ---

TEST(PosixListers, EntryIsThePathAsSetWithOneSeparator)
{
    TempFolder tmp;
    tmp.Folder("x");
    tmp.Folder("x/sub");
    struct Case {
        std::string set, entry;
    };
    const Case cases[] = {
        {tmp / "x", tmp / "x/sub"},     {tmp / "x/", tmp / "x/sub"},
        {tmp / "x//", tmp / "x//sub"},  {tmp / "x/../x", tmp / "x/../x/sub"},
        {tmp / "x/.", tmp / "x/./sub"},
    };
    PosixDirectoryLister lister(kNoMountPoints);
    for (const Case& c : cases) {
        ASSERT_TRUE(lister.SetPath(c.set)) << c.set;
        EXPECT_EQ(lister.Path(), c.set);
        EXPECT_EQ(Folders(lister), std::vector<std::string>{c.entry}) << c.set;
    }
}

TEST(PosixListers, RootKeepsItsOwnSeparator)
{
    PosixDirectoryLister lister(kNoMountPoints);
    ASSERT_TRUE(lister.SetPath("/"));
    ASSERT_GT(lister.ListCount(), 0);
    for (const std::string& entry : Folders(lister)) {
        ASSERT_GE(entry.size(), 2u);
        EXPECT_EQ(entry[0], '/');
        EXPECT_NE(entry[1], '/') << entry;
        EXPECT_EQ(entry.find('/', 1), std::string::npos) << entry;
    }
}

TEST(PosixListers, FailedSetPathKeepsPathAndListing)
{
    TempFolder tmp;
    tmp.Folder("good");
    tmp.Folder("good/sub");
    tmp.File("good/setup.exe");
    tmp.File("plain-file");
    const std::string bad[] = {
        "",
        tmp / "missing",
        tmp / "plain-file",
        tmp / "plain-file/",
        tmp.Path() + std::string("/good\0/sub", 10),
    };
    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister files;
    int changes = 0;
    folders.Change = [&] { ++changes; };
    ASSERT_TRUE(folders.SetPath(tmp / "good"));
    ASSERT_TRUE(files.SetPath(tmp / "good"));
    EXPECT_EQ(changes, 1);
    for (const std::string& path : bad) {
        EXPECT_FALSE(folders.SetPath(path)) << path;
        EXPECT_FALSE(files.SetPath(path)) << path;
        EXPECT_EQ(folders.Path(), tmp / "good");
        EXPECT_EQ(files.Path(), tmp / "good");
        EXPECT_EQ(Folders(folders), std::vector<std::string>{tmp / "good/sub"});
        EXPECT_EQ(Files(files), std::vector<std::string>{"setup.exe"});
    }
    EXPECT_EQ(changes, 1);
}

TEST(PosixListers, UnreadableFolderRefused)
{
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    TempFolder tmp;
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 0755), 0);  // the folder around it stays open to all
    tmp.Folder("open");
    tmp.Folder("locked");
    ASSERT_EQ(::chmod((tmp / "locked").c_str(), 0), 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        PosixDirectoryLister folders(kNoMountPoints);
        PosixFileLister files;
        return folders.SetPath(tmp / "open") && !folders.SetPath(tmp / "locked") &&
               !files.SetPath(tmp / "locked") && folders.Path() == tmp / "open";
    }));
    ::chmod((tmp / "locked").c_str(), 0755);
}

TEST(PosixListers, OutOfRangeGivesEmpty)
{
    TempFolder tmp;
    tmp.Folder("sub");
    tmp.File("a.exe");
    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister files;
    ASSERT_TRUE(folders.SetPath(tmp.Path()));
    ASSERT_TRUE(files.SetPath(tmp.Path()));
    for (const int32_t i : {-1, 1, 1000}) {
        EXPECT_EQ(folders.List(i), "") << i;
        EXPECT_EQ(files.List(i), "") << i;
    }
}

// --- Mount points ---

TEST(PosixListers, SubfolderThatIsAMountPointLeftOut)
{
    TempFolder tmp;
    for (const char* name :
         {"disk", "disk/mnt", "disk/mnt2", "disk/other", "elsewhere", "elsewhere/mnt"}) {
        tmp.Folder(name);
    }
    const std::unordered_set<std::string> mountPoints = {tmp / "disk/mnt", tmp / "elsewhere/mnt/",
                                                         "/"};
    PosixDirectoryLister lister(mountPoints);
    const std::vector<std::string> expected = {tmp / "disk/mnt2", tmp / "disk/other"};
    for (const std::string& path : {tmp / "disk", tmp / "disk/"}) {
        ASSERT_TRUE(lister.SetPath(path));
        EXPECT_EQ(Folders(lister), expected) << path;
    }
    ASSERT_TRUE(lister.SetPath(tmp / "elsewhere"));
    EXPECT_EQ(lister.ListCount(), 0);
}

// --- The file lister ---

TEST(PosixListers, FilePatternFiltersAndOutlivesThePath)
{
    TempFolder tmp;
    tmp.Folder("one");
    tmp.Folder("two");
    for (const char* name :
         {"one/setup.EXE", "one/readme.txt", "one/a.exe.bak", "one/noext", "two/tool.exe"}) {
        tmp.File(name);
    }
    PosixFileLister files;
    EXPECT_EQ(files.Pattern(), "*.exe");
    ASSERT_TRUE(files.SetPath(tmp / "one"));
    EXPECT_EQ(Files(files), std::vector<std::string>{"setup.EXE"});
    files.SetPattern("*.txt;*.exe");
    EXPECT_EQ(Files(files), (std::vector<std::string>{"readme.txt", "setup.EXE"}));
    files.SetPattern("");
    const std::vector<std::string> all = {"a.exe.bak", "noext", "readme.txt", "setup.EXE"};
    EXPECT_EQ(Files(files), all);
    files.SetPattern("*.exe");
    ASSERT_TRUE(files.SetPath(tmp / "two"));
    EXPECT_EQ(files.Pattern(), "*.exe");
    EXPECT_EQ(Files(files), std::vector<std::string>{"tool.exe"});
}

// A folder the file lister has to check is read in the same opening; one the directory lister
// has just read is read when first asked for. Either listing stays until the next SetPath or a
// new pattern.
TEST(PosixListers, FilesReadOnceAtTheCheckOrAtTheFirstAsk)
{
    TempFolder tmp;
    PosixFileLister files;
    ASSERT_TRUE(files.SetPath(tmp.Path()));
    tmp.File("early.exe");  // after the check: the listing is the one read then
    EXPECT_EQ(files.ListCount(), 0);
    ASSERT_TRUE(files.SetPath(tmp.Path()));
    EXPECT_EQ(Files(files), std::vector<std::string>{"early.exe"});
    tmp.File("late.txt");
    files.SetPattern("*.TXT");  // a new pattern reads the folder again
    EXPECT_EQ(Files(files), std::vector<std::string>{"late.txt"});

    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister following(&folders);
    following.SetPattern("*");
    ASSERT_TRUE(folders.SetPath(tmp.Path()));
    ASSERT_TRUE(following.SetPath(tmp.Path()));
    tmp.File("later.exe");  // after SetPath, before the first ask: seen
    EXPECT_EQ(Files(following), (std::vector<std::string>{"early.exe", "late.txt", "later.exe"}));
    tmp.File("last.exe");  // after the read: the listing stays the one read
    EXPECT_EQ(following.ListCount(), 3);
}

// Each lister keeps at most the parent folder of its last path open, until it is released.
TEST(PosixListers, NoDescriptorLeftOpenOnceReleased)
{
    TempFolder tmp;
    tmp.Folder("sub");
    tmp.File("a.exe");
    PosixDirectoryLister folders(kNoMountPoints);
    PosixFileLister files;
    const int before = OpenDescriptors();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(folders.SetPath(tmp.Path()));
        ASSERT_TRUE(files.SetPath(tmp.Path()));
        ASSERT_EQ(files.ListCount(), 1);
        ASSERT_FALSE(folders.SetPath(tmp / "missing"));
        ASSERT_TRUE(files.SetPath(tmp / "sub"));  // checked, never listed
        ASSERT_LE(OpenDescriptors(), before + 2);
    }
    folders.ReleaseHeldFolder();
    files.ReleaseHeldFolder();
    EXPECT_EQ(OpenDescriptors(), before);
}

// Folders of one parent are opened relative to it, with or without separators after the name; a
// root and the dot names by their whole path. Each opens the folder the path names.
TEST(FolderOpener, OpensTheFolderEachPathNames)
{
    TempFolder tmp;
    for (const char* folder : {"p", "p/a", "p/a/in-a", "p/b", "p/b/in-b", "q", "q/c", "q/c/in-c"})
        tmp.Folder(folder);
    tmp.File("p/file");
    // The folder the descriptor is open on, among those of the tree; empty for none.
    const auto folderOf = [&tmp](int fd) {
        struct stat opened = {};
        if (fd < 0 || ::fstat(fd, &opened) != 0) return std::string();
        ::close(fd);
        for (const char* folder : {"p/a", "p/b", "q/c"}) {
            struct stat st = {};
            if (::stat((tmp / folder).c_str(), &st) == 0 && st.st_ino == opened.st_ino)
                return std::string(folder);
        }
        return std::string("another folder");
    };
    FolderOpener opener;
    const struct {
        std::string path;
        std::string opens;  // empty: cannot be opened
    } cases[] = {
        {tmp / "p/a", "p/a"},         {tmp / "p/b", "p/b"},   {tmp / "q/c", "q/c"},
        {tmp / "p/a/", "p/a"},        {tmp / "p/b//", "p/b"}, {tmp / "p/b/.", "p/b"},
        {tmp / "p/a/in-a/..", "p/a"}, {tmp / "p/file/", ""},  {tmp / "p/missing", ""},
        {tmp / "p/file", ""},         {tmp / "none/x", ""},   {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(folderOf(opener.Open(c.path)), c.opens) << c.path;
}

// A folder renamed while the opener holds its parent is still found by the path it had until
// Release(); after it, the path names what is there now.
TEST(FolderOpener, ReleaseLetsGoOfTheParent)
{
    TempFolder tmp;
    tmp.Folder("old");
    tmp.Folder("old/x");
    tmp.Folder("old/y");
    FolderOpener opener;
    const int before = OpenDescriptors();
    const int x = opener.Open(tmp / "old/x");
    ASSERT_GE(x, 0);
    ::close(x);
    EXPECT_EQ(OpenDescriptors(), before + 1);  // the parent
    ASSERT_EQ(::rename((tmp / "old").c_str(), (tmp / "new").c_str()), 0);
    const int y = opener.Open(tmp / "old/y");
    EXPECT_GE(y, 0);
    if (y >= 0) ::close(y);
    opener.Release();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_LT(opener.Open(tmp / "old/y"), 0);
    opener.Release();
}

// --- Drives ---

TEST(PosixListers, DrivesAreTheMountTablesRoots)
{
    TempFolder tmp;
    const std::string table = tmp / "mountinfo";
    {
        FILE* f = std::fopen(table.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("21 1 8:1 / /media/usb rw - vfat /dev/sdb1 rw\n"
                   "22 1 8:0 / / rw - ext4 /dev/sda1 rw\n"
                   "23 1 0:5 / /proc rw - proc proc rw\n",
                   f);
        std::fclose(f);
    }
    PosixDriveLister drives{MountTable(table)};
    EXPECT_EQ(drives.Style(), PathStyle::Posix);
    ASSERT_EQ(drives.Count(), 2);
    EXPECT_EQ(drives.Entry(0), "/");
    EXPECT_EQ(drives.Entry(1), "/media/usb");
    EXPECT_EQ(drives.Entry(2), "");
    EXPECT_EQ(drives.Entry(-1), "");
}

TEST(PosixListers, MachineDrivesStartAtTheRoot)
{
    PosixDriveLister drives;
    ASSERT_GE(drives.Count(), 1);
    EXPECT_EQ(drives.Entry(0), "/");
    PosixDirectoryLister folders;
    EXPECT_EQ(folders.Style(), PathStyle::Posix);
    EXPECT_TRUE(folders.SetPath(drives.Entry(0)));
}

}  // namespace
}  // namespace tarvel::platform
