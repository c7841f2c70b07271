// A locked registry that keeps one object per class and tells the registered parties
// about changes. The storage borrows the objects; it never frees them.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <typeindex>

namespace pelvor {

// Called with the party that announced the change and the object registered for a class.
using TRefChangeEvent = std::function<void(const void* Sender, void* Ref)>;

class TRefStorage {
public:
    TRefStorage() = default;
    TRefStorage(const TRefStorage&) = delete;
    TRefStorage& operator=(const TRefStorage&) = delete;

    // Registers `ob` for class `Cl`, replacing the object and change event of an earlier
    // registration of the same class.
    void AddRef(std::type_index Cl, void* ob, TRefChangeEvent OnChange = {});
    // The object registered for `Cl` in `ob`; false (and `ob` untouched) when none is.
    bool findRef(std::type_index Cl, void*& ob) const;
    void RemoveRef(std::type_index Cl);
    void Clear();
    // Calls every registered change event, newest registration first. The events run
    // while the storage is locked: they must not wait for another thread that uses it.
    void NotifyChange(const void* From) const;

    template <typename T> void AddRef(T* ob, TRefChangeEvent OnChange = {}) {
        AddRef(typeid(T), ob, std::move(OnChange));
    }
    template <typename T> bool findRef(T*& ob) const {
        void* found = nullptr;
        if (!findRef(typeid(T), found)) return false;
        ob = static_cast<T*>(found);
        return true;
    }
    template <typename T> void RemoveRef() { RemoveRef(typeid(T)); }

private:
    struct TRefRecord {
        std::type_index aClass;
        void* aObject;
        TRefChangeEvent aChangeProc;
    };

    // Newest first, as the change events are called in that order.
    std::list<TRefRecord> records_;
    // Re-entrant, so a change event may look the storage up on its own thread.
    mutable std::recursive_mutex lock_;
};

} // namespace pelvor
