/*
 * Copies colour sets and publishes the colours and the selection band by name. Each table entry
 * ties a name to a getter and a setter, so writing through it takes the same notifying path as a
 * direct call. The last value of an entry equals the field's initialiser in the header; change
 * both together.
 */
#include "app/ui/controls/zel_track_bar_colors.h"

namespace pelvor {

// Writes the fields directly, so the target keeps its own OnChange handler and the caller has to
// see to the repaint.
void TZelTckBarColors::Assign(const TZelTckBarColors& source) {
    BackGround_ = source.BackGround_;
    Border_ = source.Border_;
    CursorInside_ = source.CursorInside_;
    CursorOutSide_ = source.CursorOutSide_;
}

const PropertyTable& TZelTckBarColors::Table() {
    using C = TZelTckBarColors;
    // Built on the first call and shared by all instances afterwards.
    static const PropertyTable table(
        "TZelTckBarColors",
        {
            Prop("BackGround", &C::BackGround, &C::SetBackGround, clBtnFace),
            Prop("Border", &C::Border, &C::SetBorder, clBlack),
            Prop("CursorInside", &C::CursorInside, &C::SetCursorInside, clBtnFace),
            Prop("CursorOutSide", &C::CursorOutSide, &C::SetCursorOutSide, clBlue),
        });
    return table;
}

const PropertyTable& TZelTrckBarSelection::Table() {
    using S = TZelTrckBarSelection;
    static const PropertyTable table("TZelTrckBarSelection",
                                     {
                                         Prop("Color", &S::Color, &S::SetColor, clBlue),
                                         Prop("SelEnd", &S::SelEnd, &S::SetSelEnd, 0.0),
                                         Prop("SelStart", &S::SelStart, &S::SetSelStart, 0.0),
                                         Prop("Offset", &S::Offset, &S::SetOffset, 0),
                                         Prop("Visible", &S::Visible, &S::SetVisible, false),
                                         Prop("Thickness", &S::Thickness, &S::SetThickness, 6),
                                     });
    return table;
}

} // namespace pelvor
