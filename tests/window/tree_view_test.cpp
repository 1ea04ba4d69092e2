// The tree's view as the user works it, offscreen: what opens a node (a node without children
// stays closed), what selects one (and so what Delete removes), and edits in place that change
// nothing.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/qt/main_window.h"
#include "app/qt/tree_model.h"
#include "window/window_over_fake_disk.h"

namespace tarvel::testing {

using view::MainWindow;
using view::TreeView;

class TreeViewTest : public QObject {
    Q_OBJECT

private:
    // C:\ read, its root opened and the files listed: C:\ > Windows (Fonts, System > Drivers,
    // notepad.exe), Program Files > App, Empty, and the Windows-1252 name été > Old > Mail >
    // Inbox.
    void OpenWindowOnDriveC()
    {
        window_.Open({"C:\\Windows\\Fonts", "C:\\Windows\\System\\Drivers",
                      "C:\\Program Files\\App", "C:\\Empty", "C:\\\xE9t\xE9\\Old\\Mail\\Inbox"},
                     {"c: [SYSTEM]", "d: [DATA]"});
        window_.Disk().AddFile("C:\\Windows\\notepad.exe");
        F().CBdrive.listIndex = 0;
        window_.ClickToolbarButton(kOnDiskButton);
        window_.ClickToolbarButton(kFilesButton);
        F().TV.Nodes.Item(1).SetExpanded(true);
        W().Model().Flush();
        QTRY_VERIFY(W().Tree()->hasFocus());
    }

    MainWindow& W() { return window_.W(); }
    Form1& F() { return window_.F(); }
    TreeView* Tree() { return W().Tree(); }
    Node NodeNamed(std::string_view text)
    {
        for (int32_t i = 1; i <= F().TV.Nodes.Count(); ++i)
            if (F().TV.Nodes.Item(i).Text() == text) return F().TV.Nodes.Item(i);
        return {};
    }
    QModelIndex RowOf(Node node) { return W().Model().IndexOf(node.Id()); }
    // A click of the user's on the node's row, which is shown.
    void Click(Node node)
    {
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          Tree()->visualRect(RowOf(node)).center());
    }
    QString Panel2() { return W().findChild<QLabel*>(QStringLiteral("SB.Panel2.Text"))->text(); }
    // The texts of the nodes the store raised Expand for, from now on.
    std::shared_ptr<std::vector<std::string>> RecordExpands()
    {
        auto expanded = std::make_shared<std::vector<std::string>>();
        auto previous = F().TV.Nodes.Events.Expand;
        F().TV.Nodes.Events.Expand = [expanded, previous](Node node) {
            expanded->emplace_back(node.Text());
            previous(node);
        };
        return expanded;
    }
    // Every node the view shows is open in the view exactly when it is in the store, and no node
    // without children is open in either. The view lays out the row of every node whose
    // ancestors are all open, and no other.
    QString ExpansionFault()
    {
        for (int32_t i = 1; i <= F().TV.Nodes.Count(); ++i) {
            const Node node = F().TV.Nodes.Item(i);
            const QModelIndex row = RowOf(node);
            const QString name = QString::fromLatin1(node.Text().data(), node.Text().size());
            if (row.isValid() && Tree()->isExpanded(row) != node.Expanded())
                return name + QStringLiteral(": the view and the store disagree");
            if (node.Expanded() && !node.Child())
                return name + QStringLiteral(": open without children");
            bool ancestorsOpen = true;
            for (Node up = node.Parent(); up; up = up.Parent()) ancestorsOpen &= up.Expanded();
            if (row.isValid() && Tree()->visualRect(row).isValid() != ancestorsOpen)
                return name + (ancestorsOpen ? QStringLiteral(": not laid out")
                                             : QStringLiteral(": laid out under a closed node"));
        }
        return {};
    }

    WindowOverFakeDisk window_;

private slots:
    void cleanup() { window_.Close(); }

    // --- Expanding a node without children changes nothing ---

