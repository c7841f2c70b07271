/*
 * Holds a title set's files, streams, output streams, chapters and picture settings together, and
 * manages the list of title sets that makes up a project. The file set points at both the output
 * and the picture settings, so construction, destruction and copying follow a fixed order. Stream
 * queries walk the files in order with one shared pair of templates. Switching a stream sets its
 * Discard flag and then maps the outputs again. The project list mostly passes work to each title
 * set and adds up the results.
 */
#include "dvd/authoring/input_titleset.h"

#include <algorithm>

#include "foundation/format.h"
#include "foundation/localise_string.h"

namespace pelvor {

namespace {

constexpr std::int64_t kMicrosecondsPerMinute = 60'000'000;

struct TResolutionModeName {
    EOutputResolutionMode mode;
    int width;
    const char* name;
};
// Serves both the width and the name lookup. HALF D1 and SIF share a width and differ in height,
// which height() decides.
constexpr TResolutionModeName kResolutions[] = {
    {ORM_FULL_D1, 720, "FULL D1"},     {ORM_BROADCAST_D1, 704, "BROADCAST D1"},
    {ORM_HALF_D1, 352, "HALF D1"},     {ORM_SIF, 352, "SIF"},
    {ORM_AUTOMATIC, 720, "AUTOMATIC"},
};

} // namespace

// Foutput must be declared before FFileSet in the class, because members are built in declaration
// order and the file set receives the output's pointer. The picture settings are built later, so
// their pointer is handed over in the body.
Tinput_titleset::Tinput_titleset()
    : Foutput(std::make_unique<TTitleset_output>(this)),
      FFileSet(std::make_unique<Tinput_files>(this, Foutput.get())),
      FChapters(std::make_unique<TChapter_collection>()),
      Fimg_processings(std::make_unique<TImageProcessings>()),
      Fsnaps(std::make_unique<TMenu_Customizers>()),
      Ftitle_menu(std::make_unique<TChapter_customizer>()),
      FSections(std::make_unique<TZelSectionCollection>(0, 0)) {
    FFileSet->processors = Fimg_processings.get();
    Ftitle_menu->Setmenu_style(MNUS_TITLE);
    Ftitle_menu->Setoriginal_type(GT_VIDEO);
    Ftitle_menu->SetLocation(ML_PLAY_EPISODE);
}

// Left to themselves, members would go in reverse order of declaration, freeing the picture
// settings and chapters before the file set. Here the file set lets go of the output while both
// still exist, and its settings pointer is nulled before the settings are freed.
Tinput_titleset::~Tinput_titleset() {
    FFileSet->UnregisterOutput();
    Foutput.reset();
    Ftitle_menu.reset();
    Fsnaps.reset();
    FFileSet->processors = nullptr;
    Fimg_processings.reset();
    FFileSet.reset();
    FChapters.reset();
    FSections.reset();
}

void Tinput_titleset::Setpass_count(std::int32_t value) {
    Fpass_count = value > 1 ? 2 : 1;
}

// The title menu is emptied value by value rather than replaced; its menu style, original type and
// location, set in the constructor, are not set again here.
void Tinput_titleset::Clear() {
    Fpass_count = 1;
    Ftitle_menu->Setvalue("");
    Ftitle_menu->SetStyle("");
    Ftitle_menu->Setcust_action(SNAPACTION_NOCHANGES);
    Ftitle_menu->Settext_value("");
    Ftitle_menu->Settext_style("");
    Ftitle_menu->Sethave_text(false);
    Ftitle_menu->Settext_action(SNAPACTION_NOCHANGES);
    FChapters->Clear();
    FFileSet->Clear();
    Fimg_processings->ClearItems();
    Foutput->Clear();
    Fsnaps->Clear();
}

void Tinput_titleset::Assign(const Tinput_titleset& source) {
    Ftitle_menu->Assign(*source.Ftitle_menu);
    FFileSet->Assign(*source.FFileSet);
    Fimg_processings->Assign(*source.Fimg_processings);
    FChapters->Assign(*source.FChapters);
    Fsnaps->Assign(*source.Fsnaps);
    Foutput->Assign(*source.Foutput);
    FSections->Assign(*source.FSections);
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    Fpass_count = source.Fpass_count;
    // Must come last: the files and the output have both been copied by now, and only then can the
    // copied outputs be tied to this title set's own streams.
    FFileSet->sync_output();
}

// Null while the title set is in no list, or in a list of another class.
Tinput_titlesets* Tinput_titleset::Title_sets() const {
    return dynamic_cast<Tinput_titlesets*>(Collection());
}

std::string Tinput_titleset::DisplayTitle() const {
    // Adding half a minute rounds to the nearest minute: 89 s gives 1 and 90 s gives 2. Anything
    // that rounds to 0 is shown as 1.
    const std::int64_t minutes = std::max<std::int64_t>(
        1, (FFileSet->TotalDuration() + kMicrosecondsPerMinute / 2) / kMicrosecondsPerMinute);
    return SafeFormat(localise_string("Titleset #%d - ~%d min. File: \"%s\""), Index() + 1, minutes,
                      Ftitle_menu->text_value());
}

// Files sharing a position play side by side, so only the longest counts. Files of 60 s and 90 s
// at position 0 and one of 30 s at position 1 give 120. A position without a file of known
// duration adds nothing.
double Tinput_titleset::duration() const {
    std::int64_t total = 0;
    for (int pos = 0; pos < FFileSet->pos_count(); ++pos) {
        std::int64_t longest = 0;
        for (int i = 0; i < static_cast<int>(FFileSet->Count()); ++i)
            if (const Tinput_file* f = FFileSet->GetFiles(i);
                f->Queue_Pos() == pos && PlaysSound(*f) && f->duration_from_user() != kNoTime)
                longest = std::max(longest, f->duration_from_user());
        total += longest;
    }
    return static_cast<double>(total) / 1'000'000.0;
}

// Walks files and streams in the same order as NthStream, so with the same match every index from
// 0 to the count less one finds a stream.
template <typename Match> int Tinput_titleset::CountStreams(Match match) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(FFileSet->Count()); ++i) {
        const Tinput_streams& streams = FFileSet->GetFiles(i)->streams();
        for (int s = 0; s < static_cast<int>(streams.Count()); ++s)
            count += match(*streams.Getsegment_stream(s)) ? 1 : 0;
    }
    return count;
}

