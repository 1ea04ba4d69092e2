/*
 * Opens, creates and closes text streams for a caller who owns them, and asks the user for a file
 * name. Both dialog calls share one routine and differ only in the kind they pass; it turns the
 * extension list into filter pairs before showing the dialog. No state is kept here: what lasts
 * between calls is in the caller's dialog object and stream pointer.
 */
#include "catalogue/fichiers.h"

#include <cerrno>

#include "text/upper_case.h"

namespace tarvel::catalogue {
namespace {

std::string ShowDialog(platform::FileDialogKind kind, platform::Toolkit& toolkit,
                       platform::CommonDialog& dialog, std::string_view extensions,
                       std::string& fileTitle, std::string_view dialogTitle, int32_t& error)
{
    // The settings in this order, as the dialog expects them: options, filter, title, pair.
    dialog.Flags = platform::cdlOFNHideReadOnly;
    dialog.Filter.clear();
    if (!dialogTitle.empty()) dialog.DialogTitle = dialogTitle;
    dialog.Filter = BuildFilter(extensions);
    dialog.FilterIndex = 1;
    // A cancel leaves this at 0, so callers tell it by the empty name.
    error = 0;
    if (!toolkit.ShowFileDialog(kind, dialog)) return {};
    fileTitle = dialog.FileTitle;
    return dialog.FileName;
}

void AppendPair(std::string& filter, std::string_view extension)
{
    // Even an empty extension adds text, so the bar is missing only before the first pair.
    if (!filter.empty()) filter += '|';
    filter.append("Fichiers ").append(extension).append("|*.").append(extension);
}

}  // namespace

int32_t OpenTextStream(platform::TextFiles& files, const std::string& path, TextStreamPtr& stream,
                       bool reading, bool appending)
{
    const platform::IoMode mode = reading     ? platform::IoMode::Read
                                  : appending ? platform::IoMode::Append
                                              : platform::IoMode::Write;
    // A local pointer takes the result, so a failed open leaves the caller's stream untouched; on
    // success the move destroys any stream still held there, without calling Close.
    TextStreamPtr opened;
    if (const int32_t error = files.OpenTextFile(path, mode, opened); error != 0) return error;
    stream = std::move(opened);
    return 0;
}

int32_t CreateTextStream(platform::TextFiles& files, const std::string& path, TextStreamPtr& stream)
{
    TextStreamPtr created;
    if (const int32_t error = files.CreateTextFile(path, created); error != 0) return error;
    stream = std::move(created);
    return 0;
}

int32_t CloseTextStream(TextStreamPtr& stream)
{
    if (!stream) return EBADF;
    // The pointer is not reset, since SaveTree still asks the stream for AfterFailedClose.
    return stream->Close();
}

std::string ShowOpenDialog(platform::Toolkit& toolkit, platform::CommonDialog& dialog,
                           std::string_view extensions, std::string& fileTitle,
                           std::string_view dialogTitle, int32_t& error)
{
    return ShowDialog(platform::FileDialogKind::Open, toolkit, dialog, extensions, fileTitle,
                      dialogTitle, error);
}

std::string ShowSaveDialog(platform::Toolkit& toolkit, platform::CommonDialog& dialog,
                           std::string_view extensions, std::string& fileTitle,
                           std::string_view dialogTitle, int32_t& error)
{
    return ShowDialog(platform::FileDialogKind::Save, toolkit, dialog, extensions, fileTitle,
                      dialogTitle, error);
}

std::string BuildFilter(std::string_view extensions)
{
    // Without this case the code below would give one pair with an empty extension.
    if (extensions.empty()) return "Tous les fichiers (*.*)|*.*";
    const std::string upper = text::UpperCase(extensions);
    // Every single space separates, so leading, trailing and doubled spaces give empty pairs.
    std::string filter;
    size_t start = 0;
    // For "tv txt" the space at 2 gives "TV" and moves start to 3; no further space is found, so
    // "TXT" is left for the call after the loop.
    for (size_t space = upper.find(' '); space != std::string::npos;
         space = upper.find(' ', start)) {
        AppendPair(filter, std::string_view(upper).substr(start, space - start));
        start = space + 1;
    }
    // After a trailing space start equals the length, which substr accepts, giving an empty view.
    AppendPair(filter, std::string_view(upper).substr(start));
    return filter;
}

}  // namespace tarvel::catalogue
