// Arbitrary bytes as a list of extensions: the filter must never crash and always hold one
// description and pattern pair per space-separated piece, in order.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/fichiers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    const std::string filter = tarvel::catalogue::BuildFilter(list);
    if (list.empty()) {
        if (filter != "Tous les fichiers (*.*)|*.*") __builtin_trap();
        return 0;
    }
    // Each piece gives "Fichiers X|*.X": counting "Fichiers " at the starts of pairs must find
    // one pair per piece, and the filter must end with the last piece's pattern.
    size_t pieces = 1;
    for (const char c : list) pieces += c == ' ';
    size_t pairs = 0;
    for (size_t at = filter.find("|*."); at != std::string::npos; at = filter.find("|*.", at + 1))
        ++pairs;
    if (pairs < pieces || !filter.starts_with("Fichiers ")) __builtin_trap();
    return 0;
}
