/*
 * Drives the program for the benchmarks, either as a bare form or as a shown window, over one
 * folder given as the only drive. Both constructors set the listers' threads before the form or
 * window starts to use them, so UseReadAheadThreads has to be called before the object is made.
 * Dialogs and input boxes are answered at once from fields such as fileAnswer, which the caller
 * fills before pressing a button.
 */
#include "bench/bench_windows.h"

#include <QCoreApplication>
#include <QTest>

#include "app/qt/tree_model.h"
#include "app/qt/tree_view.h"

namespace tarvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Passes each call on to the inner stream and times Close alone. The total it adds to belongs to
// the TimedTextFiles that made it, which must outlive the stream.
class TimedStream final : public platform::TextStream {
public:
    TimedStream(std::unique_ptr<platform::TextStream> inner, double& closeSeconds)
        : inner_(std::move(inner)), closeSeconds_(closeSeconds)
    {
    }
    int32_t ReadLine(std::string& line) override { return inner_->ReadLine(line); }
    bool AtEndOfStream() override { return inner_->AtEndOfStream(); }
    int32_t WriteLine(std::string_view line) override { return inner_->WriteLine(line); }
    int32_t Close() override
    {
        const auto start = Clock::now();
        const int32_t error = inner_->Close();
        // Added, not assigned: several created files sum up, and a Close that returns an error
        // counts too.
        closeSeconds_ += std::chrono::duration<double>(Clock::now() - start).count();
        return error;
    }

private:
    std::unique_ptr<platform::TextStream> inner_;
    double& closeSeconds_;
};

}  // namespace

int32_t TimedTextFiles::OpenTextFile(const std::string& path, platform::IoMode mode,
                                     std::unique_ptr<platform::TextStream>& stream)
{
    return platform::SystemTextFiles().OpenTextFile(path, mode, stream);
}

int32_t TimedTextFiles::CreateTextFile(const std::string& path,
                                       std::unique_ptr<platform::TextStream>& stream)
{
    std::unique_ptr<platform::TextStream> inner;
    const int32_t error = platform::SystemTextFiles().CreateTextFile(path, inner);
    // Wrapped only on success; after an error the caller's stream is left as it was.
    if (error == 0) stream = std::make_unique<TimedStream>(std::move(inner), closeSeconds);
    return error;
}

namespace {

size_t readAheadThreads = 0;

void SetThreadsOf(platform::PosixDirectoryLister& directory, platform::PosixFileLister& files)
{
    if (readAheadThreads == 0) return;
    directory.ReadAheadOfFolders().SetThreads(readAheadThreads);
    files.ReadAheadOfFiles().SetThreads(readAheadThreads);
}

}  // namespace

void UseReadAheadThreads(size_t threads) { readAheadThreads = threads; }

HeadlessTarvel::HeadlessTarvel(const std::string& driveRoot) : drives(driveRoot)
{
    SetThreadsOf(directory, files);
    form.Form_Load();
}

// The base class takes references to these, and bases are constructed before members, so they are
// made first, in an object of their own.
struct WindowedTarvel::Listers {
    explicit Listers(const std::string& root) : drives(root) { SetThreadsOf(directory, files); }
    OneDrive drives;
    platform::PosixDirectoryLister directory;
    platform::PosixFileLister files{&directory};
};

WindowedTarvel::WindowedTarvel(const std::string& driveRoot)
    : WindowedTarvel(std::make_unique<Listers>(driveRoot))
{
}

// The base is initialised before the pointer is moved into listers_. The move leaves the listers
// at their address, so the references the base was given still hold.
WindowedTarvel::WindowedTarvel(std::unique_ptr<Listers> listers)
    : MainWindow(listers->drives, listers->directory, listers->files, platform::SystemTextFiles()),
      listers_(std::move(listers))
{
    show();
    if (!QTest::qWaitForWindowExposed(this)) throw std::runtime_error("the window was never shown");
    Settle();
}

// Defined here, where Listers is complete, as unique_ptr needs to delete it.
WindowedTarvel::~WindowedTarvel() = default;

bool WindowedTarvel::ShowFileDialog(platform::FileDialogKind, platform::CommonDialog& dialog)
{
    dialog.FileName = fileAnswer;
    // The part after the last slash: "/data/a.TV" gives "a.TV". Without a slash npos + 1 wraps to
    // 0 and the whole name is taken.
    dialog.FileTitle = fileAnswer.substr(fileAnswer.rfind('/') + 1);
    return true;
}

std::optional<std::string> WindowedTarvel::InputBox(std::string_view, std::string_view)
{
    return inputAnswer;
}

int WindowedTarvel::MessageBox(std::string_view, int)
{
    ++messagesShown;
    return platform::mb::AnswerOk;
}

void WindowedTarvel::Pump()
{
    ++pumps;
    MainWindow::Pump();
}

void WindowedTarvel::Settle()
{
    // Two passes: handling the first events can post others, such as repaints, which the second
    // takes.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void WindowedTarvel::OpenCatalogue(const std::string& path)
{
    fileAnswer = path;
    Form().Toolbar1_ButtonClick(kOpenButton);
    Settle();
}

void WindowedTarvel::PressStarOnFirstRow()
{
    // Nodes count from 1. In an empty tree the node tests false and no key is pressed.
    const Node first = Form().TV.Nodes.Item(1);
    if (!first) return;
    // The key acts on the current row, so that is set first.
    Tree()->setCurrentIndex(Model().IndexOf(first.Id()));
    QTest::keyClick(Tree(), Qt::Key_Asterisk);
    Settle();
}

void OnDiskWithRootOpen(Form1& form)
{
    form.Toolbar1_ButtonClick(kOnDiskButton);
    if (const Node root = form.TV.Nodes.Item(1)) root.SetExpanded(true);
}

void OnDiskThenExpandAll(Form1& form)
{
    OnDiskWithRootOpen(form);
    form.MNfichierDevelop_Click();
}

void ListFilesEverywhere(Form1& form)
{
    form.File1.SetPattern("*");
    form.Running = true;
    form.Toolbar1_ButtonClick(kFilesButton);
}

void OpenCatalogue(Form1& form, testing::QuietToolkit& toolkit, const std::string& path)
{
    // Set before the click, since the dialog asks for it during the click.
    toolkit.fileAnswer = path;
    form.Toolbar1_ButtonClick(kOpenButton);
}

}  // namespace tarvel::bench
