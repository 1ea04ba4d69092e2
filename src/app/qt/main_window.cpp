#include "app/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "app/qt/display_text.h"
#include "app/qt/drive_list.h"
#include "app/qt/picture_box.h"
#include "app/qt/tree_model.h"
#include "app/qt/tree_view.h"

namespace tarvel::view {

namespace mb = platform::mb;

namespace {

struct ToolbarEntry {
    int number;
    const char* caption;  // nullptr: the separator
    int picture;
};

constexpr ToolbarEntry kButtons[] = {
    {kOnDiskButton, "OnDisk", 1},  {kOpenButton, "Open", 2},       {kSaveButton, "Save", 3},
    {kExpandButton, "Expand", 4},  {kFilesButton, "Files", 5},     {kFindButton, "Find ...", 6},
    {kNextButton, "Next (F3)", 7}, {kSeparatorButton, nullptr, 0}, {kStopButton, "Stop", 8},
    {kClearButton, "Clear", 9},
};

// The captions must fit their 50-pixel buttons whole, whatever the desktop's font: the font is
// made smaller, half a point at a time, until the widest caption fits.
QFont CaptionFont(QFont font, int buttonWidth)
{
    if (font.pointSizeF() <= 0) return font;  // a font set in pixels is left as it is
    const auto widest = [&] {
        const QFontMetrics metrics(font);
        int width = 0;
        for (const ToolbarEntry& entry : kButtons)
            if (entry.caption)
                width =
                    std::max(width, metrics.horizontalAdvance(QString::fromUtf8(entry.caption)));
        return width;
    };
    constexpr int kMargin = 6;
    while (widest() > buttonWidth - kMargin && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

// The keys the tree's KeyDown takes, F3 and Delete (to Qt the keypad's Delete is the same key);
// 0 for any other key.
int TreeKeyCode(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_F3: return Form1::kKeyF3;
    case Qt::Key_Delete: return Form1::kKeyDelete;
    default: return 0;
    }
}

int ShiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? Form1::kShiftMask : 0) |
           (modifiers & Qt::ControlModifier ? Form1::kCtrlMask : 0) |
           (modifiers & Qt::AltModifier ? Form1::kAltMask : 0);
}

}  // namespace

MainWindow::MainWindow(platform::DriveLister& drives, platform::DirectoryLister& directory,
                       platform::FileLister& files, platform::TextFiles& textFiles, QWidget* parent)
    : QMainWindow(parent), form_(*this, drives, directory, files, textFiles)
{
    setWindowTitle(kCaption);
    setWindowIcon(pictures_.WindowIcon());
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client_);
    BuildMenu();
    BuildToolbar();
    drives_ = new DriveList(client_);
    drives_->setObjectName(QStringLiteral("CBdrive"));
    pathBox_ = new QLineEdit(client_);
    pathBox_->setObjectName(QStringLiteral("TXTpath"));
    BuildTree();
    BuildStatusBar();
    setTabOrder(tree_, drives_);
    setTabOrder(drives_, pathBox_);

    form_.Form_Load();
    ShowDrives();
    LayoutChanged(form_.Layout);
    PlaceAtOpening();
    client_->installEventFilter(this);
    tree_->setFocus();
}

MainWindow::~MainWindow()
{
    // The view goes before the model and Form1, so that nothing it does while it is destroyed
    // reaches either.
    delete tree_;
    delete model_;
}

// --- Building the window ----------------------------------------------------------------------

