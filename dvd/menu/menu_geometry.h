// Integer rectangles and points of the menu model, and the items every alignment group can
// move through one interface.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace pelvor {

struct TMenuPoint {
    std::int32_t X = 0, Y = 0;
    bool operator==(const TMenuPoint&) const = default;
};

// Right and Bottom lie just outside the rectangle.
struct TMenuRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    bool operator==(const TMenuRect&) const = default;
    static TMenuRect FromBounds(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h) {
        return {l, t, l + w, t + h};
    }
};

// The centre of a rectangle given by its origin and size (division truncating toward zero).
inline TMenuPoint CenterOf(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) {
    return {left + width / 2, top + height / 2};
}

// The nearest integer, halves to the even one (the rounding mode left at its default);
// values a template file may push past the 32-bit range stop at its ends.
inline std::int32_t RoundToMenuCoordinate(double value) {
    const double r = std::nearbyint(value);
    if (!(r > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (r > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

// Graphics, blocks and buttons, as alignment groups see them. Items are owned by their
// collections; nothing is ever freed through this interface.
class IVisualItem {
public:
    virtual std::int32_t align_group() const = 0;
    virtual std::int32_t param() const = 0;
    virtual std::int32_t Left() const = 0;
    virtual std::int32_t Top() const = 0;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    virtual TMenuRect BoundRect() const = 0;
    virtual TMenuPoint Center() const = 0;
    virtual void Setalign_group(std::int32_t value) = 0;
    virtual void Setparam(std::int32_t value) = 0;
    virtual void SetLeft(std::int32_t value) = 0;
    virtual void SetTop(std::int32_t value) = 0;
    virtual void SetWidth(std::int32_t value) = 0;
    virtual void SetHeight(std::int32_t value) = 0;
    virtual void SetBoundRect(const TMenuRect& value) = 0;
    virtual void SetCenter(const TMenuPoint& value) = 0;

protected:
    ~IVisualItem() = default;
};

} // namespace pelvor