// The index drops only on a match, because && skips the decrement otherwise. With index 1 the
// first match lowers it to 0 and the second is returned. A negative index, or one past the last
// match, gives null.
template <typename Match> Tinput_stream* Tinput_titleset::NthStream(Match match, int index) const {
    if (index < 0) return nullptr;
    for (int i = 0; i < static_cast<int>(FFileSet->Count()); ++i) {
        const Tinput_streams& streams = FFileSet->GetFiles(i)->streams();
        for (int s = 0; s < static_cast<int>(streams.Count()); ++s)
            if (Tinput_stream* stream = streams.Getsegment_stream(s);
                match(*stream) && index-- == 0)
                return stream;
    }
    return nullptr;
}

namespace {
// The type is captured by value, so the returned predicate does not depend on this call's
// argument.
auto OfType(std::int32_t type) {
    return [type](const Tinput_stream& s) { return s.stream_type == type; };
}
bool AnyStream(const Tinput_stream&) {
    return true;
}
} // namespace

int Tinput_titleset::input_stream_count() const {
    return CountStreams(AnyStream);
}
Tinput_stream* Tinput_titleset::getinput_stream(int index) const {
    return NthStream(AnyStream, index);
}
int Tinput_titleset::video_stream_count() const {
    return CountStreams(OfType(kMediaVideo));
}
Tinput_stream* Tinput_titleset::getvideo_stream(int index) const {
    return NthStream(OfType(kMediaVideo), index);
}
int Tinput_titleset::audio_stream_count() const {
    return CountStreams(OfType(kMediaAudio));
}
Tinput_stream* Tinput_titleset::getaudio_stream(int index) const {
    return NthStream(OfType(kMediaAudio), index);
}
int Tinput_titleset::subt_stream_count() const {
    return CountStreams(OfType(kMediaSubtitle));
}
Tinput_stream* Tinput_titleset::getsubt_stream(int index) const {
    return NthStream(OfType(kMediaSubtitle), index);
}

