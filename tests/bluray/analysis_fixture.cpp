/*
 * Fills an HD project in memory with titles for the analysis tests, and renders a result list as
 * names that a test can compare. Clip only records a length and a size; Title looks them up, so
 * each clip must be declared before a title uses it, or the lookup throws. Names works on the
 * analysis result and needs no AnalysisProject.
 */
#include "tests/bluray/analysis_fixture.h"

#include "tests/bluray/hd_project_fixture.h"

namespace pelvor::testing {

AnalysisProject::AnalysisProject(EVscSourceType type) {
    project.sourceMediaType = type;
}

// With 1.5 minutes at 1,000,000 bytes per minute, the clip lasts 4,050,000 ticks and holds
// 1,500,000 bytes. Declaring a name again replaces the clip for later titles only.
void AnalysisProject::Clip(const std::string& name, double minutes, std::int64_t bytesPerMinute) {
    clips_[name] = {MinutesTicks(minutes),
                    static_cast<std::int64_t>(minutes * static_cast<double>(bytesPerMinute))};
}

std::string AnalysisProject::ClipPath(const std::string& clip) {
    return "/disc/BDMV/CLIPINF/" + clip + ".clpi";
}

TVscHdPlaylist& AnalysisProject::Title(const std::string& name, const std::vector<TitleItem>& items,
                                       const TitleStreams& streams) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    playlist.SetPlaylistName(name);
    for (const TitleItem& spec : items) {
        const ClipSpec& clip = clips_.at(spec.clip);
        // An out of 0 stands for the clip's end. The byte count is that of the whole clip, even
        // when the item plays just a range of it.
        TVscHdPlayItem& item = AddBareItem(playlist, ClipPath(spec.clip), spec.in,
                                           spec.out ? spec.out : clip.ticks, clip.bytes);
        item.ConnectionCondition = streams.connection;
        AddStream(item.PrimaryVideoStreams, 0x1011, 0x1B).StreamAttribute.VideoFormat =
            streams.videoFormat;
        for (std::uint16_t pid : streams.audioPids) {
            auto& audio = AddStream(item.PrimaryAudioStreams, pid, streams.audioCoding);
            audio.StreamAttribute.AudioPresentationType = 6;
            audio.StreamAttribute.SamplingFrequency = 1;
            audio.StreamAttribute.AudioLanguageCode = "eng";
            audio.IsExternal = streams.externalAudio;
        }
        // Each subtitle stream gets its own PID: three give 0x1200, 0x1201 and 0x1202.
        for (std::size_t s = 0; s < streams.subtitles; ++s)
            AddStream(item.PGStreams, static_cast<std::uint16_t>(0x1200 + s), 0x90);
        if (streams.secondaryVideo) AddStream(item.SecondaryVideoStreams, 0x1B00, 0x1B);
        if (streams.menu) AddStream(item.IGStreams, 0x1400, 0x91).IsExternal = streams.externalMenu;
    }
    // Chapters lie one second apart: three stand at 0, 45,000 and 90,000 ticks. Asking for any
    // needs at least one play item.
    for (std::size_t c = 0; c < streams.chapters; ++c)
        playlist.PlayItems.Items(0).Chapters.AddChapter(0, SecondsTicks(static_cast<double>(c)), 0,
                                                        1, 0x1011);
    return playlist;
}

// Answers the first playlist of that name, or null when there is none.
TVscHdPlaylist* AnalysisProject::Find(const std::string& name) const {
    auto& playlists = project.Playlists();
    for (std::size_t i = 0; i < playlists.Count(); ++i)
        if (playlists.Items(i).PlaylistName() == name) return &playlists.Items(i);
    return nullptr;
}

// Calls itself for the child lists and joins their names into one bracket, whichever list they
// came from. A title A with children B and C, where C has a child D, becomes "A[B, C[D]]". An
// entry without a playlist shows as "*", and null child lists are passed over.
std::vector<std::string> Names(const TDscrHdList& list) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDscrHdPlaylistWrapper& w = list.GetEntry(i);
        std::string name = w.Playlist() ? w.Playlist()->PlaylistName() : "*";
        std::vector<std::string> children;
        for (const TDscrHdList* child : w.ChildLists())
            if (child)
                for (const std::string& c : Names(*child))
                    children.push_back(c);
        if (!children.empty()) {
            name += "[";
            for (std::size_t c = 0; c < children.size(); ++c)
                name += (c ? ", " : "") + children[c];
            name += "]";
        }
        names.push_back(name);
    }
    return names;
}

} // namespace pelvor::testing
