// The services the window's logic asks of its windowing toolkit: the seam between the headless
// Form1 and whatever shows it (the Qt window, or a script in the tests).
//
// Form1 calls down into the toolkit; the toolkit calls up into Form1 only through Form1's event
// entry points (Form_Load, Form_Resize, Toolbar1_ButtonClick, the menu items, the tree's events),
// either from its own event loop or from inside Pump(). So every handler of Form1 may run nested
// inside a long operation's Pump().
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/common_dialog.h"

namespace tarvel::platform {

// A rectangle in twips (1/1440 inch), relative to the top left of the client area.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// Where the layout rules put the movable controls.
struct ControlLayout {
    TwipsRect tree;
    TwipsRect pathBox;
    int panel2Width = 0;
    bool operator==(const ControlLayout&) const = default;
};

// The mouse pointers the window uses, by their platform numbers.
enum class Pointer { Default = 0, Hourglass = 11 };

// Message-box styles and answers, by their platform numbers.
namespace mb {
constexpr int OkOnly = 0;
constexpr int YesNo = 4;
constexpr int Critical = 16;
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;
constexpr int AnswerOk = 1;
constexpr int AnswerYes = 6;
constexpr int AnswerNo = 7;
}  // namespace mb

// The status bar's two panels are numbered 1 and 2; what keeps one text per panel keeps them in
// slots 0 and 1.
constexpr int PanelSlot(int panel) { return panel == 1 ? 0 : 1; }

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // Lets pending window events run; may return at once when it ran a moment ago.
    virtual void Pump() = 0;
    virtual void SetPointer(Pointer pointer) = 0;
    // Modal; caption "Tarvel". Returns the answer's number (mb::AnswerOk, AnswerYes, AnswerNo).
    virtual int MessageBox(std::string_view text, int style) = 0;
    // Modal single-line box that starts empty; an empty title shows "Tarvel". Returns no value
    // when the user cancelled, so that a cancel can be told from an empty reply.
    virtual std::optional<std::string> InputBox(std::string_view prompt,
                                                std::string_view title) = 0;

    // Modal; shows the dialog as set. On a choice, sets FileName and FileTitle and returns true;
    // a cancel returns false and leaves them as they were.
    virtual bool ShowFileDialog(FileDialogKind kind, CommonDialog& dialog) = 0;

    // The window shows what Form1 holds: these tell the view that something changed.
    virtual void PanelTextChanged(int panel, std::string_view text) = 0;
    virtual void PathTextChanged(std::string_view text) = 0;
    virtual void LayoutChanged(const ControlLayout& layout) = 0;

    // Closes the window as its close button does; the toolkit then raises Form_Unload.
    virtual void CloseWindow() = 0;
};

}  // namespace tarvel::platform
