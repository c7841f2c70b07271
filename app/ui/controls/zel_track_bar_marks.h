// The track bar's marks: named positions (chapters) the user selects and drags, drawn as
// pins. The collection keeps the pin pictures and names new marks after their place.
#pragma once

#include <QImage>

#include <string>

#include "app/ui/controls/change_notification.h"
#include "foundation/ref_storage.h"
#include "foundation/selectable_collection.h"

namespace pelvor {

class TZelTrackBarMarkCollection;

class TZelTrackBarMark : public TSelectableCollectionItem {
public:
    TZelTrackBarMark() = default;
    // Tells the collection that the mark goes, while it still exists.
    ~TZelTrackBarMark() override;

    const std::string& Name() const { return Name_; }
    double Position() const { return Position_; }
    bool Enabled() const { return Enabled_; }
    // A new name or position is announced to the chapter data's parties, then to the
    // collection.
    void SetName(const std::string& value);
    void SetPosition(double value);
    void SetEnabled(bool value);
    // Data the host keeps with the mark (one object per class); each mark has its own.
    TRefStorage& ChapterData() { return ChapterData_; }

    bool next(TZelTrackBarMark*& s) const;
    bool prev(TZelTrackBarMark*& s) const;

    // Copies the position only.
    void Assign(const TZelTrackBarMark& source) { SetPosition(source.Position_); }

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    friend class TZelTrackBarMarkCollection;
    void Changed();

    double Position_ = 0;
    TRefStorage ChapterData_;
    bool Enabled_ = true;
    std::string Name_;
};

// The five pin pictures, indexed by what the pin shows.
enum class EPinPicture { Disabled, Enabled, Move, Hover, Selected };

class TZelTrackBarMarkCollection : public TGenericCollection<TZelTrackBarMark> {
public:
    TChangeNotification OnChange;
    std::string DefaultMarkName = "Chapter";

    TZelTrackBarMarkCollection();
    ~TZelTrackBarMarkCollection() override;

    // New marks are named DefaultMarkName and their number, then announced.
    TSelectableCollectionItem& AddItem() override;
    TZelTrackBarMark& Add() { return static_cast<TZelTrackBarMark&>(AddItem()); }
    TZelTrackBarMark& Insert(std::size_t index);

    // Ascending positions; marks at equal positions keep their order.
    void Sort();
    // The first mark whose position is exactly `time`; none when no mark has it.
    TZelTrackBarMark* FindByTime(double time) const;

    // Moving the selected mark's pin drags the cursor along.
    bool BindCursor() const { return BindCursor_; }
    // A dragged mark stays between its neighbours.
    bool RestrictToAdjacent() const { return RestrictToAdjacent_; }
    bool Visible() const { return Visible_; }
    // Vertical offset of the pins' centre line from the control's middle.
    std::int32_t Offset() const { return Offset_; }
    void SetBindCursor(bool value) { StoreAndNotify(BindCursor_, value, OnChange, this); }
    void SetRestrictToAdjacent(bool value) {
        StoreAndNotify(RestrictToAdjacent_, value, OnChange, this);
    }
    void SetVisible(bool value) { StoreAndNotify(Visible_, value, OnChange, this); }
    void SetOffset(std::int32_t value) { StoreAndNotify(Offset_, value, OnChange, this); }

    // An empty picture when the resource is missing; it draws nothing.
    const QImage& Pin(EPinPicture which) const { return Pins_[static_cast<int>(which)]; }

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    friend class TZelTrackBarMark;
    void Notify(const TPersistent* sender) const;
    TZelTrackBarMark& Named(TZelTrackBarMark& mark);

    QImage Pins_[5];
    bool BindCursor_ = false;
    bool RestrictToAdjacent_ = false;
    bool Visible_ = false;
    std::int32_t Offset_ = 0;
};

} // namespace pelvor
