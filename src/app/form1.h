// Form1, the one window, without any toolkit: its controls' state, the window state the commands
// share, and every command and event handler. The toolkit (the Qt window, or a script in the
// tests) raises the events below and shows what Form1 holds; Form1 asks it for the few services
// of platform/toolkit.h.
//
// Event handlers may run nested inside a long operation's Pump(). When the window closes during
// such a pump, Pump() unwinds the operation (WindowClosed); every event entry point ends there,
// quietly, so nothing goes on working on a closed window.
//
// Each section below names the files its procedures are defined in (form1.cpp where it names
// none). Two parts they lean on live elsewhere:
//   the drive list  Form_Load fills CBdrive from Drive1 (DriveLister, platform/listers.h). On
//                   this system the drives are the mounted disks of
//                   platform/disk_reading/mount_table.h, served by PosixDriveLister
//                   (platform/disk_reading/posix_listers.h); the Qt window shows them in
//                   app/qt/drive_list.h.
//   reading ahead   The walks name the folders they will read next to the listers (ReadAhead,
//                   platform/listers.h): Expand all and Files through disk/folders_ahead.h,
//                   "*" through it and disk/preorder_ahead.h, ExploreNode its node's children.
//                   The POSIX listers read them on worker threads
//                   (platform/disk_reading/read_ahead.h). ReleaseDisk and ForgetReadAhead,
//                   below, drop what was read ahead.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common_dialog.h"
#include "platform/listers.h"
#include "platform/text_files.h"
#include "platform/toolkit.h"
#include "tree/tree.h"

namespace tarvel {

class FoldersAhead;

using tree::Node;

// What a size change tells the window, in twips: the outer frame's size, the client area's (the
// area below the menu bar, toolbar and status bar included) and the status bar's height.
struct WindowMetrics {
    int outerWidth = 0;
    int outerHeight = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int statusHeight = 0;
};

// A drop-down list from which an entry can only be chosen.
struct ComboBox {
    std::vector<std::string> entries;
    int listIndex = -1;  // the chosen entry, -1 for none
    std::string Text() const;
};

// The places and sizes the window opens with, in twips.
namespace layout {
constexpr int kClientWidth = 8655;
constexpr int kClientHeight = 7650;
constexpr int kToolbarHeight = 570;
constexpr int kButtonWidth = 750;
constexpr int kButtonHeight = 540;
constexpr int kStatusHeight = 315;
constexpr int kPanel1Width = 1600;
constexpr platform::TwipsRect kDriveList{60, 600, 735, 315};
constexpr platform::ControlLayout kOpening{{60, 960, 8535, 6315}, {840, 600, 7755, 315}, 4000};
}  // namespace layout

// The toolbar's buttons by number, and the menu's items in order.
enum ToolbarButton {
    kOnDiskButton = 1,
    kOpenButton,
    kSaveButton,
    kExpandButton,
    kFilesButton,
    kFindButton,
    kNextButton,
    kSeparatorButton,
    kStopButton,
    kClearButton
};

class Form1 {
public:
    // The text files are those that catalogues are saved to and opened from.
    Form1(platform::Toolkit& toolkit, platform::DriveLister& drives,
          platform::DirectoryLister& directory, platform::FileLister& files,
          platform::TextFiles& textFiles);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // --- Events the toolkit raises ---
    void Form_Load();
    void Form_Resize(const WindowMetrics& metrics);
    void Form_Unload();
    void Toolbar1_ButtonClick(int button);
    void MNfichierConnect_Click();
    void MNfichierOuvrir_Click();
    void MNfichierEnregistre_Click();
    void MNfichierDevelop_Click();
    void MNfichierEXE_Click();
    void MNfichierFind_Click();
    void MNfichierF3_Click();
    void MNfichierStop_Click();
    void MNfichierQuitter_Click();
    // The "*" key on a node: it and every node below it opened, down to that many levels (the
    // node's own included), under the busy pointer; its work is in disk/open_below.cpp. Stop does
    // not end it, as it ends no opening.
    void OpenEveryNodeBelow(const Node& top, uint32_t levels);
    // The nodes a walk passes over without reading or opening them between two pumps: a store of
    // millions passed over whole would keep the window from its events.
    static constexpr int kPassedBetweenPumps = 256;
    // The tree raises Expand and Collapse itself, through TV.Nodes.Events.

