// What a stress program reports: its figures, one per line, and every check that failed. The
// program's exit code is 1 once any check has failed, so that make stress stops on it.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::stress {

class StressReport {
public:
    explicit StressReport(std::string_view program);
    // A figure of the run: "program: name = value unit".
    void Figure(std::string_view name, double value, std::string_view unit = {});
    void Figure(std::string_view name, std::string_view text);
    // A check of the run; a failed one is printed with what it was about.
    bool Check(bool ok, std::string_view what);
    bool Failed() const { return failures_ > 0; }
    // 0 when every check passed, 1 otherwise; prints the summary line.
    int ExitCode() const;

private:
    std::string program_;
    int checks_ = 0;
    int failures_ = 0;
};

}  // namespace tarvel::stress