    void aNodeWithoutChildrenStaysClosedWhateverKeyAsks_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expands");  // the nodes that raise Expand
        // The node whose opening pumps the window, or every node's: a folder being read pumps,
        // and the rows "*" has opened so far may be laid out there.
        QTest::addColumn<QString>("pumpsAt");
        QTest::newRow("+ on an empty folder")
            << "Empty" << int(Qt::Key_Plus) << QStringList() << QString();
        QTest::newRow("* on an empty folder")
            << "Empty" << int(Qt::Key_Asterisk) << QStringList() << QString();
        QTest::newRow("right arrow on an empty folder")
            << "Empty" << int(Qt::Key_Right) << QStringList() << QString();
        QTest::newRow("+ on a file")
            << "notepad.exe" << int(Qt::Key_Plus) << QStringList() << QString();
        QTest::newRow("* on a file")
            << "notepad.exe" << int(Qt::Key_Asterisk) << QStringList() << QString();
        // Windows opens and reads System's Drivers, so System opens too; Fonts and Drivers have
        // no children and stay closed.
        QTest::newRow("* on a folder")
            << "Windows" << int(Qt::Key_Asterisk) << QStringList{"Windows", "System"} << QString();
        QTest::newRow("* on a folder, pumping as each opens")
            << "Windows" << int(Qt::Key_Asterisk) << QStringList{"Windows", "System"}
            << "every node";
        QTest::newRow("* on a chain, pumping as its top opens")
            << "Old" << int(Qt::Key_Asterisk) << QStringList{"Old", "Mail"} << "Old";
    }

    void aNodeWithoutChildrenStaysClosedWhateverKeyAsks()
    {
        QFETCH(QString, node);
        QFETCH(int, key);
        QFETCH(QStringList, expands);
        QFETCH(QString, pumpsAt);
        OpenWindowOnDriveC();
        const Node target = NodeNamed(node.toStdString());
        QVERIFY(target);
        if (target.Parent()) target.Parent().SetExpanded(true);  // its row is shown
        W().Model().Flush();
        Click(target);
        QCOMPARE(Tree()->currentIndex(), RowOf(target));
        std::vector<int> images;
        for (int32_t i = 1; i <= F().TV.Nodes.Count(); ++i)
            images.push_back(F().TV.Nodes.Item(i).Image());
        QApplication::processEvents();  // the status bar shows what the setting up left there
        const QString panel2 = Panel2();
        const auto expanded = RecordExpands();
        if (!pumpsAt.isEmpty()) {
            auto previous = F().TV.Nodes.Events.Expand;
            F().TV.Nodes.Events.Expand = [previous, pumpsAt](Node opened) {
                previous(opened);
                if (pumpsAt == QStringLiteral("every node") ||
                    pumpsAt == QString::fromLatin1(opened.Text().data(), opened.Text().size()))
                    QApplication::processEvents();
            };
        }

        QTest::keyClick(Tree(), Qt::Key(key));
        QApplication::processEvents();
        QStringList raised;
        for (const std::string& text : *expanded) raised << QString::fromStdString(text);
        QCOMPARE(raised, expands);
        if (expands.isEmpty()) {
            QCOMPARE(Panel2(), panel2);
            QVERIFY(!target.Expanded());
            QVERIFY(!Tree()->isExpanded(RowOf(target)));
            for (int32_t i = 1; i <= static_cast<int32_t>(images.size()); ++i)
                QCOMPARE(F().TV.Nodes.Item(i).Image(), images[static_cast<size_t>(i - 1)]);
        }
        QCOMPARE(ExpansionFault(), QString());
    }

    // "*" opens its nodes in one operation: the hourglass stands from the first opening to the
    // last, and goes once they are done.
    void theStarKeyOpensItsNodesUnderOneHourglass()
    {
        OpenWindowOnDriveC();
        Click(NodeNamed("Windows"));
        auto shapes = std::make_shared<QList<Qt::CursorShape>>();
        auto previous = F().TV.Nodes.Events.Expand;
        F().TV.Nodes.Events.Expand = [this, shapes, previous](Node opened) {
            shapes->append(W().cursor().shape());
            previous(opened);
        };
        QTest::keyClick(Tree(), Qt::Key_Asterisk);
        QCOMPARE(*shapes, (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
        QCOMPARE(W().cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(ExpansionFault(), QString());
    }

    // A node opened while it had no children shows them once it has some, and only when it is
    // opened again.
    void aNodeThatGetsChildrenLaterOpensOnlyWhenAsked()
    {
        OpenWindowOnDriveC();
        const Node empty = NodeNamed("Empty");
        Click(empty);
        QTest::keyClick(Tree(), Qt::Key_Plus);
        window_.Disk().AddFile("C:\\Empty\\setup.exe");
        window_.ClickToolbarButton(kFilesButton);
        W().Model().Flush();
        QVERIFY(empty.Child());
        QVERIFY(!Tree()->isExpanded(RowOf(empty)));
        QCOMPARE(ExpansionFault(), QString());
        Click(empty);
        QTest::keyClick(Tree(), Qt::Key_Plus);
        QVERIFY(empty.Expanded());
        QVERIFY(Tree()->isExpanded(RowOf(empty)));
        QCOMPARE(empty.Image(), 2);
    }

    // --- Delete removes only a node somebody chose ---

    void aRowQtMakesCurrentWhenTheFocusComesBackIsNoSelection_data()
    {
        QTest::addColumn<QString>("away");
        QTest::newRow("the drive list") << "drive list";
        QTest::newRow("the path box") << "path box";
        QTest::newRow("a message box") << "message box";
    }

    void aRowQtMakesCurrentWhenTheFocusComesBackIsNoSelection()
    {
        QFETCH(QString, away);
        OpenWindowOnDriveC();
        QVERIFY(!Tree()->currentIndex().isValid());
        const int32_t count = F().TV.Nodes.Count();
        if (away == QStringLiteral("drive list")) {
            QTest::keyClick(Tree(), Qt::Key_Tab);
            QTRY_VERIFY(W().findChild<QWidget*>(QStringLiteral("CBdrive"))->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        } else if (away == QStringLiteral("path box")) {
            auto* pathBox = W().findChild<QLineEdit*>(QStringLiteral("TXTpath"));
            QTest::mouseClick(pathBox, Qt::LeftButton);
            QTRY_VERIFY(pathBox->hasFocus());
            QTest::keyClick(pathBox, Qt::Key_Tab);  // the tab order wraps round to the tree
        } else {
            QTimer::singleShot(50, &W(), [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Ok)->click();
            });
            W().MessageBox("Recherche termin\xC3\xA9"
                           "e",
                           platform::mb::Information);
            // The desktop gives the window back its activation; offscreen, nothing does.
            W().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&W()));
        }
        QTRY_VERIFY(Tree()->hasFocus());
        QTRY_VERIFY(Tree()->currentIndex().isValid());  // Qt made a row current on its own
        QVERIFY(!Tree()->selectionModel()->isSelected(Tree()->currentIndex()));
        QVERIFY(!F().TV.SelectedItem());
        QTest::keyClick(Tree(), Qt::Key_Delete);
        QCOMPARE(F().TV.Nodes.Count(), count);
    }

    void aClickAnArrowKeyOrASearchHitChoosesTheNodeThatDeleteRemoves_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a click") << "click"
                                 << "Program Files";
        QTest::newRow("the down arrow") << "down arrow"
                                        << "Windows";
        QTest::newRow("a search hit") << "search"
                                      << "App";
    }

    void aClickAnArrowKeyOrASearchHitChoosesTheNodeThatDeleteRemoves()
    {
        QFETCH(QString, how);
        QFETCH(QString, chosen);
        OpenWindowOnDriveC();
        if (how == QStringLiteral("click")) {
            Click(NodeNamed("Program Files"));
        } else if (how == QStringLiteral("down arrow")) {
            Click(F().TV.Nodes.Item(1));
            QTest::keyClick(Tree(), Qt::Key_Down);
        } else {
            F().SearchText = "APP";
            F().SearchIndex = 1;
            QTest::keyClick(Tree(), Qt::Key_F3);  // Next
        }
        const Node node = NodeNamed(chosen.toStdString());
        QCOMPARE(F().TV.SelectedItem(), node);
        QVERIFY(Tree()->selectionModel()->isSelected(RowOf(node)));
        const int32_t count = F().TV.Nodes.Count();
        QTest::keyClick(Tree(), Qt::Key_Delete);
        QVERIFY(!node);
        QVERIFY(F().TV.Nodes.Count() < count);

        // Qt makes a neighbour current: that is nobody's choice, and a second Delete removes nothing.
        QVERIFY(Tree()->currentIndex().isValid());
        QVERIFY(!F().TV.SelectedItem());
        const int32_t left = F().TV.Nodes.Count();
        QTest::keyClick(Tree(), Qt::Key_Delete);
        QCOMPARE(F().TV.Nodes.Count(), left);
    }

    // --- An edit that changes nothing keeps the node as it was ---

    void anEditThatChangesNothingKeepsTheNode_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("typed");  // empty: the text is left as shown
        QTest::addColumn<QString>("ending");
        const QString names[] = {QStringLiteral("Windows"), QString::fromUtf8("\xC3\xA9t\xC3\xA9")};
        for (const QString& name : names)
            for (const char* ending : {"a click elsewhere", "Return", "Escape"})
                QTest::addRow("%s, %s", qPrintable(name), ending)
                    << name << QString() << QString::fromLatin1(ending);
        QTest::newRow("typed again, a click elsewhere")
            << names[1] << names[1] << "a click elsewhere";
        QTest::newRow("changed, Escape") << names[0] << "Win"
                                         << "Escape";
    }

    void anEditThatChangesNothingKeepsTheNode()
    {
        QFETCH(QString, node);
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        OpenWindowOnDriveC();
        const Node edited = NodeNamed(node == QStringLiteral("Windows") ? "Windows" : "\xE9t\xE9");
        QVERIFY(edited);
        const std::string bytes(edited.Text());
        const std::string key(edited.Key());
        QVERIFY(!key.empty());
        int edits = 0;
        auto previous = F().TV.Nodes.Events.AfterLabelEdit;
        F().TV.Nodes.Events.AfterLabelEdit = [&](Node n) {
            ++edits;
            previous(n);
        };

        // A slow second click on the selected node opens the editor.
        Click(edited);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        Click(edited);
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = qobject_cast<QLineEdit*>(Tree()->indexWidget(RowOf(edited)))));
        QCOMPARE(editor->text(), node);
        if (!typed.isEmpty()) editor->setText(typed);
        if (ending == QStringLiteral("a click elsewhere")) {
            Click(NodeNamed("Program Files"));
        } else {
            QTest::keyClick(editor,
                            ending == QStringLiteral("Return") ? Qt::Key_Return : Qt::Key_Escape);
        }
        QTRY_VERIFY(!Tree()->indexWidget(RowOf(edited)));
        QApplication::processEvents();  // a commit comes by a queued call
        QCOMPARE(std::string(edited.Text()), bytes);
        QCOMPARE(std::string(edited.Key()), key);
        QCOMPARE(F().TV.Nodes.FindKey(key), edited);
        QCOMPARE(edits, 0);
    }

    // The counterpart: a changed text committed by a click elsewhere is an edit, which takes the key.
    void aChangedTextCommittedByAClickElsewhereRemovesTheKey()
    {
        OpenWindowOnDriveC();
        const Node edited = NodeNamed("Windows");
        Click(edited);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        Click(edited);
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = qobject_cast<QLineEdit*>(Tree()->indexWidget(RowOf(edited)))));
        editor->setText(QStringLiteral("Win"));
        Click(NodeNamed("Program Files"));
        QTRY_COMPARE(std::string(edited.Text()), std::string("Win"));
        QCOMPARE(std::string(edited.Key()), std::string());
    }
};

}  // namespace tarvel::testing

QTEST_MAIN(tarvel::testing::TreeViewTest)
#include "tree_view_test.moc"
