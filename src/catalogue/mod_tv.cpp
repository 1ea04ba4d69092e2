#include "catalogue/mod_tv.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <stdexcept>

#include "catalogue/fichiers.h"

namespace tarvel::catalogue {
namespace {

// The characters that would split a field or a line are written as spaces.
void AppendField(std::string& line, std::string_view field)
{
    const size_t start = line.size();
    line.append(field);
    // Texts seldom hold such a character: one test a byte tells, before any is looked for.
    bool control = false;
    for (const char c : field) control |= static_cast<unsigned char>(c) <= '\r';
    if (!control) return;
    for (size_t i = start; i < line.size(); ++i)
        if (line[i] == '\t' || line[i] == '\r' || line[i] == '\n') line[i] = ' ';
}

void AppendNumber(std::string& line, int number)
{
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    line.append(digits, end);
}

// The line of the node in that slot, read straight from the store: the writer visits every node
// once, in index order, and needs no checked handle for it.
void BuildLine(const tree::NodeCollection& nodes, tree::NodeId id, std::string& line)
{
    const tree::NodeRecord& node = nodes.RecordOf(id);
    line.clear();
    AppendField(line, node.Text());
    line += '\t';
    if (node.parent != tree::kNoNodeId) AppendNumber(line, nodes.IndexOf(node.parent));
    line += '\t';
    if (node.HasKey()) AppendField(line, nodes.KeyOf(id));  // catalogued nodes have none
    line += '\t';
    AppendNumber(line, node.image);
    line += '\t';
    if (node.selectedImage != 0) AppendNumber(line, node.selectedImage);
}

// The number at the front of the rest of the line, up to the first byte that is no digit: plain
// decimal digits, at least one, within 32 bits.
bool TakeNumber(const char*& at, const char* end, int32_t& value)
{
    const char* const start = at;
    int64_t number = 0;
    for (; at != end && *at >= '0' && *at <= '9'; ++at) {
        number = number * 10 + (*at - '0');
        if (number > INT32_MAX) return false;
    }
    value = static_cast<int32_t>(number);
    return at != start;
}

// Steps over the tab that must come next.
bool TakeTab(const char*& at, const char* end)
{
    if (at == end || *at != '\t') return false;
    ++at;
    return true;
}

// Makes room for the nodes the rest of the file will give, judged from the lines read so far, and
// returns the number of lines at which to judge again. The guess errs on the large side, since
// room never used is never touched while a store that outgrows its room must move: later lines
// run longer anyway, their parent numbers having more digits, and a sixteenth more covers a file
// whose first lines happen to be long. Should the file hold more lines still, the next guess
// makes room for half as many again at least, as a growing store would. A guess the memory
// cannot hold is dropped, since the nodes may still fit.
int64_t ReserveForTheRest(tree::Tree& tree, uint64_t fileSize, uint64_t bytesLeft, int64_t lines)
{
    constexpr int64_t kNever = INT64_MAX;
    if (fileSize <= bytesLeft || bytesLeft == 0) return kNever;
    const auto read = static_cast<double>(lines);
    const double lineSize = static_cast<double>(fileSize - bytesLeft) / read;
    const double guess =
        std::max(read + static_cast<double>(bytesLeft) / lineSize * 1.0625, read * 1.5);
    const int64_t total = static_cast<int64_t>(std::min(guess, double{INT32_MAX})) + 1;
    try {
        tree.Nodes.Reserve(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return kNever;
    } catch (const std::length_error&) {
        return kNever;
    }
    return total;
}

bool AddNode(tree::Tree& tree, const CatalogueLine& line)
{
    const tree::AddResult added =
        line.parent == 0
            ? tree.Nodes.Add(tree::Relative::None(), 0, std::nullopt, line.text, line.image,
                             line.selectedImage)
            : tree.Nodes.Add(tree::Relative::ByIndex(line.parent), tree::tvwChild, std::nullopt,
                             line.text, line.image, line.selectedImage);
    if (!added) return false;
    added.node.SetTag(tree::Tag::Explored);
    return true;
}

}  // namespace

std::optional<CatalogueLine> ParseCatalogueLine(std::string_view line)
{
    // One pass over the line: this runs once per node of a catalogue.
    if (line.empty()) return std::nullopt;
    const char* at = line.data();
    const char* const end = at + line.size();
    const auto* tab = static_cast<const char*>(std::memchr(at, '\t', line.size()));
    if (!tab) return std::nullopt;
    CatalogueLine fields;
    fields.text = std::string_view(at, static_cast<size_t>(tab - at));
    at = tab + 1;
    if (at != end && *at != '\t' && !TakeNumber(at, end, fields.parent)) return std::nullopt;
    if (!TakeTab(at, end)) return std::nullopt;
    // The key is written, and skipped on reading; most lines have none.
    tab = at != end && *at == '\t'
              ? at
              : static_cast<const char*>(std::memchr(at, '\t', static_cast<size_t>(end - at)));
    if (!tab) return std::nullopt;
    at = tab + 1;
    if (!TakeNumber(at, end, fields.image) || !TakeTab(at, end)) return std::nullopt;
    if (at == end) {
        fields.selectedImage = fields.image;
    } else if (!TakeNumber(at, end, fields.selectedImage) || at != end) {
        return std::nullopt;
    }
    return fields;
}

int32_t SaveTree(tree::Tree& tree, const std::string& path, platform::TextFiles& files)
{
    TextStreamPtr stream;
    if (const int32_t error = CreateTextStream(files, path, stream); error != 0) return error;
    std::string line;
    const tree::NodeCollection& nodes = tree.Nodes;
    const int32_t count = nodes.Count();
    for (int32_t i = 1; i <= count; ++i) {
        BuildLine(nodes, nodes.IdAt(i), line);
        // A catalogue missing a line is no catalogue: the stream is dropped unclosed, which
        // abandons the new file and leaves the one it was to replace as it was.
        if (const int32_t error = stream->WriteLine(line); error != 0) return error;
    }
    return CloseTextStream(stream);
}

int32_t LoadTree(tree::Tree& tree, const std::string& path, platform::TextFiles& files,
                 LoadReport* report)
{
    LoadReport ignored;
    LoadReport& r = report ? *report : ignored;
    r = {};
    tree.Nodes.Clear();
    TextStreamPtr stream;
    if (const int32_t error = OpenTextStream(files, path, stream, true, false); error != 0)
        return error;
    // An empty file fails at its first read and leaves the tree empty; that is no read error.
    const bool empty = stream->AtEndOfStream();
    const uint64_t fileSize = stream->BytesLeftHint();
    constexpr int64_t kLinesToJudgeBy = 4096;
    int64_t reserveAt = kLinesToJudgeBy;
    std::string spare;
    std::string_view line;
    do {
        if (const int32_t error = stream->ReadLineView(line, spare); error != 0) {
            if (!empty) r.readError = error;
            return error;
        }
        const auto fields = ParseCatalogueLine(line);
        if (!fields || !AddNode(tree, *fields)) {
            if (line.empty() && stream->AtEndOfStream()) break;
            r.malformedLine = r.linesRead + 1;
            return kMalformedLine;
        }
        if (++r.linesRead == reserveAt)
            reserveAt = ReserveForTheRest(tree, fileSize, stream->BytesLeftHint(), r.linesRead);
    } while (!stream->AtEndOfStream());
    return CloseTextStream(stream);
}

int32_t CheckCatalogue(const std::string& path, platform::TextFiles& files, int pictureCount)
{
    TextStreamPtr stream;
    if (const int32_t error = OpenTextStream(files, path, stream, true, false); error != 0)
        return error;
    if (stream->AtEndOfStream()) return CloseTextStream(stream);
    std::string line;
    if (const int32_t error = stream->ReadLine(line); error != 0) return error;
    // The first node can only be a top-level one, with pictures of the tree's list.
    const auto fields = ParseCatalogueLine(line);
    const auto picture = [&](int32_t number) { return number >= 1 && number <= pictureCount; };
    if (!fields || fields->parent != 0 || !picture(fields->image) || !picture(fields->selectedImage))
        return kMalformedLine;
    return CloseTextStream(stream);
}

}  // namespace tarvel::catalogue
