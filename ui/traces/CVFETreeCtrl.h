#pragma once
// The trace tree: a three-state check box in front of every node of a trace list. The check
// states live in the list, not in the tree; the model only shows the list and writes a change
// into it, so an owner reads the list afterwards (to save or erase) and never the tree.
//
// The tree finds its list by its control id: 364 the saved selection (TraceSettingsList), 2 the
// list of the trace view (TraceViewList), anything else none, and then no check box reacts.
//
// A click on a check box changes the node, every descendant in the list (shown or not) and, as
// far as needed, its ancestors. Nodes of programs that were not found (found flag 0) are locked:
// their box is drawn disabled and neither a click nor the Space key changes or selects them.

#include "traces/TraceModel.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QTreeView>
#include <functional>
#include <vector>

class TraceTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The state image a node shows: 0 none, 1 unchecked, 2 checked, 3 partly checked, 4 locked.
    static constexpr int StateImageRole = Qt::UserRole + 1;
    static constexpr int NodeIdRole = Qt::UserRole + 2;

    explicit TraceTreeModel(QObject* parent = nullptr);

    // Shows list (null: nothing). Every shown node whose parent is shown goes under it, in list
    // order; a node whose parent is not shown goes to the top. The node's treeItem is set to its
    // row's handle (0 for nodes that are not shown).
    void setList(TraceItemList* list);
    TraceItemList* list() const { return m_list; }
    // When false the check boxes do not react (a tree bound to no list).
    void setCheckable(bool checkable) { m_checkable = checkable; }
    // The icon of a node by its icon id.
    void setIconProvider(std::function<QIcon(const TraceItem&)> provider) { m_icons = std::move(provider); }

    // The check operations, on rows (indexes of this model).
    void SetItemCheck(const QModelIndex& item, int state);
    void SetCheckDown(const QModelIndex& item, int state);
    void SetCheckUp(const QModelIndex& item, int state);
    void SetListChildrenCheck(int id, int state);
    // The user's toggle of one box: unchecked becomes checked, checked or partly checked becomes
    // unchecked, then the change goes down and up. False (nothing changed) for a locked node.
    bool toggle(const QModelIndex& item);
    bool isLocked(const QModelIndex& item) const;
    int stateImage(const QModelIndex& item) const;
    // The row of the node with this id (invalid when it is not shown).
    QModelIndex indexOfId(int id) const;
    const TraceItem* node(const QModelIndex& item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A check state of the list changed through the tree.
    void checksChanged();

private:
    struct Row
    {
        int node = -1;              // index in the list
        int parent = -1;            // row of the parent, -1 at the top
        int position = 0;           // position among the parent's children
        std::vector<int> children;  // rows
    };
    int rowOf(const QModelIndex& index) const;
    QModelIndex indexOfRow(int row) const;
    void refreshAll();

    TraceItemList* m_list = nullptr;
    std::vector<Row> m_rows;
    std::vector<int> m_top;
    std::function<QIcon(const TraceItem&)> m_icons;
    bool m_checkable = true;
};

class CVFETreeCtrl : public QTreeView
{
    Q_OBJECT
public:
    enum { SettingsTreeId = 364, ViewTreeId = 2 };

    // lists: the application's trace lists the control id chooses from (may be null).
    CVFETreeCtrl(int controlId, TraceLists* lists, QWidget* parent = nullptr);

    // Binds the control to other lists (null: none) and shows its list.
    void setLists(TraceLists* lists);
    // Re-reads the bound list (after its owner changed it) and shows it.
    void reload();
    TraceTreeModel* traceModel() const { return m_model; }
    int controlId() const { return m_controlId; }
    TraceItemList* boundList() const;

private:
    int m_controlId;
    TraceLists* m_lists;
    TraceTreeModel* m_model;
};
