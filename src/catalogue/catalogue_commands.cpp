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

// A reason the system words as a sentence of its own, for the middle of one of ours.
std::string MidSentence(std::string reason)
{
    if (reason.ends_with('.')) reason.pop_back();
    return reason;
}

// Where a failed save leaves the file it was to replace, when that is not as it was.
std::string SaveFailureReason(int32_t error, const platform::PreviousFile& previous)
{
    const std::string reason = platform::ErrorText(error);
    switch (previous.state) {
    case platform::Previous::Kept: return reason;
    case platform::Previous::WrittenBack:
        return MidSentence(reason) + "; the previous catalogue was written back.";
    case platform::Previous::NotWrittenBack:
        return MidSentence(reason) + "; the previous catalogue could not be written back: " +
               MidSentence(platform::ErrorText(previous.error)) + ".";
    }
    return reason;
}

// A load that stopped part way, at a line that is no catalogue line or at a failure.
std::string StoppedLoad(const catalogue::LoadReport& report)
{
    const std::string why =
        report.malformedLine != 0
            ? "line " + std::to_string(report.malformedLine) + " is not a catalogue line"
            : MidSentence(platform::ErrorText(report.readError));
    return "Catalogue read up to line " + std::to_string(report.linesRead) + ": " + why +
           "; the lines after it were not read.";
}

}  // namespace

void Form1::SaveCatalogue()
{
    std::string title;
    int32_t dialogError = 0;
    const std::string file =
        catalogue::ShowSaveDialog(toolkit_, CommonDialog1, kExtension, title, "", dialogError);
    catalogue::SaveReport report;
    int32_t error = 0;
    {
        const BusyPointer busy(*this);
        error = catalogue::SaveTree(TV, file, textFiles_, &report);
    }
    // A cancelled dialog gives no file name: nothing was asked for, so nothing failed.
    if (error != 0 && !file.empty())
        toolkit_.MessageBox(
            Failure("Catalogue not saved: ", file, SaveFailureReason(error, report.previous)),
            platform::mb::Exclamation);
}

void Form1::OpenCatalogue()
{
    std::string title;
    int32_t dialogError = 0;
    const std::string file =
        catalogue::ShowOpenDialog(toolkit_, CommonDialog1, kExtension, title, "", dialogError);
    // A cancel, or a file no catalogue can come from, leaves the tree and the mode as they were.
    if (file.empty()) return;
    catalogue::CheckedCatalogue checked;
    if (const int32_t error =
            catalogue::CheckCatalogue(file, textFiles_, TV.Nodes.PictureCount(), checked);
        error != 0) {
        toolkit_.MessageBox(Failure("Catalogue not opened: ", file, OpenFailureReason(error)),
                            platform::mb::Exclamation);
        return;
    }
    OnDiskMode = false;
    SetPanelText(2, file);
    catalogue::LoadReport report;
    {
        const BusyPointer busy(*this);
        catalogue::LoadTree(TV, checked, &report);
        ShowNodeCount();
    }
    if (report.malformedLine != 0 || report.readError != 0)
        toolkit_.MessageBox(StoppedLoad(report), platform::mb::Exclamation);
}

}  // namespace tarvel
