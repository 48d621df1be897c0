/*
 * Lays a flat trace list out as a tree and carries a click on a check box through that list.
 * setList turns the shown nodes into rows that refer to each other by number, and a model index
 * carries its row number, so parents and children are found without a search. A click comes
 * through setData to toggle, which writes the new state to the descendants, corrects the
 * ancestors, then signals the view and the owner. Rows store positions in the list, so after nodes
 * are added, removed or moved setList has to run again before the model is used.
 */
#include "ui/traces/CVFETreeCtrl.h"

#include <QHeaderView>
#include <unordered_map>
#include <unordered_set>

TraceTreeModel::TraceTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Works in one pass, so a parent must stand before its children: a shown node that comes earlier
// than its parent finds no row for it and goes to the top. For example, ids 1, 5, 6 with parents
// 0, 1, 1 become rows 0, 1, 2, with row 0 at the top and rows 1 and 2 as its children at positions
// 0 and 1.
void TraceTreeModel::setList(TraceItemList* list)
{
    beginResetModel();
    m_list = list;
    m_rows.clear();
    m_top.clear();
    if (m_list) {
        // The first shown node of an id is the one its children go under.
        std::unordered_map<int, int> rowOfId;
        for (size_t i = 0; i < m_list->size(); ++i) {
            TraceItem& n = (*m_list)[i];
            n.treeItem = 0;
            if (!n.shown)
                continue;
            Row row;
            row.node = int(i);
            auto parent = rowOfId.find(n.parentId);
            // The root node (id 0, parent 0) is its own parent in the list; it stays at the top.
            if (parent != rowOfId.end() && !(n.id == n.parentId))
                row.parent = parent->second;
            const int r = int(m_rows.size());
            if (row.parent >= 0) {
                row.position = int(m_rows[size_t(row.parent)].children.size());
                m_rows[size_t(row.parent)].children.push_back(r);
            } else {
                row.position = int(m_top.size());
                m_top.push_back(r);
            }
            m_rows.push_back(row);
            // The handle is the row number plus one, because 0 already means that the node is not
            // shown.
            n.treeItem = quintptr(r + 1);
            rowOfId.emplace(n.id, r);
        }
    }
    endResetModel();
}

// Gives -1 for the invisible root, for an index of another model and for a number past the end.
// The other methods rely on -1 as the sign that there is no row.
int TraceTreeModel::rowOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    const int r = int(index.internalId());
    return r >= 0 && r < int(m_rows.size()) ? r : -1;
}

QModelIndex TraceTreeModel::indexOfRow(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    return createIndex(m_rows[size_t(row)].position, 0, quintptr(row));
}

// Without a list there are no rows, so m_list is not touched then. The pointer leads into the list
// itself and holds only while the list's elements stay in place.
const TraceItem* TraceTreeModel::node(const QModelIndex& item) const
{
    const int r = rowOf(item);
    return r < 0 ? nullptr : &(*m_list)[size_t(m_rows[size_t(r)].node)];
}

QModelIndex TraceTreeModel::indexOfId(int id) const
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        if ((*m_list)[size_t(m_rows[r].node)].id == id)
            return indexOfRow(int(r));
    return {};
}

QModelIndex TraceTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const int p = rowOf(parent);
    // An invalid parent means the top level. A valid index that has no row must not be taken for
    // it, or foreign indexes would show the top nodes as children.
    if (parent.isValid() && p < 0)
        return {};
    const std::vector<int>& children = p < 0 ? m_top : m_rows[size_t(p)].children;
    if (row >= int(children.size()))
        return {};
    return createIndex(row, 0, quintptr(children[size_t(row)]));
}

QModelIndex TraceTreeModel::parent(const QModelIndex& child) const
{
    const int r = rowOf(child);
    return r < 0 ? QModelIndex() : indexOfRow(m_rows[size_t(r)].parent);
}

int TraceTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    const int r = rowOf(parent);
    return r < 0 ? 0 : int(m_rows[size_t(r)].children.size());
}

int TraceTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TraceTreeModel::isLocked(const QModelIndex& item) const
{
    const TraceItem* n = node(item);
    return n && n->found == 0;
}

// Being locked wins over the stored state: a node with found 0 gives 4 even if its checkState is
// 2. A state outside 0 to 3 gives 0, for which data returns no check value, so no box is drawn.
int TraceTreeModel::stateImage(const QModelIndex& item) const
{
    const TraceItem* n = node(item);
    if (!n)
        return 0;
    if (n->found == 0)
        return 4;
    return n->checkState >= 0 && n->checkState <= 3 ? n->checkState : 0;
}

QVariant TraceTreeModel::data(const QModelIndex& index, int role) const
{
    const TraceItem* n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->name;
    case Qt::DecorationRole:
        return m_icons ? QVariant(m_icons(*n)) : QVariant();
    case Qt::CheckStateRole:
        switch (stateImage(index)) {
        case 1: return Qt::Unchecked;
        case 2: return Qt::Checked;
        case 3: return Qt::PartiallyChecked;
        case 4: return Qt::Unchecked;   // drawn disabled: the node cannot be chosen
        default: return {};
        }
    case Qt::ToolTipRole:
        // What choosing the node takes beyond its name, or why it is not available.
        return n->note.isEmpty() ? QVariant() : QVariant(n->note);
    case StateImageRole:
        return stateImage(index);
    case NodeIdRole:
        return n->id;
    default:
        return {};
    }
}

