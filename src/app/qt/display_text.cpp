#include "app/qt/display_text.h"

#include <algorithm>

#include "text/utf8.h"

namespace tarvel::view {
namespace {

// Windows-1252 for the bytes 0x80 to 0x9F; the five it leaves undefined keep their own value,
// as Windows itself maps them. The bytes 0xA0 to 0xFF are the Latin-1 characters of that value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t Cp1252(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte);
}

}  // namespace

QString DisplayText(std::string_view bytes)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString shown;
    shown.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        const size_t length = text::DecodeUtf8(bytes, i, codePoint);
        if (length == 0) {
            shown += QChar(Cp1252(static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            shown += QString::fromUcs4(&codePoint, 1);
            i += length;
        }
    }
    return shown;
}

std::string StoredText(const QString& text) { return text.toStdString(); }

}  // namespace tarvel::view
