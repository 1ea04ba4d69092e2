// Node texts, keys and paths are bytes; the window shows them as text. Bytes that are valid
// UTF-8 show as UTF-8, any other byte as its Windows-1252 character, so that catalogues written
// on 8-bit Windows systems show their accented names.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tarvel::view {

QString DisplayText(std::string_view bytes);
// What the user typed, as the bytes to keep: UTF-8, or the bytes it was shown from when the user
// left the text as it was shown (a Windows-1252 name keeps its own bytes).
std::string StoredText(const QString& text, std::string_view shownFrom = {});

}  // namespace tarvel::view
