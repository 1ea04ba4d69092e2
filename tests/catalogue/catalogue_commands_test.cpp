// The Save and Open commands through the headless window: the dialog, the busy pointer and the
// panels in their order, off-line browsing afterwards, and what a cancel or a failure leaves.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <functional>

#include "support/child_process.h"
#include "support/failing_text_files.h"
#include "support/file_bytes.h"
#include "support/headless_window.h"
#include "support/private_tmpfs.h"
#include "support/system_call_faults.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;

const std::vector<std::string> kDiskC = {"C:\\Data\\Old", "C:\\Temp"};

// The window over disk C, its drive connected: C:\, Data, Temp.
struct WindowOnDiskC : HeadlessWindow {
    explicit WindowOnDiskC(platform::TextFiles& textFiles = platform::SystemTextFiles())
        : HeadlessWindow(PathStyle::Windows, kDiskC, {"c: [SYSTEM]"}, "C:\\Temp", textFiles)
    {
        Open("C:\\");
        form.ConnectDrive();
        toolkit.log.clear();
    }

    // What the window shows and holds, to check that a command left it alone.
    std::string State()
    {
        return std::to_string(form.TV.Nodes.Count()) + "|" +
               (form.OnDiskMode ? "on disk" : "off line") + "|" + form.PanelText(1) + "|" +
               form.PanelText(2);
    }
};

class CatalogueCommands : public ::testing::Test {
protected:
    explicit CatalogueCommands(platform::TextFiles& textFiles = platform::SystemTextFiles())
        : w(textFiles)
    {
    }

    void Answer(const std::optional<std::string>& file) { w.toolkit.fileAnswers.push_back(file); }
    std::string State() { return w.State(); }

    TempFolder folder;
    WindowOnDiskC w;
};

TEST_F(CatalogueCommands, SaveAsksForANameAndWritesTheTreeUnderTheBusyPointer)
{
    Answer(folder / "c.TV");
    const std::string before = State();
    w.form.Toolbar1_ButtonClick(kSaveButton);
    EXPECT_EQ(w.toolkit.log, (std::vector<std::string>{"dialog save Fichiers TV|*.TV", "pointer 11",
                                                       "pointer 0"}));
    EXPECT_EQ(ReadBytes(folder / "c.TV"),
              "C:\\\t\tC:\\\t1\t3\r\nData\t1\tC:\\Data\\\t1\t3\r\nTemp\t1\tC:\\Temp\\\t1\t3\r\n");
    EXPECT_EQ(State(), before);
}

TEST_F(CatalogueCommands, ACancelledSaveWritesNothingAndSaysNothing)
{
    Answer(std::nullopt);
    w.form.MNfichierEnregistre_Click();
    EXPECT_EQ(w.toolkit.log, (std::vector<std::string>{"dialog save Fichiers TV|*.TV", "pointer 11",
                                                       "pointer 0"}));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{});
}

TEST_F(CatalogueCommands, ASaveThatFailsSaysSoWithTheNameAndTheReason)
{
    Answer(folder / "missing/c.TV");
    w.form.MNfichierEnregistre_Click();
    EXPECT_EQ(
        w.toolkit.Lines("message"),
        std::vector<std::string>{"message 48 Catalogue not saved: " + folder / "missing/c.TV" +
                                 "\n" + platform::ErrorText(ENOENT)});
    EXPECT_EQ(w.toolkit.log.back(),
              w.toolkit.Lines("message").back());  // after the pointer is back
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
    EXPECT_EQ(w.toolkit.log,
              (std::vector<std::string>{"dialog open Fichiers TV|*.TV",
                                        "panel 2 " + Fixture("worked_example.TV"), "pointer 11",
                                        "panel 1 4 Folders", "pointer 0"}));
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
    WriteBytes(folder / "notes.txt", "just some text\r\nC:\\\t\t\t1\t3\r\n");
    WriteBytes(folder / "child-first.TV", "Data\t1\t\t1\t3\r\n");
    // A first line the reader refuses for its length, which would be a catalogue line otherwise.
    WriteBytes(folder / "long-first.TV",
               std::string(platform::kLongestLine, 'a') + "\t\t\t1\t3\r\n");
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, ""},  // a cancel says nothing
        {folder / "missing.TV", platform::ErrorText(ENOENT)},
        {folder / "notes.txt", "Line 1 is not a catalogue line."},
        {folder / "child-first.TV", "Line 1 is not a catalogue line."},
        {folder / "long-first.TV", "Line 1 is not a catalogue line."},
    };
    w.form.SetPanelText(2, "before");
    const std::string before = State();
    for (const auto& [file, reason] : cases) {
        w.toolkit.log.clear();
        Answer(file);
        w.form.MNfichierOuvrir_Click();
        const std::vector<std::string> message =
            file ? std::vector<std::string>{"message 48 Catalogue not opened: " + *file + "\n" +
                                            reason}
                 : std::vector<std::string>{};
        EXPECT_EQ(w.toolkit.Lines("message"), message) << file.value_or("cancel");
        EXPECT_EQ(w.toolkit.Lines("pointer"), std::vector<std::string>{})
            << file.value_or("cancel");
        EXPECT_EQ(State(), before) << file.value_or("cancel");
    }
}

