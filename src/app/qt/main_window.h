// The Qt window over the headless Form1: it shows what Form1 holds, forwards the user's events
// to it, and offers it the toolkit's services (pump, pointer, message and input boxes), which
// main_window_toolkit.cpp holds.
//
// The client area is one widget below the menu bar that holds the toolbar at its top, the status
// bar at its bottom and the controls in between, placed by Form1's layout rules in twips.
#pragma once

#include <QMainWindow>
#include <array>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/qt/pictures.h"
#include "app/qt/tree_view.h"
#include "platform/toolkit.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;

namespace tarvel::view {

// The window's caption, and that of the boxes it shows.
inline const QString kCaption = QStringLiteral("Tarvel");

class DriveList;
class TreeModel;

class MainWindow : public QMainWindow, public platform::Toolkit {
    Q_OBJECT

public:
    MainWindow(platform::DriveLister& drives, platform::DirectoryLister& directory,
               platform::FileLister& files, platform::TextFiles& textFiles,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    Form1& Form() { return form_; }
    TreeModel& Model() { return *model_; }
    TreeView* Tree() const { return tree_; }
    QWidget* ClientArea() const { return client_; }
    // Twips in the screen's logical dots per inch: 15 a pixel at 96.
    int ToPixelsX(int twips) const;
    int ToPixelsY(int twips) const;
    int ToTwipsX(int pixels) const;
    int ToTwipsY(int pixels) const;

    // Toolkit
    void Pump() override;
    void SetPointer(platform::Pointer pointer) override;
    int MessageBox(std::string_view text, int style) override;
    std::optional<std::string> InputBox(std::string_view prompt, std::string_view title) override;
    bool ShowFileDialog(platform::FileDialogKind kind, platform::CommonDialog& dialog) override;
    void PanelTextChanged(int panel, std::string_view text) override;
    void PathTextChanged(std::string_view text) override;
    void LayoutChanged(const platform::ControlLayout& layout) override;
    void CloseWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildToolbar();
    void BuildStatusBar();
    void BuildTree();
    void ShowDrives();
    void ClientResized();
    // Panel 1 is 1600 twips wide, or as wide as its whole text needs; panel 2 gives up what it
    // takes beyond them.
    void FitStatusPanels();
    // The "*" key: the node and every node below it open, down to the deepest level the view
    // opens, by Form1, which reads the folders below before it opens the nodes.
    void OpenEveryNodeBelow(const QModelIndex& index);
    // Opens the rows of the nodes "*" opened, together.
    void ShowRowsOpenedBelow();
    // Shows the panels' texts set since they were last shown.
    void ShowPanelTexts();
    // The width panel 1 needs for its text, in pixels.
    int Panel1Needs() const;
    // F3 and Delete go to the tree's KeyDown; true when the key was taken.
    bool TreeKeyPressed(const QKeyEvent& key);
    void PlaceAtOpening();
    QRect ToPixels(const platform::TwipsRect& rect) const;

    Pictures pictures_;
    Form1 form_;
    TreeModel* model_ = nullptr;
    QWidget* client_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    DriveList* drives_ = nullptr;
    QLineEdit* pathBox_ = nullptr;
    TreeView* tree_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::array<QWidget*, 2> panels_{};
    std::array<QLabel*, 2> panelTexts_{};
    std::array<std::string, 2> panelBytes_;           // the texts last set, shown or not yet
    std::array<bool, 2> panelSet_{};                  // set since last shown
    bool panelsPosted_ = false;                       // their showing waits for the next events
    int panel2Width_ = layout::kOpening.panel2Width;  // in twips, as the layout rules set it
    int panel1Width_ = 0;                             // in pixels, as fitted to its text
    qsizetype fittedLength_ = -1;                     // of the text panel 1 was fitted to
    qint64 lastEventsNs_ = 0;  // when the last pump let events run, on the coarse clock
    bool eventsRan_ = false;
    bool centred_ = false;
    int openingBelow_ = 0;           // "*" walks under way, nested in each other's pumps
    std::vector<Node> openedBelow_;  // the nodes they opened, whose rows wait
};

}  // namespace tarvel::view
