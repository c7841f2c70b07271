// Disc structures generated from HD projects, read by libbluray: a loaded tree filled into a
// project and generated again lists the same playlists over copies of the same streams, the
// generated navigation runs in libbluray's HDMV player, AVCHD output carries its table of
// playlists, and one title cut out for the demuxer plays alone.
#include <gtest/gtest.h>
#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "bluray/project/hd_project_exchange.h"
#include "tests/bd_support/bd_fixtures.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/bluray/hd_project_fixture.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace hd_project_generation_test {

namespace fs = std::filesystem;
using enum EHDCheckState;
using testing::BdTree;

constexpr std::size_t k1080p24 = 0;
constexpr std::size_t k720p50 = 1;
constexpr std::size_t kPast2To32 = 2;

// Gives each item two marks, one at its start and one a third of the way in, so that marks lost or
// moved by the generation show up. The item count is read from the playlist, as `items` has been
// moved from by then.
THdPlayList NamedPlayList(std::string name, std::vector<TPlayItem> items) {
    THdPlayList playlist;
    playlist.PlaylistFileName = std::move(name);
    playlist.blkAppInfoPlayList.Initialize();
    playlist.blkPlayList.PlayItems = std::move(items);
    for (std::uint16_t i = 0; i < playlist.blkPlayList.PlayItems.size(); ++i) {
        const TPlayItem& item = playlist.blkPlayList.PlayItems[i];
        playlist.blkPlayListMarks.Items.push_back({1, i, item.InTime, 0xFFFF, 0});
        // An item from 90000 to 180000 gets this mark at 90000 + 90000 / 3 = 120000. Taking the
        // difference first keeps the sum from passing OutTime.
        playlist.blkPlayListMarks.Items.push_back(
            {1, i, item.InTime + (item.OutTime - item.InTime) / 3, 0xFFFF, 0});
    }
    return playlist;
}

TPlayItem Whole(const std::string& clip, std::size_t fixture) {
    return testing::WholeClipItem(clip, testing::FixtureClip(fixture));
}

// Playlist 00001: two clips; 00002: three clips, the first with a secondary audio stream of
// a sub path's clip.
BdTree SourceTree() {
    BdTree tree;
    // The two playlists share clips 00001 and 00002, so five play items come down to three
    // streams; the stream counts in the tests rest on this.
    tree.clips = {{"00001", k1080p24}, {"00002", k720p50}, {"00003", kPast2To32}};
    tree.playlists.push_back(
        NamedPlayList("00001", {Whole("00001", k1080p24), Whole("00002", k720p50)}));
    THdPlayList& three = tree.playlists.emplace_back(NamedPlayList(
        "00002", {Whole("00001", k1080p24), Whole("00002", k720p50), Whole("00003", kPast2To32)}));
    TSubPath& path = three.blkPlayList.SubPaths.emplace_back();
    path.SubPathType = 5;
    TSubPlayItem& sub = path.SubPlayItems.emplace_back();
    const TPlayItem clip2 = Whole("00002", k720p50);
    sub.ClipinformationFileName = "00002";
    sub.InTime = clip2.InTime;
    sub.OutTime = clip2.OutTime;
    sub.ZZZOne = 1;
    TSecondaryAudioStreamInfoPair& secondary =
        three.blkPlayList.PlayItems[0].blkSTNTable.SecondaryAudioStreamEntry.emplace_back();
    secondary.StreamEntry.seType = 2;
    // The two zeros select the first sub path and its first entry, the ones added above; 0x1100 is
    // the audio PID within that entry's clip.
    secondary.StreamEntry.StreamEntryDefinition = TStreamEntryTypeTwo{0, 0, 0x1100};
    // The attributes have to describe the stream in clip 00002, not one in the play item's own
    // clip.
    secondary.StreamAttribute = clip2.blkSTNTable.PrimaryAudioStreamEntries.at(0).StreamAttribute;
    tree.movieObjects.MovieObjects.emplace_back();
    return tree;
}

// Writes the tree on the first call and returns the same root afterwards. The folder is static
// too, so the files stay until the program ends; the tests share them and must not change them.
const fs::path& SourceDisc() {
    static test::ScratchFolder folder;
    static BdTree tree = SourceTree();
    static const fs::path root = testing::WriteBdTree(folder.path(), tree);
    return root;
}