    // --- Folder reading (disk/folder_reading.cpp) ---
    void ConnectDrive();
    // The folder is the node of the directory lister's folder, when the caller knows it.
    void AddSubfolders(Node folder = Node());
    void ExploreNode(Node node);
    void TV_Expand(Node node);
    void TV_Collapse(Node node);
    void Directory_Change();

    // --- Catalogue files (catalogue/catalogue_commands.cpp) ---
    void SaveCatalogue();
    void OpenCatalogue();

    // --- Expand all and file listing (disk/expand_all.cpp, disk/file_listing.cpp) ---
    void ExpandAll();
    void ExploreEveryNode();  // Expand all's walk, in on-disk mode
    void ListAllFiles();
    void ListFiles(Node node);
    void ListFiles(Node node, std::string_view key);  // with the node's key, just made
    void FileFilter();                                // the File filter command

    // --- Search and node interactions (commands/search.cpp, commands/node_interactions.cpp) ---
    // The key codes and the shift state the tree's KeyDown carries.
    static constexpr int kKeyDelete = 46;
    static constexpr int kKeyF3 = 114;
    static constexpr int kShiftMask = 1;
    static constexpr int kCtrlMask = 2;
    static constexpr int kAltMask = 4;
    // Raised by the view; AfterLabelEdit is raised by the tree with the node that was edited.
    void TV_NodeClick(Node node);
    void TV_KeyDown(int keyCode, int shift);
    void TV_AfterLabelEdit(Node node);
    void Find(std::string_view prompt);
    void Next();
    void FindNext();
    void Stop();
    void Clear();
    void MarkPath(Node clicked);
    void DeleteSelected();

    // --- Services the procedures share ---
    void SetPanelText(int panel, std::string text);
    const std::string& PanelText(int panel) const { return panels_[platform::PanelSlot(panel)]; }
    void ShowNodeCount();  // panel 1: the node count followed by " Folders"
    // The busy pointer for as long as it stands: the hourglass (pointer 11) from its making, the
    // default pointer (0) back when it goes, also when a closed window or a node gone unwinds the
    // operation. One made inside another's leaves the hourglass to the outer one.
    class BusyPointer {
    public:
        explicit BusyPointer(Form1& form) : form_(form)
        {
            form_.SetPointer(platform::Pointer::Hourglass);
        }
        ~BusyPointer() { form_.SetPointer(platform::Pointer::Default); }
        BusyPointer(const BusyPointer&) = delete;
        BusyPointer& operator=(const BusyPointer&) = delete;

    private:
        Form1& form_;
    };
    void SetPathText(std::string text);
    const std::string& PathText() const { return TXTpath; }
    // Lets pending events run; unwinds the running operation when the window has closed.
    void Pump();
    bool Closed() const { return closed_; }

    // --- Controls ---
    tree::Tree TV;
    platform::DriveLister& Drive1;
    platform::DirectoryLister& Directory;
    platform::FileLister& File1;
    platform::CommonDialog CommonDialog1;
    ComboBox CBdrive;
    std::string TXTpath;
    platform::ControlLayout Layout = layout::kOpening;

