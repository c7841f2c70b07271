// What the writer list shows of itself in the user interface (the writer selector's drop-
// down list). The holder calls it only on the user-interface thread, through the
// dispatcher; the sink never sees the drive-check thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pelvor {

class TMediaInfos;

struct TWriterListItem {
    std::string Caption;
    std::shared_ptr<TMediaInfos> Entry; // null for a text that stands for no destination
};

class IWriterListSink {
public:
    virtual ~IWriterListSink() = default;
    // A check runs: one text in place of the list, which cannot be used meanwhile.
    virtual void ShowChecking(const std::string& text) = 0;
    // The list after a check, usable again, with the item to make current.
    virtual void ShowItems(std::vector<TWriterListItem> items, int itemIndex) = 0;
    // The current item's entry (null when none); its drive stays the current one after a
    // refill unless the caller names another.
    virtual std::shared_ptr<TMediaInfos> CurrentEntry() const = 0;
};

} // namespace pelvor