TEST_F(CatalogueCommands, AnOpenThatStopsAtAMalformedLineKeepsWhatWasReadAndSaysWhere)
{
    WriteBytes(folder / "c.TV",
               "C:\\\t\t\t1\t3\r\nData\t1\t\t1\t3\r\nbroken\r\nTemp\t1\t\t1\t3\r\n");
    Answer(folder / "c.TV");
    w.form.MNfichierOuvrir_Click();
    EXPECT_EQ(w.toolkit.Lines("message"),
              std::vector<std::string>{
                  "message 48 Catalogue read up to line 2: line 3 is not a catalogue "
                  "line; the lines after it were not read."});
    EXPECT_EQ(w.toolkit.log.back(), w.toolkit.Lines("message").back());
    EXPECT_EQ(State(), "2|off line|2 Folders|" + folder / "c.TV");
}

TEST_F(CatalogueCommands, AnEmptyFileOrAnEmptyLastLineOpensWithoutAMessage)
{
    WriteBytes(folder / "empty.TV", "");
    WriteBytes(folder / "blank-end.TV", "C:\\\t\t\t1\t3\r\n\r\n");
    for (const auto& [file, count] :
         {std::pair{folder / "empty.TV", 0}, std::pair{folder / "blank-end.TV", 1}}) {
        w.toolkit.log.clear();
        Answer(file);
        w.form.MNfichierOuvrir_Click();
        EXPECT_EQ(w.toolkit.Lines("message"), std::vector<std::string>{}) << file;
        EXPECT_EQ(State(), std::to_string(count) + "|off line|" + std::to_string(count) +
                               " Folders|" + file);
    }
}

// A UNIX socket bound at that path; -1 where none can be.
int BindSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 &&
        ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Each of them is refused before it is opened: an open of the FIFO, which has no writer, would
// block, and a read of /dev/zero never end. The window runs in a child process, so that an open
// that blocks fails the test instead of hanging it.
TEST(OpenOfASpecialFile, SaysItIsNoRegularFileAndLeavesTheWindowAsItWas)
{
    TempFolder folder;
    folder.Folder("folder.TV");
    ASSERT_EQ(::mkfifo((folder / "fifo.TV").c_str(), 0644), 0);
    const int socket = BindSocket(folder / "socket.TV");
    ASSERT_GE(socket, 0);
    const std::vector<std::string> files = {"/dev/zero", "/dev/null", folder / "fifo.TV",
                                            folder / "socket.TV", folder / "folder.TV"};
    for (const std::string& file : files) {
        const auto seen = InChildProcess(
            [&] {
                WindowOnDiskC w;
                const std::string before = w.State();
                w.toolkit.fileAnswers.push_back(file);
                w.form.MNfichierOuvrir_Click();
                const std::vector<std::string> messages = w.toolkit.Lines("message");
                return (messages.size() == 1 ? messages[0]
                                             : "messages: " + std::to_string(messages.size())) +
                       (w.State() == before ? "" : " | changed to " + w.State());
            },
            20);
        EXPECT_EQ(seen, "message 48 Catalogue not opened: " + file + "\nNot a regular file.")
            << file;
    }
    ::close(socket);
}

