#include "text/upper_case.h"

#include "text/ascii.h"
#include "text/utf8.h"
#include "text/windows_1252.h"

#include <array>
#include <cwctype>
#include <locale>

namespace tarvel::text {
namespace {

// The wide-character case mapping of a UTF-8 locale, whatever locale the program runs in.
const std::ctype<wchar_t>& UnicodeCase()
{
    static const std::locale locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            try {
                return std::locale(name);
            } catch (const std::runtime_error&) {
            }
        }
        return std::locale::classic();
    }();
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

// The upper case of every code point written in two bytes or fewer (Latin, Greek, Cyrillic,
// Hebrew, Arabic...), looked up once: a search upper-cases a million names, and the locale's
// mapping is a virtual call per letter.
constexpr char32_t kTableSize = 0x800;

const std::array<char32_t, kTableSize>& ShortUpperTable()
{
    static const std::array<char32_t, kTableSize> table = [] {
        std::array<char32_t, kTableSize> upper{};
        const auto& ctype = UnicodeCase();
        for (char32_t cp = 0; cp < kTableSize; ++cp)
            upper[cp] = static_cast<char32_t>(ctype.toupper(static_cast<wchar_t>(cp)));
        return upper;
    }();
    return table;
}

char32_t Upper(char32_t cp)
{
    if (cp < kTableSize) return ShortUpperTable()[cp];
    return static_cast<char32_t>(UnicodeCase().toupper(static_cast<wchar_t>(cp)));
}

}  // namespace

void UpperCase(std::string_view text, std::string& out)
{
    const auto& table = ShortUpperTable();
    // Written in place, with room for the most a byte can become: a byte read as Windows-1252
    // takes up to three bytes in UTF-8, and a letter's capital never more than four bytes for its
    // two to four.
    out.resize(text.size() * 3);
    char* to = out.data();
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            *to++ = AsciiUpper(text[i++]);
            continue;
        }
        // A two-byte sequence (an accented letter, Greek, Cyrillic...) is decoded in place.
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            to = WriteUtf8(
                table[((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu)],
                to);
            i += 2;
            continue;
        }
        char32_t cp = 0;
        i += ReadCharacter(text, i, cp);
        to = WriteUtf8(Upper(cp), to);
    }
    out.resize(static_cast<size_t>(to - out.data()));
}

std::string UpperCase(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    UpperCase(text, out);
    return out;
}

}  // namespace tarvel::text
