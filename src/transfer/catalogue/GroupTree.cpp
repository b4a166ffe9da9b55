/*
 * Holds the product-group tree as a flat list of nodes linked by parent and child ids, with the
 * top-level ids kept in order. The depth-first positions and depths, and the first node of each
 * group number, are computed only when asked for and cached. Every change to the nodes clears that
 * cache. BuildGroupTree reads the client's rows of a group table, places them level by level under
 * their parents, and then adds rows whose parents were never placed at the top level.
 */
#include "transfer/catalogue/GroupTree.h"

#include "wawi/QVTQuery.h"

#include <QScopeGuard>
#include <QSet>

void GroupTree::clear() {
    m_nodes.clear();
    m_roots.clear();
    m_selected = -1;
    // The selection is reset too, since no node id survives a clear.
    invalidate();
}

int GroupTree::addNode(int parent, const QString& text, int group) {
    GroupNode node;
    node.text = text;
    node.group = group;
    node.parent = parent;
    // A node's id is its index in m_nodes; parent must be an existing id or negative.
    const int id = int(m_nodes.size());
    m_nodes.append(node);
    if (parent >= 0)
        m_nodes[parent].children.append(id);
    else
        m_roots.append(id);
    invalidate();
    return id;
}

void GroupTree::removeChildren(int parent) {
    // An out-of-range parent leaves the tree as it is.
    if (parent < 0 || parent >= nodeCount())
        return;
    QSet<int> removed;
    // Every descendant is collected iteratively, the children of each removed node being added to
    // the pending list.
    QList<int> pending = m_nodes[parent].children;
    while (!pending.isEmpty()) {
        const int id = pending.takeLast();
        removed.insert(id);
        pending += m_nodes[id].children;
    }
    // Renumber the nodes that stay.
    QList<int> newId(m_nodes.size(), -1);
    QList<GroupNode> kept;
    for (int id = 0; id < nodeCount(); ++id) {
        if (removed.contains(id))
            continue;
        newId[id] = int(kept.size());
        kept.append(m_nodes[id]);
    }
    for (GroupNode& node : kept) {
        if (node.parent >= 0)
            node.parent = newId[node.parent];
        QList<int> children;
        for (int child : node.children) {
            if (newId[child] >= 0)
                children.append(newId[child]);
        }
        node.children = children;
    }
    kept[newId[parent]].children.clear();
    // Roots are never among the removed nodes, since only descendants of parent are removed, so
    // each root has a new id.
    for (int& root : m_roots)
        root = newId[root];
    // A selection that was removed maps to -1, which means no node is selected.
    m_selected = m_selected >= 0 ? newId[m_selected] : -1;
    m_nodes = kept;
    invalidate();
}

void GroupTree::computePlaces() const {
    if (m_placesValid)
        return;
    m_places.clear();
    m_positionOfNode = QList<int>(m_nodes.size(), -1);
    m_firstOfGroup.clear();
    // Depth-first without recursion: a stack of (node, depth), children pushed in reverse.
    QList<QPair<int, int>> stack;
    // The roots are pushed in reverse, so the first root is popped first. For example, roots A
    // (children B, C) and D give positions A 0, B 1, C 2 and D 3, at depths 0, 1, 1 and 0.
    for (qsizetype i = m_roots.size() - 1; i >= 0; --i)
        stack.append({m_roots[i], 0});
    while (!stack.isEmpty()) {
        const auto [id, depth] = stack.takeLast();
        const int position = int(m_places.size());
        m_places.append({id, position, depth});
        m_positionOfNode[id] = position;
        const GroupNode& node = m_nodes[id];
        // Group 0 is never indexed; for a group on several nodes, the first one depth-first wins.
        if (node.group != 0 && !m_firstOfGroup.contains(node.group))
            m_firstOfGroup.insert(node.group, id);
        for (qsizetype i = node.children.size() - 1; i >= 0; --i)
            stack.append({node.children[i], depth + 1});
    }
    m_placesValid = true;
}

const QList<GroupPlace>& GroupTree::places() const {
    computePlaces();
    return m_places;
}

GroupPlace GroupTree::placeOf(int id) const {
    computePlaces();
    if (id < 0 || id >= m_positionOfNode.size() || m_positionOfNode[id] < 0)
        return GroupPlace();
    return m_places[m_positionOfNode[id]];
}

