// Form1 over the real listers and text files, with given folders as its drives and no window: for
// the tests and stress programs that read a real folder tree, save it and open it again.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "platform/disk_reading/posix_listers.h"
#include "platform/catalogue_files/posix_text_files.h"
#include "support/quiet_toolkit.h"
#include "support/fake_disk.h"
#include "support/tree_checks.h"

namespace tarvel::testing {

// A quiet toolkit whose pumps may give the processor away, so that threads racing the window get
// their turn in the middle of its walks.
class YieldingToolkit : public QuietToolkit {
public:
    void Pump() override
    {
        QuietToolkit::Pump();
        if (onPump) onPump();
        if (yieldOnPump) std::this_thread::yield();
    }
    bool yieldOnPump = false;
    std::function<void()> onPump;  // run at every pump, before the yield
};

struct RealDiskWindow {
    explicit RealDiskWindow(std::vector<std::string> roots)
        : drives(platform::PathStyle::Posix, std::move(roots)), files(&directory),
          form(toolkit, drives, directory, files, platform::SystemTextFiles())
    {
        form.Form_Load();
    }

    // OnDisk on the first drive, Expand all, then Files with the pattern that lists every file.
    void ReadEverything()
    {
        form.Toolbar1_ButtonClick(kOnDiskButton);
        form.Toolbar1_ButtonClick(kExpandButton);
        form.File1.SetPattern("*");
        form.Toolbar1_ButtonClick(kFilesButton);
    }

    // The Save and Open commands, with the file dialog answering the given file.
    void Save(const std::string& file)
    {
        toolkit.fileAnswer = file;
        form.Toolbar1_ButtonClick(kSaveButton);
    }
    void Open(const std::string& file)
    {
        toolkit.fileAnswer = file;
        form.Toolbar1_ButtonClick(kOpenButton);
    }

    FakeDriveLister drives;
    platform::PosixDirectoryLister directory;
    platform::PosixFileLister files;
    YieldingToolkit toolkit;
    Form1 form;
};

// Saves what the window read to first.TV in the folder, opens it in a fresh window and saves it
// as second.TV, then opens that in another and saves it as third.TV. The second must be the first
// without its keys (opening keeps no key), the third the second byte for byte, and the opened
// tree the read one with the catalogue's texts.
inline void CheckCatalogueRoundTrip(RealDiskWindow& read, const std::string& folder,
                                    Problems& problems)
{
    const std::string first = folder + "/first.TV";
    const std::string second = folder + "/second.TV";
    const std::string third = folder + "/third.TV";
    read.Save(first);
    RealDiskWindow opened({});
    opened.Open(first);
    CompareOpened(read.form.TV, opened.form.TV, problems);
    opened.Save(second);
    RealDiskWindow again({});
    again.Open(second);
    again.Save(third);
    const std::string firstBytes = FileBytes(first);
    const std::string secondBytes = FileBytes(second);
    if (firstBytes.empty()) problems.Add("nothing saved");
    if (secondBytes != WithoutKeys(firstBytes))
        problems.Add("the second save is not the first without keys");
    if (FileBytes(third) != secondBytes) problems.Add("the third save is not the second");
}

}  // namespace tarvel::testing
