#include "text/upper_case.h"

#include "text/utf8.h"
#include "text/windows_1252.h"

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

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

void UpperCase(std::string_view text, std::string& out)
{
    const auto& ctype = UnicodeCase();
    out.clear();
    for (size_t i = 0; i < text.size();) {
        // A run of ASCII bytes, the common case, is copied whole and mapped without the locale.
        size_t end = i;
        while (end < text.size() && IsAscii(text[end])) ++end;
        if (end > i) {
            const size_t from = out.size();
            out.append(text, i, end - i);
            for (size_t k = from; k < out.size(); ++k)
                if (out[k] >= 'a' && out[k] <= 'z') out[k] = static_cast<char>(out[k] - 'a' + 'A');
            i = end;
            continue;
        }
        char32_t cp = 0;
        size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            cp = Windows1252(static_cast<unsigned char>(text[i]));
            len = 1;
        }
        AppendUtf8(static_cast<char32_t>(ctype.toupper(static_cast<wchar_t>(cp))), out);
        i += len;
    }
}

std::string UpperCase(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    UpperCase(text, out);
    return out;
}

}  // namespace tarvel::text
