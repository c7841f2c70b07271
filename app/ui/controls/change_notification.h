// The change notification of the controls' persistent parts: the owning control points it
// at its repaint. Sender is the object that changed (a mark's own changes name the mark).
#pragma once

#include <functional>

#include "foundation/declared_properties.h"

namespace pelvor {

using TChangeNotification = std::function<void(const TPersistent* Sender)>;

// Stores `value` into `field` and notifies when it differs; answers whether it did.
template <typename T>
bool StoreAndNotify(T& field, const T& value, const TChangeNotification& notify,
                    const TPersistent* sender) {
    if (field == value) return false;
    field = value;
    if (notify) notify(sender);
    return true;
}

} // namespace pelvor
