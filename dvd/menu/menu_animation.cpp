/*
 * Works out a menu block's rectangle and opacity, or an audio source's gain and speed, at a given
 * time of one page part. The Build methods and FastMove append keys to a collection and leave it
 * unsorted. A renderer's Assign copies such a collection, turns page-relative stamps into
 * part-relative ones and sorts the result. Compute_Interpolation then bisects those keys and
 * blends the two neighbours or holds one of them. Assign therefore has to come before the queries,
 * and again after the source keys change, because the renderer works on its own copy.
 */
#include "dvd/menu/menu_animation.h"

#include "dvd/menu/audio_source.h"
#include "dvd/menu/menu_block.h"
#include "dvd/menu/menu_scene.h"

namespace pelvor {

// ---------------------------------------------------------------------------------------
// Keys

double TBase_Animation_Item::TimeStamp_Absolute() const {
    const TMenu_Scene* page = Owner_Scene();
    return page ? page->TimeStamp_Absolute(FTimeStamp, FOrigin) : FTimeStamp;
}

// FOrigin is kept and only the stamp is rewritten, so set the origin first. The setter leaves the
// collection's sorted flag alone, so a key moved this way needs an explicit Sort before the next
// Find.
void TBase_Animation_Item::SetTimeStamp_Absolute(double value) {
    const TMenu_Scene* page = Owner_Scene();
    FTimeStamp = page ? page->TimeStamp_Relative(value, FOrigin) : value;
}

// Only a key with origin MNUP_NONE on a known page is converted, so a second call changes nothing.
// With an intro of 2 and a main part of 10, stamp 12.5 becomes 0.5 in the outro and stamp 5
// becomes 3 in the main part. A stamp exactly on a border goes to the later part: 2 becomes 0 in
// the main part.
void TBase_Animation_Item::Fix_TimeStamp() {
    const TMenu_Scene* page = Owner_Scene();
    if (FOrigin != MNUP_NONE || !page) return;
    const double t = FTimeStamp, intro = page->intro_duration(), main = page->main_duration();
    if (t >= intro + main) {
        FOrigin = MNUP_OUTRO;
        FTimeStamp = t - intro - main;
    } else if (t >= intro) {
        FOrigin = MNUP_MAIN;
        FTimeStamp = t - intro;
    } else {
        FOrigin = MNUP_INTRO;
    }
}

namespace {

bool AnimationTimeStampStored(const TBase_Animation_Item& key) {
    return key.TimeStamp() != 0;
}
// "No reset" is NaN, which compares unequal even to itself, so a plain comparison with the default
// would count it as set.
bool AnimationPtsResetStored(const TBase_Animation_Item& key) {
    return !std::isnan(key.PTS_Reset());
}

} // namespace

const PropertyTable& TBase_Animation_Item::Table() {
    using K = TBase_Animation_Item;
    static const PropertyTable table(
        "TBase_Animation_Item", {
                                    Prop("Origin", &K::Origin, &K::SetOrigin, MNUP_NONE),
                                    StoredWhen(Prop("TimeStamp", &K::TimeStamp, &K::SetTimeStamp),
                                               &AnimationTimeStampStored),
                                    StoredWhen(Prop("PTS_Reset", &K::PTS_Reset, &K::SetPTS_Reset),
                                               &AnimationPtsResetStored),
                                });
    return table;
}

// The origin decides first, by enumerator value, and times are compared only within one part: a
// key at 9 in an earlier part precedes a key at 0 in a later one. Sort and Find both rely on this
// order, so renumbering EMenuPart would reorder the keys.
int CompareAnimationKeys(EMenuPart origin_a, double time_a, EMenuPart origin_b, double time_b) {
    if (origin_a != origin_b) return origin_a < origin_b ? -1 : 1;
    if (time_a < time_b) return -1;
    return time_a > time_b ? 1 : 0;
}

// Resolves one value independently of the others, so a key may take its left from an earlier key
// and its top from the block. With lefts of 10, static and static, the third key gives 10. The
// walk follows collection order and ignores origins, so the keys must be sorted, and a value can
// carry over from an earlier part. Without a keyed value or a block the result is 0.
std::int32_t TScene_Item_Animation::Resolved(std::int32_t TScene_Item_Animation::*value,
                                             std::int32_t (TMenu_Block::*block_value)()
                                                 const) const {
    // Walk back to the nearest key that sets the value.
    for (const TScene_Item_Animation* key = this; key;) {
        if (key->*value != kStaticValue) return key->*value;
        TSelectableCollectionItem* previous = nullptr;
        key = key->Prev(previous) ? static_cast<const TScene_Item_Animation*>(previous) : nullptr;
    }
    const TMenu_Block* block = Owner_Block();
    return block ? (block->*block_value)() : 0;
}

std::int32_t TScene_Item_Animation::Alpha_R() const {
    return Resolved(&TScene_Item_Animation::Falpha, &TMenu_Block::Alpha);
}
std::int32_t TScene_Item_Animation::left_R() const {
    return Resolved(&TScene_Item_Animation::Fleft, &TMenu_Block::Left);
}
std::int32_t TScene_Item_Animation::top_R() const {
    return Resolved(&TScene_Item_Animation::Ftop, &TMenu_Block::Top);
}
std::int32_t TScene_Item_Animation::height_R() const {
    return Resolved(&TScene_Item_Animation::Fheight, &TMenu_Block::Height);
}
std::int32_t TScene_Item_Animation::width_R() const {
    return Resolved(&TScene_Item_Animation::Fwidth, &TMenu_Block::Width);
}

TMenu_Block* TScene_Item_Animation::Owner_Block() const {
    // The cast is unchecked: a key of this class may only live in a TScene_Item_Animations.
    const auto* keys = static_cast<const TScene_Item_Animations*>(Collection());
    return keys ? keys->Owner_Block : nullptr;
}

TMenu_Scene* TScene_Item_Animation::Owner_Scene() const {
    const TMenu_Block* block = Owner_Block();
    return block ? block->Owner_Scene() : nullptr;
}

void TScene_Item_Animation::SetRect(std::int32_t l, std::int32_t t, std::int32_t w,
                                    std::int32_t h) {
    Fleft = l;
    Ftop = t;
    Fwidth = w;
    Fheight = h;
}

// Alpha is not touched, and without a block the key's values stay as they were.
void TScene_Item_Animation::MatchOwnerSize() {
    if (const TMenu_Block* block = Owner_Block())
        SetRect(block->Left(), block->Top(), block->Width(), block->Height());
}

void TScene_Item_Animation::Rotate(float, float, float) {}

const PropertyTable& TScene_Item_Animation::Table() {
    using K = TScene_Item_Animation;
    // Passing the base table adds the origin, time stamp and PTS reset to this class's published
    // properties.
    static const PropertyTable table("TScene_Item_Animation",
                                     {
                                         Prop("alpha", &K::alpha, &K::Setalpha),
                                         Prop("left", &K::left, &K::Setleft),
                                         Prop("top", &K::top, &K::Settop),
                                         Prop("height", &K::height, &K::Setheight),
                                         Prop("width", &K::width, &K::Setwidth),
                                     },
                                     &TBase_Animation_Item::Table());
    return table;
}

// ---------------------------------------------------------------------------------------
// A block's keys and their generators

TMenu_Scene* TScene_Item_Animations::Owner_Scene() const {
    return Owner_Block ? Owner_Block->Owner_Scene() : nullptr;
}

void TScene_Item_Animations::offset_center(std::int32_t Dx, std::int32_t Dy) {
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TScene_Item_Animation& key = *Items(i);
        // A static value has to be skipped: adding to kStaticValue, the largest 32-bit integer,
        // would overflow or destroy the marker. Such a key still follows the move, since it takes
        // its position from a shifted key or from the block.
        if (!key.static_left()) key.Setleft(key.left() + Dx);
        if (!key.static_top()) key.Settop(key.top() + Dy);
    }
}

