/*
 * Keeps a list of tree nodes with their views and brings them up to date in one call. Nodes are
 * the key: adding, removing, looking up and changing go through the same linear search. Records
 * hold guarded pointers and persistent indexes, so they follow moved rows and turn null or invalid
 * when the view or row goes.
 */
#include "app/ui/tree_refresher.h"

#include <QAbstractItemView>
#include <QTreeView>

#include <algorithm>

namespace pelvor {
namespace {

// Whether the row is not hidden, nor any row above it.
bool RowShown(const QAbstractItemView& view, const QModelIndex& node) {
    // Only a QTreeView can hide single rows by parent here; a row in another kind of view counts
    // as shown.
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    if (!tree) return true;
    // Hidden rows are what counts: a row under a collapsed but unhidden parent still passes.
    for (QModelIndex at = node; at.isValid(); at = at.parent())
        if (tree->isRowHidden(at.row(), at.parent())) return false;
    return true;
}

} // namespace

// Takes no lock itself: callers already hold FLock, which is not recursive.
std::vector<TVTV_Rec>::iterator TMultiVTV_Updater::Find(const QModelIndex& node) {
    return std::find_if(FUpdateList.begin(), FUpdateList.end(),
                        [&node](const TVTV_Rec& record) { return record.node == node; });
}

bool TMultiVTV_Updater::Add(const QModelIndex& aNode, QAbstractItemView* aTree) {
    std::lock_guard lock(FLock);
    // For a node listed already, aTree is ignored and the first view stays.
    if (Find(aNode) == FUpdateList.end()) FUpdateList.push_back({aTree, aNode});
    return true;
}

bool TMultiVTV_Updater::Remove(const QModelIndex& aNode) {
    std::lock_guard lock(FLock);
    const auto found = Find(aNode);
    if (found == FUpdateList.end()) return false;
    FUpdateList.erase(found);
    return true;
}

bool TMultiVTV_Updater::find(const QModelIndex& aNode, TVTV_Rec& record) const {
    std::lock_guard lock(FLock);
    const auto found = const_cast<TMultiVTV_Updater*>(this)->Find(aNode);
    if (found == FUpdateList.end()) return false;
    record = *found;
    return true;
}

bool TMultiVTV_Updater::ChangeNode(const QModelIndex& oldNode, const QModelIndex& newNode) {
    std::lock_guard lock(FLock);
    const auto found = Find(oldNode);
    if (found == FUpdateList.end()) return false;
    found->node = newNode;
    return true;
}

void TMultiVTV_Updater::Clear() {
    std::lock_guard lock(FLock);
    FUpdateList.clear();
}

int TMultiVTV_Updater::UpdateTreeViews(bool all) {
    // The lock is held while views scroll, so nothing that scrolling triggers may call back into
    // this list.
    std::lock_guard lock(FLock);
    int count = 0;
    for (const TVTV_Rec& record : FUpdateList) {
        QAbstractItemView* view = record.Tree;
        // A stale record is passed over but stays listed until Remove or Clear. The model
        // comparison catches a view that has been given another model since.
        if (!view || !record.node.isValid() || record.node.model() != view->model()) continue;
        if (!all && !RowShown(*view, record.node)) continue;
        // Scrolling comes first, because visualRect answers for the current scroll position.
        view->scrollTo(record.node, QAbstractItemView::EnsureVisible);
        view->viewport()->update(view->visualRect(record.node));
        ++count;
    }
    return count;
}

} // namespace pelvor
