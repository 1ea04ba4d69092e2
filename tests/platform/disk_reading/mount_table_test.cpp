/*
 * Checks how mount table text in the kernel's mountinfo form becomes a list of mounts, a set of
 * mount points and a shorter list of drives. The sample text reaches the parser through a
 * temporary file or directly as a string, and the results are compared with lists worked out by
 * hand. The decoding of escaped fields and the sorting of file system types are also tested alone,
 * as static functions. The last test reads the table of the running machine, so it asserts only
 * what holds on any of them.
 */
#include "platform/disk_reading/mount_table.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarvel::platform {
namespace {

using tarvel::testing::TempFolder;

// A table as the kernel writes it: optional fields before "-", escaped names, a disk mounted over
// another at one point, the root not first, and a line too short to be one.
const char kTable[] =
    "22 28 0:21 / /proc rw,nosuid shared:5 - proc proc rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "24 28 0:6 / /dev rw,nosuid - devtmpfs devtmpfs rw,size=100k\n"
    "40 28 8:17 / /media/my\\040disk rw,nosuid shared:7 master:3 - vfat /dev/sdb1 rw\n"
    "41 28 8:18 / /media/tab\\011new\\012back\\134 rw - ext4 /dev/sdb2 rw\n"
    "42 28 0:40 / /tmp rw - tmpfs tmpfs rw\n"
    "43 28 0:41 / /home/me/remote rw - fuse.sshfs me@host: rw\n"
    "44 40 8:19 / /media/my\\040disk rw - ext4 /dev/sdc1 rw\n"
    "45 28 0:50 / /srv/share rw - nfs4 server:/export rw\n"
    "46 28 0:51 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "47 28 7:0 / /snap/core/17 ro - squashfs /dev/loop0 ro\n"
    "not a mount line\n"
    "48 28 0:52 / /run/user/1000 rw - tmpfs tmpfs rw";  // no final newline

// Returns the path even when the file can't be opened: ADD_FAILURE marks the test failed but lets
// it run on, whereas the ASSERT macros return without a value and so can't be used here. The file
// name is fixed, so a second call with the same folder overwrites the first table.
std::string WriteFile(const TempFolder& tmp, const std::string& text)
{
    const std::string path = tmp / "mountinfo";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        ADD_FAILURE() << "cannot write " << path;
        return path;
    }
    // Writes exactly the bytes of the text, so the last line of the sample stays without its
    // newline.
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

TEST(MountTable, DrivesRootFirstThenDisksOnceInTableOrder)
{
    TempFolder tmp;
    const MountTable table(WriteFile(tmp, kTable));
    // "/" stands on the second line of the table yet comes first here. "/media/my disk" is mounted
    // twice, as vfat and then as ext4, and appears once, at its first place.
    const std::vector<std::string> drives = {"/", "/media/my disk", "/media/tab\tnew\nback\\",
                                             "/home/me/remote", "/srv/share"};
    EXPECT_EQ(table.DriveRoots(), drives);
}

TEST(MountTable, EveryMountPointOfEveryType)
{
    TempFolder tmp;
    const MountTable table(WriteFile(tmp, kTable));
    const std::unordered_set<std::string> points = {"/proc",
                                                    "/",
                                                    "/dev",
                                                    "/media/my disk",
                                                    "/media/tab\tnew\nback\\",
                                                    "/tmp",
                                                    "/home/me/remote",
                                                    "/srv/share",
                                                    "/sys/fs/cgroup",
                                                    "/snap/core/17",
                                                    "/run/user/1000"};
    EXPECT_EQ(table.MountPoints(), points);
    // Twelve of the thirteen lines parse. The set above has eleven points because the two mounts
    // on "/media/my disk" share one, while this list keeps both. The assertion also guards the
    // indexing below.
    ASSERT_EQ(table.Mounts().size(), 12u);
    EXPECT_EQ(table.Mounts()[3].point, "/media/my disk");
    EXPECT_EQ(table.Mounts()[3].type, "vfat");
    EXPECT_EQ(table.Mounts()[6].type, "fuse.sshfs");
}

TEST(MountTable, UnreadableTableGivesTheRootAlone)
{
    TempFolder tmp;
    const MountTable table(tmp / "missing");
    EXPECT_EQ(table.DriveRoots(), std::vector<std::string>{"/"});
    EXPECT_TRUE(table.MountPoints().empty());
    EXPECT_TRUE(MountTable::FromText("").Mounts().empty());
}

TEST(MountTable, FromTextMatchesTheFile)
{
    TempFolder tmp;
    const MountTable fromFile(WriteFile(tmp, kTable));
    const MountTable fromText = MountTable::FromText(kTable);
    EXPECT_EQ(fromText.DriveRoots(), fromFile.DriveRoots());
    EXPECT_EQ(fromText.MountPoints(), fromFile.MountPoints());
}

TEST(MountTable, FieldEscapesDecoded)
{
    // Three octal digits give one byte: \040 is 4 * 8 = 32, a space, and \303\251 gives 0xC3 0xA9,
    // the two UTF-8 bytes of one letter.
    struct Case {
        std::string field, decoded;
    };
    const Case cases[] = {
        {"/a\\040b", "/a b"},
        {"\\011\\012\\134", "\t\n\\"},
        {"/caf\\303\\251", "/caf\xC3\xA9"},
        {"/plain", "/plain"},
        {"/cut\\04", "/cut\\04"},    // too short to be an escape
        {"/not\\089", "/not\\089"},  // not octal
        {"/end\\", "/end\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(MountTable::DecodeField(c.field), c.decoded) << c.field;
}

TEST(MountTable, PseudoFileSystemsAreNotDisks)
{
    for (const char* type :
         {"proc",      "sysfs",   "cgroup",      "cgroup2",  "devpts",     "devtmpfs", "mqueue",
          "tracefs",   "debugfs", "securityfs",  "pstore",   "bpf",        "configfs", "fusectl",
          "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",     "selinuxfs",
          "tmpfs",     "ramfs",   "squashfs",    "overlay",  "fuse.portal"}) {
        EXPECT_TRUE(MountTable::IsPseudoFileSystem(type)) << type;
    }
    // Network file systems count as disks too. "fuse.sshfs" is one while "fuse.portal" above is
    // not, so the "fuse." prefix alone can't decide.
    for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "fuseblk", "iso9660",
                             "udf", "nfs4", "cifs", "fuse.sshfs", "zfs"}) {
        EXPECT_FALSE(MountTable::IsPseudoFileSystem(type)) << type;
    }
}

// Whatever this machine mounts (in a chroot the table may not even show "/"), the root file
// system is the first drive.
TEST(MountTable, MachineTableStartsWithTheRoot)
{
    const MountTable table;
    // Calling front() on an empty vector is undefined, so the test must stop here if there are no
    // drives.
    ASSERT_FALSE(table.DriveRoots().empty());
    EXPECT_EQ(table.DriveRoots().front(), "/");
}

}  // namespace
}  // namespace tarvel::platform
