/*
 * Compares two objects property by property through their published property tables, either as a
 * yes/no answer or as a list of readable differences. Equality recurses through object properties
 * and collection items. The difference walk recurses too, and uses equality to tell moved items
 * from added, removed or edited ones. Nested walks append to the caller's list, so entries stand
 * in walk order. Published objects must not lead back to an object above them, as the recursion
 * keeps no record of visited objects.
 */
#include "foundation/published_props_compare.h"

#include <algorithm>
#include <cmath>

namespace pelvor {
namespace {

// Null for an object that is no collection; the callers then leave the item comparison out.
const TPersistentCollection* AsCollection(const TPersistent* object) {
    return dynamic_cast<const TPersistentCollection*>(object);
}

// Two NaNs match (a value that means "none" equals itself); a NaN and a number do not.
bool SameValue(const PropValue& a, const PropValue& b) {
    // Both values must come from the same property: std::get throws when `b` holds another
    // alternative than `a`.
    if (const auto* fa = std::get_if<long double>(&a)) {
        const long double fb = std::get<long double>(b);
        if (std::isnan(*fa) || std::isnan(fb)) return std::isnan(*fa) && std::isnan(fb);
        return *fa == fb;
    }
    return a == b;
}

// An object property is compared by content, not by address, so two separate but equal sub-objects
// match.
bool SameProperty(const PropertyInfo& prop, const TPersistent& a, const TPersistent& b) {
    if (prop.IsObject()) return SamePublishedProps(prop.ObjectOf(a), prop.ObjectOf(b));
    return SameValue(prop.Get(a), prop.Get(b));
}

bool IsIgnored(const std::string& name, const std::vector<std::string>* ignored) {
    return ignored && std::ranges::any_of(*ignored, [&](const std::string& i) {
               return SamePropertyName(i, name);
           });
}

bool ContainsEqual(const TPersistentCollection& items, const TPersistent& item) {
    for (std::size_t j = 0; j < items.Count(); ++j)
        if (SamePublishedProps(&items.ItemAt(j), &item)) return true;
    return false;
}

class Differ {
public:
    Differ(TPropDifferences& list, bool stop_at_first, const std::vector<std::string>* ignored)
        : list_(list), stop_(stop_at_first), ignored_(ignored) {}

    // True when the walk must stop (stop-at-first and a difference was found).
    bool Diff(const TPersistent* a, const TPersistent* b) {
        // One absent side is a single entry about the side that exists; two absent sides are no
        // difference.
        if (!a || !b) {
            if (a) return Add("removed", a);
            if (b) return Add("added", b);
            return false;
        }
        // Objects of different classes share no property table to walk, so one "lost" entry ends
        // this walk even without stop-at-first.
        if (a->ClassName() != b->ClassName()) {
            list_.push_back({"lost", nullptr});
            return true;
        }
        if (DiffProperties(*a, *b)) return true;
        const auto* items_a = AsCollection(a);
        const auto* items_b = AsCollection(b);
        return items_a && items_b && DiffItems(*items_a, *items_b);
    }

private:
    bool Add(std::string text, const TPersistent* object) {
        list_.push_back({std::move(text), object});
        return stop_;
    }

    bool DiffProperties(const TPersistent& a, const TPersistent& b) {
        for (const PropertyInfo& prop : a.PublishedProperties().All()) {
            if (IsIgnored(prop.name, ignored_)) continue;
            if (prop.IsObject()) {
                // The nested walk runs with stop-at-first off and its result is dropped, so growth
                // of the shared list is what shows that it found something.
                const std::size_t before = list_.size();
                Differ(list_, false, ignored_).Diff(prop.ObjectOf(a), prop.ObjectOf(b));
                if (stop_ && list_.size() > before) return true;
            } else if (!SameProperty(prop, a, b) && Add("changed " + prop.name, &b)) {
                return true;
            }
        }
        return false;
    }

