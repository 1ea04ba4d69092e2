// The catalogue commands through the real window, offscreen: the real QFileDialog answered as a
// user would (a name typed, Enter), the file written, and a catalogue opened and shown.
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <functional>
#include <memory>

#include "app/qt/file_dialog.h"
#include "app/qt/main_window.h"
#include "app/qt/tree_model.h"
#include "window/window_over_fake_disk.h"

namespace tarvel::testing {

using platform::PathStyle;
using view::MainWindow;

// Drives the save and open commands by clicking the toolbar of a window set over a fake disk,
// while the file dialog is Qt's own and the catalogues are real files in a temporary folder. The
// click returns only once the modal dialog has closed, so each test arms AnswerFileDialog() first
// and then clicks. Values seen inside the dialog are carried out through locals captured by
// reference and checked after the click. One window holder serves all the tests, and cleanup()
// closes it between them.
class CatalogueDialogTest : public QObject {
    Q_OBJECT

private:
    void OpenWindow() { window_.Open({"C:\\Data\\Old", "C:\\Temp"}, {"c:"}); }
    void ClickToolbarButton(int number) { window_.ClickToolbarButton(number); }

    // Once the file dialog is up: looks at it, then types the name and presses Enter (or Escape
    // for an empty name).
    void AnswerFileDialog(const QString& name, std::function<void(QFileDialog*)> look = {})
    {
        // A timer is needed because the click that opens the dialog blocks; the timer's events
        // still arrive in the dialog's nested loop. The lambda copies the name and the look
        // function, since this call has returned by then.
        auto* poll = new QTimer(&window_.W());
        connect(poll, &QTimer::timeout, poll, [=] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Stopped before look runs: a look that waits with QTRY_VERIFY processes events, and a
            // live timer would enter this lambda again.
            poll->stop();
            // Deferred, because the timer is still emitting the signal that runs this lambda.
            poll->deleteLater();
            if (look) look(dialog);
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // A missing name field also leads to Escape, so the modal dialog cannot hold the test
            // up forever.
            if (name.isEmpty() || !edit) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        poll->start(10);
    }

    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        // The marker keeps a file that cannot be opened distinct from an empty one in a failed
        // comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    WindowOverFakeDisk window_;

private slots:
    // Qt Test calls this after each test function, including one that a failed check left early.
    void cleanup() { window_.Close(); }

    void filterShowsAsQtNameFilters()
    {
        QCOMPARE(view::NameFilters("Fichiers TV|*.TV"), QStringList{"Fichiers TV (*.TV)"});
        // The label keeps its trailing space, hence two spaces before the second pattern.
        QCOMPARE(view::NameFilters("Fichiers TV|*.TV|Fichiers |*."),
                 (QStringList{"Fichiers TV (*.TV)", "Fichiers  (*.)"}));
        QCOMPARE(view::NameFilters("Tous les fichiers (*.*)|*.*"),
                 QStringList{"Tous les fichiers (*.*) (*.*)"});
    }

    void saveWritesTheTreeToTheFileChosenInTheRealDialog()
    {
        OpenWindow();
        window_.F().ConnectDrive();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("disk.TV"));
        // These start out opposite to the expected values, so the checks fail if the dialog was
        // never looked at.
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        QStringList filters;
        bool confirmsOverwrite = true;
        AnswerFileDialog(file, [&](QFileDialog* dialog) {
            mode = dialog->acceptMode();
            filters = dialog->nameFilters();
            confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        });
        ClickToolbarButton(kSaveButton);
        QCOMPARE(mode, QFileDialog::AcceptSave);
        QCOMPARE(filters, QStringList{"Fichiers TV (*.TV)"});
        QVERIFY(!confirmsOverwrite);
        // C:\Data\Old has no line: ConnectDrive() put only the root and its direct children in the
        // tree.
        QCOMPARE(Bytes(file), QByteArray("C:\\\t\tC:\\\t1\t3\r\nData\t1\tC:\\Data\\\t1\t3\r\n"
                                         "Temp\t1\tC:\\Temp\\\t1\t3\r\n"));
        QCOMPARE(window_.W().cursor().shape(), Qt::ArrowCursor);
    }

    void openShowsTheCatalogueAndItsNamesAndOffersEveryLetterCaseOfTheExtension()
    {
        OpenWindow();
        QTemporaryDir folder;
        const QString catalogue = folder.filePath(QStringLiteral("old.tv"));
        QFile::copy(QStringLiteral(TARVEL_FIXTURES "/windows_1252.TV"), catalogue);
        QFile(folder.filePath(QStringLiteral("new.TV"))).open(QIODevice::WriteOnly);
        QFile(folder.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);

        // The last chosen name is offered again, so the dialog opens in that folder.
        window_.F().CommonDialog1.FileName = QFile::encodeName(catalogue).toStdString();
        QStringList listed;
        AnswerFileDialog(catalogue, [&](QFileDialog* dialog) {
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            // The dialog fills its list asynchronously. On a timeout the macro leaves only this
            // lambda, and the comparison of the listed names then fails.
            QTRY_VERIFY(list && list->model()->rowCount(list->rootIndex()) >= 2);
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                listed << list->model()->index(row, 0, list->rootIndex()).data().toString();
        });
        ClickToolbarButton(kOpenButton);
        // Sorted so that the comparison does not depend on the dialog's own order.
        listed.sort();
        QCOMPARE(listed, (QStringList{"new.TV", "old.tv"}));

        QTRY_COMPARE(window_.W().findChild<QLabel*>(QStringLiteral("SB.Panel2.Text"))->text(),
                     catalogue);
        QTRY_COMPARE(window_.W().findChild<QLabel*>(QStringLiteral("SB.Panel1.Text"))->text(),
                     QStringLiteral("6 Folders"));
        QVERIFY(!window_.F().OnDiskMode);
        QTRY_COMPARE(window_.W().Model().rowCount(),
                     2);  // the additions reach the view after the load
        const QModelIndex drive = window_.W().Model().index(0, 0);
        // The literal is split because a hex escape takes in every hex digit that follows: the "e"
        // of "es" would join \xA9. The "a" of "ade" below is the same case.
        QCOMPARE(window_.W().Model().index(0, 0, drive).data().toString(),
                 QString::fromUtf8("Donn\xC3\xA9"
                                   "es"));
        QCOMPARE(window_.W().Model().index(1, 0, drive).data().toString(),
                 QString::fromUtf8("Fa\xC3\xA7"
                                   "ade"));
    }

    void aCancelledOpenKeepsTheTree()
    {
        OpenWindow();
        window_.F().ConnectDrive();
        AnswerFileDialog(QString());
        ClickToolbarButton(kOpenButton);
        // The root, Data and Temp are still there; the view shows the last two as the root's rows.
        QCOMPARE(window_.F().TV.Nodes.Count(), 3);
        QCOMPARE(window_.W().Model().rowCount(window_.W().Model().index(0, 0)), 2);
        QVERIFY(window_.F().OnDiskMode);
    }
};

}  // namespace tarvel::testing

QTEST_MAIN(tarvel::testing::CatalogueDialogTest)
#include "catalogue_dialog_test.moc"
