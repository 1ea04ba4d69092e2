// The whole program, closed by the user while one of its long loops runs or while a box that the
// loop opened is up. A test re-runs its own program as a child with --close-during and these
// arguments, and the child runs Tarvel's own start-up (RunTarvel) with a hook that starts the loop
// on a folder tree as the only drive and closes the window during the loop's Nth pump. What the
// child saw goes to its standard output, for the parent to check with the exit code.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/qt/application.h"
#include "app/qt/input_box.h"
#include "app/qt/main_window.h"

namespace tarvel::testing {

// What the child prints when it closes the window, and once the loop has returned.
constexpr const char* kClosedDuringTheLoop = "closed during the loop";
constexpr const char* kClosedWithTheBoxUp = "closed with the box up";
constexpr const char* kLoopEndedClosed = "the loop ended, the window closed";

// The loops a window can be closed in: OnDisk, the expansion of the drive's root, Expand all,
// Files, the search's walk; and the search's two boxes, its input box and its closing message.
constexpr const char* kClosingLoops[] = {"OnDisk", "expansion", "expand-all", "files", "find"};
constexpr const char* kClosingBoxes[] = {"find-input-box", "search-done-box"};

namespace closing {

inline void Say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Everything the loop needs read first, run as the buttons run it.
inline void Prepare(Form1& form, std::string_view loop)
{
    if (loop == "OnDisk") return;
    form.Toolbar1_ButtonClick(kOnDiskButton);
    if (loop == "expansion" || loop == "expand-all") return;
    form.MNfichierDevelop_Click();
    form.File1.SetPattern("*");
}

inline void StartLoop(Form1& form, std::string_view loop)
{
    if (loop == "OnDisk")
        form.Toolbar1_ButtonClick(kOnDiskButton);
    else if (loop == "expansion")
        form.TV.Nodes.Item(1).SetExpanded(true);
    else if (loop == "expand-all")
        form.MNfichierDevelop_Click();
    else if (loop == "files")
        form.Toolbar1_ButtonClick(kFilesButton);
    else
        form.Toolbar1_ButtonClick(kFindButton);
}

// Answers the search's input box with a text no node holds, so that the walk goes to the end.
inline bool AnswerInputBox(QWidget* modal)
{
    auto* box = qobject_cast<view::InputBox*>(modal);
    if (!box) return false;
    box->ReplyEdit()->setText(QStringLiteral("no such name"));
    box->accept();
    return true;
}

struct Run {
    std::string loop;
    long closeAt = 1;
    bool inLoop = false;
    long pumps = 0;
};

// Runs on every pass of the event loop, nested ones included: one pass per pump of the loop.
inline void Tick(view::MainWindow& window, Run& run)
{
    if (!run.inLoop || window.Form().Closed()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (run.loop == "find-input-box" || run.loop == "search-done-box") {
        const bool boxUp = run.loop == "find-input-box"
                               ? qobject_cast<view::InputBox*>(modal) != nullptr
                               : (!AnswerInputBox(modal) && qobject_cast<QMessageBox*>(modal));
        if (!boxUp) return;
        Say(kClosedWithTheBoxUp);
        window.close();
        return;
    }
    if (AnswerInputBox(modal)) return;
    if (++run.pumps != run.closeAt) return;
    Say(kClosedDuringTheLoop);
    window.close();
}

inline void Start(view::MainWindow& window, std::shared_ptr<Run> run)
{
    Form1& form = window.Form();
    Prepare(form, run->loop);
    // The loop starts in an event of its own, a while after the preparation's last pump, so that
    // its own first pump lets events run.
    QTimer::singleShot(20, &window, [&window, &form, run] {
        auto* ticks = new QTimer(&window);
        QObject::connect(ticks, &QTimer::timeout, &window, [&window, run] { Tick(window, *run); });
        ticks->start(0);
        run->inLoop = true;
        StartLoop(form, run->loop);
        run->inLoop = false;
        ticks->stop();
        if (form.Closed()) {
            Say(kLoopEndedClosed);
        } else {
            Say("the loop ended before the window was closed");
            window.close();
        }
    });
}

}  // namespace closing

// The child's side: argv[1] is --close-during, then the loop or box, the pump to close it in and
// the folder that stands as the only drive. Returns the program's exit code.
inline int RunClosingScenario(int argc, char** argv)
{
    if (argc < 5) return 2;
    auto run = std::make_shared<closing::Run>();
    run->loop = argv[2];
    run->closeAt = std::stol(argv[3]);
    const std::string drive = std::string(argv[4]) + '/';
    return view::RunTarvel(argc, argv, [run, drive](view::MainWindow& window) {
        window.Form().CBdrive.entries = {drive};
        window.Form().CBdrive.listIndex = 0;
        QTimer::singleShot(0, &window, [&window, run] { closing::Start(window, run); });
    });
}

}  // namespace tarvel::testing