bool Tinput_titleset::Enable_by_input(TBase_stream* S, bool Enabled) {
    // Discard is the opposite of Enabled, so the two being equal means there is something to
    // change. An unsupported stream can be switched neither way.
    if (!S || S->Unsupported || S->Discard != Enabled) return false;
    S->Discard = !Enabled;
    // The new flag has to be in place before the queue is synchronised and the outputs are mapped
    // from it.
    FFileSet->sync_stream_queue(*S);
    FFileSet->map_dvd_output();
    return true;
}

// Switching off the source maps the outputs anew, which can disturb the default streams of both
// kinds. Both defaults are therefore read first and written back afterwards.
bool Tinput_titleset::Disable_output(Tbase_output_stream* S) {
    TBase_stream* first = S ? S->first_input() : nullptr;
    if (!first) return false;
    const bool isAudio = S->media_type() == kMediaAudio;
    Tbase_output_streams& own = isAudio ? Foutput->audio() : Foutput->subtitle();
    Tbase_output_streams& other = isAudio ? Foutput->subtitle() : Foutput->audio();
    int ownDefault = own.default_stream_index();
    const int otherDefault = other.default_stream_index();
    // Later outputs move up one place when this one goes. With default 2, removing output 0 makes
    // it 1, removing output 3 leaves it at 2, and removing output 2 itself leaves no default,
    // marked by -1.
    if (ownDefault == S->Index())
        ownDefault = -1;
    else if (S->Index() < ownDefault)
        --ownDefault;
    const bool done = Enable_by_input(first, false);
    own.Setdefault_stream_index(ownDefault);
    other.Setdefault_stream_index(otherDefault);
    return done;
}

// Gives picture settings that have no stream yet (uid 0) the uid of a video stream at the same
// queue position. Entries that already have a uid are left alone, so the first video stream with a
// nonzero uid at a position keeps the entry. Returns the number of assignments made.
int Tinput_titleset::fix_stream_uid() {
    int assigned = 0;
    for (int v = 0; v < video_stream_count(); ++v) {
        const Tinput_stream* stream = getvideo_stream(v);
        const TBase_av_file* file = stream->container();
        for (std::size_t i = 0; i < Fimg_processings->Count(); ++i) {
            TImageProcessing& settings = Fimg_processings->ItemAt(i);
            if (settings.stream_uid() == 0 && file && settings.Queue_Pos() == file->Queue_Pos()) {
                settings.set_stream_uid(stream->stream_uid);
                ++assigned;
            }
        }
    }
    return assigned;
}

// The first video stream not discarded decides alone. A width of 720 gives full D1, 704 or 640
// broadcast D1. At 352 or less the height chooses: for NTSC, 352x480 gives half D1 and 352x240
// SIF. Without such a stream the result is full D1.
EOutputResolutionMode Tinput_titleset::AutomaticResolution() const {
    for (int v = 0; v < video_stream_count(); ++v) {
        const Tinput_stream* s = getvideo_stream(v);
        if (s->Discard) continue;
        if (s->Width > 704) return ORM_FULL_D1;
        if (s->Width > 352) return ORM_BROADCAST_D1;
        return s->Height > (Pal() ? 288 : 240) ? ORM_HALF_D1 : ORM_SIF;
    }
    return ORM_FULL_D1;
}

