// A toolkit for the scenario tests: records what the window asks of it, in order, answers the
// message and input boxes from a script, and runs test actions from inside a given pump, the way
// a user's click arrives while a long operation lets events run.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace tarvel::testing {

class ScriptedToolkit : public platform::Toolkit {
public:
    // Everything the window did, one line each: "pointer 11", "panel 2 On disk", "pump",
    // "message 64 Recherche terminée", "input Text to find : |", "path C:\", "layout", "close",
    // "dialog save Fichiers TV|*.TV" (the kind and the filter of a file dialog).
    std::vector<std::string> log;
    int pumps = 0;
    std::optional<platform::ControlLayout> lastLayout;

    // Runs the action from inside the n-th pump from now (1: the next one).
    void DuringPump(int n, std::function<void()> action)
    {
        actions_[pumps + n].push_back(std::move(action));
    }
    // Answers for the next boxes, in order; a message box with no scripted answer gets OK.
    std::deque<int> messageAnswers;
    std::deque<std::optional<std::string>> inputAnswers;
    // The file dialog's answers: a full file name, or no value for a cancel (also when none is
    // left). The dialog's settings as each use found them are kept in dialogsShown.
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<platform::CommonDialog> dialogsShown;
    std::function<void()> onClose;  // what closing the window raises (the test binds Form_Unload)

    // Log lines that start with the prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const;

    void Pump() override;
    void SetPointer(platform::Pointer pointer) override;
    int MessageBox(std::string_view text, int style) override;
    std::optional<std::string> InputBox(std::string_view prompt, std::string_view title) override;
    bool ShowFileDialog(platform::FileDialogKind kind, platform::CommonDialog& dialog) override;
    void PanelTextChanged(int panel, std::string_view text) override;
    void PathTextChanged(std::string_view text) override;
    void LayoutChanged(const platform::ControlLayout& layout) override;
    void CloseWindow() override;

private:
    std::map<int, std::vector<std::function<void()>>> actions_;
};

}  // namespace tarvel::testing
