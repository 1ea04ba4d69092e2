// The reading of a byte that is not part of valid UTF-8: its Windows-1252 character, as an 8-bit
// Windows system wrote it. Names are shown and searched by that reading.
#pragma once

namespace tarvel::text {

// 0x80 to 0x9F by the Windows-1252 table (its five undefined bytes keep their own value, as
// Windows maps them); every other byte is the Latin-1 character of its value.
char32_t Windows1252(unsigned char byte);

}  // namespace tarvel::text
