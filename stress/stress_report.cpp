/*
 * Prints a stress program's figures and failed checks to standard output, each line led by the
 * program's name. Check feeds two counters, which ExitCode turns into the summary and exit status,
 * so it belongs after the last Check. Each method flushes, so lines already printed survive a
 * later crash.
 */
#include "stress_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvel::stress {

StressReport::StressReport(std::string_view program) : program_(program) {}

void StressReport::Figure(std::string_view name, double value, std::string_view unit)
{
    // 3 prints as "3" and 2.5 as "2.500"; NaN and infinity fail this test.
    const bool whole = std::floor(value) == value && std::fabs(value) < 1e15;
    // The views need not end in a null, hence the explicit lengths.
    std::printf("%s: %.*s = %.*f%s%.*s\n", program_.c_str(), int(name.size()), name.data(),
                whole ? 0 : 3, value, unit.empty() ? "" : " ", int(unit.size()), unit.data());
    std::fflush(stdout);
}

void StressReport::Figure(std::string_view name, std::string_view text)
{
    std::printf("%s: %.*s = %.*s\n", program_.c_str(), int(name.size()), name.data(),
                int(text.size()), text.data());
    std::fflush(stdout);
}

bool StressReport::Check(bool ok, std::string_view what)
{
    ++checks_;
    if (!ok) {
        ++failures_;
        std::printf("%s: FAILED: %.*s\n", program_.c_str(), int(what.size()), what.data());
        std::fflush(stdout);
    }
    return ok;
}

// Leaves the counters alone: only a failed Check changes the exit code.
void StressReport::Problems(std::string_view heading, const std::vector<std::string>& problems,
                            size_t most)
{
    for (size_t i = 0; i < std::min(problems.size(), most); ++i)
        std::printf("%s: %.*s: %s\n", program_.c_str(), int(heading.size()), heading.data(),
                    problems[i].c_str());
    std::fflush(stdout);
}

int StressReport::ExitCode() const
{
    std::printf("%s: %d checks, %d failed\n", program_.c_str(), checks_, failures_);
    std::fflush(stdout);
    return failures_ > 0 ? 1 : 0;
}

double StressSeconds()
{
    const char* text = std::getenv("STRESS_SECONDS");
    // "90s" gives 90; "abc" gives 0, hence 60.
    const double seconds = text ? std::atof(text) : 0;
    return seconds > 0 ? seconds : 60;
}

}  // namespace tarvel::stress