Qt::ItemFlags TraceTreeModel::flags(const QModelIndex& index) const
{
    const TraceItem* n = node(index);
    if (!n)
        return Qt::NoItemFlags;
    if (n->found == 0)
        return Qt::NoItemFlags;   // locked: not selectable, not checkable
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag the box is still drawn, because data reports its state either way; the
    // user just cannot change it.
    if (m_checkable && n->checkState != TraceCheckNotSet)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TraceTreeModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    // Whatever state the view proposes, a click toggles as the tree defines it.
    if (role != Qt::CheckStateRole)
        return false;
    return toggle(index);
}

bool TraceTreeModel::toggle(const QModelIndex& item)
{
    if (!m_checkable || !m_list || rowOf(item) < 0 || isLocked(item) || stateImage(item) == 0)
        return false;
    const int state = stateImage(item) == TraceUnchecked ? TraceChecked : TraceUnchecked;
    // Down comes before up: SetCheckUp judges a parent by its children, the clicked one included,
    // so that one must already have its new state. Checking one of two unchecked siblings leaves
    // the other at 1 and the parent becomes 3; checking the second as well makes the parent 2.
    SetCheckDown(item, state);
    SetCheckUp(item, state);
    refreshAll();
    emit checksChanged();
    return true;
}

// Sends no signal; toggle does that once when all states are written. A partly checked state stays
// on the node alone, since its children differ from each other.
void TraceTreeModel::SetItemCheck(const QModelIndex& item, int state)
{
    const int r = rowOf(item);
    if (r < 0 || !m_list)
        return;
    TraceItem& n = (*m_list)[size_t(m_rows[size_t(r)].node)];
    n.checkState = state;
    if (state == TraceUnchecked || state == TraceChecked)
        SetListChildrenCheck(n.id, state);
}

// Works on ids and not on rows, which lets it reach nodes that have no row because they are not
// shown. The order of the visits does not matter, as every node reached gets the same state.
void TraceTreeModel::SetListChildrenCheck(int id, int state)
{
    if (!m_list)
        return;
    // Breadth first over the ids, each id once: a list whose parent ids loop cannot recurse
    // without end.
    std::unordered_set<int> done{id};
    std::vector<int> pending{id};
    while (!pending.empty()) {
        const int parentId = pending.back();
        pending.pop_back();
        for (TraceItem& n : *m_list) {
            if (n.parentId != parentId)
                continue;
            n.checkState = state;
            // insert reports true only for an id not met before, and a node that is its own parent
            // is not queued again.
            if (n.id != n.parentId && done.insert(n.id).second)
                pending.push_back(n.id);
        }
    }
}

// A locked descendant gets the state too. stateImage goes on showing it as 4, and
// ScanTraceSelection leaves it out because it takes nodes with found 1.
void TraceTreeModel::SetCheckDown(const QModelIndex& item, int state)
{
    SetItemCheck(item, state);
    const int r = rowOf(item);
    if (r < 0)
        return;
    for (int child : m_rows[size_t(r)].children)
        SetCheckDown(indexOfRow(child), state);
}

// Climbs one parent per turn and keeps comparing with the state of the click. A parent that became
// partly checked shows 3, which makes the next one up mixed too. The climb ends because a parent's
// row number is lower than those of its children.
void TraceTreeModel::SetCheckUp(const QModelIndex& item, int state)
{
    int r = rowOf(item);
    while (r >= 0 && m_rows[size_t(r)].parent >= 0) {
        const int p = m_rows[size_t(r)].parent;
        bool mixed = false;
        for (int child : m_rows[size_t(p)].children) {
            // Children without a box or locked ones count as agreeing with the change.
            const int image = stateImage(indexOfRow(child));
            if (state == TraceChecked ? (image == 1 || image == 3) : (image == 2 || image == 3))
                mixed = true;
        }
        const int parentState = mixed ? TracePartlyChecked : (state == TraceChecked ? TraceChecked : TraceUnchecked);
        // A parent that becomes wholly checked or unchecked takes its hidden list children along.
        SetItemCheck(indexOfRow(p), parentState);
        r = p;
    }
}

void TraceTreeModel::refreshAll()
{
    if (m_rows.empty())
        return;
    // Every row may have changed; one signal per level keeps the view's repaint cheap.
    std::function<void(const QModelIndex&)> refresh = [&](const QModelIndex& parent) {
        const int n = rowCount(parent);
        if (n == 0)
            return;
        // A leaf has returned above, as there would be no valid first and last index to name. The
        // roles tell the view that names and icons did not change.
        emit dataChanged(index(0, 0, parent), index(n - 1, 0, parent), {Qt::CheckStateRole, StateImageRole});
        for (int i = 0; i < n; ++i)
            refresh(index(i, 0, parent));
    };
    refresh({});
}

CVFETreeCtrl::CVFETreeCtrl(int controlId, TraceLists* lists, QWidget* parent)
    : QTreeView(parent), m_controlId(controlId), m_lists(lists), m_model(new TraceTreeModel(this))
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model->setCheckable(boundList() != nullptr);
    setModel(m_model);
    reload();
}

// The result points into the TraceLists object, which must therefore outlive the control or be
// replaced through setLists.
TraceItemList* CVFETreeCtrl::boundList() const
{
    if (!m_lists)
        return nullptr;
    if (m_controlId == SettingsTreeId)
        return &m_lists->TraceSettingsList;
    if (m_controlId == ViewTreeId)
        return &m_lists->TraceViewList;
    return nullptr;
}

void CVFETreeCtrl::setLists(TraceLists* lists)
{
    m_lists = lists;
    m_model->setCheckable(boundList() != nullptr);
    reload();
}

// This resets the model, so the view forgets which branches were open and what was selected.
void CVFETreeCtrl::reload()
{
    m_model->setList(boundList());
}
