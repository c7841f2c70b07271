// The track bar's colours and its selection band: small persistent parts whose setters
// notify the owning control, which repaints.
#pragma once

#include <cstdint>

#include "app/ui/controls/change_notification.h"
#include "foundation/ui/windows_colour.h"

namespace pelvor {

class TZelTckBarColors : public TPersistent {
public:
    TChangeNotification OnChange;

    TColor BackGround() const { return BackGround_; }
    TColor Border() const { return Border_; }
    // clNone in either cursor colour leaves that part of the cursor unpainted.
    TColor CursorInside() const { return CursorInside_; }
    TColor CursorOutSide() const { return CursorOutSide_; }
    void SetBackGround(TColor value) { StoreAndNotify(BackGround_, value, OnChange, this); }
    void SetBorder(TColor value) { StoreAndNotify(Border_, value, OnChange, this); }
    void SetCursorInside(TColor value) { StoreAndNotify(CursorInside_, value, OnChange, this); }
    void SetCursorOutSide(TColor value) { StoreAndNotify(CursorOutSide_, value, OnChange, this); }

    // Copies the four colours without notifying.
    void Assign(const TZelTckBarColors& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    TColor BackGround_ = clBtnFace;
    TColor Border_ = clBlack;
    TColor CursorInside_ = clBtnFace;
    TColor CursorOutSide_ = clBlue;
};

// The band between SelStart and SelEnd (times), centred Offset pixels below the middle.
class TZelTrckBarSelection : public TPersistent {
public:
    TChangeNotification OnChange;

    TColor Color() const { return Color_; }
    double SelEnd() const { return SelEnd_; }
    double SelStart() const { return SelStart_; }
    std::int32_t Offset() const { return Offset_; }
    bool Visible() const { return Visible_; }
    std::int32_t Thickness() const { return Thickness_; }
    void SetColor(TColor value) { StoreAndNotify(Color_, value, OnChange, this); }
    void SetSelEnd(double value) { StoreAndNotify(SelEnd_, value, OnChange, this); }
    void SetSelStart(double value) { StoreAndNotify(SelStart_, value, OnChange, this); }
    void SetOffset(std::int32_t value) { StoreAndNotify(Offset_, value, OnChange, this); }
    void SetVisible(bool value) { StoreAndNotify(Visible_, value, OnChange, this); }
    void SetThickness(std::int32_t value) { StoreAndNotify(Thickness_, value, OnChange, this); }

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    TColor Color_ = clBlue;
    double SelEnd_ = 0;
    double SelStart_ = 0;
    std::int32_t Offset_ = 0;
    bool Visible_ = false;
    std::int32_t Thickness_ = 6;
};

} // namespace pelvor
