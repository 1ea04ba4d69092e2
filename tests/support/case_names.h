// Test names made from the labels of a table's cases: every character GoogleTest does not take
// in a name becomes "_".
#pragma once

#include <cctype>
#include <string>

namespace tarvel::testing {

inline std::string CaseName(std::string label)
{
    for (char& ch : label)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return label;
}

// For INSTANTIATE_TEST_SUITE_P over cases that carry their label in `what`.
inline constexpr auto kCaseNameOfWhat = [](const auto& info) { return CaseName(info.param.what); };

}  // namespace tarvel::testing
