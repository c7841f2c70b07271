/*
 * Turns short title specs into an in-memory DVD model and prints the resulting lists as text that
 * a test can compare. TitleDisc passes each chosen spec through AddTitle, then wraps the new title
 * and files the wrapper under titles or trash. DescribeTree walks such a list and its child lists,
 * using KindNames for the kinds.
 */
#include "dvd_title_builder.h"

#include <cstdio>
#include <numeric>

#include "dvd/analysis/dvd_playlist_wrapper.h"
#include "foundation/format.h"

namespace pelvor::testing {

// Cells(3, 2, 250) gives cells 1/3 and 1/4 of 250 frames each.
std::vector<CellSpec> Cells(std::uint8_t first, std::uint8_t count, std::uint32_t frames) {
    std::vector<CellSpec> cells;
    for (std::uint8_t i = 0; i < count; ++i)
        cells.push_back({1, static_cast<std::uint8_t>(first + i), frames});
    return cells;
}

TVscDvdVtst& AddTitle(TDvdVsController& model, const TitleSpec& spec) {
    TVscDvdVtst& title = model.Playlists.Add();
    title.BigIndex = spec.set;
    title.LittleIndex = spec.chain;
    // The title number takes bits 24 to 30 and the entry flag bit 31: number 2 as an entry gives
    // 0x82000000.
    title.PgcCategory =
        static_cast<std::uint32_t>(spec.number & 0x7F) << 24 | (spec.entry ? 0x80000000u : 0);
    title.PhysicalSourcePath = spec.source;
    if (spec.source.empty()) {
        char name[16];
        // Set 1 gives VTS_01_0.IFO; the remainder keeps the name within the buffer.
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", spec.set % 100);
        title.PhysicalSourcePath = name;
    }
    title.Fps = 25;
    std::uint32_t sector = 0;
    for (const CellSpec& c : spec.cells) {
        TVscDvdCell& cell = title.Cells.Add();
        cell.CellNumber = static_cast<std::int32_t>(title.Cells.Count());
        cell.VobId = c.vob;
        cell.CellId = c.id;
        cell.PlayBackTime = c.frames;
        cell.StillTime = c.still;
        // Cells lie end to end, one sector a frame: with 250 and 100 frames the first spans 0 to
        // 250 and the second 250 to 350, so LastVobuEnd equals the next cell's start.
        cell.EntryVobuSector = sector;
        sector += c.frames;
        cell.LastVobuEnd = sector;
        cell.SetAnglePosition(c.angle);
        cell.SetAngleBlock(c.angle != EVscDvdAngleBlockPosition::abpNone);
        title.ExpectedDuration += c.frames;
    }
    // Replaces the sum of the cells, so a title can declare a length its cells do not have; 0
    // counts as declared.
    if (spec.declared >= 0) title.ExpectedDuration = spec.declared;
    title.VideoStream.AspectRatio = spec.aspect;
    for (const StreamSpec& s : spec.audio) {
        TVscDvdAudioStream& audio = title.AudioStreams.Add();
        audio.PID = s.pid;
        audio.Language = s.language;
    }
    for (const StreamSpec& s : spec.subpictures) {
        TVscDvdPgStream& picture = title.PGStreams.Add();
        picture.PID = s.pid;
        picture.Language = s.language;
    }
    return title;
}

// An order may leave specs out: {2, 0} makes the third, then the first. Its positions are not
// checked against specs.
TitleDisc::TitleDisc(const std::vector<TitleSpec>& specs, std::vector<std::size_t> order,
                     TDscrCompare compare) {
    if (order.empty()) {
        order.resize(specs.size());
        std::iota(order.begin(), order.end(), 0);
    }
    titles.SortWith(compare);
    for (std::size_t i : order) {
        TVscDvdVtst& title = AddTitle(model, specs[i]);
        title.KindSet = {EV2PlaylistKind::v2pkUK};
        auto wrapper = std::make_unique<TDscrDvdPlaylistWrapper>(0, &trash);
        // A title that its wrapper does not accept still stays in the model, but its wrapper goes
        // to trash.
        if (wrapper->FillFromTitle(title))
            titles.AddEntry(std::move(wrapper));
        else
            trash.AddEntry(std::move(wrapper));
    }
}

// Takes the name at position k as the kind of value k, so the enumerators must run from 0 without
// gaps. Dropping four characters turns v2pkUK into UK; an empty set gives {}.
std::string KindNames(EV2PlaylistKindSet kinds) {
    std::string names;
    const auto all = EnumNames(EV2PlaylistKind{});
    for (std::size_t k = 0; k < all.size(); ++k)
        if (kinds.Contains(static_cast<EV2PlaylistKind>(k)))
            names += (names.empty() ? "" : "+") + std::string(all[k].substr(4));
    return "{" + names + "}";
}

std::string DescribeTree(const TDscrDvdList& list, int depth) {
    std::string text;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDscrDvdPlaylistWrapper& w = list.GetEntry(i);
        text += std::string(2 * static_cast<std::size_t>(depth), ' ');
        // A wrapper without a playlist is printed as a dummy too, with its own kinds in place of a
        // title's.
        if (const TVscDvdVtst* title = w.isDummy() ? nullptr : w.Playlist()) {
            text +=
                Format("%d.%d a%d %s #%d/%d cells", title->BigIndex, title->LittleIndex,
                       title->Angle, KindNames(title->KindSet), title->Order, title->CategoryOrder);
            for (std::size_t c = 0; c < title->Cells.Count(); ++c)
                text += Format("%s%d/%d", c == 0 ? " " : ",", title->Cells.Items(c).VobId,
                               title->Cells.Items(c).CellId);
        } else {
            text += "dummy " + KindNames(w.FKindSet);
        }
        text += "\n";
        for (const TDscrDvdList* child : w.ChildLists())
            text += DescribeTree(*child, depth + 1);
    }
    return text;
}

} // namespace pelvor::testing
