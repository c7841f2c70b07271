// Animation keys on a page's time line: a block's position, size and opacity, and an audio
// source's gain and speed, with the generators of the usual effects and the evaluators the
// renderers and the menu audio player ask at each frame.
//
// A key's time stamp is relative to the part named by its Origin (MNUP_NONE: to the page
// start). Keys order by (Origin, time stamp), so keys never interpolate across parts.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "dvd/menu/menu_enums.h"
#include "foundation/selectable_collection.h"

namespace pelvor {

class TMenu_Block;
class TMenu_Scene;
class Taudio_source;

inline constexpr double kNoPtsReset = std::numeric_limits<double>::quiet_NaN();

class TBase_Animation_Item : public TSelectableCollectionItem {
public:
    EMenuPart Origin() const { return FOrigin; }
    void SetOrigin(EMenuPart value) { FOrigin = value; }
    double TimeStamp() const { return FTimeStamp; }
    void SetTimeStamp(double value) { FTimeStamp = value; }
    // The source position a player moves to when this key becomes its current one.
    double PTS_Reset() const { return FPTS_Reset; }
    void SetPTS_Reset(double value) { FPTS_Reset = value; }

    // On the page's time line; without a page the plain time stamp.
    double TimeStamp_Absolute() const;
    void SetTimeStamp_Absolute(double value);
    // A page-relative key becomes relative to the part its time falls in.
    void Fix_TimeStamp();

    virtual TMenu_Scene* Owner_Scene() const = 0;

