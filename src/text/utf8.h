// UTF-8 sequences one at a time, for the code that must keep every byte of a name: bytes that
// are not valid UTF-8 are left for the caller to treat as it sees fit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel::text {

// Decodes the sequence at text[at]; returns its length, or 0 when the bytes there are not a
// valid, shortest-form UTF-8 sequence of a Unicode scalar value.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& codePoint);

void AppendUtf8(char32_t codePoint, std::string& out);
// Writes the sequence of the code point at `to`, which has room for it (four bytes at most);
// returns the end of what it wrote.
char* WriteUtf8(char32_t codePoint, char* to);

}  // namespace tarvel::text
