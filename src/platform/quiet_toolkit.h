// A toolkit with no window: for driving Form1 over a real disk without a display (benchmarks,
// tests). Pumps let nothing run, boxes answer as if cancelled, and nothing is shown.
#pragma once

#include "platform/toolkit.h"

namespace tarvel::platform {

class QuietToolkit : public Toolkit {
public:
    void Pump() override { ++pumps; }
    void SetPointer(Pointer) override {}
    int MessageBox(std::string_view, int) override { return mb::AnswerOk; }
    std::optional<std::string> InputBox(std::string_view, std::string_view) override { return std::nullopt; }
    void PanelTextChanged(int, std::string_view) override {}
    void PathTextChanged(std::string_view) override {}
    void LayoutChanged(const ControlLayout&) override {}
    void CloseWindow() override {}

    long long pumps = 0;
};

}  // namespace tarvel::platform
