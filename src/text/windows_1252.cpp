/*
 * Tries UTF-8 at each position and falls back to a table look-up of one byte, so any input byte
 * yields a character.
 */
#include "text/windows_1252.h"

#include "text/utf8.h"

namespace tarvel::text {
namespace {

constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t Windows1252(unsigned char byte)
{
    // 0x93 gives kHigh[0x13], which is 0x201C; 0xE9 stays 0xE9.
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char32_t(byte);
}

size_t ReadCharacter(std::string_view bytes, size_t at, char32_t& character)
{
    if (const size_t length = DecodeUtf8(bytes, at, character)) return length;
    // The index is not checked, so `at` must be below bytes.size().
    character = Windows1252(static_cast<unsigned char>(bytes[at]));
    return 1;
}

}  // namespace tarvel::text