    static const PropertyTable& Table();

private:
    double FTimeStamp = 0;
    double FPTS_Reset = kNoPtsReset;
    EMenuPart FOrigin = MNUP_NONE;
};

// The (Origin, time stamp) order of keys.
int CompareAnimationKeys(EMenuPart origin_a, double time_a, EMenuPart origin_b, double time_b);

// The keys of one animation, kept sorted on demand.
template <typename T> class TBase_Animation_Collection : public TGenericCollection<T> {
public:
    T& AddItem() override {
        FSorted = false;
        return static_cast<T&>(TSelectableCollection::InsertItem(this->Count()));
    }
    T& AddKey(EMenuPart origin, double time_stamp) {
        T& key = AddItem();
        key.SetOrigin(origin);
        key.SetTimeStamp(time_stamp);
        return key;
    }

    bool Sorted() const { return FSorted; }
    void SetSorted(bool value) {
        if (value && !FSorted) Sort();
        FSorted = value;
    }
    // Stable: equal keys keep their order.
    void Sort() {
        for (std::size_t i = 1; i < this->Count(); ++i) {
            std::size_t j = i;
            while (j > 0 &&
                   Less(*this->Items(static_cast<int>(i)), *this->Items(static_cast<int>(j - 1))))
                --j;
            if (j != i) this->Move(i, j);
        }
        FSorted = true;
    }
    // Bisection over the sorted keys: true with the first equal key's index, else false with
    // the index of the first greater key (the count when none is).
    bool Find(EMenuPart Origin, double TimeStamp, int& Index) const {
        int lo = 0, hi = static_cast<int>(this->Count());
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const T& key = *this->Items(mid);
            if (CompareAnimationKeys(key.Origin(), key.TimeStamp(), Origin, TimeStamp) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        Index = lo;
        if (lo >= static_cast<int>(this->Count())) return false;
        const T& key = *this->Items(lo);
        return CompareAnimationKeys(key.Origin(), key.TimeStamp(), Origin, TimeStamp) == 0;
    }
    void Fix_TimeStamps() {
        for (int i = 0; i < static_cast<int>(this->Count()); ++i)
            this->Items(i)->Fix_TimeStamp();
    }

    virtual TMenu_Scene* Owner_Scene() const = 0;

private:
    static bool Less(const T& a, const T& b) {
        return CompareAnimationKeys(a.Origin(), a.TimeStamp(), b.Origin(), b.TimeStamp()) < 0;
    }
    bool FSorted = true;
};

// Four corners of a projective transform a key carries along; nothing evaluates them.
struct TProjectiveCorners {
    bool Projective_transform = false;
    float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
};

// A key of a block's animation. kStaticValue in a value means "not keyed here": the value of
// the previous key, or of the block for the first key, carries over.
class TScene_Item_Animation : public TBase_Animation_Item {
public:
    static constexpr std::int32_t kStaticValue = 2147483647;

    std::int32_t alpha() const { return Falpha; }
    void Setalpha(std::int32_t value) { Falpha = value; }
    std::int32_t left() const { return Fleft; }
    void Setleft(std::int32_t value) { Fleft = value; }
    std::int32_t top() const { return Ftop; }
    void Settop(std::int32_t value) { Ftop = value; }
    std::int32_t height() const { return Fheight; }
    void Setheight(std::int32_t value) { Fheight = value; }
    std::int32_t width() const { return Fwidth; }
    void Setwidth(std::int32_t value) { Fwidth = value; }

    bool static_alpha() const { return Falpha == kStaticValue; }
    bool static_left() const { return Fleft == kStaticValue; }
    bool static_top() const { return Ftop == kStaticValue; }
    bool static_height() const { return Fheight == kStaticValue; }
    bool static_width() const { return Fwidth == kStaticValue; }
    void Setstatic_alpha() { Falpha = kStaticValue; }
    void Setstatic_left() { Fleft = kStaticValue; }
    void Setstatic_top() { Ftop = kStaticValue; }
    void Setstatic_height() { Fheight = kStaticValue; }
    void Setstatic_width() { Fwidth = kStaticValue; }

    // The value in force at this key.
    std::int32_t Alpha_R() const;
    std::int32_t left_R() const;
    std::int32_t top_R() const;
    std::int32_t height_R() const;
    std::int32_t width_R() const;

    TProjectiveCorners Projective;

    TMenu_Block* Owner_Block() const;
    TMenu_Scene* Owner_Scene() const override;
    // The block's rectangle becomes the key's.
    void MatchOwnerSize();
    void SetRect(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h);
    // Rotation is not supported: nothing changes.
    void Rotate(float Cx, float Cy, float Angle);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::int32_t Resolved(std::int32_t TScene_Item_Animation::*value,
                          std::int32_t (TMenu_Block::*block_value)() const) const;

    std::int32_t Fwidth = kStaticValue, Falpha = kStaticValue, Ftop = kStaticValue;
    std::int32_t Fheight = kStaticValue, Fleft = kStaticValue;
};

class TScene_Item_Animations : public TBase_Animation_Collection<TScene_Item_Animation> {
public:
    explicit TScene_Item_Animations(TMenu_Block* owner = nullptr) : Owner_Block(owner) {}
    TMenu_Block* const Owner_Block;
    TMenu_Scene* Owner_Scene() const override;

    // Moves every keyed position with its block.
    void offset_center(std::int32_t Dx, std::int32_t Dy);

    void BuildFade(EMenuPart Origin, double Start, double Duration, bool fade_in);
    void BuildSpringZoomIn(EMenuPart Origin, double Start, double Duration);
    void BuildSpringZoomout(EMenuPart Origin, double Start, double Duration);
    // side: 0 above the page, 1 left of it, 2 below it, 3 right of it.
    void BuildTranslation(EMenuPart Origin, double Start, double Duration, int side, bool Dir_In);
    // direction: 0 up, 1 left, 2 down, 3 right.
    void FastMove(EMenuPart Origin, double Start, std::int32_t amplitude, int direction);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// A + (B - A) x Position, rounded (halves to even) and in single precision.
std::int32_t lin_interpolation(std::int32_t a, std::int32_t b, float Position);
float Float_interpolation(float A, float B, float Position);

// Evaluates a block's animation at a time of one part.
class TScene_Item_Animations_renderer : public TScene_Item_Animations {
public:
    using TScene_Item_Animations::TScene_Item_Animations;

    // Copies the keys, sorts them and makes them part-relative; no key is current.
    void Assign(const TScene_Item_Animations& source);
    void Compute_Interpolation(EMenuPart menu_part, double TimeStamp);

    std::int32_t Width() const { return FWidth; }
    std::int32_t Alpha() const { return FAlpha; }
    std::int32_t Top() const { return FTop; }
    std::int32_t Height() const { return FHeight; }
    std::int32_t Left() const { return FLeft; }
    double PTS_Reset() const { return FPTS_Reset; }
    void SetPTS_Reset(double value) { FPTS_Reset = value; }
    const TScene_Item_Animation* Current_Anim() const { return FCurrent_Anim; }

private:
    void TakeValues(const TScene_Item_Animation& key);
    void SetCurrent(const TScene_Item_Animation* key);

    double FPTS_Reset = kNoPtsReset;
    double FTimeStamp = 0;
    std::int32_t FWidth = 0, FAlpha = 0, FTop = 0, FHeight = 0, FLeft = 0;
    const TScene_Item_Animation* FCurrent_Anim = nullptr;
};

// A key of an audio source's mix.
class TScene_audio_processing : public TBase_Animation_Item {
public:
    float Gain_dB() const { return FGain_dB; }
    void SetGain_dB(float value) { FGain_dB = value; }
    float read_rate() const { return Fread_rate; }
    void Setread_rate(float value) { Fread_rate = value; }

    TMenu_Scene* Owner_Scene() const override;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    float FGain_dB = 0;
    float Fread_rate = 1.0f;
};

class TScene_audio_processings : public TBase_Animation_Collection<TScene_audio_processing> {
public:
    explicit TScene_audio_processings(Taudio_source* owner = nullptr) : Owner_Source(owner) {}
    Taudio_source* const Owner_Source;
    TMenu_Scene* Owner_Scene() const override;

    TScene_audio_processing* mix(int index) const { return Items(index); }
    // Between -20 dB and 0 dB.
    void BuildFade(EMenuPart Origin, double start_time, double duration, bool Fade_In);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// Evaluates an audio mix at a time of one part.
class TScene_audio_processings_renderer : public TScene_audio_processings {
public:
    using TScene_audio_processings::TScene_audio_processings;

    void Assign(const TScene_audio_processings& source);
    void Compute_Interpolation(EMenuPart menu_part, double TimeStamp);

    float Gain_dB() const { return FGain_dB; }
    float read_rate() const { return Fread_rate; }
    // The player sets it back to none once it has moved its source.
    double PTS_Reset() const { return FPTS_Reset; }
    void SetPTS_Reset(double value) { FPTS_Reset = value; }
    const TScene_audio_processing* Current_Anim() const { return FCurrent_Anim; }

private:
    void SetCurrent(const TScene_audio_processing* key);

    float FGain_dB = 0;
    double FPTS_Reset = kNoPtsReset;
    double FTimeStamp = 0;
    float Fread_rate = 1.0f;
    const TScene_audio_processing* FCurrent_Anim = nullptr;
};

} // namespace pelvor