int GroupTree::findGroup(int group) const {
    computePlaces();
    return m_firstOfGroup.value(group, -1);
}

bool GroupTree::FindWarengruppe(int group, int* hiernr, int* hierident) {
    const int id = findGroup(group);
    if (id < 0)
        return false;
    const GroupPlace place = placeOf(id);
    if (hiernr)
        *hiernr = place.position;
    if (hierident)
        *hierident = place.depth;
    // onSelected is called only when the selection actually moves to another node.
    if (m_selected != id) {
        m_selected = id;
        if (onSelected)
            onSelected(id);
    }
    return true;
}

QString GroupTree::FindParent(int parentGroup) const {
    int id = findGroup(parentGroup);
    if (id < 0)
        return QString();
    QStringList names;
    // The walk includes the found node itself. A node Fruit below Food gives Food_Fruit.
    for (; id >= 0; id = m_nodes[id].parent)
        names.prepend(m_nodes[id].text);
    return names.join(u'_');
}

namespace {

struct GroupRow {
    int group;
    int parent;
    QString text;
};

} // namespace

int BuildGroupTree(GroupTree& tree, int parentNode, TQVTTable& table,
                   const GroupTreeSource& source) {
    tree.enabled = false;
    // The guard sets enabled back on every exit, including an exception from the table.
    const auto enable = qScopeGuard([&tree] { tree.enabled = true; });
    if (parentNode >= 0)
        tree.removeChildren(parentNode);
    else
        tree.clear();

    // The groups of the client in the order of the index; the levels are then taken from
    // these rows instead of one range per node.
    table.SetIndexName(source.indexName);
    // The range covers the client, the extra key if there is one, and -999999 to 999999 on the
    // next field of the index.
    ConstValues start{source.client};
    ConstValues end{source.client};
    if (!source.extraKey.isNull()) {
        start.append(ConstValue::variant(source.extraKey));
        end.append(ConstValue::variant(source.extraKey));
    }
    start.append(-999999);
    end.append(999999);
    table.SetRange(start, end);
    QList<GroupRow> rows;
    const Field& parentField = table.fieldByName(source.parentField);
    const Field& displayField = table.fieldByName(source.displayField);
    for (table.first(); !table.eof(); table.next())
        rows.append({int(table.field(0).asInteger()), int(parentField.asInteger()),
                     source.prefix + displayField.asString()});
    const int n = int(rows.size());

    QHash<int, QList<int>> childRows; // parent number -> rows, in index order
    for (int i = 0; i < n; ++i)
        childRows[rows[i].parent].append(i);

    QSet<int> placed;
    int added = 0;
    const auto add = [&](int parent, int row) {
        placed.insert(rows[row].group);
        ++added;
        return tree.addNode(parent, rows[row].text, rows[row].group);
    };

    // Top level, then level by level.
    QList<QPair<int, int>> previous; // (node, group) added in the last pass
    for (int i = 0; i < n; ++i) {
        // A parent of 0 or less marks a top-level row. The placed check adds a group number that
        // occurs on several rows only once.
        if (rows[i].parent <= 0 && !placed.contains(rows[i].group))
            previous.append({add(parentNode, i), rows[i].group});
    }
    // Each pass adds the children of the nodes added in the pass before. It stops when every row
    // is placed or a pass adds nothing.
    while (added < n && !previous.isEmpty()) {
        QList<QPair<int, int>> next;
        for (const auto& [node, group] : previous) {
            for (int row : childRows.value(group)) {
                if (!placed.contains(rows[row].group))
                    next.append({add(node, row), rows[row].group});
            }
        }
        previous = next;
    }

    // Groups whose parent is missing, belongs to another client or lies in a cycle: at the
    // top level, each followed by its descendants.
    if (added < n) {
        QList<QPair<int, int>> stack; // (row, parent node)
        for (int i = 0; i < n; ++i) {
            if (placed.contains(rows[i].group))
                continue;
            stack.append({i, parentNode});
            while (!stack.isEmpty()) {
                const auto [row, parent] = stack.takeLast();
                if (placed.contains(rows[row].group))
                    continue;
                const int node = add(parent, row);
                const QList<int> children = childRows.value(rows[row].group);
                for (qsizetype c = children.size() - 1; c >= 0; --c)
                    stack.append({children[c], node});
            }
        }
    }
    // The result is the number of rows read, which exceeds the nodes added when a group number
    // occurs twice.
    return n;
}