    // --- Window state ---
    bool OnDiskMode = false;
    bool Running = false;
    std::string SearchText;
    int32_t SearchIndex = 0;
    std::optional<std::vector<Node>> PathNodes;  // exists from Load to Unload

private:
    // Runs one event's handler; a closing window or a node gone under it ends the handler
    // quietly, as every failure of the window's procedures does.
    template <typename Handler> void Event(Handler&& handler);
    std::string DriveRoot(const std::string& entry) const;
    // Adds the subfolders of the folder the directory lister points at (whose node the caller
    // may give), with no pump, and marks the folder's node read; with readNewUnderExplored, the
    // folders of the nodes it adds under an explored node are read too. Returns the lister's
    // entry count.
    int32_t ReadListedFolder(Node folder, bool readNewUnderExplored);
    // The keys of a folder's subfolders, written one after another: each ends where its end
    // says, with a separator, and begins where the one before ends.
    struct ListedKeys {
        std::string bytes;
        std::vector<size_t> ends;
    };
    void AddListedEntries(Node folder, const std::string& prefix, const ListedKeys& listed,
                          bool readNewUnderExplored);
    // ExploreNode; a walk that endsAtStop ends at the next child once Running has gone false,
    // unless the node has been expanded meanwhile.
    void Explore(Node node, bool endsAtStop);
    // Whether a Stop cuts the walk of the node short: there is such a walk, Running has gone
    // false, and the node is still there, not expanded.
    bool Cut(const Node* walked) const;
    // Explore's walk over the node's children; false when a Stop cut it short.
    bool ReadChildrenOf(const Node& node, const Node* cutWith);
    // A walk cut short leaves the node to be explored again.
    static void Unexplore(const Node& node);
    // What a wait for a listing read ahead came to: the folder is to be read now, or passed over
    // (the node went, or a command in a pump read it), or the walk of cutWith ends (a Stop).
    enum class Awaited { Ready, Passed, Stopped };
    // Waits, pumping, for the lister (the file lister's, with files) to have the node's folder;
    // Ready gives the key it asked with, valid until the tree next changes.
    Awaited AwaitFolder(const Node& node, bool files, const Node* cutWith, std::string_view& key);
    // Whether a walk still reads the node's folder: one not read yet, with a key to read it by.
    static bool FolderUnread(const Node& node);
    // How long the window waits for a listing read ahead before it pumps: a wait is a pump before
    // the folder is read, so that the window repaints and a Stop or a Clear arrives while a slow
    // link keeps the listing.
    static constexpr auto kPumpWhileWaiting = std::chrono::milliseconds(100);
    // Pumps while a worker reads the folder the opening of the node will set the lister to; false
    // when the node has gone meanwhile.
    bool AwaitOpening(const Node& node);
    // OpenEveryNodeBelow's work. First, in on-disk mode, what the openings read: the node and the
    // nodes below it above the deepest level are explored, in index order as Expand all explores
    // them, with their folders read ahead, and marked by slot in `explored`; then the openings,
    // which read nothing more.
    void ExploreEveryNodeBelow(const Node& top, uint32_t levels, std::vector<bool>& explored);
    void OpenInPreorder(const Node& top, uint32_t levels);
    // The walks in index order that explore nodes name the folders they will read to the
    // directory lister, and have the keys back from it, while this stands.
    class NamingFoldersAhead;
    void SetPointer(platform::Pointer pointer);  // for BusyPointer alone
    // The listers let go of the disk: the folders they hold open and all they have read ahead.
    // When the busy pointer goes off, and at Stop, Clear and the window's closing.
    void ReleaseDisk();
    // What the listers read ahead for the node's subtree, which is going, is dropped.
    void ForgetReadAhead(Node node);

    platform::Toolkit& toolkit_;
    platform::TextFiles& textFiles_;
    std::string panels_[2];
    bool closed_ = false;
    int busyDepth_ = 0;         // operations running under the busy pointer
    int walksNamingAhead_ = 0;  // exploring walks in index order: they name every folder ahead
    // The innermost walks naming folders ahead, for the folder and the file lister: the keys
    // they named are had back from them rather than made again.
    FoldersAhead* foldersNamed_ = nullptr;
    FoldersAhead* filesNamed_ = nullptr;
    // A folder's entries as keys, its key, a subfolder's name and the keys readied, kept for
    // their room from one read to the next.
    ListedKeys listedKeys_;
    std::string prefix_;
    std::string name_;
    std::vector<tree::ExpectedKey> expectedKeys_;
};

}  // namespace tarvel