namespace {

struct TAnimatedBlockBox {
    std::int32_t L = 0, T = 0, W = 0, H = 0;
    std::int32_t page_width = 0, page_height = 0;
};

// Without a block everything is 0, and without a page only the page size is, so the generators
// need no null checks of their own.
TAnimatedBlockBox AnimatedBlockBox(const TMenu_Block* block) {
    TAnimatedBlockBox box;
    if (!block) return box;
    box = {block->Left(), block->Top(), block->Width(), block->Height(), 0, 0};
    if (const TMenu_Scene* page = block->Owner_Scene()) {
        box.page_width = page->Width();
        box.page_height = page->Height();
    }
    return box;
}

} // namespace

void TScene_Item_Animations::BuildFade(EMenuPart Origin, double Start, double Duration,
                                       bool fade_in) {
    const std::int32_t from = fade_in ? 0 : 255, to = fade_in ? 255 : 0;
    const auto add = [&](double t, std::int32_t alpha) {
        TScene_Item_Animation& key = AddKey(Origin, t);
        // The block's present rectangle is frozen into the key, so a later move of the block
        // reaches it only through offset_center.
        key.MatchOwnerSize();
        key.Setalpha(alpha);
    };
    // On an empty collection the starting value is also pinned at time 0 of the part. When keys
    // already exist, they lead into the effect instead. The other generators that add such a key
    // follow the same rule.
    if (Start > 0 && Count() == 0) add(0, from);
    add(Start, from);
    add(Start + Duration, to);
}

