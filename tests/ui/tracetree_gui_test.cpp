// The check-box tree of traces: a click changes the node, every descendant in the list (shown or
// not) and its ancestors as far as needed; locked nodes (programs not found) never change; a tree
// bound to no list does not react.

#include "ui/traces/CVFETreeCtrl.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

TraceItem node(int id, int parentId, const char* name, int state = TraceUnchecked, int found = 1, int shown = 1)
{
    TraceItem n;
    n.id = id;
    n.parentId = parentId;
    n.name = QString::fromUtf8(name);
    n.checkState = state;
    n.found = found;
    n.shown = shown;
    return n;
}

// root
//   System Traces (3): Recycle Bin, Memory Dumps, [hidden Journal], locked Feed Cache
//   Internet Activity (5)
//     Mozilla Firefox (2000)
//       alice (2100): Cookies, History
//     Opera (3000, not found): opera user (3100, not found)
TraceItemList sampleList()
{
    return {
        node(0, 0, "Vantrell File Eraser"),
        node(3, 0, "System Traces"),
        node(601000, 3, "Recycle Bin"),
        node(602000, 3, "Memory Dumps"),
        node(603000, 3, "Journal", TraceUnchecked, 1, 0),
        node(604000, 3, "Feed Cache", TraceUnchecked, 0),
        node(5, 0, "Internet Activity"),
        node(2000, 5, "Mozilla Firefox"),
        node(2100, 2000, "alice"),
        node(2121, 2100, "Cookies"),
        node(2123, 2100, "History"),
        node(3000, 5, "Opera", TraceUnchecked, 0),
        node(3100, 3000, "opera user", TraceUnchecked, 0),
    };
}

std::map<int, int> statesById(const TraceItemList& list)
{
    std::map<int, int> out;
    for (const TraceItem& n : list)
        out[n.id] = n.checkState;
    return out;
}

class TraceTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lists.TraceViewList = sampleList();
        tree = std::make_unique<CVFETreeCtrl>(CVFETreeCtrl::ViewTreeId, &lists);
        tree->resize(400, 500);
        tree->expandAll();
        model = tree->traceModel();
    }
    int state(int id) const { return statesById(lists.TraceViewList).at(id); }
    QModelIndex at(int id) const { return model->indexOfId(id); }
    int image(int id) const { return model->data(at(id), TraceTreeModel::StateImageRole).toInt(); }
    // The user's click on a node's box, through the view's own check handling.
    void press(int id)
    {
        const QModelIndex i = at(id);
        tree->setCurrentIndex(i);
        QTest::keyClick(tree.get(), Qt::Key_Space);
    }

    TraceLists lists;
    std::unique_ptr<CVFETreeCtrl> tree;
    TraceTreeModel* model = nullptr;
};

TEST_F(TraceTree, TheTreeShowsTheListsShownNodesUnderTheirParents)
{
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rowCount(at(0)), 2);
    EXPECT_EQ(model->rowCount(at(3)), 3) << "the hidden node has no row";
    EXPECT_FALSE(at(603000).isValid());
    EXPECT_EQ(model->parent(at(2121)), at(2100));
    EXPECT_EQ(model->data(at(2121), Qt::DisplayRole).toString(), QStringLiteral("Cookies"));
    // Every shown node knows its row; a hidden one has none.
    for (const TraceItem& n : lists.TraceViewList)
        EXPECT_EQ(n.treeItem != 0, n.shown != 0) << n.id;
}

TEST_F(TraceTree, CheckingAParentChecksItsChildrenAndHiddenDescendants)
{
    press(3);
    EXPECT_EQ(state(3), TraceChecked);
    for (int id : {601000, 602000, 603000})
        EXPECT_EQ(state(id), TraceChecked) << id;
    EXPECT_EQ(image(604000), 4) << "a locked node keeps its locked box";
    // The root now has one checked and one unchecked child.
    EXPECT_EQ(state(0), TracePartlyChecked);
    EXPECT_EQ(model->data(at(0), Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));

    // Clicking a partly checked node unchecks it and everything below it.
    press(0);
    for (const auto& [id, s] : statesById(lists.TraceViewList)) {
        if (id != 604000 && id != 3000 && id != 3100) {
            EXPECT_EQ(s, TraceUnchecked) << id;
        }
    }
    // Checking the root checks every node of the list.
    press(0);
    for (const auto& [id, s] : statesById(lists.TraceViewList))
        EXPECT_EQ(s, TraceChecked) << id;
}

