// The Save and Open commands of the window.
#include "app/form1.h"
#include "catalogue/fichiers.h"
#include "catalogue/mod_tv.h"

namespace tarvel {
namespace {

constexpr std::string_view kExtension = "TV";

std::string Failure(std::string_view what, const std::string& file, const std::string& reason)
{
    return std::string(what) + file + "\n" + reason;
}

std::string OpenFailureReason(int32_t error)
{
    return error == catalogue::kMalformedLine ? "Line 1 is not a catalogue line."
                                              : platform::ErrorText(error);
}

std::string StoppedLoad(const catalogue::LoadReport& report)
{
    return "Catalogue read up to line " + std::to_string(report.linesRead) + ": line " +
           std::to_string(report.malformedLine) +
           " is not a catalogue line; the lines after it were not read.";
}

}  // namespace

void Form1::SaveCatalogue()
{
    std::string title;
    int32_t dialogError = 0;
    const std::string file = catalogue::ShowSaveDialog(toolkit_, CommonDialog1, kExtension, title,
                                                       "", dialogError);
    SetPointer(platform::Pointer::Hourglass);
    const int32_t error = catalogue::SaveTree(TV, file, textFiles_);
    SetPointer(platform::Pointer::Default);
    // A cancelled dialog gives no file name: nothing was asked for, so nothing failed.
    if (error != 0 && !file.empty())
        toolkit_.MessageBox(Failure("Catalogue not saved: ", file, platform::ErrorText(error)),
                            platform::mb::Exclamation);
}

void Form1::OpenCatalogue()
{
    std::string title;
    int32_t dialogError = 0;
    const std::string file = catalogue::ShowOpenDialog(toolkit_, CommonDialog1, kExtension, title,
                                                       "", dialogError);
    // A cancel, or a file no catalogue can come from, leaves the tree and the mode as they were.
    if (file.empty()) return;
    if (const int32_t error = catalogue::CheckCatalogue(file, textFiles_, TV.Nodes.PictureCount());
        error != 0) {
        toolkit_.MessageBox(Failure("Catalogue not opened: ", file, OpenFailureReason(error)),
                            platform::mb::Exclamation);
        return;
    }
    OnDiskMode = false;
    SetPanelText(2, file);
    SetPointer(platform::Pointer::Hourglass);
    catalogue::LoadReport report;
    catalogue::LoadTree(TV, PanelText(2), textFiles_, &report);
    ShowNodeCount();
    SetPointer(platform::Pointer::Default);
    if (report.malformedLine != 0)
        toolkit_.MessageBox(StoppedLoad(report), platform::mb::Exclamation);
    else if (report.readError != 0)
        toolkit_.MessageBox(
            Failure("Catalogue not opened: ", file, platform::ErrorText(report.readError)),
            platform::mb::Exclamation);
}

}  // namespace tarvel
