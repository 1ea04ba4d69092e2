#include "catalogue/mod_tv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <stdexcept>

#include "catalogue/fichiers.h"
#include "tree/slot_view.h"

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

void AppendLine(std::string& line, std::string_view text, int32_t parentIndex, std::string_view key,
                int image, int selectedImage)
{
    line.clear();
    AppendField(line, text);
    line += '\t';
    if (parentIndex != 0) AppendNumber(line, parentIndex);
    line += '\t';
    AppendField(line, key);
    line += '\t';
    AppendNumber(line, image);
    line += '\t';
    if (selectedImage != 0) AppendNumber(line, selectedImage);
}

// The line of the node in that slot, read straight from the store: the writer visits every node
// once, in index order, and needs no checked handle for it. A line the reader would refuse for its
// length loses the end of its key, which is not read back, then of its text; no name a disk gives
// and no label the editor takes comes near that length.
void BuildLine(tree::SlotView store, tree::NodeId id, std::string& line)
{
    std::string_view text = store.TextOf(id);
    // Catalogued nodes have no key, and pay nothing for one.
    std::string_view key = store.HasKey(id) ? store.KeyOf(id) : std::string_view();
    const tree::NodeId parent = store.ParentOf(id);
    const int32_t parentIndex = parent != tree::kNoNodeId ? store.IndexOf(parent) : 0;
    const int image = store.ImageOf(id);
    const int selectedImage = store.SelectedImageOf(id);
    AppendLine(line, text, parentIndex, key, image, selectedImage);
    if (line.size() <= platform::kLongestLine) return;
    const size_t over = line.size() - platform::kLongestLine;
    const size_t keyCut = std::min(over, key.size());
    key.remove_suffix(keyCut);
    text.remove_suffix(over - keyCut);
    AppendLine(line, text, parentIndex, key, image, selectedImage);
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
        line.parent == 0 ? tree.Nodes.Add(tree::Relative::None(), 0, std::nullopt, line.text,
                                          line.image, line.selectedImage)
                         : tree.Nodes.Add(tree::Relative::ByIndex(line.parent), tree::tvwChild,
                                          std::nullopt, line.text, line.image, line.selectedImage);
    if (!added) return false;
    added.node.SetTag(tree::Tag::Explored);
    return true;
}

// Adds the nodes of the lines from the stream, the first of them given where it was read already.
int32_t LoadLines(tree::Tree& tree, platform::TextStream& stream, const std::string* firstLine,
                  uint64_t fileSize, LoadReport& r)
{
    // An empty file fails at its first read and leaves the tree empty; that is no read error.
    const bool empty = !firstLine && stream.AtEndOfStream();
    constexpr int64_t kLinesToJudgeBy = 4096;
    int64_t reserveAt = kLinesToJudgeBy;
    const auto malformed = [&] {
        r.malformedLine = r.linesRead + 1;
        return kMalformedLine;
    };
    std::string spare;
    std::string_view line;
    do {
        if (firstLine) {
            line = *firstLine;
            firstLine = nullptr;
        } else if (const int32_t error = stream.ReadLineView(line, spare); error != 0) {
            if (error == platform::kLineTooLong) return malformed();
            if (!empty) r.readError = error;
            return error;
        }
        const auto fields = ParseCatalogueLine(line);
        if (!fields || !AddNode(tree, *fields)) {
            if (line.empty() && stream.AtEndOfStream()) break;
            return malformed();
        }
        if (++r.linesRead == reserveAt)
            reserveAt = ReserveForTheRest(tree, fileSize, stream.BytesLeftHint(), r.linesRead);
    } while (!stream.AtEndOfStream());
    return 0;
}

// The load of the stream's lines, and its close; memory that runs out ends it as a failed read.
int32_t LoadAndClose(tree::Tree& tree, TextStreamPtr& stream, const std::string* firstLine,
                     uint64_t fileSize, LoadReport& r)
{
    int32_t error = 0;
    try {
        error = LoadLines(tree, *stream, firstLine, fileSize, r);
    } catch (const std::bad_alloc&) {
        r.readError = error = ENOMEM;
    }
    return error != 0 ? error : CloseTextStream(stream);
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

int32_t SaveTree(tree::Tree& tree, const std::string& path, platform::TextFiles& files,
                 SaveReport* report)
{
    if (report) *report = {};
    TextStreamPtr stream;
    if (const int32_t error = CreateTextStream(files, path, stream); error != 0) return error;
    std::string line;
    const tree::SlotView store(tree.Nodes);
    const int32_t count = store.Count();
    for (int32_t i = 1; i <= count; ++i) {
        BuildLine(store, store.IdAt(i), line);
        // A catalogue missing a line is no catalogue: the stream is dropped unclosed, which
        // abandons the new file and leaves the one it was to replace as it was.
        if (const int32_t error = stream->WriteLine(line); error != 0) return error;
    }
    const int32_t error = CloseTextStream(stream);
    if (error != 0 && report) report->previous = stream->AfterFailedClose();
    return error;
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
    return LoadAndClose(tree, stream, nullptr, stream->BytesLeftHint(), r);
}

int32_t CheckCatalogue(const std::string& path, platform::TextFiles& files, int pictureCount,
                       CheckedCatalogue& checked)
{
    checked = {};
    TextStreamPtr stream;
    if (const int32_t error = OpenTextStream(files, path, stream, true, false); error != 0)
        return error;
    const uint64_t sizeHint = stream->BytesLeftHint();
    const bool empty = stream->AtEndOfStream();
    std::string line;
    if (!empty) {
        try {
            if (const int32_t error = stream->ReadLine(line); error != 0)
                return error == platform::kLineTooLong ? kMalformedLine : error;
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        // The first node can only be a top-level one, with pictures of the tree's list.
        const auto fields = ParseCatalogueLine(line);
        if (!fields || fields->parent != 0 || !tree::IsPictureNumber(fields->image, pictureCount) ||
            !tree::IsPictureNumber(fields->selectedImage, pictureCount))
            return kMalformedLine;
    }
    checked.stream = std::move(stream);
    checked.firstLine = std::move(line);
    checked.empty = empty;
    checked.sizeHint = sizeHint;
    return 0;
}

int32_t LoadTree(tree::Tree& tree, CheckedCatalogue& checked, LoadReport* report)
{
    LoadReport ignored;
    LoadReport& r = report ? *report : ignored;
    r = {};
    tree.Nodes.Clear();
    if (!checked.stream) return EBADF;
    return LoadAndClose(tree, checked.stream, checked.empty ? nullptr : &checked.firstLine,
                        checked.sizeHint, r);
}

}  // namespace tarvel::catalogue
