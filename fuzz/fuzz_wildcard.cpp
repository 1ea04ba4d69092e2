// Arbitrary bytes as a file-name pattern and a name, split at the first NUL: matching must never
// crash, and must keep the rules the patterns promise. ASCII input is also checked against a plain
// table-driven matcher written here from those rules.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wildcard.h"
#include "text/upper_case.h"

namespace {

using tarvel::platform::MatchesPattern;
using tarvel::platform::WildcardPattern;

bool IsAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char SwapCase(char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

std::string SwappedCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = SwapCase(c);
    return out;
}

// One ASCII piece against an ASCII name: matches[i][j] tells whether the first i bytes of the
// piece match the first j bytes of the name.
bool ReferencePiece(std::string_view name, std::string_view piece)
{
    const size_t columns = name.size() + 1;
    std::vector<char> matches((piece.size() + 1) * columns, 0);
    const auto at = [&](size_t i, size_t j) -> char& { return matches[i * columns + j]; };
    at(0, 0) = 1;
    for (size_t i = 1; i <= piece.size(); ++i) {
        const char p = piece[i - 1];
        for (size_t j = 0; j <= name.size(); ++j) {
            if (p == '*')
                at(i, j) = at(i - 1, j) || (j > 0 && at(i, j - 1));
            else if (j > 0)
                at(i, j) = at(i - 1, j - 1) && (p == '?' || Upper(p) == Upper(name[j - 1]));
        }
    }
    return at(piece.size(), name.size());
}

bool Reference(std::string_view name, std::string_view pattern)
{
    if (pattern.empty()) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = pattern.find(';', start);
        const std::string_view piece = pattern.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty() && ReferencePiece(name, piece)) return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

void Require(bool ok)
{
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view pattern = input.substr(0, nul);
    const std::string_view name =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const bool matches = MatchesPattern(name, pattern);
    Require(WildcardPattern(pattern).Matches(name) == matches);
    Require(MatchesPattern(name, "*") && MatchesPattern(name, ""));
    Require(WildcardPattern(pattern).MatchesEverything() <= matches);

    // The letter case of ASCII letters, in the name or the pattern, changes nothing.
    Require(MatchesPattern(SwappedCase(name), pattern) == matches);
    Require(MatchesPattern(name, SwappedCase(pattern)) == matches);

    // "P1;P2" matches exactly the names that P1 or P2 matches.
    if (const size_t semicolon = pattern.find(';');
        semicolon != std::string_view::npos && semicolon > 0 && semicolon + 1 < pattern.size()) {
        const std::string_view first = pattern.substr(0, semicolon);
        const std::string_view rest = pattern.substr(semicolon + 1);
        Require(matches == (MatchesPattern(name, first) || MatchesPattern(name, rest)));
    }

    // A pattern of plain characters matches the name with the same upper case, and no other.
    if (!pattern.empty() && pattern.find_first_of("*?;") == std::string_view::npos)
        Require(matches == (tarvel::text::UpperCase(name) == tarvel::text::UpperCase(pattern)));

    // "*" before or after a pattern of one piece lets it match more names, never fewer.
    if (!pattern.empty() && pattern.find(';') == std::string_view::npos && matches) {
        Require(MatchesPattern(name, "*" + std::string(pattern)));
        Require(MatchesPattern(name, std::string(pattern) + "*"));
    }

    if (IsAscii(input)) Require(matches == Reference(name, pattern));
    return 0;
}