// What Open of a file that has no data to give now shows: at once, a message. The window runs in
// a child process, so that a read that waits fails the test instead of hanging it.
// The step runs in the child first; when it fails, so does the whole.
bool NoStepFirst() { return true; }

std::string OpenInAChild(const std::string& file, const std::function<bool()>& before = NoStepFirst)
{
    return InChildProcess(
               [&] {
                   if (!before()) return std::string("no filter");
                   WindowOnDiskC w;
                   const std::string before = w.State();
                   w.toolkit.fileAnswers.push_back(file);
                   w.form.MNfichierOuvrir_Click();
                   std::string seen;
                   for (const std::string& message : w.toolkit.Lines("message"))
                       seen += message + "|";
                   return seen + (w.State() == before ? "" : " changed to " + w.State());
               },
               20)
        .value_or("no end");
}

const std::string kNoData = "The file gives no data now.";

// Every read of the process answered as a file with no data now answers it.
TEST(OpenOfAFileThatGivesNoData, SaysSoAtOnceAndLeavesTheWindowAsItWas)
{
    TempFolder folder;
    WriteBytes(folder / "c.TV", ReadBytes(Fixture("worked_example.TV")));
    const auto failReads = [] { return FailSystemCalls({{SYS_read, EAGAIN}}); };
    const std::string seen = OpenInAChild(folder / "c.TV", failReads);
    if (seen == "no filter") GTEST_SKIP() << "no system call can be made to fail here";
    EXPECT_EQ(seen, "message 48 Catalogue not opened: " + folder / "c.TV" + "\n" + kNoData + "|");
}

// The real thing: the trace pipe of a tracing instance of the test's own, which nothing writes to,
// looks like a regular file and waits for data on a read.
TEST(OpenOfAFileThatGivesNoData, AKernelPipeThatLooksLikeAFileIsNoHang)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may mount the kernel's tracing file system";
    TempFolder folder;
    const auto seen = InChildProcess([&] {
        std::string why;
        if (!EnterPrivateMounts(why)) return "skip " + why;
        if (::mount("nodev", folder.Path().c_str(), "tracefs", 0, nullptr) != 0)
            return std::string("skip no tracing file system can be mounted here");
        const std::string instance =
            folder / ("instances/tarvel-test-" + std::to_string(::getpid()));
        if (::mkdir(instance.c_str(), 0700) != 0)
            return std::string("skip no tracing instance can be made");
        const std::string pipe = instance + "/trace_pipe";
        struct stat st;
        const std::string seen = ::stat(pipe.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                     ? "opened " + OpenInAChild(pipe)
                                     : "skip the trace pipe is no regular file here";
        ::rmdir(instance.c_str());
        return seen;
    });
    ASSERT_TRUE(seen.has_value());
    if (seen->starts_with("skip ")) GTEST_SKIP() << seen->substr(5);
    EXPECT_TRUE(seen->starts_with("opened message 48 Catalogue not opened: ")) << *seen;
    EXPECT_TRUE(seen->ends_with("/trace_pipe\n" + kNoData + "|")) << *seen;
}

