// Letter case for byte-string names: one rule for the search and the file patterns.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::text {

// The text in upper case, letter by letter by the Unicode simple case mapping (é becomes É), as
// UTF-8. A byte that is not valid UTF-8 is read as its Windows-1252 character, as the window
// shows it, so that a name from an 8-bit Windows catalogue is found by what the user sees.
std::string UpperCase(std::string_view text);
// The same into out, reusing its storage: for walks that upper-case one name after another.
void UpperCase(std::string_view text, std::string& out);

}  // namespace tarvel::text
