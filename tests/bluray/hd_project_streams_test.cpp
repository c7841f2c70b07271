// Streams of a play item and the stream overviews of a playlist: check states, copies,
// ordering, and which properties the property comparison sees.
#include <gtest/gtest.h>

#include <functional>

#include "bluray/database/hd_errors.h"
#include "foundation/published_props_compare.h"
#include "tests/bluray/hd_project_fixture.h"

namespace pelvor {
namespace hd_project_streams_test {

using enum EHDCheckState;
using testing::AddBareItem;
using testing::AddPlaylist;
using testing::AddStream;

// Checks states, copies and sorting on the streams of one play item, and on overview entries that
// refer to such streams. Each test starts from a fresh project with one playlist and one bare play
// item, and adds the streams it needs. The last two tests share a table scheme: a row changes one
// property of an object that equals the reference, and SamePublishedProps must then report a
// difference exactly when the row is marked as published.
class HdProjectStreams : public ::testing::Test {
protected:
    THdVsController project;
    // Members are initialised in the order they are declared, so project has to stand before
    // playlist and playlist before item.
    TVscHdPlaylist& playlist = AddPlaylist(project);
    TVscHdPlayItem& item = AddBareItem(playlist, "/disc/BDMV/CLIPINF/00001.clpi", 0, 90000);
};

TEST_F(HdProjectStreams, CollectionStateFollowsItsStreams) {
    // The collection works out its state from its streams. A list with hdcsNo beside hdcsYes or
    // hdcsChilds gives hdcsChilds, while hdcsChilds beside hdcsYes, or a lone hdcsUnknown, counts
    // as hdcsYes. An empty list is hdcsNo.
    struct Case {
        std::vector<EHDCheckState> streams;
        EHDCheckState expected;
    } cases[] = {
        {{}, hdcsNo},
        {{hdcsYes, hdcsYes}, hdcsYes},
        {{hdcsNo, hdcsNo}, hdcsNo},
        {{hdcsChilds, hdcsYes}, hdcsYes},
        {{hdcsUnknown}, hdcsYes},
        {{hdcsNo, hdcsChilds}, hdcsChilds},
        {{hdcsNo, hdcsYes}, hdcsChilds},
    };
    for (const Case& c : cases) {
        // Without this the rows would add up: the third would still hold the two checked streams
        // of the second and give hdcsChilds instead of hdcsNo.
        item.PrimaryAudioStreams.Clear();
        for (EHDCheckState state : c.streams)
            AddStream(item.PrimaryAudioStreams, 0x1100, 0x81).SetEnabled(state);
        EXPECT_EQ(item.PrimaryAudioStreams.Enabled(), c.expected) << c.streams.size();
    }
}

TEST_F(HdProjectStreams, SettingChildsChangesNothing) {
    AddStream(item.PrimaryAudioStreams, 0x1100, 0x81).SetEnabled(hdcsNo);
    AddStream(item.PrimaryAudioStreams, 0x1101, 0x81);
    // hdcsChilds describes a mixture and is no state to hand down, so both streams keep what they
    // had. hdcsNo below does reach them both.
    item.PrimaryAudioStreams.SetEnabled(hdcsChilds);
    EXPECT_EQ(item.PrimaryAudioStreams.Stream(0).Enabled(), hdcsNo);
    EXPECT_EQ(item.PrimaryAudioStreams.Stream(1).Enabled(), hdcsYes);
    item.PrimaryAudioStreams.SetEnabled(hdcsNo);
    EXPECT_EQ(item.PrimaryAudioStreams.EnabledStreamsCount(), 0);
}

TEST_F(HdProjectStreams, SortKeepsEqualPidsInTheirOrder) {
    for (std::uint16_t pid : {0x1100, 0x1011, 0x1100})
        AddStream(item.PrimaryAudioStreams, pid, 0x81);
    // PIDs can't tell the two 0x1100 streams apart, so the test remembers an address. Sorting
    // therefore has to reorder the stream objects themselves, without copying their contents or
    // creating them anew.
    TVscStreamBase* firstOf1100 = &item.PrimaryAudioStreams.Stream(0);
    item.PrimaryAudioStreams.SortStreams();
    EXPECT_EQ(item.PrimaryAudioStreams.Stream(0).PID, 0x1011);
    EXPECT_EQ(&item.PrimaryAudioStreams.Stream(1), firstOf1100);
    EXPECT_EQ(item.PrimaryAudioStreams.Stream(2).PID, 0x1100);
}

TEST_F(HdProjectStreams, CopyToAnotherStreamClassCopiesTheSharedFieldsThenRaises) {
    TVscVideoStream& video = AddStream(item.PrimaryVideoStreams, 0x1011, 0x1B);
    video.ExternalPath = "/x.m2ts";
    TVscAudioStream& audio = AddStream(item.PrimaryAudioStreams, 0x1100, 0x81);
    try {
        audio.Assign(video);
        FAIL() << "no error";
    } catch (const EHdAssignError& error) {
        EXPECT_STREQ(error.what(), "Unable to assign TVscVideoStream to TVscAudioStream !");
    }
    // The error comes after the copying and nothing is rolled back: the audio stream has lost its
    // own PID 0x1100 and now carries the video stream's PID and path.
    EXPECT_EQ(audio.PID, 0x1011);
    EXPECT_EQ(audio.ExternalPath, "/x.m2ts");

    // With a menu stream as source the same error type leaves the target untouched, so catching
    // EHdAssignError alone doesn't tell whether fields have changed.
    TVscIgStream& menu = AddStream(item.IGStreams, 0x1400, 0x91);
    EXPECT_THROW(video.Assign(menu), EHdAssignError);
    EXPECT_EQ(video.PID, 0x1011); // refused before anything was copied
}

TEST_F(HdProjectStreams, CopyTakesTheAttributeAndTheStoredState) {
    TVscVideoStream& source = AddStream(item.PrimaryVideoStreams, 0x1011, 0x1B);
    source.StreamAttribute.FrameRate = 6;
    source.SetEnabled(hdcsNo);
    TVscVideoStream& copy = item.SecondaryVideoStreams.Add();
    copy.Assign(source);
    // The comparison covers Enabled, so this also proves that the hdcsNo set on the source reached
    // the copy.
    EXPECT_TRUE(SamePublishedProps(&source, &copy));
    EXPECT_EQ(copy.StreamAttribute.FrameRate, 6);
}

TEST_F(HdProjectStreams, OverviewStateFollowsTheReferencedStreams) {
    TVscAudioStream& a = AddStream(item.PrimaryAudioStreams, 0x1100, 0x81);
    TVscAudioStream& b = AddStream(item.PrimaryAudioStreams, 0x1101, 0x81);
    TVscOverviewAudioStream& entry = playlist.AudioStreamsOverview.Add();
    EXPECT_EQ(entry.Enabled(), hdcsNo);
    entry.Streams.AddStream(&a);
    entry.Streams.AddStream(&b);
    struct Case {
        EHDCheckState a, b, expected;
    } cases[] = {{hdcsYes, hdcsYes, hdcsYes},
                 {hdcsNo, hdcsNo, hdcsNo},
                 {hdcsChilds, hdcsChilds, hdcsChilds},
                 {hdcsYes, hdcsNo, hdcsChilds}};
    // States are set on the streams and read from the entry, so a value cached in the entry would
    // fail on a later row.
    for (const Case& c : cases) {
        a.SetEnabled(c.a);
        b.SetEnabled(c.b);
        EXPECT_EQ(entry.Enabled(), c.expected);
    }
    // The last row left a checked and b unchecked. Setting hdcsChilds must keep that, while hdcsNo
    // is passed on to both streams and shows in the play item too.
    entry.SetEnabled(hdcsChilds);
    EXPECT_EQ(a.Enabled(), hdcsYes);
    entry.SetEnabled(hdcsNo);
    EXPECT_EQ(a.Enabled(), hdcsNo);
    EXPECT_EQ(b.Enabled(), hdcsNo);
    EXPECT_EQ(item.Enabled(), hdcsNo);
}

// One row per property: a change of it, and whether the property comparison must see it.
template <typename T> struct PropertyCase {
    const char* name;
    // Has to set a value the reference doesn't have. Otherwise a published row fails, and an
    // unpublished one passes without testing anything.
    std::function<void(T&)> change;
    bool published;
};

template <typename T>
void ExpectComparisonSees(const std::vector<PropertyCase<T>>& cases,
                          const std::function<T&()>& makeEqualPair, T& reference) {
    for (const PropertyCase<T>& c : cases) {
        // Each row gets its own object, proven equal before the change, so a difference afterwards
        // can come from that one property alone.
        T& changed = makeEqualPair();
        ASSERT_TRUE(SamePublishedProps(&reference, &changed)) << c.name;
        c.change(changed);
        EXPECT_EQ(SamePublishedProps(&reference, &changed), !c.published) << c.name;
    }
}

TEST_F(HdProjectStreams, ComparisonSeesExactlyThePublishedStreamProperties) {
    TVscVideoStream& reference = AddStream(item.PrimaryVideoStreams, 0x1011, 0x1B);
    using S = TVscVideoStream;
    const std::vector<PropertyCase<S>> cases = {
        {"Enabled", [](S& s) { s.SetEnabled(hdcsNo); }, true},
        {"ExternalPath", [](S& s) { s.ExternalPath = "/a"; }, true},
        {"IsExternal", [](S& s) { s.IsExternal = true; }, true},
        {"PID", [](S& s) { s.PID = 0x1012; }, true},
        {"StreamCodingType", [](S& s) { s.StreamCodingType = 0x02; }, true},
        {"StreamKind", [](S& s) { s.StreamKind = EStreamKind::skBonus; }, true},
        {"Focused", [](S& s) { s.Focused = true; }, true},
        {"Selected", [](S& s) { s.Selected = true; }, true},
        {"StreamAttribute", [](S& s) { s.StreamAttribute.VideoFormat = 6; }, true},
        {"Expanded", [](S& s) { s.Expanded = true; }, false},
        {"Data", [](S& s) { s.Data = &s; }, false},
        {"status", [](S& s) { s.FErrorStatus = 3; }, false},
    };
    ExpectComparisonSees<S>(
        cases,
        [&]() -> S& {
            // The reference sits in this same collection, so Add must leave existing streams where
            // they are. The copies pile up, but just the newest is compared.
            S& copy = item.PrimaryVideoStreams.Add();
            copy.Assign(reference);
            return copy;
        },
        reference);
}

TEST_F(HdProjectStreams, ComparisonSeesExactlyThePublishedOverviewProperties) {
    using O = TVscOverviewAudioStream;
    // Left as Add made it, so another plain Add yields an equal partner and no copying is needed.
    O& reference = playlist.AudioStreamsOverview.Add();
    TVscAudioStream& stream = AddStream(item.PrimaryAudioStreams, 0x1100, 0x81);
    // Focused counts for a stream but not for an overview entry. Streams doesn't count either, so
    // entries that refer to different streams can still compare equal.
    const std::vector<PropertyCase<O>> cases = {
        {"IsExternal", [](O& o) { o.IsExternal = true; }, true},
        {"PID", [](O& o) { o.PID = 0x1101; }, true},
        {"StreamCodingType", [](O& o) { o.StreamCodingType = 0x80; }, true},
        {"StreamKind", [](O& o) { o.StreamKind = EStreamKind::skBonus; }, true},
        {"StnType", [](O& o) { o.StnType = EStnType::stSecondaryAudio; }, true},
        {"AudioLanguageCode", [](O& o) { o.AudioLanguageCode = "fra"; }, true},
        {"AudioPresentationType", [](O& o) { o.AudioPresentationType = 3; }, true},
        {"SamplingFrequency", [](O& o) { o.SamplingFrequency = 4; }, true},
        {"ClipOwner", [](O& o) { o.ClipOwner = "00001.clpi"; }, false},
        {"Streams", [&](O& o) { o.Streams.AddStream(&stream); }, false},
        {"Focused", [](O& o) { o.Focused = true; }, false},
    };
    ExpectComparisonSees<O>(
        cases, [&]() -> O& { return playlist.AudioStreamsOverview.Add(); }, reference);
}

} // namespace hd_project_streams_test
} // namespace pelvor
