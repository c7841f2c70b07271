// Margins of the time-line controls; Left and Right bound their time axis.
#pragma once

#include <cstdint>

#include "app/ui/controls/change_notification.h"

namespace pelvor {

class TZelPadding : public TPersistent {
public:
    TChangeNotification OnChange;

    std::int32_t Left() const { return Left_; }
    std::int32_t Top() const { return Top_; }
    std::int32_t Right() const { return Right_; }
    std::int32_t Bottom() const { return Bottom_; }
    // Each setter notifies when the value differs.
    void SetLeft(std::int32_t value) { StoreAndNotify(Left_, value, OnChange, this); }
    void SetTop(std::int32_t value) { StoreAndNotify(Top_, value, OnChange, this); }
    void SetRight(std::int32_t value) { StoreAndNotify(Right_, value, OnChange, this); }
    void SetBottom(std::int32_t value) { StoreAndNotify(Bottom_, value, OnChange, this); }

    // Copies the four margins without notifying.
    void Assign(const TZelPadding& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::int32_t Left_ = 0;
    std::int32_t Top_ = 0;
    std::int32_t Right_ = 0;
    std::int32_t Bottom_ = 0;
};

} // namespace pelvor
