#include "catalogue/mod_tv.h"

#include <charconv>

#include "catalogue/fichiers.h"

namespace tarvel::catalogue {
namespace {

// The characters that would split a field or a line.
void AppendField(std::string& line, std::string_view field)
{
    const size_t start = line.size();
    line.append(field);
    for (size_t i = start; i < line.size(); ++i)
        if (line[i] == '\t' || line[i] == '\r' || line[i] == '\n') line[i] = ' ';
}

void AppendNumber(std::string& line, int number)
{
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    line.append(digits, end);
}

void BuildLine(tree::Node node, std::string& line)
{
    line.clear();
    AppendField(line, node.Text());
    line += '\t';
    if (const tree::Node parent = node.Parent()) AppendNumber(line, parent.Index());
    line += '\t';
    AppendField(line, node.Key());
    line += '\t';
    AppendNumber(line, node.Image());
    line += '\t';
    if (const std::optional<int> selected = node.SelectedImage()) AppendNumber(line, *selected);
}

std::optional<int32_t> ParseNumber(std::string_view field)
{
    if (field.empty()) return std::nullopt;
    int32_t value = 0;
    for (const char c : field)
        if (c < '0' || c > '9') return std::nullopt;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// The field up to the next tab, taken off the front of the rest of the line.
std::optional<std::string_view> TakeField(std::string_view& rest)
{
    const size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const std::string_view field = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
    return field;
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

std::optional<CatalogueLine> ParseCatalogueLine(std::string_view rest)
{
    const auto text = TakeField(rest);
    const auto parent = TakeField(rest);
    const auto key = TakeField(rest);  // written, and skipped on reading
    const auto image = TakeField(rest);
    if (!text || !parent || !key || !image) return std::nullopt;
    CatalogueLine line;
    line.text = *text;
    if (!parent->empty()) {
        const auto number = ParseNumber(*parent);
        if (!number) return std::nullopt;
        line.parent = *number;
    }
    const auto imageNumber = ParseNumber(*image);
    const auto selectedNumber = rest.empty() ? imageNumber : ParseNumber(rest);
    if (!imageNumber || !selectedNumber) return std::nullopt;
    line.image = *imageNumber;
    line.selectedImage = *selectedNumber;
    return line;
}

int32_t SaveTree(tree::Tree& tree, const std::string& path, platform::TextFiles& files)
{
    TextStreamPtr stream;
    if (const int32_t error = CreateTextStream(files, path, stream); error != 0) return error;
    std::string line;
    const int32_t count = tree.Nodes.Count();
    for (int32_t i = 1; i <= count; ++i) {
        BuildLine(tree.Nodes.Item(i), line);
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
    std::string line;
    do {
        if (const int32_t error = stream->ReadLine(line); error != 0) {
            if (!empty) r.readError = error;
            return error;
        }
        const auto fields = ParseCatalogueLine(line);
        if (!fields || !AddNode(tree, *fields)) {
            if (line.empty() && stream->AtEndOfStream()) break;
            r.malformedLine = r.linesRead + 1;
            return kMalformedLine;
        }
        ++r.linesRead;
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
