#include "platform/wildcard.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/upper_case.h"
#include "text/utf8.h"

namespace tarvel::platform {
namespace {

// The length of the character at s[i]: a valid UTF-8 sequence, or else the single byte.
size_t CharLength(std::string_view s, size_t i)
{
    char32_t codePoint = 0;
    return std::max<size_t>(1, text::DecodeUtf8(s, i, codePoint));
}

// One upper-case piece against the name. An all-ASCII name is folded byte by byte as it is read,
// which is exactly its upper case, so the common name costs no copy; any other name arrives
// already in upper case.
//
// "*" keeps only its latest position to retry from: on a mismatch the match resumes one character
// further into the name after that star. Earlier stars never need revisiting, because the later
// star can absorb whatever they would have, so the work stays within name times piece steps.
template <bool kFoldAscii> bool MatchPiece(std::string_view name, std::string_view piece)
{
    const auto nameChar = [&](size_t i) {
        return kFoldAscii ? text::AsciiUpper(name[i]) : name[i];
    };
    const auto nameLength = [&](size_t i) { return kFoldAscii ? size_t{1} : CharLength(name, i); };
    constexpr size_t kNone = std::string_view::npos;

    size_t n = 0;
    size_t p = 0;
    size_t starPiece = kNone;  // the piece position just after the latest "*"
    size_t starName = 0;       // where that star's run currently ends in the name
    while (n < name.size()) {
        if (p < piece.size()) {
            if (piece[p] == '*') {
                starPiece = ++p;
                starName = n;
                continue;
            }
            const size_t nl = nameLength(n);
            if (piece[p] == '?') {
                ++p;
                n += nl;
                continue;
            }
            const size_t pl = CharLength(piece, p);
            bool same = pl == nl;
            for (size_t k = 0; same && k < nl; ++k) same = nameChar(n + k) == piece[p + k];
            if (same) {
                p += pl;
                n += nl;
                continue;
            }
        }
        if (starPiece == kNone) return false;
        starName += nameLength(starName);
        n = starName;
        p = starPiece;
    }
    while (p < piece.size() && piece[p] == '*') ++p;
    return p == piece.size();
}

}  // namespace

WildcardPattern::WildcardPattern(std::string_view pattern)
{
    if (pattern.empty()) {
        matchesEverything_ = true;
        return;
    }
    const std::string upper = text::UpperCase(pattern);
    const std::string_view all = upper;
    size_t start = 0;
    for (;;) {
        const size_t end = all.find(';', start);
        const size_t stop = end == std::string_view::npos ? all.size() : end;
        const std::string_view piece = all.substr(start, stop - start);
        if (!piece.empty()) pieces_.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

bool WildcardPattern::Matches(std::string_view name) const
{
    if (matchesEverything_) return true;
    if (pieces_.empty()) return false;
    if (text::IsAsciiText(name)) {
        for (const std::string& piece : pieces_) {
            if (MatchPiece<true>(name, piece)) return true;
        }
        return false;
    }
    const std::string upper = text::UpperCase(name);
    for (const std::string& piece : pieces_) {
        if (MatchPiece<false>(upper, piece)) return true;
    }
    return false;
}

bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    return WildcardPattern(pattern).Matches(name);
}

}  // namespace tarvel::platform