// The automatic choice is resolved at this moment and stored as a concrete mode, so later changes
// to the streams do not alter it. It depends on Pal(), so the TV system should be set first.
void Tinput_titleset::Setoutput_resolution(EOutputResolutionMode value) {
    Fimg_processings->set_Output_resolution(value == ORM_AUTOMATIC ? AutomaticResolution() : value);
}

// A mode without a row in the table falls back to 720.
int Tinput_titleset::width() const {
    for (const TResolutionModeName& row : kResolutions)
        if (row.mode == output_resolution()) return row.width;
    return 720;
}

// SIF alone has half the lines; half D1 narrows the picture but keeps 576 or 480.
int Tinput_titleset::height() const {
    if (output_resolution() == ORM_SIF) return Pal() ? 288 : 240;
    return Pal() ? 576 : 480;
}

std::string Tinput_titleset::output_resolution_name() const {
    for (const TResolutionModeName& row : kResolutions)
        if (row.mode == output_resolution()) return row.name;
    return {};
}

std::string Tinput_titleset::video_standard_name() const {
    return Pal() ? "PAL (25 Fps)" : "NTSC (30 Fps)";
}

const PropertyTable& Tinput_titleset::Table() {
    using T = Tinput_titleset;
    // pass_count is listed with its setter, which limits it to 1 or 2.
    static const PropertyTable table(
        "Tinput_titleset",
        {Prop("title_menu", &T::Ftitle_menu), Prop("snaps", &T::Fsnaps),
         Prop("FileSet", &T::FFileSet), Prop("Chapters", &T::FChapters),
         Prop("output", &T::Foutput), Prop("img_processings", &T::Fimg_processings),
         Prop("pass_count", &T::pass_count, &T::Setpass_count), Prop("Sections", &T::FSections)});
    return table;
}

// ---------------------------------------------------------------------------------------

Tinput_titlesets::Tinput_titlesets()
    : Fmenu_template(std::make_unique<Tmenu_Template>()),
      Fsnaps(std::make_unique<TMenu_Customizers>()) {}

// The comparison must precede the move. Setting the same name leaves the mark as it was, and
// nothing here takes it back.
void Tinput_titlesets::SetProject_Name(std::string value) {
    if (value != FProject_Name) project_name_changed = true;
    FProject_Name = std::move(value);
}

// Copies the contents into the template already owned, so references from menu_template() stay
// valid. Null is ignored.
void Tinput_titlesets::Setmenu_template(const Tmenu_Template* value) {
    if (value) Fmenu_template->Assign(*value);
}

void Tinput_titlesets::SetSegment(int index, const Tinput_titleset& value) {
    if (Tinput_titleset* titleset = GetSegment(index)) titleset->Assign(value);
}

// Empties the template, customisations, name and title sets; the play flags, audio choices and
// target size keep their values.
void Tinput_titlesets::Clear() {
    Fmenu_template->Clear();
    Fsnaps->Clear();
    FProject_Name.clear();
    // The base class is named because a plain Clear() would call this method again.
    TSelectableCollection::Clear();
}

void Tinput_titlesets::Assign(const Tinput_titlesets& source) {
    audio_format = source.audio_format;
    default_subtitle_language = source.default_subtitle_language;
    audio_boost = source.audio_boost;
    default_audio_language = source.default_audio_language;
    No_DTS = source.No_DTS;
    // Only the title sets are emptied here; the template, name and customisations are replaced by
    // the assignments below.
    TSelectableCollection::Clear();
    for (int i = 0; i < static_cast<int>(source.Count()); ++i)
        Add().Assign(*source.GetSegment(i));
    // Written directly, not through SetProject_Name, so that the changed mark ends up as the
    // source has it.
    FProject_Name = source.FProject_Name;
    Fmenu_template->Assign(*source.Fmenu_template);
    sequential_play = source.sequential_play;
    loop_playback = source.loop_playback;
    auto_play = source.auto_play;
    direct_tt_play = source.direct_tt_play;
    title_menu_if_need = source.title_menu_if_need;
    title_menu_return = source.title_menu_return;
    Fsnaps->Assign(*source.Fsnaps);
    menu_template_file = source.menu_template_file;
    target_size_mb = source.target_size_mb;
    project_name_changed = source.project_name_changed;
}

