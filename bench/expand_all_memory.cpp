/*
 * Measures what reading a tree adds to the window's peak memory, in a child process that prints
 * five numbers on one line. The printf of PrintExpandAllMemory and the fscanf of ExpandAllMemoryOf
 * must agree on their order and number.
 */
#include "bench/expand_all_memory.h"

#include <cstdio>
#include <stdexcept>

#include "bench/bench_windows.h"
#include "bench/peer_command.h"
#include "bench/resident_memory.h"

namespace tarvel::bench {

double ExpandAllMemory::BytesPerNode() const
{
    return nodes ? double(readWindowPeak - emptyWindowPeak) / double(nodes) : 0;
}

double ExpandAllMemory::TextBytesPerNode() const
{
    return nodes ? double(textBytes) / double(nodes) : 0;
}

int PrintExpandAllMemory(const std::string& folderTree)
{
    WindowedTarvel window(folderTree);
    // Taken with the window shown but nothing read. A peak only rises, so the later one less this
    // is what the reading added.
    const long long empty = PeakResidentBytes();
    OnDiskThenExpandAll(window.Form());
    WindowedTarvel::Settle();
    // Taken before the loop below, whose calls for texts and keys could raise the peak themselves.
    const long long read = PeakResidentBytes();
    tree::NodeCollection& nodes = window.Form().TV.Nodes;
    long long textBytes = 0;
    long long keyBytes = 0;
    for (int32_t i = 1; i <= nodes.Count(); ++i) {
        const Node node = nodes.Item(i);
        textBytes += static_cast<long long>(node.Text().size());
        keyBytes += static_cast<long long>(node.Key().size());
    }
    std::printf("%d %lld %lld %lld %lld\n", nodes.Count(), textBytes, keyBytes, empty, read);
    return 0;
}

ExpandAllMemory ExpandAllMemoryOf(const std::string& self, const DataSet& set)
{
    const std::string command =
        ShellQuote(self) + " " + kExpandAllMemoryFlag + " " + ShellQuote(set.folderTree);
    ExpandAllMemory figure;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        // Anything but five numbers resets the figure, and its 0 nodes then fail the check below,
        // which expects the folders and the root.
        if (std::fscanf(pipe, "%ld %lld %lld %lld %lld", &figure.nodes, &figure.textBytes,
                        &figure.keyBytes, &figure.emptyWindowPeak, &figure.readWindowPeak) != 5)
            figure = {};
        ::pclose(pipe);
    }
    if (figure.nodes != set.folders + 1) throw std::runtime_error("Expand all memory probe failed");
    figure.tree = set.name;
    return figure;
}

}  // namespace tarvel::bench
