#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class TQVTTable;

// One node of the product-group tree.
struct GroupNode {
    QString text;
    int group = 0;   // the group number it carries; 0 for a node without one
    int parent = -1; // node id of the parent, -1 at the top level
    QList<int> children;
    int image = 59;
    int selectedImage = 60;
};

// A node in depth-first order: its place among all nodes (from 0) and its depth (0 at the top).
struct GroupPlace {
    int node = -1;
    int position = -1;
    int depth = -1;
};

// The product-group tree as a plain model: nodes with their text and group number, kept in the
// order they were added; the depth-first order (positions and depths) is derived from it. The
// transfer window shows it, the transfers read group positions from it.
class GroupTree {
public:
    void clear();
    // Adds a node below parent (-1: top level) after its last child; returns its id.
    int addNode(int parent, const QString& text, int group);
    // Removes every node below parent; ids of other nodes may change.
    void removeChildren(int parent);

    int nodeCount() const { return int(m_nodes.size()); }
    const GroupNode& node(int id) const { return m_nodes[id]; }
    // Top-level node ids in order.
    const QList<int>& roots() const { return m_roots; }
    // All nodes depth-first, each with its position and depth.
    const QList<GroupPlace>& places() const;
    // The depth-first place of a node.
    GroupPlace placeOf(int id) const;
    // The first node (depth-first) carrying group; -1 when none does.
    int findGroup(int group) const;
    bool containsGroup(int group) const { return findGroup(group) >= 0; }

    // FindWarengruppe: the depth-first position and depth of the first node carrying group;
    // false when no node does. The node found becomes the selected one.
    bool FindWarengruppe(int group, int* hiernr, int* hierident);
    // FindParent: the texts of the first node carrying parentGroup and of all its ancestors,
    // from the top down, joined with "_"; empty when no node carries it.
    QString FindParent(int parentGroup) const;

    // The node selected last (-1: none), and who wants to hear of it (the window's tree view).
    int selectedNode() const { return m_selected; }
    std::function<void(int node)> onSelected;
    // Disabled while it is being built (tree views with tag 0 follow it).
    bool enabled = true;

private:
    void invalidate() { m_placesValid = false; }
    void computePlaces() const;

    QList<GroupNode> m_nodes;
    QList<int> m_roots;
    int m_selected = -1;
    mutable bool m_placesValid = false;
    mutable QList<GroupPlace> m_places;     // depth-first
    mutable QList<int> m_positionOfNode;    // node id -> depth-first position
    mutable QHash<int, int> m_firstOfGroup; // group -> first node depth-first
};

// What BuildGroupTree reads: the group table and how its rows hang together. The callers of the
// transfers pass the active client, no extra key, "Bezeichnung", no prefix, "Anhang" and
// "Verkn".
struct GroupTreeSource {
    int client = 0;
    QVariant extraKey; // null: none; otherwise a second range field after the client
    QString displayField = QStringLiteral("Bezeichnung");
    QString prefix;
    QString parentField = QStringLiteral("Anhang");
    QString indexName = QStringLiteral("Verkn");
};

// BuildGroupTree: every group of the client becomes one node, below its parent when the
// parent is a group of the client, otherwise at the top level; siblings in the order of the
// index; a cycle of parents is broken where it would close, so no group is added twice. Below
// parentNode (its old children removed) or, with -1, as a new tree. Returns the number of
// groups read. The table's own condition (SQL_WHERE) applies; errors of the table are raised.
int BuildGroupTree(GroupTree& tree, int parentNode, TQVTTable& table,
                   const GroupTreeSource& source = GroupTreeSource());
