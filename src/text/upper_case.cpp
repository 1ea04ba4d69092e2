#include "text/upper_case.h"

#include "text/utf8.h"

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

}  // namespace

std::string UpperCase(std::string_view text)
{
    const auto& ctype = UnicodeCase();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {  // the common case, without the locale
            out += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        AppendUtf8(static_cast<char32_t>(ctype.toupper(static_cast<wchar_t>(cp))), out);
        i += len;
    }
    return out;
}

}  // namespace tarvel::text