// The block grows from its centre, overshoots and settles in ever smaller swings. Each width
// change is twice the shift of the left edge, which keeps the centre in place. For a block at 100,
// 50 sized 200 x 100 and a duration of 1.2, it starts as a point at 200, 100, reaches 92, 42 sized
// 216 x 116 after 0.4, and is back to its own rectangle after 1.2.
void TScene_Item_Animations::BuildSpringZoomIn(EMenuPart Origin, double Start, double Duration) {
    const TAnimatedBlockBox b = AnimatedBlockBox(Owner_Block);
    const double d = Duration / 12;
    const auto add = [&](double t, std::int32_t l, std::int32_t tp, std::int32_t w,
                         std::int32_t h) { AddKey(Origin, t).SetRect(l, tp, w, h); };
    const std::int32_t cx = b.L + b.W / 2, cy = b.T + b.H / 2;
    if (Start > 0 && Count() == 0) add(0, cx, cy, 0, 0);
    add(Start, cx, cy, 0, 0);
    add(Start + 4 * d, b.L - 8, b.T - 8, b.W + 16, b.H + 16);
    add(Start + 6 * d, b.L + 4, b.T + 4, b.W - 8, b.H - 8);
    add(Start + 8 * d, b.L - 2, b.T - 2, b.W + 4, b.H + 4);
    add(Start + 10 * d, b.L + 1, b.T + 1, b.W - 2, b.H - 2);
    add(Start + 12 * d, b.L, b.T, b.W, b.H);
}

void TScene_Item_Animations::BuildSpringZoomout(EMenuPart Origin, double Start, double Duration) {
    const TAnimatedBlockBox b = AnimatedBlockBox(Owner_Block);
    // This key stays wholly static, so the zoom starts from whatever rectangle is in force there:
    // the previous key's, or the block's own.
    AddKey(Origin, Start);
    AddKey(Origin, Start + Duration / 2).SetRect(b.L - 8, b.T - 8, b.W + 16, b.H + 16);
    AddKey(Origin, Start + Duration).SetRect(b.L + b.W / 2, b.T + b.H / 2, 0, 0);
}

void TScene_Item_Animations::BuildTranslation(EMenuPart Origin, double Start, double Duration,
                                              int side, bool Dir_In) {
    const TAnimatedBlockBox b = AnimatedBlockBox(Owner_Block);
    // Only one coordinate leaves the block's position, so the move is straight and the outer
    // position just touches the page edge. A block 200 wide at left 100 that enters from side 1
    // runs from -200 to 100. Any other side value leaves both ends equal, and the block stands
    // still.
    std::int32_t px = b.L, py = b.T;
    switch (side) {
    case 0:
        py = -b.H;
        break;
    case 1:
        px = -b.W;
        break;
    case 2:
        py = b.page_height;
        break;
    case 3:
        px = b.page_width;
        break;
    default:
        break;
    }
    const std::int32_t from_x = Dir_In ? px : b.L, from_y = Dir_In ? py : b.T;
    const std::int32_t to_x = Dir_In ? b.L : px, to_y = Dir_In ? b.T : py;
    const auto add = [&](double t, std::int32_t x, std::int32_t y) {
        AddKey(Origin, t).SetRect(x, y, b.W, b.H);
    };
    if (Start > 0 && Count() == 0) add(0, from_x, from_y);
    add(Start, from_x, from_y);
    add(Start + Duration, to_x, to_y);
}

// A jolt of fixed length: out by the amplitude in 0.08, back in another 0.10, whatever the
// amplitude is. An unknown direction gives three equal rectangles.
void TScene_Item_Animations::FastMove(EMenuPart Origin, double Start, std::int32_t amplitude,
                                      int direction) {
    const TAnimatedBlockBox b = AnimatedBlockBox(Owner_Block);
    std::int32_t x = b.L, y = b.T;
    switch (direction) {
    case 0:
        y -= amplitude;
        break;
    case 1:
        x -= amplitude;
        break;
    case 2:
        y += amplitude;
        break;
    case 3:
        x += amplitude;
        break;
    default:
        break;
    }
    AddKey(Origin, Start).SetRect(b.L, b.T, b.W, b.H);
    AddKey(Origin, Start + 0.08).SetRect(x, y, b.W, b.H);
    AddKey(Origin, Start + 0.18).SetRect(b.L, b.T, b.W, b.H);
}

