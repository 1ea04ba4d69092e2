// OnDisk, Expand all and Files, round after round for STRESS_SECONDS, over a tree of a few hundred
// untouched folders among which three threads, and a fourth step at every pump of the window,
// create, rename, move and delete subtrees and files as fast as they can. Every round checks the
// tree read against what the mutators logged; after each round a read of the still tree must be
// exactly what is on disk. A round whose walk saw no change of the disk tried nothing, and fails
// the run, as does a run where no change hit the folder being read.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "stress_report.h"
#include "support/churning_tree.h"
#include "support/real_disk_window.h"

using namespace tarvel::testing;

int main()
{
    tarvel::stress::StressReport r("changing_disk");
    const std::string root = std::filesystem::current_path().string() + "/churn";
    std::filesystem::create_directory(root);
    const ChurnSize size{.branching = 4, .depth = 4, .stableFiles = 3, .itemsPerMutator = 150};
    constexpr int kThreads = 3;
    ChurningTree churn(root, size, kThreads);
    r.Check(churn.Failure().empty(), "the stable part is made: " + churn.Failure());

    const auto start = std::chrono::steady_clock::now();
    const double seconds = tarvel::stress::StressSeconds();
    long long rounds = 0, nodes = 0, mostNodes = 0, duringWalks = 0, stillWalks = 0;
    size_t problemsWhileChanging = 0, problemsWhenStill = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
           seconds) {
        RealDiskWindow window({root});
        window.toolkit.yieldOnPump = true;
        // The file lister follows the folder Expand all reads, and is the one Files reads.
        window.toolkit.onPump = [&] { churn.PumpStep(window.form.File1.Path()); };
        churn.Start();
        const long long before = churn.Mutations();
        window.ReadEverything();
        duringWalks += churn.Mutations() - before;
        stillWalks += churn.Mutations() == before;
        churn.Stop();
        if (!churn.Failure().empty()) break;
        ++rounds;
        nodes += window.form.TV.Nodes.Count();
        mostNodes = std::max<long long>(mostNodes, window.form.TV.Nodes.Count());

        Problems changing;
        churn.CheckRead(window.form.TV, changing);
        r.Problems("while changing", changing.List());
        problemsWhileChanging += changing.Count();

        RealDiskWindow still({root});
        still.ReadEverything();
        Problems disk;
        CompareWithDisk(still.form.TV, root, disk);
        r.Problems("when still", disk.List());
        problemsWhenStill += disk.Count();
    }

    r.Figure("stable folders", static_cast<double>(churn.StableFolderCount()));
    r.Figure("mutator threads", kThreads + 1);
    r.Figure("rounds", static_cast<double>(rounds));
    r.Figure("nodes read per round",
             rounds ? static_cast<double>(nodes) / static_cast<double>(rounds) : 0);
    r.Figure("most nodes in a round", static_cast<double>(mostNodes));
    r.Figure("mutations during the walks", static_cast<double>(duringWalks));
    r.Figure("mutations per round",
             rounds ? static_cast<double>(duringWalks) / static_cast<double>(rounds) : 0);
    r.Figure("mutations in all", static_cast<double>(churn.Mutations()));
    r.Figure("rounds whose walk saw no change", static_cast<double>(stillWalks));
    r.Figure("changes aimed at the folder being read", static_cast<double>(churn.AimedChanges()));
    for (size_t kind = 0; kind < ChurnMutator::kChangeKinds; ++kind)
        r.Figure(std::string("changes: ") + ChurnMutator::kChangeNames[kind],
                 static_cast<double>(churn.Changes(kind)));
    r.Check(churn.Failure().empty(), "every change of the disk succeeded: " + churn.Failure());
    r.Check(rounds > 0, "at least one round ran");
    r.Check(stillWalks == 0, "the disk changed during every walk");
    r.Check(churn.AimedChanges() > 0, "some changes hit the folder being read");
    r.Check(problemsWhileChanging == 0, "every node read while the tree changed had its place, no "
                                        "key twice, the stable part complete (" +
                                            std::to_string(problemsWhileChanging) + " problems)");
    r.Check(problemsWhenStill == 0, "every read of the still tree is what is on disk (" +
                                        std::to_string(problemsWhenStill) + " problems)");
    return r.ExitCode();
}
