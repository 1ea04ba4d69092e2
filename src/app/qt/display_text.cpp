#include "app/qt/display_text.h"

#include <algorithm>

#include "text/utf8.h"
#include "text/windows_1252.h"

namespace tarvel::view {
QString DisplayText(std::string_view bytes)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString shown;
    shown.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        size_t length = text::DecodeUtf8(bytes, i, codePoint);
        if (length == 0) {
            codePoint = text::Windows1252(static_cast<unsigned char>(bytes[i]));
            length = 1;
        }
        shown += QString::fromUcs4(&codePoint, 1);
        i += length;
    }
    return shown;
}

std::string StoredText(const QString& text, std::string_view shownFrom)
{
    if (text == DisplayText(shownFrom)) return std::string(shownFrom);
    return text.toStdString();
}

}  // namespace tarvel::view