struct BlurayCloser {
    void operator()(BLURAY* disc) const { bd_close(disc); }
};
using BlurayDisc = std::unique_ptr<BLURAY, BlurayCloser>;

BlurayDisc Open(const fs::path& root) {
    return BlurayDisc(bd_open(root.c_str(), nullptr));
}

// libbluray's view of one playlist, clip names given through `names`.
struct StreamView {
    std::uint16_t pid;
    std::uint8_t coding, format, rate, aspect;
    std::string language;
    bool operator==(const StreamView&) const = default;
};
struct ClipView {
    std::string clip;
    std::uint64_t in, out;
    std::vector<StreamView> video, audio, pg, secondaryAudio;
    bool operator==(const ClipView&) const = default;
};
struct MarkView {
    unsigned clip;
    std::uint64_t offset; // from the start of its clip in the playlist
    bool operator==(const MarkView&) const = default;
};
struct TitleView {
    std::vector<ClipView> clips;
    std::vector<MarkView> marks;
    std::uint64_t duration = 0;
    bool operator==(const TitleView&) const = default;
};

std::vector<StreamView> Streams(const BLURAY_STREAM_INFO* streams, std::uint8_t count) {
    std::vector<StreamView> views;
    for (std::uint8_t i = 0; i < count; ++i)
        views.push_back({streams[i].pid, streams[i].coding_type, streams[i].format, streams[i].rate,
                         streams[i].aspect, reinterpret_cast<const char*>(streams[i].lang)});
    return views;
}

// `playlist` is the number in the playlist's file name, so 1 is 00001. A clip id absent from
// `names` is kept as it is, which lets the source be viewed without a map.
TitleView View(BLURAY* disc, std::uint32_t playlist,
               const std::map<std::string, std::string>& names = {}) {
    TitleView view;
    BLURAY_TITLE_INFO* info = bd_get_playlist_info(disc, playlist, 0);
    // An unreadable playlist gives an empty view, which then fails the comparison with a view that
    // has clips.
    if (!info) return view;
    for (std::uint32_t i = 0; i < info->clip_count; ++i) {
        const BLURAY_CLIP_INFO& clip = info->clips[i];
        const auto renamed = names.find(clip.clip_id);
        view.clips.push_back({renamed == names.end() ? clip.clip_id : renamed->second, clip.in_time,
                              clip.out_time, Streams(clip.video_streams, clip.video_stream_count),
                              Streams(clip.audio_streams, clip.audio_stream_count),
                              Streams(clip.pg_streams, clip.pg_stream_count),
                              Streams(clip.sec_audio_streams, clip.sec_audio_stream_count)});
    }
    for (std::uint32_t m = 0; m < info->mark_count; ++m) {
        const BLURAY_TITLE_MARK& mark = info->marks[m];
        // Both times count from the start of the playlist. With a clip starting at 900 and a mark
        // at 1200 the offset is 300, and it stays 300 when earlier clips are cut away.
        view.marks.push_back({mark.clip_ref, mark.start - info->clips[mark.clip_ref].start_time});
    }
    view.duration = info->duration;
    bd_free_title_info(info);
    return view;
}