void MainWindow::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MNfichier"));
    const auto item = [&](const char* name, const char* caption, void (Form1::*command)()) {
        QAction* action = file->addAction(QString::fromUtf8(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, command] { (form_.*command)(); });
    };
    item("MNfichierConnect", "OnDisk", &Form1::MNfichierConnect_Click);
    item("MNfichierOuvrir", "Open ...", &Form1::MNfichierOuvrir_Click);
    item("MNfichierEnregistre", "Enregistrer sous ...", &Form1::MNfichierEnregistre_Click);
    item("MNfichierDevelop", "Save as ...", &Form1::MNfichierDevelop_Click);
    item("MNfichierEXE", "File filter ...", &Form1::MNfichierEXE_Click);
    item("MNfichierFind", "Find ...", &Form1::MNfichierFind_Click);
    item("MNfichierF3", "Next (F3)", &Form1::MNfichierF3_Click);
    item("MNfichierStop", "STOP", &Form1::MNfichierStop_Click);
    file->addSeparator()->setObjectName(QStringLiteral("MNfichier01"));
    item("MNfichierQuitter", "Exit", &Form1::MNfichierQuitter_Click);
}

void MainWindow::BuildToolbar()
{
    toolbar_ = new QToolBar(client_);
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setContentsMargins(0, 0, 0, 0);
    toolbar_->layout()->setSpacing(0);
    toolbar_->layout()->setContentsMargins(0, 0, 0, 0);
    toolbar_->setFont(CaptionFont(toolbar_->font(), ToPixelsX(layout::kButtonWidth)));
    for (const ToolbarEntry& entry : kButtons) {
        if (!entry.caption) {
            toolbar_->addSeparator()->setObjectName(QStringLiteral("Button8"));
            continue;
        }
        QAction* action =
            toolbar_->addAction(pictures_.Toolbar(entry.picture), QString::fromUtf8(entry.caption));
        action->setObjectName(QStringLiteral("Button%1").arg(entry.number));
        action->setIconText(action->text());  // kept whole: Qt drops a trailing "..." otherwise
        const int number = entry.number;
        connect(action, &QAction::triggered, this,
                [this, number] { form_.Toolbar1_ButtonClick(number); });
        QWidget* button = toolbar_->widgetForAction(action);
        button->setFixedSize(ToPixelsX(layout::kButtonWidth), ToPixelsY(layout::kButtonHeight));
        button->installEventFilter(this);  // no tooltips
    }
}

void MainWindow::BuildTree()
{
    tree_ = new TreeView(client_);
    tree_->setObjectName(QStringLiteral("TV"));
    model_ = new TreeModel(form_.TV.Nodes, pictures_);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setAnimated(false);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tree_->setExpandsOnDoubleClick(true);
    tree_->setIconSize(QSize(16, 16));

    // Every expansion, whoever starts it, goes through the store, which raises Expand once. The
    // store keeps a node without children closed ("+" or "*" on it): the view shows what it holds.
    // A row below the levels the view opens is closed again before the store hears of it. A row
    // the store has opened already ("*" shows all it opened at its end) tells it nothing: it is
    // passed over without the persistent index and the look-up that the other rows cost.
    const auto follow = [this](const QModelIndex& index, bool expanded) {
        const Node node = form_.TV.Nodes.Handle(model_->IdOf(index));
        if (!node) return;
        if (expanded && !model_->Openable(node.Id())) {
            tree_->setExpanded(index, false);
            return;
        }
        if (node.Expanded() == expanded) return;
        const QPersistentModelIndex shown(index);
        node.SetExpanded(expanded);
        if (node && shown.isValid() && tree_->isExpanded(shown) != node.Expanded())
            tree_->setExpanded(shown, node.Expanded());
    };
    connect(tree_, &QTreeView::expanded, this, [follow](const QModelIndex& i) { follow(i, true); });
    connect(tree_, &QTreeView::collapsed, this,
            [follow](const QModelIndex& i) { follow(i, false); });
    // The store's selected node is the row the view shows selected, or none.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = tree_->selectionModel()->selectedIndexes();
        form_.TV.Nodes.FollowSelection(selected.isEmpty() ? tree::kNoNodeId
                                                          : model_->IdOf(selected.front()));
    });
    connect(model_, &TreeModel::ExpandRequested, this,
            [this](const QModelIndex& index, bool expanded) {
                // While "*" opens nodes, the rows opened meanwhile wait to open with theirs at its
                // end.
                if (expanded && openingBelow_ > 0 && !tree_->isExpanded(index)) {
                    openedBelow_.push_back(form_.TV.Nodes.Handle(model_->IdOf(index)));
                    return;
                }
                tree_->setExpanded(index, expanded);
            });
    connect(tree_, &TreeView::OpenEveryRowBelowAsked, this, &MainWindow::OpenEveryNodeBelow);
    // A click on a node, not on its expand button; a selection made by the store raises nothing.
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        form_.TV_NodeClick(form_.TV.Nodes.Handle(model_->IdOf(index)));
    });
    tree_->installEventFilter(this);  // F3 and Delete
    connect(model_, &TreeModel::SelectRequested, tree_, &TreeView::SelectFromStore);
    connect(model_, &TreeModel::ScrollRequested, tree_,
            [this](const QModelIndex& index) { tree_->scrollTo(index); });
}