// The FIFO has a reader, so that a save that opened it could write into it.
TEST(SaveOntoASpecialFile, SaysItIsNoRegularFileAndWritesNothing)
{
    TempFolder folder;
    folder.Folder("folder.TV");
    ASSERT_EQ(::mkfifo((folder / "fifo.TV").c_str(), 0644), 0);
    const int reader = ::open((folder / "fifo.TV").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int socket = BindSocket(folder / "socket.TV");
    ASSERT_GE(socket, 0);
    for (const std::string& file : {std::string("/dev/null"), folder / "fifo.TV",
                                    folder / "socket.TV", folder / "folder.TV"}) {
        WindowOnDiskC w;
        w.toolkit.fileAnswers.push_back(file);
        w.form.MNfichierEnregistre_Click();
        EXPECT_EQ(w.toolkit.Lines("message"),
                  std::vector<std::string>{"message 48 Catalogue not saved: " + file +
                                           "\nNot a regular file."})
            << file;
    }
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO was written to";
    EXPECT_EQ(FolderEntries(folder.Path()),
              (std::vector<std::string>{"fifo.TV", "folder.TV", "socket.TV"}));
    EXPECT_EQ(FolderEntries(folder / "folder.TV"), std::vector<std::string>{});
    ::close(reader);
    ::close(socket);
}

// A failure of the n-th line read: the check reads line 1, the load goes on from line 2.
TEST(OpenThatFailsPartWay, SaysHowFarTheLoadGotOrThatNothingWasOpenedAndTheProgramGoesOn)
{
    TempFolder folder;
    const std::string file = folder / "c.TV";
    WriteBytes(file, "C:\\\t\t\t1\t3\r\nData\t1\t\t1\t3\r\nTemp\t1\t\t1\t3\r\nOld\t2\t\t1\t3\r\n");
    struct Case {
        int failingRead;
        ReadFailure failure;
        int32_t error;
        std::string message;
        std::string state;  // "before": as the window was
    };
    const std::string memory = platform::ErrorText(ENOMEM);
    const std::string medium = platform::ErrorText(EIO);
    const Case cases[] = {
        {1, ReadFailure::Error, EIO, "Catalogue not opened: " + file + "\n" + medium, "before"},
        {1, ReadFailure::OutOfMemory, 0, "Catalogue not opened: " + file + "\n" + memory, "before"},
        {1, ReadFailure::Error, platform::kNoDataNow,
         "Catalogue not opened: " + file + "\nThe file gives no data now.", "before"},
        {3, ReadFailure::Error, EIO,
         "Catalogue read up to line 2: " + medium + "; the lines after it were not read.",
         "2|off line|2 Folders|" + file},
        {3, ReadFailure::OutOfMemory, 0,
         "Catalogue read up to line 2: " + memory + "; the lines after it were not read.",
         "2|off line|2 Folders|" + file},
        // A reason of the component's own is a sentence: its stop goes in the middle of another.
        {3, ReadFailure::Error, platform::kNoDataNow,
         "Catalogue read up to line 2: The file gives no data now; the lines after it were not "
         "read.",
         "2|off line|2 Folders|" + file},
    };
    for (const Case& c : cases) {
        FailingReads reads(c.failingRead, c.failure, c.error);
        WindowOnDiskC w(reads);
        const std::string before = w.State();
        w.toolkit.fileAnswers.push_back(file);
        w.form.MNfichierOuvrir_Click();
        EXPECT_EQ(w.toolkit.Lines("message"), std::vector<std::string>{"message 48 " + c.message})
            << c.failingRead;
        EXPECT_EQ(w.State(), c.state == "before" ? before : c.state) << c.failingRead;
        // The window goes on: the next Open reads the whole file.
        w.toolkit.log.clear();
        w.toolkit.fileAnswers.push_back(file);
        w.form.MNfichierOuvrir_Click();
        EXPECT_EQ(w.toolkit.Lines("message"), std::vector<std::string>{}) << c.failingRead;
        EXPECT_EQ(w.State(), "4|off line|4 Folders|" + file) << c.failingRead;
    }
}

// Text files that remove each file as soon as it is open, as another program could.
class RemovedOnceOpened : public platform::TextFiles {
public:
    int32_t OpenTextFile(const std::string& path, platform::IoMode mode,
                         std::unique_ptr<platform::TextStream>& stream) override
    {
        ++opens;
        const int32_t error = platform::SystemTextFiles().OpenTextFile(path, mode, stream);
        ::unlink(path.c_str());
        return error;
    }
    int32_t CreateTextFile(const std::string& path,
                           std::unique_ptr<platform::TextStream>& stream) override
    {
        return platform::SystemTextFiles().CreateTextFile(path, stream);
    }
    int opens = 0;
};

TEST(OpenOfAFileRemovedMeanwhile, LoadsTheFileThatWasCheckedThroughItsOneOpen)
{
    TempFolder folder;
    const std::string file = folder / "c.TV";
    WriteBytes(file, ReadBytes(Fixture("worked_example.TV")));
    RemovedOnceOpened files;
    WindowOnDiskC w(files);
    w.toolkit.fileAnswers.push_back(file);
    w.form.MNfichierOuvrir_Click();
    EXPECT_EQ(files.opens, 1);
    EXPECT_EQ(w.toolkit.Lines("message"), std::vector<std::string>{});
    EXPECT_EQ(w.State(), "4|off line|4 Folders|" + file);
}

}  // namespace
}  // namespace tarvel::testing
