// The reading of a byte that is not part of valid UTF-8: its Windows-1252 character, as an 8-bit
// Windows system wrote it. Names are shown and searched by that reading.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvel::text {

// 0x80 to 0x9F by the Windows-1252 table (its five undefined bytes keep their own value, as
// Windows maps them); every other byte is the Latin-1 character of its value.
char32_t Windows1252(unsigned char byte);

// The character at bytes[at] as a name is shown and searched: a valid UTF-8 sequence, or else the
// single byte's Windows-1252 character. Returns its length in bytes, at least 1.
size_t ReadCharacter(std::string_view bytes, size_t at, char32_t& character);

}  // namespace tarvel::text
