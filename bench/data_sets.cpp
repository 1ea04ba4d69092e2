/*
 * Lays out the paths of each data set under the data folder and has its contents made. A tree is
 * kept from run to run by an empty ".made" file beside it, while the catalogue is written each
 * time. The seed and recipe are not recorded in that mark, so after a change to either a kept tree
 * stays as it was until its mark is removed.
 */
#include "bench/data_sets.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>

namespace tarvel::bench {
namespace {

constexpr uint32_t kSeed = 20261222;

}  // namespace

void MakeTreeOnce(const std::string& root, const std::string& name, const TreeRecipe& recipe,
                  const std::string& tree)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string made = root + "/" + name + ".made";
    if (!QFile::exists(QString::fromStdString(made))) {
        // No mark can also mean a run that was cut short, so what it left is cleared first: the
        // makers need a root that does not exist.
        RemoveTree(tree);
        const FolderTreeShape shape{recipe.folders, recipe.filesPerFolder};
        switch (recipe.shape) {
        case Shape::Balanced: MakeFolderTree(tree, shape, kSeed); break;
        case Shape::DeepRandom: MakeDeepFolderTree(tree, shape, kSeed); break;
        // A window as large as the tree takes in all folders made so far, so the oldest index is 0
        // at each draw.
        case Shape::Random: MakeDeepFolderTree(tree, shape, kSeed, recipe.folders); break;
        }
        // Created last, once the tree is whole; a maker that throws leaves no mark.
        QFile(QString::fromStdString(made)).open(QIODevice::WriteOnly);
    }
    std::fprintf(stderr, "%s data made in %.1f s\n", name.c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

DataSet MakeDataSet(const std::string& root, const std::string& name, long folders, long nodes)
{
    DataSet set;
    set.name = name;
    set.folders = folders;
    set.filesPerFolder = 3;
    set.folderTree = root + "/" + name + "-disk";
    set.catalogue = root + "/" + name + ".TV";
    set.scratch = root + "/" + name + "-saved";
    MakeTreeOnce(root, name, {Shape::Balanced, folders, set.filesPerFolder}, set.folderTree);
    QDir().mkpath(QString::fromStdString(set.scratch));
    // Cheap enough to make every time, and its facts are needed.
    set.catalogueFacts = MakeCatalogue(set.catalogue, nodes, kSeed);
    return set;
}

DataSet MakeWalkSet(const std::string& root, const std::string& name, const TreeRecipe& recipe,
                    const ColdCache* cold)
{
    DataSet set;
    set.name = name;
    set.folders = recipe.folders;
    set.filesPerFolder = recipe.filesPerFolder;
    set.folderTree = root + "/" + name + "-disk";
    set.round = Round::Walks;
    // Only the pointer is kept, so the ColdCache must outlive the set.
    set.cold = cold;
    MakeTreeOnce(root, name, recipe, set.folderTree);
    return set;
}

}  // namespace tarvel::bench
