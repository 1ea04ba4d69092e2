// File-name patterns: "*" for any run of characters, "?" for exactly one, every other character
// itself, letter case ignored. Several patterns are separated by ";" and a name matches when it
// matches any of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::platform {

// A pattern prepared once for matching many names.
//
// The empty pattern matches every name. Otherwise an empty piece (as in "*.a;;*.b" or a trailing
// ";") matches nothing. A character is a valid UTF-8 sequence, or else a single byte, so "?"
// stands for "é" as much as for "e". Case is ignored by comparing the upper case of the name with
// the upper case of the pattern. Matching takes at most name length times pattern length steps.
class WildcardPattern {
public:
    explicit WildcardPattern(std::string_view pattern);

    bool Matches(std::string_view name) const;
    bool MatchesEverything() const { return matchesEverything_; }

private:
    bool matchesEverything_ = false;
    std::vector<std::string> pieces_;  // upper case, each non-empty
};

// The name against the pattern, prepared on the spot: for one name, or for tests.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace tarvel::platform