void MainWindow::BuildStatusBar()
{
    statusBar_ = new QStatusBar(client_);
    statusBar_->setObjectName(QStringLiteral("SB"));
    statusBar_->setFixedHeight(ToPixelsY(layout::kStatusHeight));
    // A window less than 5000 twips high leaves the tree as it was, reaching under the status
    // bar: the bar paints its own background over it.
    statusBar_->setAutoFillBackground(true);
    const QIcon pictures[2] = {pictures_.Toolbar(2), pictures_.BlankPage()};
    for (int i = 0; i < 2; ++i) {
        auto* panel = new QWidget(statusBar_);
        panel->setObjectName(QStringLiteral("SB.Panel%1").arg(i + 1));
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(3);
        auto* picture = new PictureBox(pictures[i], panel);
        picture->setObjectName(QStringLiteral("SB.Panel%1.Picture").arg(i + 1));
        auto* text = new QLabel(panel);
        text->setObjectName(QStringLiteral("SB.Panel%1.Text").arg(i + 1));
        text->setTextFormat(Qt::PlainText);
        row->addWidget(picture);
        row->addWidget(text, 1);
        statusBar_->addWidget(panel);
        panels_[static_cast<size_t>(i)] = panel;
        panelTexts_[static_cast<size_t>(i)] = text;
    }
    FitStatusPanels();
}

// The count of a big disk ("10000000 Folders") does not fit the 1600 twips sized for 32767 nodes.
// A read writes a new count after every folder, so panel 1 is measured again only when its text
// changes length: measured with every digit as wide as the widest, a count fits as long as it has
// as many digits.
void MainWindow::FitStatusPanels()
{
    const int least = ToPixelsX(layout::kPanel1Width);
    if (const qsizetype length = panelTexts_[0]->text().size(); length != fittedLength_) {
        fittedLength_ = length;
        panel1Width_ = std::max(least, Panel1Needs());
    }
    const auto fix = [](QWidget& panel, int width) {
        if (panel.minimumWidth() != width || panel.maximumWidth() != width)
            panel.setFixedWidth(width);
    };
    fix(*panels_[0], panel1Width_);
    fix(*panels_[1], std::max(0, ToPixelsX(panel2Width_) - (panel1Width_ - least)));
}

int MainWindow::Panel1Needs() const
{
    const QLabel& label = *panelTexts_[0];
    const QFontMetrics metrics(label.font());
    int widest = 0;
    QChar widestDigit(u'0');
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        if (const int advance = metrics.horizontalAdvance(QChar(digit)); advance > widest) {
            widest = advance;
            widestDigit = QChar(digit);
        }
    }
    QString widened = label.text();
    for (QChar& c : widened)
        if (c >= u'0' && c <= u'9') c = widestDigit;
    const int slack = metrics.horizontalAdvance(widened) - metrics.horizontalAdvance(label.text());
    return panels_[0]->layout()->sizeHint().width() + std::max(0, slack);
}

void MainWindow::ShowDrives()
{
    drives_->SetDrives(form_.CBdrive.entries, platform::Separator(form_.Drive1.Style()),
                       form_.CBdrive.listIndex);
    connect(drives_, &QComboBox::currentIndexChanged, this,
            [this](int index) { form_.CBdrive.listIndex = index; });
}

