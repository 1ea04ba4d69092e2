// ASCII, the bytes below 0x80: most names are made of them alone, and their letter case needs no
// table, so the walks over a million names take this path first.
#pragma once

#include <string_view>

namespace tarvel::text {

constexpr bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Whether every byte of the text is ASCII: one pass that ORs the bytes, with no branch per byte.
constexpr bool IsAsciiText(std::string_view text)
{
    unsigned char bits = 0;
    for (const char c : text) bits |= static_cast<unsigned char>(c);
    return bits < 0x80;
}

constexpr char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace tarvel::text
