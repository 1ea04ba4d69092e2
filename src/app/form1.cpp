#include "app/form1.h"

#include <cctype>

#include "tree/slot_view.h"
#include "tree/subtree_walk.h"

namespace tarvel {
namespace {

// Thrown by Pump() once the window has closed, caught by the event entry points.
struct WindowClosed {};

}  // namespace

std::string ComboBox::Text() const
{
    if (listIndex < 0 || listIndex >= static_cast<int>(entries.size())) return {};
    return entries[static_cast<size_t>(listIndex)];
}

Form1::Form1(platform::Toolkit& toolkit, platform::DriveLister& drives,
             platform::DirectoryLister& directory, platform::FileLister& files,
             platform::TextFiles& textFiles)
    : TV(tree::kPictureCount, platform::Separator(directory.Style())), Drive1(drives),
      Directory(directory), File1(files), toolkit_(toolkit), textFiles_(textFiles)
{
    TV.Nodes.Events.Expand = [this](Node node) { Event([&] { TV_Expand(node); }); };
    TV.Nodes.Events.Collapse = [this](Node node) { Event([&] { TV_Collapse(node); }); };
    TV.Nodes.Events.AfterLabelEdit = [this](Node node) { Event([&] { TV_AfterLabelEdit(node); }); };
    Directory.Change = [this] { Directory_Change(); };
    File1.SetPattern("*.exe");
}

template <typename Handler> void Form1::Event(Handler&& handler)
{
    if (closed_) return;
    try {
        handler();
    } catch (const WindowClosed&) {
    } catch (const tree::NoNode&) {
    }
}

// --- Start-up, layout, shutdown -----------------------------------------------------------

std::string Form1::DriveRoot(const std::string& entry) const
{
    if (Drive1.Style() == platform::PathStyle::Windows) {
        if (entry.empty()) return {};
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
        return std::string(1, letter) + ":\\";
    }
    return entry.ends_with('/') ? entry : entry + '/';
}

void Form1::Form_Load()
{
    Event([&] {
        Running = true;
        PathNodes.emplace();
        const int32_t count = Drive1.Count();
        for (int32_t i = 0; i < count; ++i) CBdrive.entries.push_back(DriveRoot(Drive1.Entry(i)));
        // The second root is chosen; with a single root, the only one.
        CBdrive.listIndex = count >= 2 ? 1 : count - 1;
    });
}

void Form1::Form_Resize(const WindowMetrics& m)
{
    Event([&] {
        if (m.outerHeight > 5000)
            Layout.tree = {60, 960, m.clientWidth - 120, m.clientHeight - 1020 - m.statusHeight};
        if (m.outerWidth > 5000) {
            Layout.panel2Width = m.clientWidth - 2000;
            Layout.pathBox = {840, 600, m.clientWidth - 900, 315};
        }
        toolkit_.LayoutChanged(Layout);
    });
}

void Form1::Form_Unload()
{
    PathNodes.reset();
    closed_ = true;
    ReleaseDisk();  // an operation that unwinds now reads nothing more
}

void Form1::MNfichierQuitter_Click()
{
    Event([&] { toolkit_.CloseWindow(); });
}

// --- Toolbar and menu dispatch --------------------------------------------------------------

void Form1::Toolbar1_ButtonClick(int button)
{
    Event([&] {
        Running = true;
        switch (button) {
        case kOnDiskButton: ConnectDrive(); break;
        case kOpenButton: OpenCatalogue(); break;
        case kSaveButton: SaveCatalogue(); break;
        case kExpandButton: ExpandAll(); break;
        case kFilesButton: ListAllFiles(); break;
        case kFindButton: Find("Text to Find :"); break;
        case kNextButton: Next(); break;
        case kStopButton: Stop(); break;
        case kClearButton: Clear(); break;
        default: break;  // the separator
        }
    });
}

void Form1::MNfichierConnect_Click()
{
    Event([&] { ConnectDrive(); });
}

void Form1::OpenEveryNodeBelow(const Node& top, uint32_t levels)
{
    Event([&] { OpenInPreorder(top, levels); });
}

void Form1::MNfichierFind_Click()
{
    Event([&] { Find("Text to find :"); });
}

void Form1::MNfichierF3_Click()
{
    Event([&] { Next(); });
}

void Form1::MNfichierStop_Click()
{
    Event([&] { Stop(); });
}

void Form1::MNfichierOuvrir_Click()
{
    Event([&] { OpenCatalogue(); });
}

void Form1::MNfichierEnregistre_Click()
{
    Event([&] { SaveCatalogue(); });
}

// The item captioned "Save as ..." runs Expand all. It sets Running as the toolbar button does,
// or it would explore nothing after any Stop or search hit.
void Form1::MNfichierDevelop_Click()
{
    Event([&] {
        Running = true;
        ExpandAll();
    });
}

void Form1::MNfichierEXE_Click()
{
    Event([&] { FileFilter(); });
}

// --- Tree events the view raises ------------------------------------------------------------

void Form1::TV_NodeClick(Node node)
{
    Event([&] { MarkPath(node); });
}

// The shift state is not looked at: Shift or Ctrl with F3 or Delete acts as the key alone.
void Form1::TV_KeyDown(int keyCode, int)
{
    Event([&] {
        if (keyCode == kKeyF3) Next();
        if (keyCode == kKeyDelete) DeleteSelected();
    });
}

// --- Services -------------------------------------------------------------------------------

void Form1::SetPanelText(int panel, std::string text)
{
    std::string& stored = panels_[platform::PanelSlot(panel)];
    stored = std::move(text);
    toolkit_.PanelTextChanged(panel, stored);
}

void Form1::ShowNodeCount() { SetPanelText(1, std::to_string(TV.Nodes.Count()) + " Folders"); }

// The pointer stays the hourglass while any operation runs: one that ran nested in another's pump
// gives the default pointer back only when the outer one ends. A closed window is shown nothing
// more; it let go of the disk as it closed.
void Form1::SetPointer(platform::Pointer pointer)
{
    if (pointer == platform::Pointer::Hourglass) {
        if (busyDepth_++ > 0 || closed_) return;
    } else if (busyDepth_ > 0 && --busyDepth_ > 0) {
        return;
    }
    if (closed_) return;
    toolkit_.SetPointer(pointer);
    if (pointer == platform::Pointer::Default) ReleaseDisk();
}

void Form1::ReleaseDisk()
{
    Directory.ReleaseHeldFolder();
    File1.ReleaseHeldFolder();
}

void Form1::ForgetReadAhead(Node node)
{
    if (!node) return;
    const tree::SlotView store(TV.Nodes);
    // A key names its folder and everything below it. A node without one (an edited label, a
    // catalogue's node) may have folders below it all the same.
    tree::WalkSubtree(store, node.Id(), [&](tree::NodeId id) {
        if (!store.HasKey(id)) return true;
        const std::string_view key = store.KeyOf(id);
        Directory.ForgetReadAhead(key);
        File1.ForgetReadAhead(key);
        return false;
    });
}

void Form1::SetPathText(std::string text)
{
    TXTpath = std::move(text);
    toolkit_.PathTextChanged(TXTpath);
}

void Form1::Pump()
{
    toolkit_.Pump();
    if (closed_) throw WindowClosed();
}

}  // namespace tarvel