void MainWindow::PlaceAtOpening()
{
    // The client area below the menu bar opens at 8655 x 7650 twips.
    const QSize client(ToPixelsX(layout::kClientWidth), ToPixelsY(layout::kClientHeight));
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (centred_) return;
    // Centred on the screen once shown, when the frame around the window is known.
    centred_ = true;
    if (const QScreen* shownOn = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shownOn->availableGeometry().center());
        move(frame.topLeft());
    }
}

// --- Twips ----------------------------------------------------------------------------------

int MainWindow::ToPixelsX(int twips) const { return qRound(twips * logicalDpiX() / 1440.0); }
int MainWindow::ToPixelsY(int twips) const { return qRound(twips * logicalDpiY() / 1440.0); }
int MainWindow::ToTwipsX(int pixels) const { return qRound(pixels * 1440.0 / logicalDpiX()); }
int MainWindow::ToTwipsY(int pixels) const { return qRound(pixels * 1440.0 / logicalDpiY()); }

QRect MainWindow::ToPixels(const platform::TwipsRect& r) const
{
    return QRect(ToPixelsX(r.left), ToPixelsY(r.top), std::max(0, ToPixelsX(r.width)),
                 std::max(0, ToPixelsY(r.height)));
}

// --- Events ---------------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && qobject_cast<QToolButton*>(watched)) return true;
    if (watched == tree_ && event->type() == QEvent::KeyPress)
        return TreeKeyPressed(*static_cast<QKeyEvent*>(event));
    if (watched == client_ && event->type() == QEvent::Resize) ClientResized();
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::TreeKeyPressed(const QKeyEvent& key)
{
    // While a label is edited the editor has the focus: a key it passes on is not the tree's.
    if (!tree_->hasFocus()) return false;
    const int code = TreeKeyCode(key);
    if (code == 0) return false;
    form_.TV_KeyDown(code, ShiftState(key.modifiers()));
    return true;
}

// Rows the walk opens are opened together when it ends (ShowRowsOpenedBelow), also those a
// command in one of its pumps opens.
void MainWindow::OpenEveryNodeBelow(const QModelIndex& index)
{
    const Form1::BusyPointer busy(form_);
    struct Opening {
        int& depth;
        explicit Opening(int& d) : depth(d) { ++depth; }
        ~Opening() { --depth; }
    };
    {
        const Opening opening(openingBelow_);
        const Node top = form_.TV.Nodes.Handle(model_->IdOf(index));
        if (top) form_.OpenEveryNodeBelow(top, model_->LevelsOpenableFrom(top.Id()));
    }
    if (openingBelow_ == 0) ShowRowsOpenedBelow();
}

// Qt lays out every row it shows at each opening of a row it has laid out, and at the first
// events after an opening it left for later: rows opened one by one while the reads pump cost a
// pass over all of them each. Opened at once, they are laid out once.
void MainWindow::ShowRowsOpenedBelow()
{
    std::vector<Node> opened;
    opened.swap(openedBelow_);
    tree_->LayOutLater();
    for (const Node& node : opened)
        if (node && node.Expanded()) tree_->setExpanded(model_->IndexOf(node.Id()), true);
}

void MainWindow::ClientResized()
{
    // The toolbar and the status bar follow the top and bottom edges by themselves.
    const int width = client_->width();
    toolbar_->setGeometry(0, 0, width, ToPixelsY(layout::kToolbarHeight));
    statusBar_->setGeometry(0, client_->height() - statusBar_->height(), width,
                            statusBar_->height());
    const QSize outer = frameGeometry().size();
    form_.Form_Resize({ToTwipsX(outer.width()), ToTwipsY(outer.height()), ToTwipsX(width),
                       ToTwipsY(client_->height()), ToTwipsY(statusBar_->height())});
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    form_.Form_Unload();
    event->accept();
}

}  // namespace tarvel::view
