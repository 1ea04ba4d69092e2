// The toolkit half of the main window: the services Form1 asks of it (pumping events, the
// pointer, the message, input and file boxes, the status panels and the layout).
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <ctime>
#include <utility>

#include "app/qt/display_text.h"
#include "app/qt/drive_list.h"
#include "app/qt/file_dialog.h"
#include "app/qt/input_box.h"
#include "app/qt/main_window.h"
#include "app/qt/tree_model.h"
#include "app/qt/tree_view.h"

namespace tarvel::view {

namespace mb = platform::mb;

namespace {

// Events run at most this often during a long operation; Stop still ends it at the next item.
constexpr qint64 kPumpIntervalNs = 5'000'000;

// The coarse clock is a plain read of the kernel's last tick, a few nanoseconds: a walk pumps
// after each of a million nodes, and the precise clock would cost it a sixth of its time. Its
// resolution, a few milliseconds, is all the pump's interval needs.
qint64 CoarseNowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QMessageBox::Icon IconOf(int style)
{
    switch (style & 0x70) {
    case mb::Critical: return QMessageBox::Critical;
    case mb::Question: return QMessageBox::Question;
    case mb::Exclamation: return QMessageBox::Warning;
    case mb::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

void MainWindow::Pump()
{
    if (eventsRan_ && CoarseNowNs() - lastEventsNs_ < kPumpIntervalNs) return;
    model_->Flush();
    QCoreApplication::processEvents();
    lastEventsNs_ = CoarseNowNs();
    eventsRan_ = true;
}

void MainWindow::SetPointer(platform::Pointer pointer)
{
    if (pointer == platform::Pointer::Hourglass) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

int MainWindow::MessageBox(std::string_view text, int style)
{
    model_->Flush();
    const bool yesNo = (style & 0x7) == mb::YesNo;
    QMessageBox box(IconOf(style), kCaption, DisplayText(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes) return mb::AnswerYes;
    if (answer == QMessageBox::No) return mb::AnswerNo;
    return mb::AnswerOk;
}

bool MainWindow::ShowFileDialog(platform::FileDialogKind kind, platform::CommonDialog& dialog)
{
    model_->Flush();
    return view::ShowFileDialog(this, kind, dialog);
}

std::optional<std::string> MainWindow::InputBox(std::string_view prompt, std::string_view title)
{
    model_->Flush();
    view::InputBox box(DisplayText(prompt), title.empty() ? kCaption : DisplayText(title), this);
    const std::optional<QString> reply = box.Ask();
    if (!reply) return std::nullopt;
    return StoredText(*reply);
}

// A walk sets the count after every folder, and each change of a label's text reaches the status
// bar's layout and the window's accessibility: the labels take the last texts set when the events
// next run, which is also when they are next painted.
void MainWindow::PanelTextChanged(int panel, std::string_view text)
{
    const auto slot = static_cast<size_t>(platform::PanelSlot(panel));
    panelBytes_[slot].assign(text);
    panelSet_[slot] = true;
    if (panelsPosted_) return;
    panelsPosted_ = true;
    QMetaObject::invokeMethod(this, &MainWindow::ShowPanelTexts, Qt::QueuedConnection);
}

void MainWindow::ShowPanelTexts()
{
    panelsPosted_ = false;
    for (size_t slot = 0; slot < panelTexts_.size(); ++slot) {
        if (!std::exchange(panelSet_[slot], false)) continue;
        panelTexts_[slot]->setText(DisplayText(panelBytes_[slot]));
        if (slot == static_cast<size_t>(platform::PanelSlot(1))) FitStatusPanels();
    }
}

void MainWindow::PathTextChanged(std::string_view text) { pathBox_->setText(DisplayText(text)); }

void MainWindow::LayoutChanged(const platform::ControlLayout& placed)
{
    drives_->setGeometry(ToPixels(layout::kDriveList));
    tree_->setGeometry(ToPixels(placed.tree));
    pathBox_->setGeometry(ToPixels(placed.pathBox));
    panel2Width_ = placed.panel2Width;
    FitStatusPanels();
}

void MainWindow::CloseWindow() { close(); }

}  // namespace tarvel::view
