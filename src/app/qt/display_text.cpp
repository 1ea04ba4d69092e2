/*
 * Turns stored bytes into shown text and back, decoding the old bytes again to detect an unedited
 * text.
 */
#include "app/qt/display_text.h"

#include "text/ascii.h"
#include "text/windows_1252.h"

namespace tarvel::view {
QString DisplayText(std::string_view bytes)
{
    if (text::IsAsciiText(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString shown;
    shown.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        // Advances two bytes for C3 A9 but one for a lone E9; both show as é.
        i += text::ReadCharacter(bytes, i, codePoint);
        shown += QString::fromUcs4(&codePoint, 1);
    }
    return shown;
}

std::string StoredText(const QString& text, std::string_view shownFrom)
{
    // An untouched E9 stays E9, while a newly typed é becomes C3 A9.
    if (text == DisplayText(shownFrom)) return std::string(shownFrom);
    return text.toStdString();
}

}  // namespace tarvel::view
