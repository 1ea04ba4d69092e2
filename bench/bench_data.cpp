/*
 * Generates the benchmark's input from a seeded generator: folder trees on disk in two shapes, and
 * a tab-separated catalogue file. Each maker builds its own Names from the seed and draws both
 * shape and names from that one sequence, so a draw that is added, removed or moved changes what
 * is generated after it. The tree makers throw at the first mkdir or open that fails, with the
 * path and the system's error, and leave what they had made until then. RemoveTree clears such
 * remains.
 */
#include "bench/bench_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tarvel::bench {
namespace {

// Words of folder and file names, some of them accented or in other scripts, as on real disks.
constexpr std::array<std::string_view, 32> kWords = {"Documents",
                                                     "Photos",
                                                     "Projects",
                                                     "backup",
                                                     "src",
                                                     "Music",
                                                     "Vacances",
                                                     "Données",
                                                     "Été 2019",
                                                     "Rapports",
                                                     "invoices",
                                                     "Archive",
                                                     "tmp",
                                                     "build",
                                                     "Фотографии",
                                                     "写真",
                                                     "Clients",
                                                     "old",
                                                     "Work in progress",
                                                     "Factures",
                                                     "assets",
                                                     "Thèse",
                                                     "lib",
                                                     "Videos",
                                                     "Scans",
                                                     "Kopie",
                                                     "Ελληνικά",
                                                     "release",
                                                     "notes",
                                                     "Famille",
                                                     "config",
                                                     "Téléchargements"};
constexpr std::array<std::string_view, 8> kExtensions = {".txt", ".jpg", ".pdf", ".doc",
                                                         ".mp3", ".cpp", ".xls", ".zip"};

// Names from the generator's own output only (its sequence is fixed by the standard), so the
// same seed gives the same data everywhere.
class Names {
public:
    explicit Names(uint32_t seed) : random_(seed) {}
    // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined. The remainder is
    // taken directly because the standard distributions may give other numbers with another
    // library, while mt19937 itself does not.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
    // A name unique among its siblings, which are numbered.
    std::string Folder(long sibling)
    {
        // One to four words, then the sibling number: with two more words drawn, sibling 5 may
        // become "src old lib 5". Words may repeat; the number at the end alone keeps siblings
        // apart.
        std::string name(kWords[Below(kWords.size())]);
        for (uint32_t more = Below(4); more > 0; --more)
            (name += ' ') += kWords[Below(kWords.size())];
        return name + ' ' + std::to_string(sibling);
    }
    // The number stands before the extension, as in "old src 3.jpg". A folder's name ends in the
    // bare number, so file 3 and folder 3 of one parent cannot collide although both are counted
    // from 0.
    std::string File(long sibling)
    {
        return Folder(sibling) + std::string(kExtensions[Below(kExtensions.size())]);
    }

private:
    std::mt19937 random_;
};

[[noreturn]] void Fail(const std::string& what)
{
    // Reads errno, so it has to be called straight after the call that failed.
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void MakeEmptyFile(const std::string& path)
{
    // With O_EXCL a name that exists already is an error, so a duplicate name stops the run
    // instead of leaving fewer files than the shape asks for.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Fail(path);
    ::close(fd);
}

}  // namespace

void MakeFolderTree(const std::string& root, const FolderTreeShape& shape, uint32_t seed)
{
    Names names(seed);
    if (::mkdir(root.c_str(), 0755) != 0) Fail(root);
    // Breadth first: each folder gets 0 to 8 subfolders until the count is reached.
    std::vector<std::string> folders{root};
    long made = 0;
    // The vector is the queue as well: folders added below are visited later by this same loop. It
    // runs on after the count is reached, since the folders still waiting need their files.
    for (size_t next = 0; next < folders.size(); ++next) {
        // A copy, because push_back below may move the vector's strings and leave a reference
        // dangling.
        const std::string parent = folders[next];
        for (int f = 0; f < shape.filesPerFolder; ++f) MakeEmptyFile(parent + '/' + names.File(f));
        // The last folder waiting gets 8 without a draw; a draw of 0 there would end the tree too
        // early. For 10 folders the root, alone in the queue, gets 8, and the next ones share the
        // 2 that remain.
        const long children = next + 1 == folders.size() ? 8 : names.Below(9);
        for (long c = 0; c < children && made < shape.folders; ++c, ++made) {
            std::string path = parent + '/' + names.Folder(c);
            if (::mkdir(path.c_str(), 0755) != 0) Fail(path);
            folders.push_back(std::move(path));
        }
    }
}

// The window sets the depth: with a window of 1 each folder lies in the one made just before it, a
// single chain, and a wide window spreads the parents out. It must be at least 1, or there is no
// folder to draw from.
void MakeDeepFolderTree(const std::string& root, const FolderTreeShape& shape, uint32_t seed,
                        long window)
{
    Names names(seed);
    if (::mkdir(root.c_str(), 0755) != 0) Fail(root);
    std::vector<std::string> folders{root};
    // How many subfolders each folder has so far, which is the next one's sibling number; it grows
    // in step with folders.
    std::vector<long> children{0};
    for (long made = 0; made < shape.folders; ++made) {
        // Index of the oldest folder that may still be a parent. With 5,000 folders and a window
        // of 2,000 it is 3,000, and the draw gives 3,000 to 4,999; while there are fewer than the
        // window it is 0.
        const long first = std::max<long>(0, static_cast<long>(folders.size()) - window);
        const size_t parent =
            static_cast<size_t>(first) + names.Below(static_cast<uint32_t>(folders.size() - first));
        std::string path = folders[parent] + '/' + names.Folder(children[parent]++);
        if (::mkdir(path.c_str(), 0755) != 0) Fail(path);
        folders.push_back(std::move(path));
        children.push_back(0);
    }
    // Files are named after the last folder is made, so another filesPerFolder leaves the folder
    // names as they were. In MakeFolderTree, where both are drawn in turn, it can change them.
    for (const std::string& folder : folders)
        for (int f = 0; f < shape.filesPerFolder; ++f) MakeEmptyFile(folder + '/' + names.File(f));
}

CatalogueFacts MakeCatalogue(const std::string& path, long nodes, uint32_t seed)
{
    Names names(seed);
    // The shape first: folders breadth first, 0 to 8 subfolders each, and 0 to 6 files each,
    // until folders and files together make the count.
    std::vector<long> parentOf{0};  // by 1-based index - 1; 0: a top-level node
    std::vector<long> filesOf{static_cast<long>(names.Below(7))};
    long total = 1 + filesOf[0];
    for (size_t next = 0; next < parentOf.size() && total < nodes; ++next) {
        // The same rule as in MakeFolderTree: the last folder waiting gets 8, so that the shape
        // cannot run out before the count is reached.
        const long children = next + 1 == parentOf.size() ? 8 : names.Below(9);
        for (long c = 0; c < children && total < nodes; ++c) {
            parentOf.push_back(static_cast<long>(next) + 1);
            // The folder itself takes one node, so its files get at most what is left after it: at
            // 97 of 100 nodes, no more than 2.
            const long files = std::min<long>(names.Below(7), nodes - total - 1);
            filesOf.push_back(files);
            total += 1 + files;
        }
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) Fail(path);
    CatalogueFacts facts;
    // One line is the text, the parent's line number (nothing for a top-level node), an empty
    // field, then the picture fields. The counts in facts are kept here, so each line has to go
    // through this function.
    const auto write = [&](const std::string& text, long parent, std::string_view pictures) {
        std::string line = text + '\t' + (parent ? std::to_string(parent) : "") + "\t\t";
        line += pictures;
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), file);
        facts.bytes += static_cast<long long>(line.size());
        facts.textBytes += static_cast<long long>(text.size());
        ++facts.nodes;
    };
    // Next sibling number by the parent's 1-based index, slot 0 being the top level, hence the
    // extra element. Folders and files share it: after 8 subfolders numbered 0 to 7 a folder's
    // files start at 8.
    std::vector<long> siblings(parentOf.size() + 1, 0);
    // Children name their parent by line number, so folder i must be on line i + 1: the folders go
    // out in index order, and no file before the last of them.
    for (size_t i = 0; i < parentOf.size(); ++i)
        write(i == 0 ? std::string("/media/archive/") : names.Folder(siblings[parentOf[i]]++),
              parentOf[i], "1\t3");
    for (size_t i = 0; i < parentOf.size(); ++i)
        for (long f = 0; f < filesOf[i]; ++f)
            write(names.File(siblings[i + 1]++), static_cast<long>(i) + 1, "5\t");
    if (std::fclose(file) != 0) Fail(path);
    return facts;
}

void RemoveTree(const std::string& root)
{
    // Failures are put here instead of thrown. A tree that could not be removed is noticed when it
    // is made again, as mkdir refuses a root that exists.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace tarvel::bench
