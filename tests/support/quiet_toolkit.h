// A toolkit with no window: for driving Form1 over a real disk without a display (benchmarks,
// tests). Pumps let nothing run, boxes answer as if cancelled, the file dialog answers fileAnswer
// (cancelled when empty), and nothing is shown.
#pragma once

#include "platform/toolkit.h"

namespace tarvel::testing {

class QuietToolkit : public platform::Toolkit {
public:
    void Pump() override { ++pumps; }
    void SetPointer(platform::Pointer) override {}
    int MessageBox(std::string_view, int) override { return platform::mb::AnswerOk; }
    std::optional<std::string> InputBox(std::string_view, std::string_view) override
    {
        return std::nullopt;
    }
    bool ShowFileDialog(platform::FileDialogKind, platform::CommonDialog& dialog) override
    {
        if (fileAnswer.empty()) return false;
        dialog.FileName = fileAnswer;
        dialog.FileTitle = fileAnswer.substr(fileAnswer.rfind('/') + 1);
        return true;
    }
    void PanelTextChanged(int, std::string_view) override {}
    void PathTextChanged(std::string_view) override {}
    void LayoutChanged(const platform::ControlLayout&) override {}
    void CloseWindow() override {}

    long long pumps = 0;
    std::string fileAnswer;
};

}  // namespace tarvel::testing
