// The real window over a made-up disk, for the window tests: made fresh, shown and exposed. Its
// catalogues are real files, saved and opened through the system's text files.
#pragma once

#include <QTest>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "platform/catalogue_files/posix_text_files.h"
#include "support/fake_disk.h"

namespace tarvel::testing {

class WindowOverFakeDisk {
public:
    // Replaces the window, if any, by a new one over these folders and drive entries.
    void Open(std::vector<std::string> folders, std::vector<std::string> drives,
              platform::PathStyle style = platform::PathStyle::Windows)
    {
        window_.reset();
        disk_ = std::make_unique<FakeDisk>(style, std::move(folders));
        drives_ = std::make_unique<FakeDriveLister>(style, std::move(drives));
        directory_ = std::make_unique<FakeDirectoryLister>(*disk_);
        files_ = std::make_unique<FakeFileLister>(*disk_);
        window_ = std::make_unique<view::MainWindow>(*drives_, *directory_, *files_,
                                                     platform::SystemTextFiles());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void Close() { window_.reset(); }

    view::MainWindow& W() { return *window_; }
    Form1& F() { return window_->Form(); }
    FakeDisk& Disk() { return *disk_; }

    void ClickToolbarButton(int number)
    {
        auto* toolbar = window_->findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        QAction* action = toolbar->findChild<QAction*>(QStringLiteral("Button%1").arg(number));
        QTest::mouseClick(toolbar->widgetForAction(action), Qt::LeftButton);
    }

private:
    std::unique_ptr<FakeDisk> disk_;
    std::unique_ptr<FakeDriveLister> drives_;
    std::unique_ptr<FakeDirectoryLister> directory_;
    std::unique_ptr<FakeFileLister> files_;
    std::unique_ptr<view::MainWindow> window_;
};

}  // namespace tarvel::testing
