// The benchmark's report: every run collected as it ends, then one table of medians, each of
// Tarvel's figures next to the commands it is compared with, with the ratio and its bar.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/expand_all_memory.h"
#include "bench/figures.h"

namespace tarvel::bench {

// Memory of the window with a catalogue open, measured in a process of its own.
struct MemoryFigure {
    long nodes = 0;
    long long textAndKeyBytes = 0;
    long long emptyWindowPeak = 0;  // bytes
    long long openWindowPeak = 0;
    double BytesPerNode() const;
};

class RunCollector final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override;
    bool Failed() const { return failed_; }

    // Medians in seconds, by benchmark name; counters likewise.
    double Median(const std::string& name) const;
    double MedianCounter(const std::string& name, const std::string& counter) const;
    size_t RunCount(const std::string& name) const;

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
    bool failed_ = false;
};

// The processors this process may run on: some bars are for machines of 8 or more.
size_t ProcessorsToUse();

// Prints the table in Markdown, a row for each figure of Expand all's memory at the end; false
// when a figure misses its bar.
bool PrintTable(const RunCollector& runs, const std::vector<DataSet>& sets,
                const std::vector<MemoryFigure>& memory,
                const std::vector<ExpandAllMemory>& expandAllMemory);

}  // namespace tarvel::bench