    bool DiffItems(const TPersistentCollection& a, const TPersistentCollection& b) {
        const std::size_t count_a = a.Count(), count_b = b.Count();
        const auto equal_at = [&](std::size_t i) {
            // The bounds test lets the callers run `i` over the longer collection: an index past
            // the shorter one counts as unequal.
            return i < count_a && i < count_b && SamePublishedProps(&a.ItemAt(i), &b.ItemAt(i));
        };
        if (count_b < count_a) {
            if (Add("remItems", &b)) return true;
            // An item that only shifted is not reported. From x, y, z to x, z, only y is
            // "removed": z is past the end of `b` at index 2 but is found at index 1. Add's result
            // can be dropped, since with stop-at-first the entry above has already ended the walk.
            for (std::size_t i = 0; i < count_a; ++i)
                if (!equal_at(i) && !ContainsEqual(b, a.ItemAt(i))) Add("removed", &a.ItemAt(i));
            return false;
        }
        if (count_a < count_b) {
            if (Add("addItems", &b)) return true;
            for (std::size_t i = 0; i < count_b; ++i)
                if (!equal_at(i) && !ContainsEqual(a, b.ItemAt(i))) Add("added", &b.ItemAt(i));
            return false;
        }
        for (std::size_t i = 0; i < count_a; ++i) {
            if (equal_at(i)) continue;
            if (auto j = FirstEqual(b, a.ItemAt(i))) {
                // With equal counts, x, y, z turned into z, x, y gives "moved down from 0 to 1",
                // "moved down from 1 to 2" and "moved up from 2 to 0". `*j` cannot equal `i`, as
                // equal_at(i) was false.
                const char* direction = i > *j ? "moved up from " : "moved down from ";
                if (Add(direction + std::to_string(i) + " to " + std::to_string(*j), &b.ItemAt(i)))
                    return true;
            } else {
                // No equal item exists in `b`, so the item is taken as edited in place and its
                // changed properties are listed. Equality knows no ignore list, so items that
                // differ only in an ignored property of their own can come here too; they add no
                // entry.
                Differ(list_, false, ignored_).Diff(&a.ItemAt(i), &b.ItemAt(i));
            }
        }
        return false;
    }

    static std::optional<std::size_t> FirstEqual(const TPersistentCollection& items,
                                                 const TPersistent& item) {
        for (std::size_t j = 0; j < items.Count(); ++j)
            if (SamePublishedProps(&item, &items.ItemAt(j))) return j;
        return std::nullopt;
    }

    TPropDifferences& list_;
    bool stop_;
    // Borrowed from the caller and handed on to nested walks; null ignores nothing.
    const std::vector<std::string>* ignored_;
};

} // namespace

bool SamePublishedProps(const TPersistent* a, const TPersistent* b) {
    if (!a || !b) return !a && !b;
    if (a->ClassName() != b->ClassName()) return false;
    for (const PropertyInfo& prop : a->PublishedProperties().All())
        if (!SameProperty(prop, *a, *b)) return false;
    const auto* items_a = AsCollection(a);
    const auto* items_b = AsCollection(b);
    // The classes match here, so an object that is no collection is equal once its properties are.
    if (!items_a || !items_b) return true;
    if (items_a->Count() != items_b->Count()) return false;
    for (std::size_t i = 0; i < items_a->Count(); ++i)
        if (!SamePublishedProps(&items_a->ItemAt(i), &items_b->ItemAt(i))) return false;
    return true;
}

bool DiffPublishedProps(const TPersistent* a, const TPersistent* b, TPropDifferences& list,
                        bool stop_at_first, const std::vector<std::string>* ignored) {
    Differ(list, stop_at_first, ignored).Diff(a, b);
    // The walk's own result tells only whether it stopped, and can be false after differences were
    // found, so the list gives the answer.
    return !list.empty();
}

} // namespace pelvor
