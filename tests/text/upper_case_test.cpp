// Upper case for byte-string names: ASCII runs and UTF-8 letters by one rule, other bytes kept.
#include <gtest/gtest.h>

#include "text/upper_case.h"

namespace tarvel::text {
namespace {

struct UpperCaseCase {
    const char* what;
    std::string text;
    std::string upper;
};

TEST(UpperCaseTest, MapsLettersAndKeepsEveryOtherByte)
{
    const UpperCaseCase cases[] = {
        {"ascii", "Program Files (x86)", "PROGRAM FILES (X86)"},
        {"accents between ascii runs", "d'\xC3\xA9t\xC3\xA9 \xC3\xBC" "ber", "D'\xC3\x89T\xC3\x89 \xC3\x9C" "BER"},
        {"bytes that are not UTF-8", "caf\xE9 \xFF" "x", "CAF\xE9 \xFF" "X"},
        {"empty", "", ""},
    };
    std::string reused = "left over from before";
    for (const UpperCaseCase& c : cases) {
        EXPECT_EQ(UpperCase(c.text), c.upper) << c.what;
        UpperCase(c.text, reused);
        EXPECT_EQ(reused, c.upper) << c.what;
    }
}

}  // namespace
}  // namespace tarvel::text