const PropertyTable& TScene_Item_Animations::Table() {
    static const PropertyTable table("TScene_Item_Animations", {});
    return table;
}

// ---------------------------------------------------------------------------------------
// Evaluation

std::int32_t lin_interpolation(std::int32_t a, std::int32_t b, float Position) {
    return static_cast<std::int32_t>(
        std::nearbyint(static_cast<double>(a) + static_cast<double>(b - a) * Position));
}

float Float_interpolation(float A, float B, float Position) {
    return A + (B - A) * Position;
}

namespace {

// Where a query at (part, t) falls among sorted keys: the equal key, or the two neighbours
// of the same part (with the position between them), or the one key whose values are held.
template <typename Key, typename Keys>
void BracketAnimationKeys(const Keys& keys, EMenuPart part, double t, const Key*& equal,
                          const Key*& prev, const Key*& next, float& position) {
    equal = prev = next = nullptr;
    int index = 0;
    if (keys.Find(part, t, index)) {
        equal = keys.Items(index);
        return;
    }
    // With no later key the index equals the count, and the tests below rely on Items giving null
    // for it.
    const Key* after = keys.Items(index);
    const Key* before = index > 0 ? keys.Items(index - 1) : nullptr;
    if (before && after && before->Origin() == after->Origin()) {
        prev = before;
        next = after;
        // The divisor is above zero: no key equals t here, so the earlier stamp is below t and the
        // later one above it.
        position = static_cast<float>((t - before->TimeStamp()) /
                                      (after->TimeStamp() - before->TimeStamp()));
    } else if (before) {
        // The held key may belong to an earlier part: if the queried part has its first key at 3,
        // time 2 still shows the last key of the part before.
        prev = before; // held: nothing later in its part
    } else {
        next = after; // before the first key, or none at all
    }
}

} // namespace

void TScene_Item_Animations_renderer::Assign(const TScene_Item_Animations& source) {
    Clear();
    for (int i = 0; i < static_cast<int>(source.Count()); ++i) {
        const TScene_Item_Animation& from = *source.Items(i);
        TScene_Item_Animation& to = AddItem();
        CopyPublishedProps(from, to);
        // The corners are not in the property table, so the property copy above misses them.
        to.Projective = from.Projective;
    }
    // Clear has dropped the keys this pointer could refer to. A null current key also makes the
    // first key selected afterwards publish its reset position.
    FCurrent_Anim = nullptr;
    FPTS_Reset = kNoPtsReset;
    Sort();
    Fix_TimeStamps();
    // Fixing changes origins and stamps, so page-relative keys may now belong between
    // part-relative ones, and the bisection needs the order restored.
    Sort();
}

// The reset position is taken over only when the current key changes. Once a caller has set it
// back to none, further frames on the same key do not bring it back.
void TScene_Item_Animations_renderer::SetCurrent(const TScene_Item_Animation* key) {
    if (key == FCurrent_Anim) return;
    FCurrent_Anim = key;
    if (key) FPTS_Reset = key->PTS_Reset();
}

void TScene_Item_Animations_renderer::TakeValues(const TScene_Item_Animation& key) {
    FAlpha = key.Alpha_R();
    FLeft = key.left_R();
    FTop = key.top_R();
    FHeight = key.height_R();
    FWidth = key.width_R();
}

void TScene_Item_Animations_renderer::Compute_Interpolation(EMenuPart menu_part, double TimeStamp) {
    FTimeStamp = TimeStamp;
    const TScene_Item_Animation *equal, *prev, *next;
    float position = 0;
    BracketAnimationKeys(*this, menu_part, TimeStamp, equal, prev, next, position);
    if (equal) {
        TakeValues(*equal);
        SetCurrent(equal);
    } else if (prev && next) {
        // Static values are resolved before blending, so a value that the later key leaves static
        // stays flat between the two. With alpha 0 at time 1 and 255 at time 3, time 1.5 gives
        // position 0.25 and alpha 64.
        FAlpha = lin_interpolation(prev->Alpha_R(), next->Alpha_R(), position);
        FLeft = lin_interpolation(prev->left_R(), next->left_R(), position);
        FTop = lin_interpolation(prev->top_R(), next->top_R(), position);
        FHeight = lin_interpolation(prev->height_R(), next->height_R(), position);
        FWidth = lin_interpolation(prev->width_R(), next->width_R(), position);
        SetCurrent(prev);
    } else if (const TScene_Item_Animation* held = prev ? prev : next) {
        TakeValues(*held);
        // Before the first key that key is already current, so its reset position is published
        // then and not again when its time comes.
        SetCurrent(held);
    } else if (Owner_Block) {
        FCurrent_Anim = nullptr;
        FWidth = Owner_Block->Width();
        FHeight = Owner_Block->Height();
        FLeft = Owner_Block->Left();
        FTop = Owner_Block->Top();
        FAlpha = Owner_Block->Alpha();
    }
}

