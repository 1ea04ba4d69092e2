// Fichiers: plain calls over the text-file component and the window's open and save dialog. None
// of them shows anything but the dialog itself or raises a failure: the first step that fails ends
// the call, which returns that step's error number (0 for success).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/common_dialog.h"
#include "platform/text_files.h"
#include "platform/toolkit.h"

namespace tarvel::catalogue {

using TextStreamPtr = std::unique_ptr<platform::TextStream>;

// Opens an existing file: for reading when reading is true (it wins over appending), otherwise
// for appending or for writing. The stream is set only on success.
int32_t OpenTextStream(platform::TextFiles& files, const std::string& path, TextStreamPtr& stream,
                       bool reading, bool appending);
// Creates the file, replacing an existing file of that name once the stream is closed.
int32_t CreateTextStream(platform::TextFiles& files, const std::string& path,
                         TextStreamPtr& stream);
// Fails when no stream was ever handed out; the caller's stream is left in place.
int32_t CloseTextStream(TextStreamPtr& stream);

// Set the dialog up for the extensions and show it. Return the chosen full file name, or an empty
// name on a cancel; the file title is set only when a file was chosen. An empty dialog title keeps
// the dialog's last one.
std::string ShowOpenDialog(platform::Toolkit& toolkit, platform::CommonDialog& dialog,
                           std::string_view extensions, std::string& fileTitle,
                           std::string_view dialogTitle, int32_t& error);
std::string ShowSaveDialog(platform::Toolkit& toolkit, platform::CommonDialog& dialog,
                           std::string_view extensions, std::string& fileTitle,
                           std::string_view dialogTitle, int32_t& error);

// The dialog's filter for a list of extensions separated by single spaces: "TV TXT" gives
// "Fichiers TV|*.TV|Fichiers TXT|*.TXT", the empty list "Tous les fichiers (*.*)|*.*".
std::string BuildFilter(std::string_view extensions);

}  // namespace tarvel::catalogue
