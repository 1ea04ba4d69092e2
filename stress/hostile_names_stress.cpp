// A larger tree of hostile names: every byte at the start, middle and end of a name, alone and
// doubled, hundreds of 255-byte names of random bytes, and several chains deeper than PATH_MAX.
// It is read by OnDisk, Expand all and Files, checked name by name, saved, opened and saved
// again, as many times as STRESS_SECONDS allows.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "stress_report.h"
#include "support/hostile_names.h"
#include "support/real_disk_window.h"

using namespace tarvel::testing;

// Builds the tree once, then repeats a round of reading, checking and saving, each round in a
// window of its own. Problem counts add up over the rounds and are judged only after the tree's
// scope has closed, so one bad round fails the run even if later ones pass.
int main()
{
    tarvel::stress::StressReport r("hostile_names");
    const std::string here = std::filesystem::current_path().string();
    const std::string root = here + "/hostile";
    const std::string saves = here + "/saves";
    // A folder that already exists is accepted here and not emptied.
    std::filesystem::create_directory(root);
    std::filesystem::create_directory(saves);
    long long rounds = 0, nodes = 0;
    size_t longestKey = 0, saveSize = 0, readProblems = 0, saveProblems = 0;
    {
        // The fixture lives only to the end of this block, so its destructor has run before root
        // is checked for being empty at the end.
        HostileTree fixture(root, HostileSize{.everyPosition = true,
                                              .randomLongNames = 400,
                                              .chains = 6,
                                              .chainLevels = 40});
        r.Check(fixture.Failure().empty(), "the tree is made: " + fixture.Failure());
        r.Figure("folders made", static_cast<double>(fixture.FolderCount()));
        r.Figure("files made", static_cast<double>(fixture.FileCount()));
        // The clock starts once the tree is made, so making it takes nothing from the time for
        // rounds.
        const auto start = std::chrono::steady_clock::now();
        const double seconds = tarvel::stress::StressSeconds();
        // The time is tested after a round, so even zero seconds gives one round, and the last may
        // overrun.
        do {
            RealDiskWindow window({root});
            window.ReadEverything();
            ++rounds;
            // Overwritten, not summed: the figure reported is the last round's count, whereas
            // longestKey is the maximum over all rounds.
            nodes = window.form.TV.Nodes.Count();
            // Nodes are numbered from 1, so Count itself is a valid index.
            for (int32_t i = 1; i <= window.form.TV.Nodes.Count(); ++i)
                longestKey = std::max(longestKey, window.form.TV.Nodes.Item(i).Key().size());
            Problems read;
            fixture.CheckRead(window.form.TV, read);
            r.Problems("read", read.List());
            readProblems += read.Count();
            Problems saved;
            CheckCatalogueRoundTrip(window, saves, saved);
            r.Problems("catalogue", saved.List());
            saveProblems += saved.Count();
            // Relies on the round trip leaving its first save in the folder.
            saveSize = FileBytes(saves + "/first.TV").size();
        } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
                 seconds);
    }
    r.Figure("rounds", static_cast<double>(rounds));
    r.Figure("nodes", static_cast<double>(nodes));
    r.Figure("longest key", static_cast<double>(longestKey), "bytes");
    r.Figure("PATH_MAX", PATH_MAX, "bytes");
    r.Figure("save size", static_cast<double>(saveSize), "bytes");
    r.Check(readProblems == 0,
            "every name read byte for byte at its place, nothing missing that a path reaches (" +
                std::to_string(readProblems) + " problems)");
    // Shows that the limit was really passed: where PATH_MAX is 4096, a longest key of 4096 bytes
    // fails and 4097 passes.
    r.Check(longestKey > PATH_MAX, "keys longer than PATH_MAX are read");
    r.Check(saveProblems == 0, "saved, opened and saved again, every text, parent and byte kept (" +
                                   std::to_string(saveProblems) + " problems)");
    r.Check(std::filesystem::is_empty(root), "the tree, chains past PATH_MAX included, is removed");
    return r.ExitCode();
}
