// What a stress program reports: its figures, one per line, and every check that failed. The
// program's exit code is 1 once any check has failed, so that make stress stops on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::stress {

class StressReport {
public:
    explicit StressReport(std::string_view program);
    // A figure of the run: "program: name = value unit".
    void Figure(std::string_view name, double value, std::string_view unit = {});
    void Figure(std::string_view name, std::string_view text);
    // A check of the run; a failed one is printed with what it was about.
    bool Check(bool ok, std::string_view what);
    // The first few of a list of problems a check found, one a line under its heading.
    void Problems(std::string_view heading, const std::vector<std::string>& problems,
                  size_t most = 10);
    bool Failed() const { return failures_ > 0; }
    // 0 when every check passed, 1 otherwise; prints the summary line.
    int ExitCode() const;

private:
    std::string program_;
    int checks_ = 0;
    int failures_ = 0;
};

// How long a program's timed parts run: STRESS_SECONDS, or 60 when it is unset or not positive.
double StressSeconds();

}  // namespace tarvel::stress