// The source's view with only the items `kept`, external streams left out.
TitleView Expected(TitleView source, const std::vector<unsigned>& kept) {
    // The order in `kept` becomes the new clip order. The secondary audio list is emptied because
    // the source's one sub path stream sits there, and the duration is summed anew from the kept
    // clips.
    TitleView view;
    for (unsigned k = 0; k < kept.size(); ++k) {
        ClipView clip = source.clips.at(kept[k]);
        clip.secondaryAudio.clear();
        view.duration += clip.out - clip.in;
        view.clips.push_back(std::move(clip));
        // Marks follow their clip to its new position: with {1, 2} kept, the marks of source clip
        // 1 now refer to clip 0, while those of source clip 0 vanish.
        for (const MarkView& mark : source.marks)
            if (mark.clip == kept[k]) view.marks.push_back({k, mark.offset});
    }
    return view;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each generated stream is one of the source's: the source name for each generated one.
std::map<std::string, std::string> SourceNamesOfStreams(const fs::path& generatedStreams) {
    // Compares contents, since the generated streams may have new names. A file equal to no source
    // stream gets no entry, so the size of the map tells how many files are byte for byte copies.
    const BdTree tree = SourceTree();
    std::map<std::string, std::string> names;
    for (const auto& entry : fs::directory_iterator(generatedStreams)) {
        const std::string bytes = Bytes(entry.path());
        for (const testing::BdTreeClip& clip : tree.clips)
            if (bytes == Bytes(testing::BdFixtures().at(clip.fixture).stream))
                names[entry.path().stem().string()] = clip.name;
    }
    return names;
}

std::unique_ptr<THdStructure> LoadSource() {
    auto structure = THdStructure::CreateSpecializedStructureHD(
        (SourceDisc() / "BDMV" / "index.bdmv").string(), nullptr);
    // EXPECT and not ASSERT, as GoogleTest's ASSERT macros return without a value and this
    // function has to return one. A structure whose Load failed is still handed back, with the
    // failure recorded in the running test.
    EXPECT_NE(structure, nullptr);
    if (structure) {
        EXPECT_EQ(structure->Load(2, 2), 0);
    }
    return structure;
}

TEST(HdProjectGeneration, GeneratedBluRayPlaysTheSourcePlaylists) {
    const testing::DataFolder data(false);
    std::unique_ptr<THdStructure> source = LoadSource();
    ASSERT_NE(source, nullptr);
    THdVsController project;
    AssignStructureToProject(*source, project);
    ASSERT_EQ(project.Playlists().Count(), 2u);
    project.IsAddIntro = false;
    struct Case {
        const char* what;
        bool disableFirstItem;
        std::vector<unsigned> keptOfSecond;
    } cases[] = {{"all items", false, {0, 1, 2}}, {"first item off", true, {1, 2}}};
    // Both cases run on the same project, so the first item's state is set each time and not just
    // switched off.
    for (const Case& c : cases) {
        project.Playlists().Items(1).PlayItems.Items(0).SetEnabled(c.disableFirstItem ? hdcsNo
                                                                                      : hdcsYes);
        TBDMV generated;
        project.AssignTo(generated);
        ASSERT_EQ(generated.FErrorStatus, 0) << c.what;
        const test::ScratchFolder out;
        ASSERT_EQ(generated.Save(out.path().string()), 0) << c.what;
        const fs::path root = out / "ROOT";
        const auto names = SourceNamesOfStreams(root / "BDMV" / "STREAM");
        // Three in the second case as well: clip 00001 is off in one playlist but still plays in
        // the other.
        ASSERT_EQ(names.size(), 3u) << c.what;

        BlurayDisc sourceDisc = Open(SourceDisc());
        BlurayDisc disc = Open(root);
        ASSERT_NE(disc, nullptr) << c.what;
        EXPECT_EQ(bd_get_titles(disc.get(), TITLES_ALL, 0), 2u) << c.what;
        // The source numbers its playlists from 1, the generated disc from 0. Generated 0 is thus
        // held against source 1, and generated 1 against source 2.
        EXPECT_EQ(View(disc.get(), 0, names), Expected(View(sourceDisc.get(), 1), {0, 1}))
            << c.what;
        EXPECT_EQ(View(disc.get(), 1, names), Expected(View(sourceDisc.get(), 2), c.keptOfSecond))
            << c.what;
    }
}

// Events of libbluray's player while it reads: titles and playlists, in order.
struct Event {
    std::uint32_t kind, param;
    bool operator==(const Event&) const = default;
};
// GoogleTest prints events with this when a comparison fails. What is not a title prints as a
// playlist, which fits because EventsWhileReading collects these two kinds alone.
std::ostream& operator<<(std::ostream& out, const Event& event) {
    return out << (event.kind == BD_EVENT_TITLE ? "title " : "playlist ") << event.param;
}

using StopWhen = std::function<bool(const std::vector<Event>&)>;

StopWhen EventsSeen(std::size_t count) {
    return [count](const std::vector<Event>& events) { return events.size() >= count; };
}
StopWhen PlaylistsPlayed(std::size_t count) {
    return [count](const std::vector<Event>& events) {
        return static_cast<std::size_t>(
                   std::count_if(events.begin(), events.end(), [](const Event& e) {
                       return e.kind == BD_EVENT_PLAYLIST;
                   })) >= count;
    };
}

// Drives the player by reading and gathers the events into a new list per call, so earlier ones do
// not count towards `stop`. The step limit ends a run that never satisfies it, after at most 4000
// reads of 6144 bytes or about 24.6 MB, so the list can come back short.
std::vector<Event> EventsWhileReading(BLURAY* disc, const StopWhen& stop) {
    std::vector<Event> events;
    std::vector<std::uint8_t> buffer(6144);
    for (int step = 0; step < 4000 && !stop(events); ++step) {
        BD_EVENT event{};
        const int read = bd_read_ext(disc, buffer.data(), static_cast<int>(buffer.size()), &event);
        // bd_read_ext hands over the first waiting event and bd_get_event the rest, until the
        // queue reports none. `stop` is not asked in between, so the list may also run longer than
        // wanted.
        for (; event.event != BD_EVENT_NONE; bd_get_event(disc, &event))
            if (event.event == BD_EVENT_TITLE || event.event == BD_EVENT_PLAYLIST)
                events.push_back({event.event, event.param});
        // Checked after the queue is emptied, so events that come with a failed read are kept.
        // Zero does not end the loop, since libbluray also returns it when an event has to be
        // handled first.
        if (read < 0) break;
    }
    return events;
}

std::vector<std::uint32_t> Playlists(const std::vector<Event>& events) {
    std::vector<std::uint32_t> played;
    for (const Event& event : events)
        if (event.kind == BD_EVENT_PLAYLIST) played.push_back(event.param);
    return played;
}

// Playlists 0 (clip 1), 1 (clip 2, switched off) and 2 (clip 3), each with a chapter at its
// start, and the playlist menu naming all three.
class GeneratedNavigation : public ::testing::Test {
protected:
    testing::ProjectDisc disc;

    // Builds the project, switches off the middle playlist, then generates and saves; returns the
    // folder holding BDMV. `out` belongs to the caller, because the files have to last while the
    // disc is open.
    fs::path Generate(bool intro, bool topMenu, const test::ScratchFolder& out) {
        const testing::DataFolder data(intro);
        THdVsController project;
        project.IsAddIntro = intro;
        const char* clips[] = {"00001", "00002", "00003"};
        for (std::size_t i = 0; i < 3; ++i) {
            TVscHdPlaylist& playlist = testing::AddPlaylist(project);
            EXPECT_EQ(project.AddPlayItem(i, 0, disc.ClipInf(clips[i]), 0, 0, 1, 0, 0), 0);
            const TVscHdPlayItem& item = playlist.PlayItems.Items(0);
            // The times passed as 0 are replaced by the clip's own on loading, so inTime is of use
            // here only after AddPlayItem.
            project.AddChapter(i, 0, item.inTime, 0, 1, 0xFFFF);
            project.AddMenuAction(playlist.GUID(), 1, 99, hdcsYes);
        }
        // The playlist goes off while its menu action stays on, so the tests see what becomes of
        // an action that names a switched-off playlist.
        project.Playlists().Items(1).SetEnabled(hdcsNo);
        if (topMenu) project.AssignTopMenu(project.Playlists().Items(2).GUID());
        TBDMV generated;
        project.AssignTo(generated);
        EXPECT_EQ(generated.FErrorStatus, 0);
        EXPECT_EQ(generated.Save(out.path().string()), 0);
        return out / "ROOT";
    }
};

TEST_F(GeneratedNavigation, FirstPlayRunsTheIntroThenTheMenu) {
    constexpr std::uint32_t intro = 3; // appended after the three playlists
    struct Case {
        const char* what;
        bool intro, topMenu;
        std::vector<std::uint32_t> played;
    } cases[] = {
        // Without a top menu the menu's actions run in turn; the switched-off title plays
        // nothing.
        {"intro, no top menu", true, false, {intro, 0, 2}},
        {"no intro, no top menu", false, false, {0, 2}},
        {"intro and top menu", true, true, {intro, 2}},
        {"top menu only", false, true, {2}},
    };
    for (const Case& c : cases) {
        const test::ScratchFolder out;
        BlurayDisc bluray = Open(Generate(c.intro, c.topMenu, out));
        ASSERT_NE(bluray, nullptr) << c.what;
        ASSERT_EQ(bd_play(bluray.get()), 1) << c.what;
        const std::vector<std::uint32_t> played =
            Playlists(EventsWhileReading(bluray.get(), PlaylistsPlayed(c.played.size())));
        ASSERT_GE(played.size(), c.played.size()) << c.what;
        // Compares just the front part, since one batch of events can hold more playlists than
        // asked for; the size check before it keeps the iterator in range.
        EXPECT_EQ(std::vector<std::uint32_t>(played.begin(), played.begin() + c.played.size()),
                  c.played)
            << c.what;
    }
}

// A menu call while the intro plays, before the first play has set its registers, starts the
// menu's actions from the first.
TEST_F(GeneratedNavigation, MenuCallDuringTheIntroStartsTheActions) {
    const test::ScratchFolder out;
    BlurayDisc bluray = Open(Generate(true, false, out));
    ASSERT_EQ(bd_play(bluray.get()), 1);
    // Reading stops at the intro's own playlist event, so the menu call below lands while the
    // intro plays.
    EXPECT_EQ(Playlists(EventsWhileReading(bluray.get(), PlaylistsPlayed(1))),
              std::vector<std::uint32_t>{3});
    ASSERT_EQ(bd_menu_call(bluray.get(), -1), 1);
    // The new list starts empty, so the intro's 3 is not in it; 1 is missing because that playlist
    // is off.
    EXPECT_EQ(Playlists(EventsWhileReading(bluray.get(), PlaylistsPlayed(2))),
              (std::vector<std::uint32_t>{0, 2}));
}

TEST_F(GeneratedNavigation, TitlesPlayTheirPlaylists) {
    for (const bool topMenu : {false, true}) {
        const test::ScratchFolder out;
        const fs::path root = Generate(false, topMenu, out);
        // Title 2 is the switched-off playlist: without a top menu it plays nothing and
        // returns to the menu object at once.
        const std::pair<unsigned, std::vector<Event>> cases[] = {
            {1, {{BD_EVENT_TITLE, 1}, {BD_EVENT_PLAYLIST, 0}}},
            {2, {{BD_EVENT_TITLE, 2}, {BD_EVENT_TITLE, 0}}},
            {3, {{BD_EVENT_TITLE, 3}, {BD_EVENT_PLAYLIST, 2}}},
        };
        for (const auto& [title, expected] : cases) {
            // The expectation for title 2 is written for a disc without a top menu, so it is
            // checked there alone.
            if (topMenu && title == 2) continue;
            // The disc is opened anew for each title, so that no player state carries over from
            // the one before.
            BlurayDisc bluray = Open(root);
            ASSERT_EQ(bd_play(bluray.get()), 1);
            // The first play sets the registers the titles and the menu use.
            EventsWhileReading(bluray.get(), PlaylistsPlayed(1));
            ASSERT_EQ(bd_play_title(bluray.get(), title), 1) << title;
            std::vector<Event> events =
                EventsWhileReading(bluray.get(), EventsSeen(expected.size() + 2));
            const auto start = std::find(events.begin(), events.end(), expected.front());
            ASSERT_NE(start, events.end()) << title;
            ASSERT_GE(events.end() - start, static_cast<std::ptrdiff_t>(expected.size()));
            EXPECT_EQ(std::vector<Event>(start, start + expected.size()), expected)
                << "title " << title << " top menu " << topMenu;
        }
    }
}

TEST_F(GeneratedNavigation, MenuCallPlaysTheTopMenuPlaylist) {
    const test::ScratchFolder out;
    BlurayDisc bluray = Open(Generate(false, true, out));
    ASSERT_EQ(bd_play(bluray.get()), 1);
    EventsWhileReading(bluray.get(), PlaylistsPlayed(1));
    // Puts the player inside an ordinary title, so that the menu call has something to leave.
    // Reading up to the playlist event takes the title's own events out of the way of the checks
    // below.
    ASSERT_EQ(bd_play_title(bluray.get(), 1), 1);
    EventsWhileReading(bluray.get(), PlaylistsPlayed(1));
    ASSERT_EQ(bd_menu_call(bluray.get(), -1), 1);
    const std::vector<Event> events = EventsWhileReading(bluray.get(), EventsSeen(2));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], (Event{BD_EVENT_TITLE, 0}));
    EXPECT_EQ(events[1], (Event{BD_EVENT_PLAYLIST, 2}));
}

