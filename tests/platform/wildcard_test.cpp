#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::platform {
namespace {

struct Case {
    std::string name;
    std::string pattern;
    bool matches;
};

TEST(Wildcard, Table)
{
    const Case cases[] = {
        // Case is ignored, in ASCII and beyond.
        {"setup.EXE", "*.exe", true},
        {"setup.exe", "*.EXE", true},
        {"\xC3\x89T\xC3\x89.TXT", "\xC3\xA9t\xC3\xA9.txt", true},  // ÉTÉ.TXT against été.txt
        {"setup.exe.bak", "*.exe", false},
        {"exe", "*.exe", false},
        // Several patterns.
        {"notes.txt", "*.exe;*.txt", true},
        {"tool.exe", "*.exe;*.txt", true},
        {"notes.doc", "*.exe;*.txt", false},
        // "?" is one character: one byte in ASCII, one sequence in UTF-8, one stray byte alone.
        {"a.c", "?.c", true},
        {"\xC3\xA9.c", "?.c", true},
        {"\xE9.c", "?.c", true},
        {"ab.c", "?.c", false},
        {"e\xCC\x81.c", "?.c", false},  // e and a combining accent are two characters
        {"caf\xC3\xA9", "caf?", true},
        {"", "?", false},
        // "*" is any run, the empty one too.
        {"", "*", true},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"abcd", "a*c", false},
        {"abc", "*b*", true},
        {"caf\xC3\xA9.EXE", "*.exe", true},
        // After a mismatch "*" takes one more character and tries again from there, not from the
        // mismatch: the part already matched may begin the real match.
        {"aab", "*ab", true},
        {"setup..exe", "*.exe", true},
        {"aaab", "*aab", true},
        {"x.e.exe", "*.e?e", true},
        // Every other character is itself.
        {"[a].txt", "[a].txt", true},
        {"a.txt", "[a].txt", false},
        {"abc", "a.c", false},
        {"a+b", "a+b", true},
        {"back\\slash", "back\\slash", true},
        // The empty pattern lists everything; an empty piece matches nothing.
        {"anything", "", true},
        {"", "", true},
        {"x", ";", false},
        {"", ";", false},
        {"", "*.a;", false},
        {"x", "*.a;;x", true},
        {"x", "x;", true},
        {"x.b", "*.a;;", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
            << '"' << c.name << "\" against \"" << c.pattern << '"';
    }
}

TEST(Wildcard, PreparedPatternServesManyNames)
{
    const WildcardPattern pattern("*.exe;?.txt");
    EXPECT_FALSE(pattern.MatchesEverything());
    EXPECT_TRUE(WildcardPattern("").MatchesEverything());
    const Case cases[] = {
        {"a.exe", "", true},        {"A.TXT", "", true}, {"ab.txt", "", false},
        {"\xC3\xA9.txt", "", true}, {"x", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(pattern.Matches(c.name), c.matches) << c.name;
}

TEST(Wildcard, ManyStarsDoNotBacktrackWithoutEnd)
{
    const std::string many(400, 'a');
    const std::string stars = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_FALSE(MatchesPattern(many, stars));
    EXPECT_TRUE(MatchesPattern(many + "b", stars));
    EXPECT_FALSE(MatchesPattern(many + "b" + many, stars));
    EXPECT_TRUE(MatchesPattern(many + "b" + many, stars + "*"));
}

}  // namespace
}  // namespace tarvel::platform
