// A list of (view, node) pairs refreshed together: each node's row is scrolled into view and
// repainted. The list is locked for every operation; UpdateTreeViews paints, so it runs on
// the user-interface thread.
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>

#include <mutex>
#include <vector>

class QAbstractItemView;

namespace pelvor {

struct TVTV_Rec {
    QPointer<QAbstractItemView> Tree;
    QPersistentModelIndex node;
};

class TMultiVTV_Updater {
public:
    // True once the node is listed (a node listed already keeps its one record).
    bool Add(const QModelIndex& aNode, QAbstractItemView* aTree);
    // False when the node is not listed.
    bool Remove(const QModelIndex& ANode);
    bool find(const QModelIndex& aNode, TVTV_Rec& VTV_Rec) const;
    bool ChangeNode(const QModelIndex& OldNode, const QModelIndex& NewNode);
    void Clear();
    // Refreshes the nodes that are shown in their views (every node when All) and answers
    // how many were refreshed; a node whose view or row is gone is skipped.
    int UpdateTreeViews(bool All);

private:
    std::vector<TVTV_Rec>::iterator Find(const QModelIndex& node);

    mutable std::mutex FLock;
    std::vector<TVTV_Rec> FUpdateList;
};

} // namespace pelvor