// Swaps two title sets with two moves. For A B C D with 1 and 3, the first move gives A C D B; D
// now sits at high - 1 = 2, and moving it to 1 gives A D C B. For neighbours the second move goes
// from low to low and changes nothing.
bool Tinput_titlesets::Exchange(int Src, int Dst) {
    const int count = static_cast<int>(Count());
    if (Src < 0 || Dst < 0 || Src >= count || Dst >= count || Src == Dst) return false;
    const int low = std::min(Src, Dst), high = std::max(Src, Dst);
    Move(static_cast<std::size_t>(low), static_cast<std::size_t>(high));
    Move(static_cast<std::size_t>(high - 1), static_cast<std::size_t>(low));
    return true;
}

void Tinput_titlesets::Remove_titleset(int index) {
    if (index < 0 || index >= static_cast<int>(Count())) return;
    // Read before Delete, which changes the count.
    const bool last = Count() == 1;
    Delete(static_cast<std::size_t>(index));
    if (last) FProject_Name.clear();
}

// Removes files only: a title set left without files stays in the list. Returns the number removed
// over all title sets.
int Tinput_titlesets::remove_unused() {
    int removed = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        removed += GetSegment(i)->FileSet().Remove_Unused();
    return removed;
}

double Tinput_titlesets::estimate_menu_duration() {
    // An empty template gives 0 without asking the title sets.
    if (Fmenu_template->Empty()) return 0;
    double total = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        total += GetSegment(i)->estimate_menu_duration(*Fmenu_template);
    return total;
}

bool Tinput_titlesets::have_subtitles() const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (GetSegment(i)->output().subtitle().Count() > 0) return true;
    return false;
}

// In microseconds, unlike Tinput_titleset::duration(), which gives seconds.
std::int64_t Tinput_titlesets::Total_Duration() const {
    std::int64_t total = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        total += GetSegment(i)->FileSet().TotalDuration();
    return total;
}

// The project's own customisations and those of each title set are fitted with the same type
// settings, taken from the project's template.
void Tinput_titlesets::update_text_fit() {
    for (int i = 0; i < static_cast<int>(Fsnaps->Count()); ++i)
        Fsnaps->customizers(i)->fit(Fmenu_template->TypeSettings);
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        GetSegment(i)->update_text_fit(Fmenu_template->TypeSettings);
}

const PropertyTable& Tinput_titlesets::Table() {
    using L = Tinput_titlesets;
    // The third values match the members' initial values in the header; change both together. The
    // 4300 is spelled as a 64-bit value to match target_size_mb.
    static const PropertyTable table(
        "Tinput_titlesets",
        {Prop("Project_Name", &L::Project_Name, &L::SetProject_Name),
         Prop("sequential_play", &L::sequential_play, false),
         Prop("loop_playback", &L::loop_playback, false), Prop("auto_play", &L::auto_play, false),
         Prop("snaps", &L::Fsnaps), Prop("menu_template_file", &L::menu_template_file),
         Prop("direct_tt_play", &L::direct_tt_play, false),
         Prop("title_menu_return", &L::title_menu_return, false),
         Prop("title_menu_if_need", &L::title_menu_if_need, false),
         Prop("audio_format", &L::audio_format, af_automatic),
         Prop("default_subtitle_language", &L::default_subtitle_language),
         Prop("audio_boost", &L::audio_boost, 0),
         Prop("default_audio_language", &L::default_audio_language),
         Prop("No_DTS", &L::No_DTS, false),
         Prop("video_encoder_preset", &L::video_encoder_preset, VEP_AUTOMATIC),
         Prop("target_size_mb", &L::target_size_mb, std::int64_t{4300}),
         Prop("project_name_changed", &L::project_name_changed, false)});
    return table;
}

} // namespace pelvor
