// Tarvel's window, headless and real, over a folder of the benchmark's data as its only drive,
// with the boxes and dialogs answered at once so that a command runs exactly as from its button.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/form1.h"
#include "app/qt/main_window.h"
#include "platform/disk_reading/posix_listers.h"
#include "platform/catalogue_files/posix_text_files.h"
#include "support/quiet_toolkit.h"

namespace tarvel::bench {

// One folder as the machine's only drive.
class OneDrive final : public platform::DriveLister {
public:
    explicit OneDrive(std::string root) : root_(std::move(root)) {}
    platform::PathStyle Style() const override { return platform::PathStyle::Posix; }
    int32_t Count() override { return 1; }
    std::string Entry(int32_t) override { return root_; }

private:
    std::string root_;
};

// The system's text files, with the time each created file spends in Close (the flush to the
// disk, the rename) counted apart.
class TimedTextFiles final : public platform::TextFiles {
public:
    int32_t OpenTextFile(const std::string& path, platform::IoMode mode,
                         std::unique_ptr<platform::TextStream>& stream) override;
    int32_t CreateTextFile(const std::string& path,
                           std::unique_ptr<platform::TextStream>& stream) override;
    double closeSeconds = 0;
};

class AnsweringToolkit final : public testing::QuietToolkit {
public:
    std::optional<std::string> InputBox(std::string_view, std::string_view) override
    {
        return inputAnswer;
    }
    void Pump() override
    {
        QuietToolkit::Pump();
        if (onPump) onPump();
    }
    std::string inputAnswer;
    std::function<void()> onPump;  // given: runs in every pump, as a user's click would
};

// The workers the listers read ahead with, from the next window made on: 0 leaves the listers'
// own choice (the processors the process may use).
void UseReadAheadThreads(size_t threads);

// Form1 over the real listers and text files, with no window.
struct HeadlessTarvel {
    explicit HeadlessTarvel(const std::string& driveRoot);
    OneDrive drives;
    platform::PosixDirectoryLister directory;
    platform::PosixFileLister files{&directory};
    TimedTextFiles textFiles;
    AnsweringToolkit toolkit;
    Form1 form{toolkit, drives, directory, files, textFiles};
};

// The real Qt window, shown.
class WindowedTarvel final : public view::MainWindow {
public:
    explicit WindowedTarvel(const std::string& driveRoot);
    ~WindowedTarvel() override;
    bool ShowFileDialog(platform::FileDialogKind kind, platform::CommonDialog& dialog) override;
    std::optional<std::string> InputBox(std::string_view prompt, std::string_view title) override;
    int MessageBox(std::string_view text, int style) override;
    void Pump() override;
    // Lets the window show what the last command did.
    static void Settle();
    // Opens the catalogue from the Open button, and lets the window show it.
    void OpenCatalogue(const std::string& path);
    // Presses "*" on the first top-level row, as a user who wants to see every folder below the
    // drive's root at once, and lets the window show it.
    void PressStarOnFirstRow();

    std::string fileAnswer;
    std::string inputAnswer;
    int messagesShown = 0;
    long pumps = 0;  // the long loops pump once per item: a walk's pumps are the nodes it examined

private:
    struct Listers;
    std::unique_ptr<Listers> listers_;
    WindowedTarvel(std::unique_ptr<Listers> listers);
};

// The commands as the buttons run them.
void OnDiskWithRootOpen(Form1& form);  // OnDisk, and the drive's root opened, as a user would first
void OnDiskThenExpandAll(Form1& form);  // the same, then Expand all
void ListFilesEverywhere(Form1& form);  // the pattern "*" over the whole tree
void OpenCatalogue(Form1& form, testing::QuietToolkit& toolkit, const std::string& path);

}  // namespace tarvel::bench