// The whole project as far as a cut could change it: playlists, items, states and clips.
std::vector<std::string> Outline(const THdVsController& project) {
    // Holds one line per play item and the count of clip files at the end. File names follow the
    // clip's position, so a reordered clip collection shows as well. A playlist without items
    // leaves no line.
    std::vector<std::string> outline;
    for (std::size_t p = 0; p < project.Playlists().Count(); ++p) {
        const TVscHdPlaylist& playlist = project.Playlists().Items(p);
        for (std::size_t i = 0; i < playlist.PlayItems.Count(); ++i) {
            const TVscHdPlayItem& item = playlist.PlayItems.Items(i);
            outline.push_back(playlist.GUID() + " " + item.SourceLocationPath + " " +
                              item.FileName() + " " +
                              std::to_string(static_cast<int>(item.Enabled())));
        }
    }
    outline.push_back(std::to_string(project.ClipFilesCollection.Count()));
    return outline;
}

TEST(HdDemuxerStructure, OneTitleCutOutOfTheProject) {
    // This folder does hold the intro clip, so the count of one playlist below also shows that the
    // cut came without it.
    const testing::DataFolder data(true);
    std::unique_ptr<THdStructure> source = LoadSource();
    ASSERT_NE(source, nullptr);
    THdVsController project;
    AssignStructureToProject(*source, project);
    const std::vector<std::string> before = Outline(project);
    BlurayDisc sourceDisc = Open(SourceDisc());
    const TitleView second = View(sourceDisc.get(), 2);
    const TVscHdPlaylist& secondPlaylist = project.Playlists().Items(1);
    struct Case {
        const char* what;
        const THDProjectCollectionItem* item;
        std::vector<unsigned> kept;
        // The whole playlist needs clips 00001 to 00003, with the sub path's 00002 already among
        // them, which makes 3. The third item needs its own 00003 and the sub path's 00002, which
        // makes 2.
        std::size_t streams; // the sub path's clip comes along
    } cases[] = {{"playlist", &secondPlaylist, {0, 1, 2}, 3},
                 {"third play item", &secondPlaylist.PlayItems.Items(2), {2}, 2}};
    for (const Case& c : cases) {
        std::string origin;
        std::unique_ptr<THdStructure> cut =
            CreateHdStructForDemuxer(*c.item, origin, false, hdcsUnknown);
        ASSERT_NE(cut, nullptr) << c.what;
        EXPECT_NE(dynamic_cast<TAVCHD*>(cut.get()), nullptr) << c.what;
        EXPECT_FALSE(cut->IsFreeStructureOnDemuxerClose) << c.what;
        EXPECT_EQ(origin, source->src) << c.what;
        EXPECT_EQ(Outline(project), before) << c.what;
        ASSERT_EQ(cut->PlayLists.Count(), 1u) << c.what;

        const test::ScratchFolder out;
        ASSERT_EQ(cut->Save(out.path().string()), 0) << c.what;
        const fs::path root = out / "AVCHD";
        BlurayDisc disc = Open(root);
        ASSERT_NE(disc, nullptr) << c.what;
        EXPECT_EQ(bd_get_titles(disc.get(), TITLES_ALL, 0), 1u) << c.what;
        const auto names = SourceNamesOfStreams(root / "BDMV" / "STREAM");
        EXPECT_EQ(names.size(), c.streams) << c.what;
        // Although the sub path's stream file is copied, no secondary audio may be listed, since
        // Expected has removed it from the source's view.
        EXPECT_EQ(View(disc.get(), 0, names), Expected(second, c.kept)) << c.what;
    }
}

