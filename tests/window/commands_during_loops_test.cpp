// Commands that arrive while a long loop pumps: Delete, Clear, Open and Find, and a mix of them,
// delivered at the first pump, halfway and near the end of OnDisk, an expansion, the "*" key,
// Expand all, Files and the search's walk, with a catalogue open. Afterwards the store holds
// together and the window's model and view agree with it.
#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "window/commanding_window.h"
#include "window/store_and_model_checks.h"

namespace tarvel::testing {
namespace {

// A catalogue of that many nodes, eight children to a parent, each named n<index>.
void WriteCatalogue(const std::string& path, int nodes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    QVERIFY(file);
    for (int i = 1; i <= nodes; ++i) {
        const std::string parent = i == 1 ? "" : std::to_string((i - 2) / 8 + 1);
        std::fprintf(file, "n%d\t%s\t\t1\t3\r\n", i, parent.c_str());
    }
    QVERIFY(std::fclose(file) == 0);
}

// C:\ with folders F0 .. F39, each with G0 .. G5 and two files.
std::vector<std::string> DiskFolders()
{
    std::vector<std::string> folders;
    for (int f = 0; f < 40; ++f)
        for (int g = 0; g < 6; ++g)
            folders.push_back("C:\\F" + std::to_string(f) + "\\G" + std::to_string(g));
    return folders;
}

}  // namespace

// Where in the loop the command arrives.
enum class Point { First, Middle, Late };

class CommandsDuringLoopsTest : public QObject {
    Q_OBJECT

private:
    static constexpr int kCatalogueNodes = 200;
    static constexpr int kOtherCatalogueNodes = 100;

    QTemporaryDir scratch_;
    std::string catalogue_;
    std::string otherCatalogue_;
    std::unique_ptr<FakeDisk> disk_;
    std::unique_ptr<CommandingWindow> window_;

    // A fresh window with the catalogue open and the loop's preparation done.
    CommandingWindow& OpenWindow(Loop loop)
    {
        window_.reset();
        disk_ = std::make_unique<FakeDisk>(platform::PathStyle::Windows, DiskFolders());
        for (int f = 0; f < 40; ++f)
            for (const char* name : {"a.exe", "b.txt"})
                disk_->AddFile("C:\\F" + std::to_string(f) + "\\" + name);
        window_ =
            std::make_unique<CommandingWindow>(*disk_, std::vector<std::string>{"c: [SYSTEM]"});
        window_->show();
        window_->fileAnswer = catalogue_;
        window_->ClickToolbarButton(kOpenButton);
        PrepareLoop(*window_, loop);
        window_->Model().Flush();
        if (const Node middle = window_->Form().TV.Nodes.Item(kCatalogueNodes / 2))
            middle.SetSelected(true);
        return *window_;
    }

    // How many pumps the loop takes when nothing arrives in it.
    long PumpsOf(Loop loop)
    {
        CommandingWindow& w = OpenWindow(loop);
        const long before = w.Pumps();
        RunLoop(w, loop);
        return w.Pumps() - before;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        catalogue_ = scratch_.filePath(QStringLiteral("big.TV")).toStdString();
        otherCatalogue_ = scratch_.filePath(QStringLiteral("other.TV")).toStdString();
        WriteCatalogue(catalogue_, kCatalogueNodes);
        WriteCatalogue(otherCatalogue_, kOtherCatalogueNodes);
    }
    void cleanup() { window_.reset(); }

    void theStoreAndTheViewHoldTogether_data()
    {
        QTest::addColumn<Loop>("loop");
        QTest::addColumn<Command>("command");
        QTest::addColumn<Point>("point");
        // Every command halfway through every loop; the mix at the first pump and near the end too.
        for (const Loop loop : kLoops) {
            for (const Command command : kCommands)
                QTest::addRow("%s, %s, halfway", NameOf(loop), NameOf(command))
                    << loop << command << Point::Middle;
            QTest::addRow("%s, mix, first pump", NameOf(loop))
                << loop << Command::Mix << Point::First;
            QTest::addRow("%s, mix, near the end", NameOf(loop))
                << loop << Command::Mix << Point::Late;
            QTest::addRow("%s, Clear, first pump", NameOf(loop))
                << loop << Command::Clear << Point::First;
            QTest::addRow("%s, Delete of the node it is at, near the end", NameOf(loop))
                << loop << Command::DeleteCurrent << Point::Late;
        }
    }

    void theStoreAndTheViewHoldTogether()
    {
        QFETCH(Loop, loop);
        QFETCH(Command, command);
        QFETCH(Point, point);
        const long pumps = PumpsOf(loop);
        // OnDisk reads the root's folder whole, then pumps once more: its two pumps are its
        // first, its middle and its end.
        if (loop == Loop::OnDisk)
            QCOMPARE(pumps, 2L);
        else
            QVERIFY2(pumps >= 20, "the loop is too short to meet a command halfway");
        const long at = point == Point::First    ? 1
                        : point == Point::Middle ? pumps / 2
                                                 : std::max(1L, pumps - 5);

        CommandingWindow& w = OpenWindow(loop);
        QAbstractItemModelTester tester(&w.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        bool ran = false;
        std::string fault;
        w.ActAfter(at, [&] {
            ran = true;
            fault = RunCommand(w, loop, command, otherCatalogue_, kOtherCatalogueNodes);
        });
        RunLoop(w, loop);
        QVERIFY(ran);
        QVERIFY2(fault.empty(), fault.c_str());
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        QVERIFY2(StoreFault(w.Form().TV.Nodes).empty(), StoreFault(w.Form().TV.Nodes).c_str());
        const std::string modelFault = ModelFault(w.Model(), w.Form().TV.Nodes, *w.Tree());
        QVERIFY2(modelFault.empty(), modelFault.c_str());
    }
};

}  // namespace tarvel::testing

QTEST_MAIN(tarvel::testing::CommandsDuringLoopsTest)
#include "commands_during_loops_test.moc"
