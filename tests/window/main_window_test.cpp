// The real Qt window, offscreen: how it opens, how it lays itself out, and OnDisk, expansion,
// the busy pointer, label editing and closing through its real model and view.
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <memory>

#include "app/qt/display_text.h"
#include "app/qt/drive_list.h"
#include "app/qt/input_box.h"
#include "app/qt/main_window.h"
#include "app/qt/tree_model.h"
#include "support/deep_chain.h"
#include "window/window_over_fake_disk.h"

namespace tarvel::testing {

using platform::PathStyle;
using view::MainWindow;

// Plays the user's part with synthetic clicks, keys and menu triggers, then compares the widgets,
// the view's model and the form's node store with one another. Clicks, triggers and modal boxes
// block the caller until they are done, so a test that wants something to happen in the middle
// schedules it with a timer beforehand. Nodes added to the store reach the model in batches, which
// is why tests call Flush or wait with a QTRY macro before reading rows. Folder reading runs one
// level ahead of what is open, and the node counts and indexes expected here follow from that.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // A fresh window over a small made-up disk, shown and laid out.
    void OpenWindow(std::vector<std::string> drives = {"c: [SYSTEM]", "d: [DATA]"})
    {
        window_.Open({"C:\\Windows\\Fonts", "C:\\Windows\\System\\Drivers",
                      "C:\\Program Files\\App", "D:\\Data"},
                     std::move(drives));
    }

    MainWindow& W() { return window_.W(); }
    Form1& F() { return window_.F(); }
    template <typename T> T* Find(const char* name)
    {
        // Null when no descendant has both this object name and this type, so a control that is
        // renamed or changes its class needs its new name or type in the calls too.
        return W().findChild<T*>(QLatin1String(name));
    }
    QRect Px(platform::TwipsRect r)
    {
        // Converts the width and height themselves rather than the right and bottom edges. Where a
        // value does not divide evenly into pixels the two ways can differ by one, so the layout
        // has to convert in this same way to compare equal.
        return {W().ToPixelsX(r.left), W().ToPixelsY(r.top), W().ToPixelsX(r.width),
                W().ToPixelsY(r.height)};
    }
    QModelIndex IndexOfKey(const std::string& key)
    {
        // The key is the folder's whole path with its closing separator, such as C:\Windows\, not
        // the label. A node whose label was edited in place has lost its key and cannot be found
        // this way.
        return W().Model().IndexOf(F().TV.Nodes.FindKey(key).Id());
    }
    int Unexplored()
    {
        // Counts the nodes whose tag is still None; opening a folder sets it to Explored. After
        // Expand all, zero means that it got through the whole store, and more than zero that it
        // was ended early. Nodes are numbered from 1, so the loop includes Count itself.
        int unexplored = 0;
        for (int32_t i = 1; i <= F().TV.Nodes.Count(); ++i)
            unexplored += F().TV.Nodes.Item(i).GetTag() == tree::Tag::None;
        return unexplored;
    }
    void ClickToolbarButton(int number) { window_.ClickToolbarButton(number); }

    // Runs the action on the next modal dialog of that kind once it shows, which may be after
    // the command has let events run for a while.
    template <typename Dialog, typename Action> void OnNextDialog(Action action)
    {
        // The window is the timer's parent, so a poll whose dialog does not show up goes away with
        // the window instead of running on into the next test.
        auto* poll = new QTimer(&W());
        poll->setInterval(5);
        // The action is captured by copy because this function has returned long before a tick
        // finds the dialog. The ticks arrive while the command pumps events, and then inside the
        // dialog's own event loop.
        connect(poll, &QTimer::timeout, &W(), [poll, action] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            // No modal widget, or one of another kind: leave the timer running and look again 5 ms
            // later.
            if (!dialog) return;
            // Stopped before the action, which may let events run: another tick would then act on
            // the dialog twice. The timer is deleted later, not here, because this code runs
            // inside its own signal.
            poll->stop();
            poll->deleteLater();
            action(dialog);
        });
        poll->start();
    }

    // Presses the button of the next message box; returns what it showed.
    std::shared_ptr<QString> AnswerMessageBox(QMessageBox::StandardButton button)
    {
        // The text is filled in after this function has returned, so the caller and the waiting
        // action share ownership of the string. Until a box has been answered it is empty; read it
        // after the command that raises the box.
        auto shown = std::make_shared<QString>();
        OnNextDialog<QMessageBox>([=](QMessageBox* box) {
            *shown = box->text();
            // The box must have the button that was asked for, as button() gives null for one it
            // does not show.
            box->button(button)->click();
        });
        return shown;
    }

    // Qt Test runs all the slots on one object, so this member outlives the single test. What
    // keeps the tests apart is the fresh Open in each test that needs a window and the Close in
    // cleanup.
    WindowOverFakeDisk window_;