TEST(HdDemuxerStructure, NothingWhenNoTitleIsLeft) {
    std::unique_ptr<THdStructure> source = LoadSource();
    ASSERT_NE(source, nullptr);
    THdVsController project;
    AssignStructureToProject(*source, project);
    const TVscHdPlaylist& playlist = project.Playlists().Items(0);
    // A marker that has to survive all three refusals: `origin` is filled in when a structure is
    // made, as the test before shows, and left alone when null comes back.
    std::string origin = "untouched";
    EXPECT_EQ(CreateHdStructForDemuxer(playlist, origin, true, hdcsNo), nullptr);
    project.Playlists().Items(1).PlayItems.Items(2).SetEnabled(hdcsNo);
    EXPECT_EQ(CreateHdStructForDemuxer(project.Playlists().Items(1).PlayItems.Items(2), origin,
                                       true, hdcsUnknown),
              nullptr);
    // A chapter is neither a playlist nor a play item, so there is no title to cut out. It exists
    // because NamedPlayList gave the item marks.
    EXPECT_EQ(CreateHdStructForDemuxer(playlist.PlayItems.Items(0).Chapters.Items(0), origin, true,
                                       hdcsUnknown),
              nullptr);
    EXPECT_EQ(origin, "untouched");
    EXPECT_EQ(project.Playlists().Count(), 2u);
}

} // namespace hd_project_generation_test
} // namespace pelvor
