/*
 * Turns each call from the window into a log line, so a test can check the order of boxes, pointer
 * changes and pumps together. Boxes and file dialogs log first, then take an answer from the front
 * of their queue, with a fixed result once it is empty. Pump also runs the actions stored under
 * its number.
 */
#include "support/scripted_toolkit.h"

namespace tarvel::testing {

std::vector<std::string> ScriptedToolkit::Lines(const std::string& prefix) const
{
    std::vector<std::string> lines;
    for (const auto& line : log)
        if (line.starts_with(prefix)) lines.push_back(line);
    return lines;
}

void ScriptedToolkit::Pump()
{
    // Counted before the lookup: DuringPump(1) called while pumps is 0 stores under 1, which the
    // next pump then finds.
    ++pumps;
    log.push_back("pump");
    const auto due = actions_.find(pumps);
    if (due == actions_.end()) return;
    // Taken out of the map before running, since an action may call DuringPump or pump again,
    // which can change the map during the loop.
    auto actions = std::move(due->second);
    actions_.erase(due);
    for (auto& action : actions) action();
}

void ScriptedToolkit::SetPointer(platform::Pointer pointer)
{
    log.push_back("pointer " + std::to_string(static_cast<int>(pointer)));
}

int ScriptedToolkit::MessageBox(std::string_view text, int style)
{
    log.push_back("message " + std::to_string(style) + " " + std::string(text));
    if (messageAnswers.empty()) return platform::mb::AnswerOk;
    const int answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedToolkit::InputBox(std::string_view prompt,
                                                     std::string_view title)
{
    log.push_back("input " + std::string(prompt) + "|" + std::string(title));
    if (inputAnswers.empty()) return std::nullopt;
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

bool ScriptedToolkit::ShowFileDialog(platform::FileDialogKind kind, platform::CommonDialog& dialog)
{
    const bool save = kind == platform::FileDialogKind::Save;
    log.push_back(std::string("dialog ") + (save ? "save " : "open ") + dialog.Filter);
    dialogsShown.push_back(dialog);
    if (fileAnswers.empty()) return false;
    const std::optional<std::string> answer = fileAnswers.front();
    fileAnswers.pop_front();
    if (!answer) return false;
    dialog.FileName = *answer;
    // Without a separator, npos + 1 wraps to 0 and the whole name is kept; "C:\TV\a.TV" gives
    // "a.TV".
    dialog.FileTitle = answer->substr(answer->find_last_of("/\\") + 1);
    return true;
}

void ScriptedToolkit::PanelTextChanged(int panel, std::string_view text)
{
    log.push_back("panel " + std::to_string(panel) + " " + std::string(text));
}

void ScriptedToolkit::PathTextChanged(std::string_view text)
{
    log.push_back("path " + std::string(text));
}

void ScriptedToolkit::LayoutChanged(const platform::ControlLayout& layout)
{
    log.push_back("layout");
    lastLayout = layout;
}

void ScriptedToolkit::CloseWindow()
{
    log.push_back("close");
    if (onClose) onClose();
}

}  // namespace tarvel::testing
