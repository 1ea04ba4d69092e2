// The search commands of the window: Find asks for a text, Next goes on from the node after the
// last hit, and FindNext walks the nodes in index order from SearchIndex. The walk pumps events
// after every node, so any command may run in the middle of it; it reads the node count afresh
// before every step and goes on with whatever SearchIndex and Running it finds.
#include "app/form1.h"
#include "text/ascii.h"
#include "text/upper_case.h"
#include "tree/slot_view.h"

namespace tarvel {

namespace {

// Whether an ASCII text holds the upper-case search text, its letters compared without case.
// Names are short: a plain scan in place costs less than a copy to search in.
bool AsciiContains(std::string_view text, std::string_view upperSearch)
{
    if (upperSearch.size() > text.size()) return false;
    const size_t last = text.size() - upperSearch.size();
    for (size_t at = 0; at <= last; ++at) {
        size_t k = 0;
        while (k < upperSearch.size() && text::AsciiUpper(text[at + k]) == upperSearch[k]) ++k;
        if (k == upperSearch.size()) return true;
    }
    return false;
}

// Whether the text holds the upper-case search text anywhere, by one rule of letter case. An
// ASCII text, the usual name, upper-cases to ASCII, so it is compared in place; any other is
// upper-cased into the buffer first.
bool Contains(std::string_view text, std::string_view upperSearch, std::string& buffer)
{
    if (text::IsAsciiText(text)) return AsciiContains(text, upperSearch);
    text::UpperCase(text, buffer);
    return buffer.find(upperSearch) != std::string::npos;
}

}  // namespace

void Form1::Find(std::string_view prompt)
{
    Running = true;
    // A cancelled box gives the empty reply, which searches nothing.
    SearchText = text::UpperCase(toolkit_.InputBox(prompt, "").value_or(""));
    SearchIndex = 1;
    FindNext();
}

void Form1::Next()
{
    Running = true;
    FindNext();
}

void Form1::FindNext()
{
    if (SearchText.empty()) return;
    const BusyPointer busy(*this);
    std::string upper;  // one buffer for the whole walk
    // The texts straight from the slots: a walk over a million nodes checks no handle for the
    // nodes that are no hit.
    const tree::SlotView store(TV.Nodes);
    while (SearchIndex <= TV.Nodes.Count() && Running) {
        if (SearchIndex >= 1 &&
            Contains(store.TextOf(store.IdAt(SearchIndex)), SearchText, upper)) {
            const Node node = TV.Nodes.Item(SearchIndex);
            node.SetSelected(true);
            node.EnsureVisible();
            Running = false;
        }
        Pump();
        ++SearchIndex;
    }
    if (SearchIndex > TV.Nodes.Count()) {
        toolkit_.MessageBox("Recherche terminée", platform::mb::OkOnly + platform::mb::Information);
        SearchIndex = 1;
    }
}

// Ends the running walk (search, Expand all, file listing) at its next test of Running, and the
// reading ahead at once: Expand all ends at the next folder of the node it explores, not after it.
void Form1::Stop()
{
    Running = false;
    ReleaseDisk();
}

}  // namespace tarvel
