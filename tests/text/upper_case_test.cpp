// Upper case for byte-string names: ASCII runs and UTF-8 letters by one rule, other bytes by
// their Windows-1252 reading.
#include <gtest/gtest.h>

#include "text/upper_case.h"

namespace tarvel::text {
namespace {

struct UpperCaseCase {
    const char* what;
    std::string text;
    std::string upper;
};

TEST(UpperCaseTest, MapsLettersAndReadsOtherBytesAsWindows1252)
{
    const UpperCaseCase cases[] = {
        {"ascii", "Program Files (x86)", "PROGRAM FILES (X86)"},
        {"accents between ascii runs", "d'\xC3\xA9t\xC3\xA9 \xC3\xBC" "ber", "D'\xC3\x89T\xC3\x89 \xC3\x9C" "BER"},
        {"bytes that are not UTF-8 read as Windows-1252", "caf\xE9 \xFF\x9C" "x",
         "CAF\xC3\x89 \xC5\xB8\xC5\x92" "X"},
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
