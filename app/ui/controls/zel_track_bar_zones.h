// The track bar's zones: coloured bands placed relative to the cursor or fixed in time,
// painted in the order of their priority (higher numbers over lower ones).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/ui/controls/change_notification.h"
#include "foundation/selectable_collection.h"
#include "foundation/ui/windows_colour.h"

namespace pelvor {

// tskLeft: from cursor + LeftBound to the end; tskRight: from the start to cursor +
// RightBound; tskBoth: cursor + LeftBound .. cursor + RightBound; tskFree: LeftBound ..
// RightBound as times; tskCursorToMouse: between the cursor and the hovering mouse.
enum ETrckSectionKind { tskLeft, tskRight, tskBoth, tskFree, tskCursorToMouse };
enum EtrckSectionDrawKind {
    tsdkInherited,
    tsdkNone,
    tsdkFlat,
    tsdkHorGradient,
    tsdkVerGradient,
    tsdkHorizontal,
    tsdkVertical,
    tsdkFDiagonal,
    tsdkBDiagonal,
    tsdkCross,
    tsdkDiagCross,
};
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

std::span<const std::string_view> EnumNames(ETrckSectionKind);
std::span<const std::string_view> EnumNames(EtrckSectionDrawKind);
std::span<const std::string_view> EnumNames(TAlignment);

// The colours new zones take in turn.
inline constexpr std::array<TColor, 22> ZoneColorTable{
    0xFFFE6A, 0xE9C0A7, 0xCE9EFE, 0xA2ECEC, 0xA9FE92, 0xE6E069, 0xFC9A5E, 0xE28EB1,
    0x929AFF, 0xA4EBEE, 0xA3FDC2, 0xFDB266, 0x7F0DB0, 0x399EDA, 0x63CD74, 0xAEBFD8,
    0x968E55, 0x8781BB, 0x66AB41, 0x5E1586, 0x18323D, 0x68E9FD,
};

class TZelTrackBarZone : public TSelectableCollectionItem {
public:
    double LeftBound() const { return LeftBound_; }
    double RightBound() const { return RightBound_; }
    ETrckSectionKind Kind() const { return Kind_; }
    std::int32_t Priority() const { return Priority_; }
    TColor Color() const { return Color_; }
    // Kept for the host; zone text is painted in the control's font colour.
    TColor FontColor() const { return FontColor_; }
    const std::string& Text() const { return Text_; }
    bool ShowText() const { return ShowText_; }
    TAlignment TextAlignment() const { return TextAlignment_; }
    bool Visible() const { return Visible_; }
    EtrckSectionDrawKind DrawKind() const { return DrawKind_; }
    void SetLeftBound(double value) { Changed(LeftBound_, value); }
    void SetRightBound(double value) { Changed(RightBound_, value); }
    void SetKind(ETrckSectionKind value) { Changed(Kind_, value); }
    void SetPriority(std::int32_t value) { Changed(Priority_, value); }
    void SetColor(TColor value) { Changed(Color_, value); }
    void SetFontColor(TColor value) { Changed(FontColor_, value); }
    void SetText(const std::string& value) { Changed(Text_, value); }
    void SetShowText(bool value) { Changed(ShowText_, value); }
    void SetTextAlignment(TAlignment value) { Changed(TextAlignment_, value); }
    void SetVisible(bool value) { Changed(Visible_, value); }
    void SetDrawKind(EtrckSectionDrawKind value) { Changed(DrawKind_, value); }

    // End colour of the gradient kinds; a plain field.
    TColor EndColor = 0;
    // The zone answers hover hints.
    bool HintSensitive = false;

    // The middle of the zone's time span on a bar over [min, max]; -1 for tskCursorToMouse.
    double Center(double min, double max) const;

    // Copies colour, drawing, end colour, bounds, kind and priority.
    void Assign(const TZelTrackBarZone& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    friend class TZelTrackBarZoneCollection;
    template <typename T> void Changed(T& field, const T& value);

    double LeftBound_ = 0;
    double RightBound_ = 0;
    ETrckSectionKind Kind_ = tskFree;
    std::int32_t Priority_ = 0;
    bool Parsed_ = false; // handed out by the current walk by priority
    TColor Color_ = 0;
    TColor FontColor_ = 0;
    std::string Text_;
    bool ShowText_ = false;
    TAlignment TextAlignment_ = taCenter;
    bool Visible_ = false;
    EtrckSectionDrawKind DrawKind_ = tsdkInherited;
};

class TZelTrackBarZoneCollection : public TGenericCollection<TZelTrackBarZone> {
public:
    TChangeNotification OnChange;
    // The owning control's font colour, given to new zones.
    std::function<TColor()> DefaultFontColor;

    ~TZelTrackBarZoneCollection() override;

    // New zones take the next priority and the next colours of ZoneColorTable.
    TSelectableCollectionItem& AddItem() override;
    TZelTrackBarZone& Add() { return static_cast<TZelTrackBarZone&>(AddItem()); }
    TZelTrackBarZone& Insert(std::size_t index);

    // The walk by priority: Vip starts it with the lowest priority (the earliest zone on a
    // tie), NextByPriority hands out the next one; both answer false at the end.
    bool Vip(TZelTrackBarZone*& zone);
    bool NextByPriority(TZelTrackBarZone*& zone);
    // The last zone in index order with priority `p`; none when no zone has it.
    TZelTrackBarZone* GetFindByPriority(std::int32_t p) const;

private:
    friend class TZelTrackBarZone;
    TZelTrackBarZone& Initialised(TZelTrackBarZone& zone);
    TZelTrackBarZone* LowestUnparsed() const;

    std::int32_t FSectionsGiven = 0;
    std::int32_t FLastGivenSectionPriority = -1;
    std::int32_t FLastPriorityIndex = 0;
    std::int32_t FLastColorIndex = 0;
};

template <typename T> void TZelTrackBarZone::Changed(T& field, const T& value) {
    auto* zones = dynamic_cast<TZelTrackBarZoneCollection*>(Collection());
    StoreAndNotify(field, value, zones ? zones->OnChange : TChangeNotification{}, this);
}

} // namespace pelvor
