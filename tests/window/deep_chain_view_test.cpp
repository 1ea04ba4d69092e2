// The real window over a catalogue that is one chain a million nodes deep: Delete and Clear with
// the chain closed, opened to the bottom by a search hit and opened by the view's own "*" key, and
// the marks of a click; each ends with the store holding together and the view agreeing with it.
// The view opens rows down to its deepest open level only: below it, the store's nodes open (and
// raise Expand) while their rows stay closed.
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <vector>

#include "app/qt/tree_model.h"
#include "support/deep_chain.h"
#include "support/file_bytes.h"
#include "window/commanding_window.h"
#include "window/store_and_model_checks.h"

namespace tarvel::testing {

class DeepChainViewTest : public QObject {
    Q_OBJECT

private:
    static constexpr int32_t kDepth = 1'000'000;
    static constexpr int32_t kOpenLevels = static_cast<int32_t>(view::TreeModel::kOpenLevels);

    QTemporaryDir scratch_;
    std::string catalogue_;
    std::unique_ptr<FakeDisk> disk_;
    std::unique_ptr<CommandingWindow> window_;

    CommandingWindow& W() { return *window_; }
    Form1& F() { return window_->Form(); }
    tree::NodeCollection& Nodes() { return F().TV.Nodes; }
    QModelIndex RowOf(int32_t index) { return W().Model().IndexOf(Nodes().IdAt(index)); }

    // A fresh window with the chain's catalogue opened through the Open button.
    void OpenChain()
    {
        window_.reset();
        disk_ = std::make_unique<FakeDisk>(platform::PathStyle::Windows,
                                           std::vector<std::string>{"C:\\Data"});
        window_ =
            std::make_unique<CommandingWindow>(*disk_, std::vector<std::string>{"c: [SYSTEM]"});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        W().fileAnswer = catalogue_;
        W().ClickToolbarButton(kOpenButton);
        QCOMPARE(Nodes().Count(), kDepth);
        W().Model().Flush();
    }
    // The user's Delete key on the node, selected first.
    void DeleteWithTheKey(int32_t index)
    {
        Nodes().Item(index).SetSelected(true);
        W().Tree()->setFocus();
        QTest::keyClick(W().Tree(), Qt::Key_Delete);
    }
    // The store holds together, the model agrees with it, and in the chain (node i at level i - 1)
    // each row above the deepest open level is open exactly when its node is, and none below it.
    QString Fault()
    {
        if (const std::string fault = StoreFault(Nodes()); !fault.empty())
            return QString::fromStdString(fault);
        if (const std::string fault = ModelFault(W().Model(), Nodes(), *W().Tree()); !fault.empty())
            return QString::fromStdString(fault);
        for (int32_t i = 1; i <= Nodes().Count(); ++i) {
            const bool open = W().Tree()->isExpanded(RowOf(i));
            if (i <= kOpenLevels ? open != Nodes().Item(i).Expanded() : open)
                return QStringLiteral("the row of node %1 is %2")
                    .arg(i)
                    .arg(open ? "open" : "closed");
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        catalogue_ = scratch_.filePath(QStringLiteral("deep.TV")).toStdString();
        WriteBytes(catalogue_, ChainCatalogue(kDepth));
    }
    void cleanup() { window_.reset(); }

    void deleteOfTheClosedChainFromItsTop()
    {
        OpenChain();
        DeleteWithTheKey(1);
        QCOMPARE(Nodes().Count(), 0);
        QCOMPARE(W().Model().rowCount(), 0);
        QCOMPARE(Fault(), QString());
    }

    void aSearchHitAtTheBottomThenDeleteAndClear()
    {
        OpenChain();
        W().inputAnswer = std::string(kChainEnd);
        W().ClickToolbarButton(kFindButton);
        const Node bottom = Nodes().Item(kDepth);
        QCOMPARE(F().TV.SelectedItem(), bottom);
        QVERIFY(Nodes().Item(kDepth - 1).Expanded());
        QCOMPARE(Fault(), QString());
        // Selected in the view too, and shown in its place: the view scrolls down to its ancestor
        // on the deepest level the view shows (indented far to the right of any screen).
        QCOMPARE(W().Tree()->currentIndex(), RowOf(kDepth));
        const QRect shown = W().Tree()->visualRect(RowOf(kOpenLevels + 1));
        QVERIFY(shown.top() >= 0 && shown.bottom() < W().Tree()->viewport()->height());

        DeleteWithTheKey(kDepth / 2);
        QCOMPARE(Nodes().Count(), kDepth / 2 - 1);
        QCOMPARE(Fault(), QString());
        W().ClickToolbarButton(kClearButton);
        QCOMPARE(Nodes().Count(), 0);
        QCOMPARE(W().Model().rowCount(), 0);
        QCOMPARE(Fault(), QString());
    }

    void theStarKeyOpensNoDeeperThanTheViewsLevels()
    {
        OpenChain();
        int expands = 0;
        const auto expand = Nodes().Events.Expand;
        Nodes().Events.Expand = [&](Node node) {
            ++expands;
            expand(node);
        };
        W().Tree()->setFocus();
        W().Tree()->setCurrentIndex(RowOf(1));
        QTest::keyClick(W().Tree(), Qt::Key_Asterisk);
        QCOMPARE(expands, kOpenLevels);
        QVERIFY(Nodes().Item(kOpenLevels).Expanded());
        QVERIFY(!Nodes().Item(kOpenLevels + 1).Expanded());
        QCOMPARE(Fault(), QString());
        // The row below the deepest open level stays closed, whatever key asks.
        W().Tree()->setCurrentIndex(RowOf(kOpenLevels + 1));
        QTest::keyClick(W().Tree(), Qt::Key_Plus);
        QTest::keyClick(W().Tree(), Qt::Key_Right);
        QTest::keyClick(W().Tree(), Qt::Key_Asterisk);
        QCOMPARE(expands, kOpenLevels);
        QVERIFY(!Nodes().Item(kOpenLevels + 1).Expanded());
        QCOMPARE(Fault(), QString());
        // Closed from the top, then deleted from the top.
        W().Tree()->collapse(RowOf(1));
        QVERIFY(!Nodes().Item(1).Expanded());
        DeleteWithTheKey(1);
        QCOMPARE(Nodes().Count(), 0);
        QCOMPARE(Fault(), QString());
    }

    void aClickOnTheBottomMarksEveryAncestor()
    {
        OpenChain();
        W().inputAnswer = std::string(kChainEnd);
        W().ClickToolbarButton(kFindButton);
        // The bottom's row is below the view's open rows: the click comes as the view raises it.
        F().TV_NodeClick(Nodes().Item(kDepth));
        QCOMPARE(F().PathNodes->size(), size_t(kDepth - 1));
        for (int32_t i = 1; i < kDepth; ++i)
            if (Nodes().Item(i).Image() != 4)
                QFAIL(qPrintable(QStringLiteral("node %1 is not marked").arg(i)));
        QVERIFY(F().PathText().ends_with("\\d\\bottom"));
        QCOMPARE(Fault(), QString());
    }
};

}  // namespace tarvel::testing

QTEST_MAIN(tarvel::testing::DeepChainViewTest)
#include "deep_chain_view_test.moc"