// ---------------------------------------------------------------------------------------
// Audio mixes

TMenu_Scene* TScene_audio_processing::Owner_Scene() const {
    const auto* keys = static_cast<const TScene_audio_processings*>(Collection());
    return keys ? keys->Owner_Scene() : nullptr;
}

const PropertyTable& TScene_audio_processing::Table() {
    using K = TScene_audio_processing;
    static const PropertyTable table("TScene_audio_processing",
                                     {
                                         Prop("Gain_dB", &K::Gain_dB, &K::SetGain_dB),
                                         Prop("read_rate", &K::read_rate, &K::Setread_rate),
                                     },
                                     &TBase_Animation_Item::Table());
    return table;
}

TMenu_Scene* TScene_audio_processings::Owner_Scene() const {
    // While the source is outside a page this is null, and Fix_TimeStamps then leaves
    // page-relative keys unchanged.
    return Owner_Source ? Owner_Source->parent_video_scene() : nullptr;
}

// Only the gain is set, so each key keeps the default read rate of 1. A fade-in at 2 lasting 1 on
// an empty mix gives -20 dB at 0 and 2 and 0 dB at 3, hence -10 dB at 2.5. A fade-out stays at -20
// dB after its last key.
void TScene_audio_processings::BuildFade(EMenuPart Origin, double start_time, double duration,
                                         bool Fade_In) {
    const float from = Fade_In ? -20.0f : 0.0f, to = Fade_In ? 0.0f : -20.0f;
    if (start_time > 0 && Count() == 0) AddKey(Origin, 0).SetGain_dB(from);
    AddKey(Origin, start_time).SetGain_dB(from);
    AddKey(Origin, start_time + duration).SetGain_dB(to);
}

const PropertyTable& TScene_audio_processings::Table() {
    static const PropertyTable table("TScene_audio_processings", {});
    return table;
}

void TScene_audio_processings_renderer::Assign(const TScene_audio_processings& source) {
    CopyPublishedProps(source, *this);
    // Forgetting the current key lets the first key chosen from the new mix publish its reset
    // position.
    FCurrent_Anim = nullptr;
    FPTS_Reset = kNoPtsReset;
    Sort();
    Fix_TimeStamps();
    Sort();
}

void TScene_audio_processings_renderer::SetCurrent(const TScene_audio_processing* key) {
    if (key == FCurrent_Anim) return;
    FCurrent_Anim = key;
    if (key) FPTS_Reset = key->PTS_Reset();
}

// Audio keys have no static marker: each one carries its own gain and rate, so both are blended
// directly, the gain linearly in decibels.
void TScene_audio_processings_renderer::Compute_Interpolation(EMenuPart menu_part,
                                                              double TimeStamp) {
    FTimeStamp = TimeStamp;
    const TScene_audio_processing *equal, *prev, *next;
    float position = 0;
    BracketAnimationKeys(*this, menu_part, TimeStamp, equal, prev, next, position);
    if (equal) {
        FGain_dB = equal->Gain_dB();
        Fread_rate = equal->read_rate();
        SetCurrent(equal);
    } else if (prev && next) {
        FGain_dB = Float_interpolation(prev->Gain_dB(), next->Gain_dB(), position);
        Fread_rate = Float_interpolation(prev->read_rate(), next->read_rate(), position);
        SetCurrent(prev);
    } else if (const TScene_audio_processing* held = prev ? prev : next) {
        FGain_dB = held->Gain_dB();
        Fread_rate = held->read_rate();
        SetCurrent(held);
    } else {
        // An empty mix leaves the sound unchanged: 0 dB at normal speed.
        FGain_dB = 0;
        Fread_rate = 1.0f;
    }
}

} // namespace pelvor
