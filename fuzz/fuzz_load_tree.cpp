// Arbitrary bytes as a catalogue file: the load must never crash, and whatever tree it gives must
// save and load again to the same file (the save writes only catalogue lines).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "catalogue/mod_tv.h"
#include "platform/catalogue_files/posix_text_files.h"

namespace {

std::string TempPath(const char* name)
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tarvel-fuzz-" +
           std::to_string(::getpid()) + "-" + name;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The three files of a run, removed when the fuzzer ends.
struct Files {
    std::string input = TempPath("input.TV"), first = TempPath("first.TV"),
                second = TempPath("second.TV");
    ~Files()
    {
        for (const std::string* path : {&input, &first, &second}) ::unlink(path->c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarvel;
    static const Files run;
    const std::string &input = run.input, &first = run.first, &second = run.second;
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    platform::TextFiles& files = platform::SystemTextFiles();
    tree::Tree loaded;
    catalogue::LoadReport report;
    catalogue::LoadTree(loaded, input, files, &report);
    if (report.linesRead != loaded.Nodes.Count()) __builtin_trap();
    catalogue::CheckedCatalogue checked;
    catalogue::CheckCatalogue(input, files, loaded.Nodes.PictureCount(), checked);

    if (catalogue::SaveTree(loaded, first, files) != 0) __builtin_trap();
    tree::Tree again;
    catalogue::LoadTree(again, first, files, &report);
    if (again.Nodes.Count() != loaded.Nodes.Count() || report.malformedLine != 0) __builtin_trap();
    if (catalogue::SaveTree(again, second, files) != 0) __builtin_trap();
    if (ReadBytes(first) != ReadBytes(second)) __builtin_trap();
    return 0;
}
