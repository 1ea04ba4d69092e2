// Letter case for byte-string names: one rule for the search and the file patterns.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::text {

// The text in upper case, letter by letter by the Unicode simple case mapping (é becomes É).
// Bytes that are not valid UTF-8 are kept as they are, so no byte of a name is lost.
std::string UpperCase(std::string_view text);
// The same into out, reusing its storage: for walks that upper-case one name after another.
void UpperCase(std::string_view text, std::string& out);

}  // namespace tarvel::text
