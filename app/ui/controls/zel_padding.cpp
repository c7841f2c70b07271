/*
 * Copies margins between paddings without firing OnChange and describes each margin as a named
 * property bound to its getter and setter, so a write through the table still notifies.
 */
#include "app/ui/controls/zel_padding.h"

namespace pelvor {

void TZelPadding::Assign(const TZelPadding& source) {
    Left_ = source.Left_;
    Top_ = source.Top_;
    Right_ = source.Right_;
    Bottom_ = source.Bottom_;
}

const PropertyTable& TZelPadding::Table() {
    // Built on the first call, then shared by all instances.
    static const PropertyTable table(
        "TZelPadding", {
                           Prop("Left", &TZelPadding::Left, &TZelPadding::SetLeft, 0),
                           Prop("Top", &TZelPadding::Top, &TZelPadding::SetTop, 0),
                           Prop("Right", &TZelPadding::Right, &TZelPadding::SetRight, 0),
                           Prop("Bottom", &TZelPadding::Bottom, &TZelPadding::SetBottom, 0),
                       });
    return table;
}

} // namespace pelvor
