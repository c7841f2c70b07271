/*
 * Reads stream records from literal bytes, inspects the attribute object chosen by the coding
 * type, and writes the records back for a byte comparison. A record is a two-byte PID, a length
 * byte, then that many bytes beginning with the coding type. Record() builds such input, ReadOne()
 * parses exactly one record, AttributeOf() reaches the concrete attribute class and Written()
 * serialises. The last tests work on the attribute classes directly, without any bytes.
 */
#include "bluray/database/stream_coding_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "bluray/database/hd_errors.h"

namespace pelvor {
namespace stream_coding_info_test {

using ByteList = std::vector<std::uint8_t>;

// One stream record of length 21: PID 0x1011, the coding type and its attribute bytes.
ByteList Record(std::uint8_t codingType, ByteList attributes) {
    ByteList record = {0x10, 0x11, 21, codingType};
    // The length 21 covers the coding type and 20 attribute bytes, so shorter lists are filled
    // with zeros and the whole record takes 24 bytes.
    attributes.resize(20, 0);
    record.insert(record.end(), attributes.begin(), attributes.end());
    return record;
}

ByteList Written(const TblkStreamCodingInfo& info) {
    THdRecordWriter writer;
    info.Write(writer);
    return ByteList(writer.Bytes().begin(), writer.Bytes().end());
}

TblkStreamCodingInfo ReadOne(const ByteList& bytes) {
    THdRecordCursor cursor(bytes);
    TblkStreamCodingInfo info;
    EXPECT_TRUE(info.Read(cursor));
    // The input must hold one record and nothing more, because a leftover byte counts as a failure
    // here.
    EXPECT_EQ(cursor.Position(), bytes.size());
    return info;
}

// Throws on a missing attribute as well as on one of another class, which ends the test instead of
// dereferencing null. The reference points into `info`, so `info` has to outlive it.
template <typename T> const T& AttributeOf(const TblkStreamCodingInfo& info) {
    const T* attribute = dynamic_cast<const T*>(info.blkStreamCodingType.get());
    if (!attribute) throw std::logic_error("attribute of another class");
    return *attribute;
}

TEST(StreamCodingInfoTest, RecordsOfEveryClassReadAndWriteBack) {
    // 0x61 splits into format 6 and frame rate 1, and the upper half of 0x30 is the aspect ratio
    // 3.
    const ByteList video = Record(0x1B, {0x61, 0x30});
    const TblkStreamCodingInfo h264 = ReadOne(video);
    EXPECT_EQ(h264.StreamPID, 0x1011);
    const auto& v = AttributeOf<TStreamAttributeVideo>(h264);
    EXPECT_EQ(v.VideoFormat, 6);
    EXPECT_EQ(v.FrameRate, 1);
    EXPECT_EQ(v.AspectRatio, 3);
    EXPECT_EQ(v.CCFlag, 0);
    EXPECT_EQ(v.VideoQuality(), 6);
    EXPECT_EQ(v.VideoFormatToString(), "1080p");
    EXPECT_EQ(Written(h264), video);

    // One byte, 0x64, holds presentation type 6 and sampling frequency 4; the language follows
    // directly.
    const ByteList audio = Record(0x83, {0x64, 'e', 'n', 'g'});
    const TblkStreamCodingInfo trueHd = ReadOne(audio);
    const auto& a = AttributeOf<TStreamAttributeAudio>(trueHd);
    EXPECT_EQ(a.AudioPresentationType, 6);
    EXPECT_EQ(a.SamplingFrequency, 4);
    EXPECT_EQ(a.AudioLanguageCode, "eng");
    EXPECT_EQ(Written(trueHd), audio);

    const ByteList graphics = Record(0x90, {'f', 'r', 'a'});
    const TblkStreamCodingInfo pgs = ReadOne(graphics);
    EXPECT_EQ(AttributeOf<TStreamAttributeOverlayBitmap>(pgs).OBLanguageCode, "fra");
    EXPECT_EQ(Written(pgs), graphics);

    const ByteList menu = Record(0x91, {'d', 'e', 'u'});
    const TblkStreamCodingInfo igs = ReadOne(menu);
    EXPECT_EQ(AttributeOf<TStreamAttributeMenu>(igs).MBLanguageCode, "deu");
    EXPECT_EQ(Written(igs), menu);
}

TEST(StreamCodingInfoTest, TextSubtitlesKeepTheirCharacterCodeBeforeTheLanguage) {
    // 0x92 shares its attribute class with 0x90 but has one more byte in front. Read with the 0x90
    // layout, the language would begin with 0x01 and lose its "g".
    const ByteList record = Record(0x92, {0x01, 'e', 'n', 'g'});
    const TblkStreamCodingInfo subtitles = ReadOne(record);
    const auto& overlay = AttributeOf<TStreamAttributeOverlayBitmap>(subtitles);
    EXPECT_EQ(overlay.CharacterCode, 0x01);
    EXPECT_EQ(overlay.OBLanguageCode, "eng");
    EXPECT_EQ(Written(subtitles), record);

    TblkStreamCodingInfo copy;
    // The copy starts out empty, so equal output shows that the PID, coding type, character code
    // and language were all carried over.
    subtitles.AssignTo(copy);
    EXPECT_EQ(Written(copy), record);
}

TEST(StreamCodingInfoTest, UnclassifiedCodingTypesKeepTheirBytes) {
    for (std::uint8_t codingType : {0x20, 0x24}) {
        ByteList attributes(20);
        // Twenty different values, 0xA0 to 0xB3, make a shifted, swapped or lost byte visible.
        for (std::size_t i = 0; i < attributes.size(); ++i)
            attributes[i] = static_cast<std::uint8_t>(0xA0 + i);
        const ByteList record = Record(codingType, attributes);
        const TblkStreamCodingInfo unknown = ReadOne(record);
        EXPECT_TRUE(unknown.IsUnclassified());
        EXPECT_EQ(AttributeOf<TStreamAttributeUK>(unknown).Blob, THDByteCollection(attributes));
        EXPECT_EQ(Written(unknown), record) << int(codingType);
    }
    // Kept bytes of another count are written with their own length.
    const ByteList shortRecord = {0x10, 0x11, 4, 0x24, 1, 2, 3};
    // Length 4 is the coding type plus three kept bytes; no padding to 21 takes place for this
    // class.
    EXPECT_EQ(Written(ReadOne(shortRecord)), shortRecord);
}

TEST(StreamCodingInfoTest, TheLengthByteDecidesWhereTheNextRecordStarts) {
    struct Case {
        const char* what;
        ByteList first;
        std::uint8_t codingType;
    };
    ByteList longAudio = Record(0x81, {0x31, 'j', 'p', 'n'});
    // 33 is the usual 21 plus the 12 filler bytes appended below, so the length byte and the real
    // size still agree.
    longAudio[2] = 33;
    longAudio.resize(longAudio.size() + 12, 0xEE);
    const Case cases[] = {
        {"length 0", {0x10, 0x11, 0}, 0},
        {"length 5", {0x10, 0x11, 5, 0x1B, 0x61, 0x30, 0xEE, 0xEE}, 0x1B},
        {"length 2, audio cut short", {0x10, 0x11, 2, 0x81, 0x31}, 0x81},
        {"length 33", longAudio, 0x81},
    };
    // A different class and language from the first records, so that a second read starting at the
    // wrong offset cannot pass by chance.
    const ByteList next = Record(0x90, {'s', 'w', 'e'});
    for (const Case& c : cases) {
        ByteList file = c.first;
        file.insert(file.end(), next.begin(), next.end());
        THdRecordCursor cursor(file);
        TblkStreamCodingInfo first;
        TblkStreamCodingInfo second;
        // Stops the test on failure, as the second read depends on where the first one left the
        // cursor.
        ASSERT_TRUE(first.Read(cursor)) << c.what;
        ASSERT_TRUE(second.Read(cursor)) << c.what;
        EXPECT_EQ(cursor.Position(), file.size()) << c.what;
        EXPECT_EQ(first.StreamCodingType, c.codingType) << c.what;
        EXPECT_EQ(AttributeOf<TStreamAttributeOverlayBitmap>(second).OBLanguageCode, "swe")
            << c.what;
    }

    // With length 0 there is not even a coding type, so no attribute object is created, and
    // writing gives length 0 again rather than 21.
    const TblkStreamCodingInfo none = ReadOne({0x10, 0x11, 0});
    EXPECT_EQ(none.blkStreamCodingType, nullptr);
    EXPECT_EQ(Written(none), (ByteList{0x10, 0x11, 0}));

    // After the coding type only 0x31 remains inside the record: its upper half still yields
    // presentation type 3, while the language, having no bytes, stays empty.
    const TblkStreamCodingInfo cut = ReadOne({0x10, 0x11, 2, 0x81, 0x31});
    EXPECT_EQ(AttributeOf<TStreamAttributeAudio>(cut).AudioPresentationType, 3);
    EXPECT_EQ(AttributeOf<TStreamAttributeAudio>(cut).AudioLanguageCode, "");

    // The surplus is skipped and not kept: 36 bytes are read and 24 written.
    const TblkStreamCodingInfo wide = ReadOne(longAudio);
    EXPECT_EQ(AttributeOf<TStreamAttributeAudio>(wide).AudioLanguageCode, "jpn");
    EXPECT_EQ(Written(wide), Record(0x81, {0x31, 'j', 'p', 'n'})); // written with length 21
}

TEST(StreamCodingInfoTest, ARecordBeyondTheEndOfTheFileFails) {
    // The cuts fall inside the PID, before the length byte and inside the body, where 21 bytes are
    // promised and two are present. Unlike a short length byte, which is accepted above, running
    // out of file makes both Read() and the cursor fail.
    for (const ByteList& bytes :
         {ByteList{0x10}, ByteList{0x10, 0x11}, ByteList{0x10, 0x11, 21, 0x1B, 0x61}}) {
        THdRecordCursor cursor(bytes);
        TblkStreamCodingInfo info;
        EXPECT_FALSE(info.Read(cursor)) << bytes.size();
        EXPECT_FALSE(cursor.ok());
    }
}

TEST(StreamCodingInfoTest, LanguagesAlwaysFillThreeBytes) {
    TblkStreamCodingInfo info;
    info.StreamPID = 0x1100;
    info.StreamCodingType = 0x81;
    auto audio = std::make_unique<TStreamAttributeAudio>();
    // Two letters are padded with a zero byte when written, which keeps the fields behind the
    // language at their offsets.
    audio->AudioLanguageCode = "en";
    audio->AudioPresentationType = 3;
    audio->SamplingFrequency = 1;
    info.blkStreamCodingType = std::move(audio);
    ByteList expected = Record(0x81, {0x31, 'e', 'n', 0});
    // Record() puts in PID 0x1011, so its two bytes are replaced by those of 0x1100.
    expected[0] = 0x11;
    expected[1] = 0x00;
    EXPECT_EQ(Written(info), expected);
}

TEST(StreamAttributesTest, ClassesFollowTheCodingTypeAndCopyOnlyWithinTheirClass) {
    // The classes do not form ranges: 0x88 is unclassified although 0x83 and 0x8A are audio, and
    // 0x91 is a menu between two overlay types.
    const std::pair<std::uint8_t, EStreamAttributeClass> cases[] = {
        {0x02, EStreamAttributeClass::Video},         {0xEA, EStreamAttributeClass::Video},
        {0x03, EStreamAttributeClass::Audio},         {0x8A, EStreamAttributeClass::Audio},
        {0xA2, EStreamAttributeClass::Audio},         {0x88, EStreamAttributeClass::Unclassified},
        {0x92, EStreamAttributeClass::OverlayBitmap}, {0x91, EStreamAttributeClass::Menu},
        {0x00, EStreamAttributeClass::Unclassified},
    };
    for (const auto& [codingType, expected] : cases)
        EXPECT_EQ(StreamAttributeClassOf(codingType), expected) << int(codingType);

    TStreamAttributeVideo video;
    video.VideoFormat = 5;
    TStreamAttributeVideo copy;
    copy.Assign(video);
    EXPECT_EQ(copy.VideoFormat, 5);
    TStreamAttributeAudio audio;
    try {
        audio.Assign(video);
        // Reached only when Assign() accepts the foreign class; without this line a silent copy
        // would pass the test.
        ADD_FAILURE() << "no error";
    } catch (const EHdAssignError& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot assign a TStreamAttributeVideo to a TStreamAttributeAudio");
    }
}

TEST(StreamAttributesTest, VideoQualityRanks720pAbove1080i) {
    // Ranks do not follow the numeric order of the formats: 7 falls between 3 and 4. Formats
    // without a rank give 255, which a plain comparison would place above the best real rank, 6,
    // so callers have to test for it first.
    const std::pair<std::uint8_t, std::uint8_t> ranks[] = {
        {1, 0}, {2, 1}, {3, 2}, {7, 3}, {4, 4}, {5, 5}, {6, 6}, {0, 255}, {8, 255}, {15, 255},
    };
    for (const auto& [format, rank] : ranks) {
        TStreamAttributeVideo video;
        video.VideoFormat = format;
        EXPECT_EQ(video.VideoQuality(), rank) << int(format);
    }
}

} // namespace stream_coding_info_test
} // namespace pelvor
