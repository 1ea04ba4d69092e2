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

// Each case goes through both forms of UpperCase, the one that returns a string and the one that
// fills a given string. A byte that starts no complete UTF-8 letter is read alone: in a, C3, b the
// C3 becomes C3 83 and the b still becomes B.
TEST(UpperCaseTest, MapsLettersAndReadsOtherBytesAsWindows1252)
{
    // Some literals are split after an escape because \x takes in every hex digit that follows:
    // joined up, the b and e of "ber" would become part of \xBC.
    const UpperCaseCase cases[] = {
        {"ascii", "Program Files (x86)", "PROGRAM FILES (X86)"},
        {"accents between ascii runs",
         "d'\xC3\xA9t\xC3\xA9 \xC3\xBC"
         "ber",
         "D'\xC3\x89T\xC3\x89 \xC3\x9C"
         "BER"},
        {"bytes that are not UTF-8 read as Windows-1252",
         "caf\xE9 \xFF\x9C"
         "x",
         "CAF\xC3\x89 \xC5\xB8\xC5\x92"
         "X"},
        {"greek and cyrillic", "\xCE\xB1\xCE\xB2 \xD0\xB6\xD1\x8F",
         "\xCE\x91\xCE\x92 \xD0\x96\xD0\xAF"},
        {"two-byte letters whose capital is ASCII", "\xC4\xB1\xC5\xBF", "IS"},
        {"two-byte letters whose capital takes three bytes", "\xC9\x90\xC9\x91",
         "\xE2\xB1\xAF\xE2\xB1\xAD"},
        {"y with diaeresis, whose capital is outside Latin-1", "\xC3\xBF", "\xC5\xB8"},
        {"three- and four-byte letters", "\xE1\xBA\xA1\xF0\x90\x90\xA8",
         "\xE1\xBA\xA0\xF0\x90\x90\x80"},
        {"a lead byte cut short or not followed",
         "a\xC3"
         "b\xC3",
         "A\xC3\x83"
         "B\xC3\x83"},
        {"bytes read as Windows-1252 that take three bytes each", "\x80\x99\x80",
         "\xE2\x82\xAC\xE2\x84\xA2\xE2\x82\xAC"},
        {"empty", "", ""},
    };
    // Starts non-empty and serves every case, so text kept from an earlier result would show; the
    // last case must leave it empty.
    std::string reused = "left over from before";
    for (const UpperCaseCase& c : cases) {
        EXPECT_EQ(UpperCase(c.text), c.upper) << c.what;
        UpperCase(c.text, reused);
        EXPECT_EQ(reused, c.upper) << c.what;
    }
}

}  // namespace
}  // namespace tarvel::text