TEST_F(TraceTree, TheLastChildDecidesItsParentAndThePartlyCheckedStateShows)
{
    press(2121);
    EXPECT_EQ(state(2121), TraceChecked);
    EXPECT_EQ(state(2100), TracePartlyChecked);
    EXPECT_EQ(image(2100), 3);
    EXPECT_EQ(state(2000), TracePartlyChecked);
    EXPECT_EQ(state(5), TracePartlyChecked);
    EXPECT_EQ(model->data(at(2000), Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));

    // Checking the last unchecked child checks the parent; one level up the program is checked
    // too (its only child), the category partly (Opera, not found, counts as agreeing).
    press(2123);
    EXPECT_EQ(state(2100), TraceChecked);
    EXPECT_EQ(state(2000), TraceChecked);
    EXPECT_EQ(state(5), TraceChecked);
    EXPECT_EQ(state(0), TracePartlyChecked);

    // Unchecking one makes the parent partly checked; unchecking the last checked one clears it.
    press(2123);
    EXPECT_EQ(state(2100), TracePartlyChecked);
    press(2121);
    EXPECT_EQ(state(2100), TraceUnchecked);
    EXPECT_EQ(state(2000), TraceUnchecked);
    EXPECT_EQ(state(5), TraceUnchecked);
    EXPECT_EQ(model->data(at(2100), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

TEST_F(TraceTree, LockedNodesNeitherChangeNorGetSelected)
{
    const auto before = statesById(lists.TraceViewList);
    EXPECT_FALSE(model->toggle(at(3000)));
    EXPECT_FALSE(model->setData(at(604000), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model->flags(at(3000)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(model->flags(at(3000)).testFlag(Qt::ItemIsSelectable));
    // A click anywhere on the row, the box included, and Space on it change nothing.
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    const QRect r = tree->visualRect(at(3000));
    for (int x = r.left() + 2; x < r.right(); x += 6)
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
    EXPECT_EQ(statesById(lists.TraceViewList), before);
    // Space acts on the current row, and a locked row never becomes current.
    tree->setCurrentIndex(at(3000));
    EXPECT_NE(tree->currentIndex(), at(3000));
    EXPECT_FALSE(model->setData(at(3000), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(statesById(lists.TraceViewList), before);
    EXPECT_FALSE(tree->selectionModel()->isSelected(at(3000)));
    EXPECT_EQ(image(3000), 4);
    EXPECT_EQ(image(3100), 4);
}

TEST_F(TraceTree, AClickOnTheBoxTogglesAndANodeWithoutStateShowsNoBox)
{
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    // The box is at the left of the row's rectangle; the first click that changes the node ends.
    const QRect r = tree->visualRect(at(601000));
    int boxX = r.left() + 1;
    for (; boxX < r.left() + 40; boxX += 2) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(boxX, r.center().y()));
        if (state(601000) != TraceUnchecked)
            break;
    }
    EXPECT_EQ(state(601000), TraceChecked);
    EXPECT_EQ(state(3), TracePartlyChecked);
    // A click on the box toggles once (not again on release) and does not select the row.
    tree->clearSelection();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(boxX, r.center().y()));
    EXPECT_EQ(state(601000), TraceUnchecked);
    EXPECT_EQ(state(3), TraceUnchecked);
    EXPECT_FALSE(tree->selectionModel()->isSelected(at(601000))) << "a click on the box does not select";
    // A click on the text selects and changes nothing.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 60, r.center().y()));
    EXPECT_EQ(state(601000), TraceUnchecked);
    EXPECT_TRUE(tree->selectionModel()->isSelected(at(601000)));

    lists.TraceViewList[size_t(2)].checkState = TraceCheckNotSet;
    tree->reload();
    EXPECT_FALSE(model->data(at(601000), Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model->flags(at(601000)).testFlag(Qt::ItemIsUserCheckable));
}

TEST_F(TraceTree, TheSettingsTreeBindsTheSavedSelectionAndAnyOtherIdNothing)
{
    lists.TraceSettingsList = sampleList();
    CVFETreeCtrl settings(CVFETreeCtrl::SettingsTreeId, &lists);
    EXPECT_EQ(settings.boundList(), &lists.TraceSettingsList);
    settings.traceModel()->toggle(settings.traceModel()->indexOfId(5));
    EXPECT_EQ(statesById(lists.TraceSettingsList).at(2121), TraceChecked);
    EXPECT_EQ(state(2121), TraceUnchecked) << "the view list is not touched";

    CVFETreeCtrl other(7, &lists);
    EXPECT_EQ(other.boundList(), nullptr);
    EXPECT_EQ(other.traceModel()->rowCount(), 0);
    EXPECT_FALSE(other.traceModel()->toggle(other.traceModel()->indexOfId(5)));
}

TEST_F(TraceTree, ParentIdsThatLoopDoNotRecurseWithoutEnd)
{
    lists.TraceViewList = {node(10, 11, "a"), node(11, 10, "b"), node(12, 11, "c")};
    tree->reload();
    model->SetListChildrenCheck(10, TraceChecked);
    EXPECT_EQ(state(10), TraceChecked);
    EXPECT_EQ(state(11), TraceChecked);
    EXPECT_EQ(state(12), TraceChecked);
}

} // namespace