private slots:
    // Runs after each test and each data row, also when a failed check has left the test early.
    // Some tests open no window at all, so Close has to cope with having nothing to close.
    void cleanup() { window_.Close(); }

    void opensCentredWithItsCaptionIconAndClientSize()
    {
        OpenWindow();
        QCOMPARE(W().windowTitle(), QStringLiteral("Tarvel"));
        QVERIFY(!W().windowIcon().isNull());
        // At 96 dots to the inch a pixel is 15 twips, so the client area is 8655 / 15 = 577 by
        // 7650 / 15 = 510 pixels.
        QCOMPARE(W().ClientArea()->size(), QSize(W().ToPixelsX(8655), W().ToPixelsY(7650)));
        // The menu bar is added on top of the client height instead of being taken out of it, and
        // the client area starts right below the bar.
        QCOMPARE(W().height(), W().ClientArea()->height() + W().menuBar()->height());
        QCOMPARE(W().ClientArea()->y(), W().menuBar()->height());
        const QPoint screenCentre = W().screen()->availableGeometry().center();
        // Halving an odd size or an odd screen can put the centre one pixel off in each direction,
        // hence the tolerance of 2 for both together.
        QVERIFY((W().frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    }

    void opensWithItsControlsWhereTheLayoutPutsThem()
    {
        OpenWindow();
        const int clientWidth = W().ClientArea()->width();
        const int clientHeight = W().ClientArea()->height();
        auto* toolbar = Find<QToolBar>("Toolbar1");
        auto* status = Find<QStatusBar>("SB");
        QCOMPARE(toolbar->geometry(), QRect(0, 0, clientWidth, W().ToPixelsY(570)));
        QCOMPARE(status->geometry(),
                 QRect(0, clientHeight - W().ToPixelsY(315), clientWidth, W().ToPixelsY(315)));
        QCOMPARE(Find<QComboBox>("CBdrive")->geometry(), Px({60, 600, 735, 315}));
        QCOMPARE(Find<QLineEdit>("TXTpath")->geometry(), Px({840, 600, 7755, 315}));
        // These are the resize rules applied to the opening size: the width is 8655 - 120 = 8535
        // and the height 7650 - 1020 - 315 = 6315. The tree thus ends at 7275, 60 twips above the
        // status bar at 7335.
        QCOMPARE(Find<QTreeView>("TV")->geometry(), Px({60, 960, 8535, 6315}));
        QCOMPARE(Find<QWidget>("SB.Panel1")->width(), W().ToPixelsX(1600));
        QCOMPARE(Find<QWidget>("SB.Panel2")->width(), W().ToPixelsX(8655 - 2000));
        QCOMPARE(Find<QLabel>("SB.Panel1.Text")->text(), QString());
        QCOMPARE(Find<QLabel>("SB.Panel2.Text")->text(), QString());
        // Panel texts hold paths and names, which plain text shows as they are, without taking
        // anything in them for markup.
        QCOMPARE(Find<QLabel>("SB.Panel1.Text")->textFormat(), Qt::PlainText);
        // The focus comes with the window's activation, which is an event, so this has to wait for
        // it. The key tests rely on the tree having it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(W().Tree()));
    }

    void toolbarHasItsTenButtonsInOrder()
    {
        OpenWindow();
        auto* toolbar = Find<QToolBar>("Toolbar1");
        const QStringList expected = {"OnDisk",   "Open",      "Save", "Expand", "Files",
                                      "Find ...", "Next (F3)", "-",    "Stop",   "Clear"};
        // The separator counts as a button, the eighth, so the numbers used for clicks run on
        // across it: Stop is 9 and Clear is 10.
        QStringList captions;
        for (QAction* action : toolbar->actions()) {
            captions << (action->isSeparator() ? QStringLiteral("-") : action->iconText());
            if (action->isSeparator()) continue;
            auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
            QVERIFY(button);
            QCOMPARE(button->size(), QSize(W().ToPixelsX(750), W().ToPixelsY(540)));
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QVERIFY(!action->icon().isNull());
            // The caption fits its button whole.
            QVERIFY(button->fontMetrics().horizontalAdvance(action->iconText()) <= button->width());
            // No button has a tooltip.
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
            // An action without a tooltip of its own lends its text to its button, so an absent
            // tooltip has to be arranged. sendEvent runs the handler before it returns, and a tip
            // would already be up at the next line.
            QApplication::sendEvent(button, &help);
            QVERIFY(!QToolTip::isVisible());
        }
        QCOMPARE(captions, expected);
    }

    void menuHasItsTenItemsInOrderWithoutShortcuts()
    {
        OpenWindow();
        const QList<QAction*> menus = W().menuBar()->actions();
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        const QStringList expected = {"OnDisk",
                                      "Open ...",
                                      "Enregistrer sous ...",
                                      "Save as ...",
                                      "File filter ...",
                                      "Find ...",
                                      "Next (F3)",
                                      "STOP",
                                      "-",
                                      "Exit"};
        QStringList captions;
        for (QAction* item : menus[0]->menu()->actions()) {
            captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
            // Even "Next (F3)" has its key in the caption alone. A real shortcut would work
            // wherever the focus is, whereas F3 has to act in the tree and leave the path box
            // alone.
            QVERIFY(item->shortcut().isEmpty());
        }
        QCOMPARE(captions, expected);
    }

    void driveListHoldsTheRootsWithTheSecondChosen_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<int>("chosen");
        // The drive entry's letter is capitalised, its label dropped and a backslash added: "c:
        // [SYSTEM]" becomes C:\. The chosen index counts from 0, so the second root is 1.
        QTest::newRow("three") << QStringList{"a:", "c: [SYSTEM]", "d: [DATA]"}
                               << QStringList{"A:\\", "C:\\", "D:\\"} << 1;
        // With a single drive there is no second one to choose, and the choice falls back to index
        // 0.
        QTest::newRow("one") << QStringList{"c: [SYSTEM]"} << QStringList{"C:\\"} << 0;
    }

    void driveListHoldsTheRootsWithTheSecondChosen()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, roots);
        QFETCH(int, chosen);
        std::vector<std::string> lister;
        for (const QString& entry : entries) lister.push_back(entry.toStdString());
        OpenWindow(lister);
        auto* combo = Find<QComboBox>("CBdrive");
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        QCOMPARE(shown, roots);
        QCOMPARE(combo->currentIndex(), chosen);
        QVERIFY(!combo->isEditable());
        QCOMPARE(Find<view::DriveList>("CBdrive")->ShownText(),
                 roots[chosen]);  // a drive root is its own name
    }

    void aDriveIsKnownByItsRootOrItsMountPointsLastName_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("name");
        // A root with nothing but the separator has no last name, so it is shown whole rather than
        // as an empty text.
        QTest::newRow("the root") << "/" << '/' << "/";
        QTest::newRow("a removable disk") << "/media/user/USBDISK/" << '/' << "USBDISK";
        QTest::newRow("a name with blanks") << "/mnt/Samsung T7/" << '/' << "Samsung T7";
        QTest::newRow("one folder down") << "/data/" << '/' << "data";
        // "C:\" stays whole as well, although "/data/" becomes "data": a drive letter is the start
        // of a root and not a folder name inside one.
        QTest::newRow("a Windows drive") << "C:\\" << '\\' << "C:\\";
    }

    void aDriveIsKnownByItsRootOrItsMountPointsLastName()
    {
        QFETCH(QString, root);
        QFETCH(char, separator);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(view::DriveName(root.toStdString(), separator)), name);
    }

    // Closed, the list shows the chosen drive's name, with its root as the tooltip; open, it shows
    // the full roots, wide enough to read, so that two disks of one name are told apart there.
    // OnDisk reads the full root.
    void driveListShowsNamesClosedAndFullRootsOpen()
    {
        const std::vector<std::string> roots = {"/", "/media/user/USBDISK/",
                                                "/mnt/backup/USBDISK/"};
        // Opened directly and not through OpenWindow, because the mount points need the Posix path
        // style and folders of their own.
        window_.Open({"/media/user/USBDISK/Photos", "/mnt/backup/USBDISK/Old"}, roots,
                     PathStyle::Posix);
        auto* list = Find<view::DriveList>("CBdrive");
        QCOMPARE(list->geometry(), Px({60, 600, 735, 315}));
        // A failed check in here leaves the lambda and not the test: the test is marked as failed
        // and goes on with its next step.
        const auto expectChosen = [&](int index, const QString& name) {
            QCOMPARE(list->currentIndex(), index);
            QCOMPARE(list->ShownText(), name);
            QCOMPARE(list->toolTip(), QString::fromStdString(roots[static_cast<size_t>(index)]));
            QCOMPARE(F().CBdrive.Text(), roots[static_cast<size_t>(index)]);
        };
        // Index 1 at opening, by the same rule of the second root. Its name is shared with index
        // 2, so the tooltip and the form's text are what tell the two apart.
        expectChosen(1, QStringLiteral("USBDISK"));

        list->showPopup();
        QAbstractItemView* open = list->view();
        QTRY_VERIFY(open->isVisible());
        for (int i = 0; i < list->count(); ++i) {
            const QModelIndex row = open->model()->index(i, 0);
            const QString root = QString::fromStdString(roots[static_cast<size_t>(i)]);
            QCOMPARE(row.data().toString(), root);
            QVERIFY(open->viewport()->width() >= open->fontMetrics().horizontalAdvance(root));
        }
        // The click goes to the popup's viewport, at the middle of row 0, and so takes the path by
        // which a user's choice closes the list and reaches the form.
        QTest::mouseClick(open->viewport(), Qt::LeftButton, Qt::NoModifier,
                          open->visualRect(open->model()->index(0, 0)).center());
        QTRY_VERIFY(!open->isVisible());
        expectChosen(0, QStringLiteral("/"));

        // With the list closed, Down moves the choice itself: from 0 to 1, then to 2, the second
        // disk named USBDISK.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        expectChosen(2, QStringLiteral("USBDISK"));
        ClickToolbarButton(kOnDiskButton);
        // The root node's key proves which disk was read. Had OnDisk used the shown name, both
        // disks would have been the same to it.
        QCOMPARE(std::string(F().TV.Nodes.Item(1).Key()), roots[2]);
        QVERIFY(F().TV.Nodes.FindKey("/mnt/backup/USBDISK/Old/"));
    }

    void resizingFollowsTheLayoutRules()
    {
        OpenWindow();
        // The menu bar's height is added so that exactly 600 pixels are left for the client area.
        W().resize(800, 600 + W().menuBar()->height());
        QTRY_COMPARE(W().ClientArea()->size(), QSize(800, 600));
        const int sw = W().ToTwipsX(800);
        const int sh = W().ToTwipsY(600);
        // Taken back from the bar as shown, so that s carries the same rounding to whole pixels
        // that the layout works with.
        const int s = W().ToTwipsY(Find<QStatusBar>("SB")->height());
        // At 15 twips to a pixel, 800 by 600 is 12000 by 9000 twips, which makes the tree 11880
        // wide and, above a bar of 315, 9000 - 1020 - 315 = 7665 high.
        QCOMPARE(F().Layout.tree, (platform::TwipsRect{60, 960, sw - 120, sh - 1020 - s}));
        QCOMPARE(Find<QTreeView>("TV")->geometry(), Px(F().Layout.tree));
        QCOMPARE(Find<QLineEdit>("TXTpath")->geometry(), Px({840, 600, sw - 900, 315}));
        QCOMPARE(Find<QWidget>("SB.Panel2")->width(), W().ToPixelsX(sw - 2000));
        QCOMPARE(Find<QToolBar>("Toolbar1")->width(), 800);
    }

    // Panel 1 keeps its 1600 twips and grows to show the whole count of a big disk; panel 2, the
    // path's, gives up the room, at the opening size and after a resize, and takes it back.
    void statusPanel1GrowsToShowTheWholeCount()
    {
        OpenWindow();
        auto* panel1 = Find<QWidget>("SB.Panel1");
        auto* panel2 = Find<QWidget>("SB.Panel2");
        auto* count = Find<QLabel>("SB.Panel1.Text");
        const int least = W().ToPixelsX(1600);
        const auto shownWhole = [&](const QString& text, int clientWidth) {
            QTRY_COMPARE(count->text(), text);
            // The sum of both panels is fixed by the client width, so whatever panel 1 gains must
            // come off panel 2. At 12000 twips of width it is 1600 + 10000 = 11600 however long
            // the count is.
            QTRY_COMPARE(panel1->width() + panel2->width(),
                         least + W().ToPixelsX(W().ToTwipsX(clientWidth) - 2000));
            QVERIFY(panel1->width() >= least);
            QVERIFY2(count->contentsRect().width() >= count->fontMetrics().horizontalAdvance(text),
                     qPrintable(text));
            // A label wide enough for its text would still be cut off if it reached past its
            // panel, so its right edge is checked too.
            QVERIFY(count->geometry().right() < panel1->width());
        };
        const int opening = W().ClientArea()->width();
        F().CBdrive.listIndex = 0;
        ClickToolbarButton(kOnDiskButton);
        shownWhole(QStringLiteral("3 Folders"), opening);
        QCOMPARE(panel1->width(), least);

        // A catalogue of 100,000 nodes, counted again by Expand all off line.
        AddChain(F().TV.Nodes, 100'000 - 3);
        F().OnDiskMode = false;
        ClickToolbarButton(kExpandButton);
        shownWhole(QStringLiteral("100000 Folders"), opening);
        F().SetPanelText(1, "10000000 Folders");  // the count of ten million nodes
        shownWhole(QStringLiteral("10000000 Folders"), opening);
        QVERIFY(panel1->width() > least);
        // Kept for comparison: a narrower window has to take its room from panel 2 and leave the
        // grown panel 1 alone.
        const int grown = panel1->width();

        W().resize(800, W().height());
        QTRY_COMPARE(W().ClientArea()->width(), 800);
        shownWhole(QStringLiteral("10000000 Folders"), 800);
        QCOMPARE(panel1->width(), grown);

        // Set up before the click, because Clear asks its question in a box that blocks until
        // someone answers.
        AnswerMessageBox(QMessageBox::Yes);
        ClickToolbarButton(kClearButton);
        // Running Expand all over the emptied store writes the count anew. The short "0 Folders"
        // is what lets panel 1 fall back to its least width.
        ClickToolbarButton(kExpandButton);
        shownWhole(QStringLiteral("0 Folders"), 800);
        QCOMPARE(panel1->width(), least);
    }

    // Below 5000 twips of height the tree keeps its size and reaches under the status bar, which
    // paints its own background over the tree's rows.
    void statusBarPaintsItsOwnBackgroundOverTheTreeOfALowWindow()
    {
        OpenWindow();
        F().CBdrive.listIndex = 0;
        ClickToolbarButton(kOnDiskButton);
        const int clientHeight = 200;  // outer height below 5000 twips
        W().resize(W().width(), clientHeight + W().menuBar()->height());
        QTRY_COMPARE(W().ClientArea()->height(), clientHeight);
        // The menu bar and the frame add a height that depends on the platform, so the limit of
        // 5000 twips is checked on the outer height actually reached.
        QVERIFY(W().ToTwipsY(W().frameGeometry().height()) <= 5000);
        auto* status = Find<QStatusBar>("SB");
        const QRect tree = W().Tree()->geometry();
        // The tree keeps its bottom edge at 7275 twips, 485 pixels at 15 twips each, far below a
        // client area of 200 pixels. Without this overlap the colour check would prove nothing.
        QVERIFY(tree.intersects(status->geometry()));  // the tree reaches under the bar
        const QImage shot = W().ClientArea()->grab().toImage();
        const QColor background = status->palette().color(QPalette::Window);
        // If the bar and the tree had the same background colour, tree rows showing through could
        // not be told from the bar.
        QVERIFY(background != W().Tree()->viewport()->palette().color(QPalette::Base));
        // Along the middle of the bar, past panel 2's short text and before the size grip.
        const int y = status->geometry().center().y();
        for (int x = W().ClientArea()->width() / 2; x < W().ClientArea()->width() * 3 / 4; x += 5)
            QCOMPARE(QColor(shot.pixel(x, y)), background);
    }

    void onDiskAndExpansionThroughTheRealView()
    {
        OpenWindow();
        auto* combo = Find<QComboBox>("CBdrive");
        // Changed on the widget and not in the form, to show that a choice in the real list
        // reaches the form's CBdrive.
        combo->setCurrentIndex(0);
        QCOMPARE(F().CBdrive.Text(), std::string("C:\\"));
        ClickToolbarButton(kOnDiskButton);
        auto& model = W().Model();
        QTRY_COMPARE(model.rowCount(), 1);
        const QModelIndex root = model.index(0, 0);
        QCOMPARE(model.data(root, Qt::DisplayRole).toString(), QStringLiteral("C:\\"));
        // Windows and Program Files are there although the root is still closed: OnDisk reads the
        // root's folder at once.
        QTRY_COMPARE(model.rowCount(root), 2);
        QTRY_COMPARE(Find<QLabel>("SB.Panel1.Text")->text(), QStringLiteral("3 Folders"));
        QTRY_COMPARE(Find<QLabel>("SB.Panel2.Text")->text(), QStringLiteral("On disk"));

        W().Tree()->expand(root);  // as a click on its expand button does
        const Node rootNode = F().TV.Nodes.Item(1);
        QCOMPARE(rootNode.GetTag(), tree::Tag::Explored);
        // Picture 2 belongs to an open folder and picture 1 to a closed one; the collapse at the
        // end must bring 1 back.
        QCOMPARE(rootNode.Image(), 2);
        QVERIFY(W().Tree()->isExpanded(root));
        // Windows has not been opened, yet it holds Fonts and System: opening the root reads the
        // folders of its children, so that each can show whether it opens.
        QTRY_COMPARE(model.rowCount(IndexOfKey("C:\\Windows\\")), 2);
        QTRY_COMPARE(Find<QLabel>("SB.Panel2.Text")->text(), QStringLiteral("Read On Disk Mode"));

        // A double-click opens a folder, through the store, and edits nothing.
        const QModelIndex windows = IndexOfKey("C:\\Windows\\");
        const QPoint onWindows = W().Tree()->visualRect(windows).center();
        QTest::mouseClick(W().Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, onWindows);
        QTest::mouseDClick(W().Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, onWindows);
        // The view delays an edit started by a click on a selected row by the double-click
        // interval, to see whether a second click follows. Checking earlier would miss an editor
        // that is still to come.
        QTest::qWait(QApplication::doubleClickInterval() + 100);  // no late edit either
        QVERIFY(F().TV.Nodes.FindKey("C:\\Windows\\").Expanded());
        QCOMPARE(F().TV.Nodes.FindKey("C:\\Windows\\").GetTag(), tree::Tag::Explored);
        QVERIFY(F().TV.Nodes.FindKey("C:\\Windows\\System\\Drivers\\"));
        // An open label editor would be a QLineEdit somewhere below the tree, so finding none
        // means that nothing is being edited.
        QVERIFY(!W().Tree()->findChild<QLineEdit*>());

        W().Tree()->collapse(root);
        QCOMPARE(rootNode.Image(), 1);
        QVERIFY(!rootNode.Expanded());
    }

    void expansionByTheStoreOpensTheViewOnceAndRaisesExpandOnce()
    {
        OpenWindow();
        F().CBdrive.listIndex = 0;
        F().ConnectDrive();
        int expands = 0;
        // The handler already in place does the form's work on an expansion, so the counting
        // wrapper keeps a copy and passes the node on to it.
        auto previous = F().TV.Nodes.Events.Expand;
        F().TV.Nodes.Events.Expand = [&](Node node) {
            ++expands;
            previous(node);
        };
        const Node root = F().TV.Nodes.Item(1);
        root.SetExpanded(true);
        // The store opens the row, and the view signals that opening in its turn. A count of 2
        // would mean that this echo was taken for a new expansion.
        QCOMPARE(expands, 1);
        QVERIFY(W().Tree()->isExpanded(W().Model().IndexOf(root.Id())));
        W().Tree()->expand(W().Model().IndexOf(root.Id()));  // already open: nothing new
        QCOMPARE(expands, 1);
    }

    void selectingFromTheStoreOpensNothingAndEnsureVisibleOpensTheAncestorsOnce()
    {
        OpenWindow();
        F().CBdrive.listIndex = 0;
        F().ConnectDrive();
        std::vector<std::string> expanded;
        auto previous = F().TV.Nodes.Events.Expand;
        F().TV.Nodes.Events.Expand = [&](Node node) {
            expanded.emplace_back(node.Text());
            previous(node);
        };
        const Node root = F().TV.Nodes.Item(1);
        // Opening and closing the root reads Fonts into the store and leaves its ancestors closed,
        // which is the state the test needs. The names recorded on the way are cleared before the
        // real check.
        root.SetExpanded(true);
        root.SetExpanded(false);
        expanded.clear();
        const Node fonts = F().TV.Nodes.FindKey("C:\\Windows\\Fonts\\");
        QVERIFY(fonts);
        fonts.SetSelected(true);
        W().Model().Flush();
        QCOMPARE(W().Tree()->currentIndex(), W().Model().IndexOf(fonts.Id()));
        // Making a row current in a tree view must not open its parents here: selection and
        // visibility are separate requests, and the second follows below.
        QVERIFY(expanded.empty());
        QVERIFY(!root.Expanded());
        fonts.EnsureVisible();
        // The order matters: the ancestors open from the root down, each raising Expand a single
        // time, and Fonts itself is not opened.
        QCOMPARE(expanded, (std::vector<std::string>{"C:\\", "Windows"}));
        QVERIFY(W().Tree()->isExpanded(W().Model().IndexOf(root.Id())));
    }

    void busyPointerShowsWhileTheDiskIsRead()
    {
        OpenWindow();
        F().CBdrive.listIndex = 0;
        Qt::CursorShape during = Qt::ArrowCursor;
        // A zero timer fires the next time events are processed, which is at a pump inside OnDisk.
        // If the command let no events run, the variable would keep the arrow and the check below
        // would fail.
        QTimer::singleShot(0, &W(), [&] { during = W().cursor().shape(); });
        ClickToolbarButton(kOnDiskButton);
        QCOMPARE(during, Qt::WaitCursor);
        QCOMPARE(W().cursor().shape(), Qt::ArrowCursor);
    }

    void stopButtonClearsRunningAndExitCloses()
    {
        OpenWindow();
        ClickToolbarButton(kStopButton);
        QVERIFY(!F().Running);
        AnswerMessageBox(QMessageBox::No);
        ClickToolbarButton(kClearButton);  // answered No: the click still sets Running
        QVERIFY(F().Running);
        QAction* exit = W().findChild<QAction*>(QStringLiteral("MNfichierQuitter"));
        // The menu action runs to its end inside trigger, so the window is already hidden and the
        // form closed on the next line.
        exit->trigger();
        QVERIFY(!W().isVisible());
        QVERIFY(F().Closed());
    }

    // Expand all lets the window's events run: a Stop clicked while it reads ends it, with the
    // pointer and panel 1 set back, and the menu item "Save as ..." then reads the rest.
    void expandAllStaysResponsiveAndStopEndsIt()
    {
        OpenWindow();
        for (int i = 0; i < 100; ++i)
            for (int k = 0; k < 100; ++k)
                window_.Disk().AddFolder("C:\\Big\\F" + std::to_string(i) + "\\G" +
                                         std::to_string(k));
        // This comes to 10108 folders. The 6 are Windows, Fonts, System, Drivers, Program Files
        // and App; D:\Data is on the other drive and does not count.
        const int32_t folders = 1 + 6 + 1 + 100 + 100 * 100;  // C:\ , the small tree, Big and below
        F().CBdrive.listIndex = 0;
        F().ConnectDrive();
        // Fires at the first pump of Expand all, far ahead of the end of the 10108 folders, so
        // that there is still something left to stop.
        QTimer::singleShot(0, &W(), [&] { ClickToolbarButton(kStopButton); });
        ClickToolbarButton(kExpandButton);
        QVERIFY(!F().Running);
        // Shows that Stop arrived in the middle of the work. Had everything been read already, the
        // checks after it would pass without testing the stop.
        QVERIFY(Unexplored() > 0);
        QCOMPARE(W().cursor().shape(), Qt::ArrowCursor);
        QTRY_COMPARE(Find<QLabel>("SB.Panel1.Text")->text(),
                     QStringLiteral("%1 Folders").arg(F().TV.Nodes.Count()));

        // Takes up the half-read store, without connecting the drive again. It must neither add a
        // folder twice nor skip one, and the exact total shows both.
        W().findChild<QAction*>(QStringLiteral("MNfichierDevelop"))->trigger();
        QCOMPARE(F().TV.Nodes.Count(), folders);
        QCOMPARE(Unexplored(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_COMPARE(Find<QLabel>("SB.Panel1.Text")->text(),
                     QStringLiteral("%1 Folders").arg(folders));
    }

    void closingDuringAReadEndsIt()
    {
        OpenWindow();
        F().CBdrive.listIndex = 0;
        // The window closes while OnDisk is still on the call stack. Closing hides it without
        // destroying it, so the form can still be read by the checks below until cleanup.
        QTimer::singleShot(0, &W(), [&] { W().close(); });
        ClickToolbarButton(kOnDiskButton);
        QVERIFY(F().Closed());
        QVERIFY(!W().isVisible());
        QCOMPARE(F().TV.Nodes.Count(), 3);  // the root's folder is read whole before the pump
        QCOMPARE(F().PanelText(2), std::string());  // and OnDisk went no further than that pump
    }

    void labelsAreEditedInPlaceWithF2()
    {
        OpenWindow();
        F().CBdrive.listIndex = 0;
        F().ConnectDrive();
        std::string edited;
        // Assigned without keeping what was there, unlike the Expand wrappers: this test looks at
        // the event alone. The test that clicks and then edits System leaves the handler as it is.
        F().TV.Nodes.Events.AfterLabelEdit = [&](Node node) { edited = node.Text(); };
        const QModelIndex root = W().Model().index(0, 0);
        W().Tree()->setCurrentIndex(root);
        QTest::keyClick(W().Tree(), Qt::Key_F2);
        // indexWidget also gives the editor open on a row; null would mean that F2 opened none.
        auto* editor = qobject_cast<QLineEdit*>(W().Tree()->indexWidget(root));
        QVERIFY(editor);
        editor->setText(QStringLiteral("Disque C"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(std::string(F().TV.Nodes.Item(1).Text()),
                     std::string("Disque C"));  // committed by a queued call
        QCOMPARE(edited, std::string("Disque C"));
        // A click on a selected label edits it, but a double-click must stay free for opening the
        // folder.
        QVERIFY(W().Tree()->editTriggers().testFlag(QAbstractItemView::SelectedClicked));
        QVERIFY(!W().Tree()->editTriggers().testFlag(QAbstractItemView::DoubleClicked));
    }

    // --- Search and node interactions through the real view ---

    // Types the reply into the next input box and accepts it.
    void AnswerInputBox(const QString& reply)
    {
        // The reply is captured by copy, because the box appears after this function has returned.
        OnNextDialog<view::InputBox>([=](view::InputBox* box) {
            box->ReplyEdit()->setText(reply);
            box->accept();
        });
    }

    // C:\ read from the fake disk, then opened: C:\, Windows, Program Files, Fonts, System, App.
    void OpenWindowOnDriveC(bool expandRoot)
    {
        OpenWindow();
        F().CBdrive.listIndex = 0;
        F().ConnectDrive();
        if (expandRoot) F().TV.Nodes.Item(1).SetExpanded(true);
        W().Model().Flush();
        QTRY_VERIFY(W().Tree()->hasFocus());
    }

    std::string SelectedText() { return std::string(F().TV.SelectedItem().Text()); }

    void findSelectsTheHitOpensItsAncestorsAndScrollsToIt()
    {
        OpenWindowOnDriveC(false);
        // Lower case on purpose: the search has to find "Program Files" regardless of case.
        AnswerInputBox(QStringLiteral("program"));
        ClickToolbarButton(kFindButton);
        QCOMPARE(SelectedText(), std::string("Program Files"));
        const QModelIndex hit = IndexOfKey("C:\\Program Files\\");
        QCOMPARE(W().Tree()->currentIndex(), hit);
        // The hit's parent was closed, and showing the hit opens it. That opening raises Expand
        // like any other, which is why the next folder level is in the store too.
        QVERIFY(W().Tree()->isExpanded(W().Model().index(0, 0)));
        QVERIFY(W().Tree()->viewport()->rect().contains(W().Tree()->visualRect(hit)));
        QVERIFY(F().TV.Nodes.FindKey("C:\\Windows\\Fonts\\"));  // the root was read on opening
        // Selecting the hit is no click: no path shown, no marks.
        QCOMPARE(Find<QLineEdit>("TXTpath")->text(), QString());
        QVERIFY(F().PathNodes->empty());

        // Readied before Next, since the box that ends the search blocks the trigger. No node
        // after Program Files contains "program", so this first Next already reaches the end.
        const auto shown = AnswerMessageBox(QMessageBox::Ok);
        QAction* next = W().findChild<QAction*>(QStringLiteral("MNfichierF3"));
        next->trigger();
        QCOMPARE(*shown, QString::fromUtf8("Recherche terminée"));
        // Back at 1, so that another Next searches again from the first node.
        QCOMPARE(F().SearchIndex, 1);
    }

    void f3InTheTreeActsAsNextWhateverTheShiftStateAndNowhereElse()
    {
        OpenWindowOnDriveC(true);
        F().SearchText = "S";
        // Traced from node 1: "C:\" has no s, then Windows (2), Program Files (3) and Fonts (4)
        // are hit, one per key press. The index then stands at 5, one past the last hit.
        F().SearchIndex = 1;
        QTest::keyClick(W().Tree(), Qt::Key_F3);
        QCOMPARE(SelectedText(), std::string("Windows"));
        QTest::keyClick(W().Tree(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(SelectedText(), std::string("Program Files"));
        QTest::keyClick(W().Tree(), Qt::Key_F3, Qt::ControlModifier);
        QCOMPARE(SelectedText(), std::string("Fonts"));
        QCOMPARE(F().SearchIndex, 5);

        auto* pathBox = Find<QLineEdit>("TXTpath");
        pathBox->setFocus();
        QTRY_VERIFY(pathBox->hasFocus());
        QTest::keyClick(pathBox, Qt::Key_F3);
        QTest::keyClick(&W(), Qt::Key_F3);
        // System, node 5, would be the next hit, so a key press that leaked through to the search
        // would have moved the index on.
        QCOMPARE(F().SearchIndex, 5);
    }

    void deleteInTheTreeRemovesTheSelectedNodeWhateverTheShiftState()
    {
        OpenWindowOnDriveC(true);
        QCOMPARE(F().TV.Nodes.Count(), 6);
        const auto deleteNode = [&](const char* key, Qt::KeyboardModifiers modifiers) {
            // The row has to be on screen to be clicked, so its ancestors are opened first; the
            // flush then gives the view the rows that this opening has read.
            F().TV.Nodes.FindKey(key).EnsureVisible();
            W().Model().Flush();
            QTest::mouseClick(W().Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              W().Tree()->visualRect(IndexOfKey(key)).center());
            QTest::keyClick(W().Tree(), Qt::Key_Delete, modifiers);
            QVERIFY(!F().TV.Nodes.FindKey(key));
        };
        deleteNode("C:\\Program Files\\App\\", Qt::NoModifier);
        deleteNode("C:\\Windows\\System\\", Qt::ShiftModifier);
        deleteNode("C:\\Windows\\Fonts\\", Qt::KeypadModifier);  // the keypad's Delete
        // Windows goes last because deleting a node takes its whole subtree with it, and the
        // children are to be deleted one by one first.
        deleteNode("C:\\Windows\\", Qt::ControlModifier);
        // From 6, App leaves 5; showing System opens Windows and reads Drivers, back to 6; System
        // goes together with Drivers, 4; Fonts, 3; Windows, 2. The root and Program Files remain.
        QCOMPARE(F().TV.Nodes.Count(), 2);
        QCOMPARE(W().Model().rowCount(W().Model().index(0, 0)), 1);
    }

    void clickMarksThePathAndAnEditInPlaceRemovesTheKeyAndTakesNoTreeKey()
    {
        OpenWindowOnDriveC(true);
        // Brings the row of System on screen for the click, and reads Drivers as the seventh node.
        W().Tree()->expand(IndexOfKey("C:\\Windows\\"));
        const QModelIndex system = IndexOfKey("C:\\Windows\\System\\");
        QTest::mouseClick(W().Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          W().Tree()->visualRect(system).center());
        // Two backslashes follow the drive because the root's label "C:\" already ends in one and
        // the parts are joined with another.
        QCOMPARE(Find<QLineEdit>("TXTpath")->text(), QStringLiteral("C:\\\\Windows\\System"));
        QCOMPARE(F().TV.Nodes.FindKey("C:\\").Image(), 4);
        QCOMPARE(F().TV.Nodes.FindKey("C:\\Windows\\").Image(), 4);
        QCOMPARE(F().PathNodes->size(), size_t(2));

        // F3 and Delete typed into the label go to the editor, not to the tree.
        F().SearchText = "S";
        // Arms the search, so that an F3 that reached the tree would find a hit and move the index
        // away from 1.
        F().SearchIndex = 1;
        QTest::keyClick(W().Tree(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(W().Tree()->indexWidget(system));
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        editor->setText(QStringLiteral("Sys32"));
        // With the cursor ahead of "Sys32", Delete takes the S and leaves "ys32". Had the tree
        // received the key, the node itself would have gone and the count would have dropped.
        editor->setCursorPosition(0);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_F3);
        QTest::keyClick(editor, Qt::Key_Return);
        // Fetched by its number, since the edit takes away the key by which it was found before.
        const Node edited = F().TV.Nodes.Item(5);
        QTRY_COMPARE(std::string(edited.Text()), std::string("ys32"));
        QCOMPARE(std::string(edited.Key()), std::string());
        QCOMPARE(F().TV.Nodes.Count(), 7);  // with Drivers, read when Windows was opened
        QCOMPARE(F().SearchIndex, 1);
        QVERIFY(F().TV.Nodes.FindKey("C:\\Windows\\"));
    }

    // Additions reach the view in one insert per run of siblings, and the model stays consistent
    // through additions, removals and a clear.
    void modelBatchesAdditionsAndStaysConsistent()
    {
        OpenWindow();
        auto& model = W().Model();
        // Checks the model's own consistency at each of its signals, so a wrong row range fails at
        // the change that caused it and not just in the counts below.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto& nodes = F().TV.Nodes;
        // Into a view that holds no row, one reset tells of everything.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        nodes.Add(tree::Relative::None(), 0, "F\\", "first", 1, 3);
        nodes.Add(tree::Relative::ByKey("F\\"), tree::tvwChild, std::nullopt, "inside", 5);
        QCOMPARE(model.rowCount(), 0);  // not told yet
        model.Flush();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 1);

        // Into a view that shows rows, one insert per run of new siblings.
        nodes.Add(tree::Relative::None(), 0, "R\\", "R\\", 1, 3);
        for (int i = 0; i < 1000; ++i)
            nodes.Add(tree::Relative::ByKey("R\\"), tree::tvwChild,
                      "R\\" + std::to_string(i) + "\\", std::to_string(i), 1, 3);
        nodes.Add(tree::Relative::ByKey("R\\7\\"), tree::tvwChild, std::nullopt, "deep", 5);
        QCOMPARE(model.rowCount(), 1);  // not told yet
        model.Flush();
        // Grouping by parent is what makes 1002 new nodes arrive in 3 signals; the view would
        // otherwise do its layout work for each node.
        QCOMPARE(inserted.count(), 3);  // the root, its thousand children, the one below 7
        QCOMPARE(reset.count(), 1);
        const QModelIndex r = model.index(1, 0);
        QCOMPARE(model.rowCount(r), 1000);
        W().Tree()->expand(r);

        nodes.Add(tree::Relative::ByKey("R\\"), tree::tvwChild, std::nullopt, "late", 5);
        nodes.Remove(5);  // the child "1": flushes "late" first
        // "late" made it 1001 children and the removal 1000 again, which puts "late" in the last
        // row, 999.
        QCOMPARE(model.rowCount(model.index(1, 0)), 1000);
        QCOMPARE(model.data(model.index(999, 0, model.index(1, 0)), Qt::DisplayRole).toString(),
                 QStringLiteral("late"));
        nodes.Clear();
        // Unlike additions, a clear shows in the model at once, without a flush.
        QCOMPARE(model.rowCount(), 0);
        nodes.Add(tree::Relative::None(), 0, std::nullopt, "again", 1);
        // No Flush call here: the model has to pass on the waiting node by itself once events run.
        QTRY_COMPARE(model.rowCount(), 1);
    }

    void messageBoxShowsTheStylesButtonsAndIcon_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("answer");
        QTest::newRow("information, OK")
            << 64 << int(QMessageBox::Ok) << int(QMessageBox::Information) << 1;
        // Style 36 has two rows so that both of its buttons are pressed: Yes answers 6 and No 7.
        // OK answers 1 whichever icon the box has.
        QTest::newRow("question, Yes")
            << 36 << int(QMessageBox::Yes) << int(QMessageBox::Question) << 6;
        QTest::newRow("question, No")
            << 36 << int(QMessageBox::No) << int(QMessageBox::Question) << 7;
        QTest::newRow("warning, OK")
            << 48 << int(QMessageBox::Ok) << int(QMessageBox::Warning) << 1;
    }

    void messageBoxShowsTheStylesButtonsAndIcon()
    {
        QFETCH(int, style);
        QFETCH(int, press);
        QFETCH(int, icon);
        QFETCH(int, answer);
        OpenWindow();
        QString title, text;
        int shownIcon = -1;
        // Fires inside the box's own event loop, while the call below is waiting. The title, text
        // and icon are copied out here because the box cannot be read once it is answered; the
        // captured locals are still alive then.
        QTimer::singleShot(0, &W(), [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            text = box->text();
            shownIcon = box->icon();
            box->button(QMessageBox::StandardButton(press))->click();
        });
        QCOMPARE(W().MessageBox("Delete <b>all</b> nodes ?", style), answer);
        QCOMPARE(title, QStringLiteral("Tarvel"));
        QCOMPARE(text, QStringLiteral("Delete <b>all</b> nodes ?"));
        QCOMPARE(shownIcon, icon);
    }

    void inputBoxTellsACancelFromAnEmptyReply()
    {
        OpenWindow();
        const auto answer = [&](bool accept, const QString& reply, QString* title,
                                QString* prompt) {
            // Copies everything, the two pointers included, because the lambda's parameters are
            // gone by the time the timer fires. The strings pointed to belong to the test and live
            // on.
            QTimer::singleShot(0, &W(), [=] {
                auto* box = qobject_cast<view::InputBox*>(QApplication::activeModalWidget());
                if (!box) return;
                *title = box->windowTitle();
                *prompt = box->PromptLabel()->text();
                box->ReplyEdit()->setText(reply);
                accept ? box->accept() : box->reject();
            });
        };
        QString title, prompt;
        // An accepted empty reply has to come back as an empty string, while a cancel gives no
        // value at all, even with something typed. Callers can then tell "nothing entered" from
        // "do nothing".
        answer(true, QString(), &title, &prompt);
        // The carriage returns in the prompt become line feeds on the label, and the empty second
        // argument leaves the program's name as the title.
        QCOMPARE(W().InputBox("Entrer\rs\xC3\xA9par\xC3\xA9\rExample", ""),
                 std::optional<std::string>(""));
        QCOMPARE(title, QStringLiteral("Tarvel"));
        QCOMPARE(prompt, QString::fromUtf8("Entrer\ns\xC3\xA9par\xC3\xA9\nExample"));
        answer(false, QStringLiteral("typed"), &title, &prompt);
        QCOMPARE(W().InputBox("Text to find :", ""), std::nullopt);
        answer(true, QString::fromUtf8("win \xC3\xA9"), &title, &prompt);
        QCOMPARE(W().InputBox("p", "Ancien filtre : *.exe"),
                 std::optional<std::string>("win \xC3\xA9"));
        QCOMPARE(title, QStringLiteral("Ancien filtre : *.exe"));
    }

    void textsShowAsUtf8OrWindows1252()
    {
        QCOMPARE(view::DisplayText("Windows"), QStringLiteral("Windows"));
        QCOMPARE(view::DisplayText("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
        // A lone E9 byte is not valid UTF-8, so it is read as Windows-1252, where it is é.
        QCOMPARE(view::DisplayText("\xE9t\xE9"), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
        // Bytes 80 and 9C tell Windows-1252 from Latin-1: the first reads them as the euro sign
        // and œ, the second as control characters.
        QCOMPARE(view::DisplayText("\x80 \x9C"), QString::fromUtf8("\xE2\x82\xAC \xC5\x93"));
        // The choice is made piece by piece and not for the whole text: the valid pair C3 A9 stays
        // one é, and just the stray E9 falls back. Falling back for the whole text would turn the
        // pair into two wrong letters.
        QCOMPARE(view::DisplayText("caf\xC3\xA9 \xE9"), QString::fromUtf8("caf\xC3\xA9 \xC3\xA9"));
        QCOMPARE(view::DisplayText("<b>x</b>"), QStringLiteral("<b>x</b>"));
    }

    void folderPicturesTreatPureRedAsTransparent()
    {
        OpenWindow();
        F().TV.Nodes.Add(tree::Relative::None(), 0, std::nullopt, "x", 1);
        W().Model().Flush();
        const auto picture =
            W().Model().data(W().Model().index(0, 0), Qt::DecorationRole).value<QIcon>();
        for (const qreal scale : {1.0, 2.0}) {  // the 16-pixel picture and the 32-pixel one
            const QImage image = picture.pixmap(QSize(16, 16), scale)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), QSize(16, 16) * scale);
            // The corner lies outside the folder's drawing, so it shows the background, which must
            // have become fully transparent.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            // Pixels with zero alpha are left out, as they may still carry red in their colour
            // bits. What counts is red that would be seen, even partly.
            bool anyPureRed = false;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    anyPureRed |= qAlpha(image.pixel(x, y)) != 0 &&
                                  (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
            QVERIFY(!anyPureRed);
        }
    }
};

}  // namespace tarvel::testing

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header, and it must come after
// the class.
QTEST_MAIN(tarvel::testing::MainWindowTest)
#include "main_window_test.moc"
