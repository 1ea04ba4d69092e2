// Expand all: the whole folder tree of the connected drives, read without the user opening each
// folder. The store's order of addition is the work queue: exploring a node adds grandchildren of
// it, all at the end, so each pass visits the nodes that stood when it began, and the next pass
// exactly those the previous one added. No recursion and no list of pending nodes.
#include "app/form1.h"

namespace tarvel {

using platform::Pointer;

void Form1::ExpandAll()
{
    SetPointer(Pointer::Hourglass);
    if (OnDiskMode) {
        int32_t first = 1;
        int32_t last = TV.Nodes.Count();
        while (first <= last && Running) {
            for (int32_t j = first; j <= last && Running; ++j) {
                const Node node = TV.Nodes.Item(j);
                if (!node) {
                    // A Delete or Clear during a pump has shortened the store below j: the pass
                    // ends at the count there is, and the next one starts after it.
                    last = TV.Nodes.Count();
                    break;
                }
                ExploreNode(node);
                Pump();
            }
            first = last + 1;
            last = TV.Nodes.Count();
        }
    }
    SetPointer(Pointer::Default);
    ShowNodeCount();
}

}  // namespace tarvel
