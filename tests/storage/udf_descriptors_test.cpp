/*
 * Builds UDF descriptors in memory and checks them byte by byte against the offsets, lengths and
 * tag values expected for each revision. Most tests start from a zeroed 2048-byte sector, let a
 * builder fill it, compare the returned length, then load single fields and ask TagIsValid about
 * checksum and CRC. Names, timestamps and file entries also go through their readers, which shows
 * that both directions agree. Damaged fields are then put in by hand to see that the readers stay
 * inside the buffer.
 */
#include "storage/udf_descriptors.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

#include "foundation/byte_order.h"

namespace pelvor {
namespace udf_descriptors_test {

using Sector = std::array<std::uint8_t, 2048>;

// Turns a calendar date into the date value the builders take. A date that cannot be encoded fails
// the calling test, though the function still returns.
TDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    TDateTime t = 0;
    EXPECT_TRUE(TryEncodeDateTime({y, mo, d, h, mi, s, 0}, t));
    return t;
}

// The digits 1 to 9 are the customary check input for CRCs; 0x31C3 belongs to polynomial 0x1021
// with a start value of 0, which is also why empty input gives 0.
TEST(UdfDescriptorsTest, CrcIsTheEcma167Ccitt) {
    const std::string check = "123456789";
    EXPECT_EQ(UdfCrc({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0x31C3);
    EXPECT_EQ(UdfCrc({}), 0);
}

TEST(UdfDescriptorsTest, TagChecksumIsTheByteSumWithoutItself) {
    Sector s{};
    // Identifier 0xFF, version 0x100 (a UDF_NONE tag keeps what it is given), location
    // bytes chosen so that the 16 bytes sum to 0x1FF.
    BuildTag(s, UDF_NONE, static_cast<UdfTag>(0x00FF), 0xFF000000u, 16);
    std::uint32_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum += s[i];
    // Byte 0 and the top location byte alone add up to 0x1FE, so the sum outgrows a byte and only
    // its low eight bits are stored.
    EXPECT_EQ(s[4], sum & 0xFF);
    EXPECT_TRUE(TagIsValid(s));
    s[20] ^= 1; // outside the CRC length of 0
    EXPECT_TRUE(TagIsValid(s));
    // Byte 1 lies within the 16 summed bytes, so changing it breaks the checksum even though no
    // CRC covers it.
    s[1] ^= 1;
    EXPECT_FALSE(TagIsValid(s));
}

TEST(UdfDescriptorsTest, TagOfDescriptorsFromRevisions) {
    // The tag changes with 2.50: descriptor version 3 and serial number 1 in place of 2 and 0.
    struct Case {
        TUDF_Revision revision;
        std::uint16_t version, serial;
    };
    for (const Case c :
         {Case{UDF_102, 2, 0}, Case{UDF_201, 2, 0}, Case{UDF_250, 3, 1}, Case{UDF_260, 3, 1}}) {
        Sector s{};
        ASSERT_EQ(BuildTerminatingDescriptor(s, c.revision, 77), 512u);
        EXPECT_EQ(LoadLE16(&s[0]), 8);
        EXPECT_EQ(LoadLE16(&s[2]), c.version);
        EXPECT_EQ(LoadLE16(&s[6]), c.serial);
        EXPECT_EQ(LoadLE16(&s[10]), 496); // CRC covers 512 - 16 bytes
        EXPECT_EQ(LoadLE32(&s[12]), 77u);
        EXPECT_TRUE(TagIsValid(s));
    }
}

TEST(UdfDescriptorsTest, IntegrityDescriptorWithOnePartition) {
    Sector s{};
    const std::uint32_t sizes[] = {1234};
    UdfIntegrityParams p;
    p.PartitionSizes = sizes;
    p.FileCount = 5;
    p.DirectoryCount = 3;
    p.NextUniqueId = 99;
    p.Recording = Utc(2020, 1, 2, 3, 4, 5);
    // 80 fixed bytes, 4 for free space and 4 for size of the single partition, then 46 of
    // implementation use: 80 + 8 + 46 = 134. A second partition would move everything from byte 84
    // on.
    ASSERT_EQ(BuildLogicalVolumeIntegrityDescriptor(s, UDF_201, 64, p), 134u);
    EXPECT_EQ(LoadLE16(&s[10]), 134 - 16);
    EXPECT_EQ(LoadLE32(&s[72]), 1u);
    EXPECT_EQ(LoadLE32(&s[76]), 46u);
    EXPECT_EQ(LoadLE32(&s[80]), 0u);    // free space
    EXPECT_EQ(LoadLE32(&s[84]), 1234u); // size
    EXPECT_EQ(s[89], '*');              // implementation use starts at 88
    EXPECT_EQ(LoadLE32(&s[88 + 32]), 5u);
    EXPECT_EQ(LoadLE32(&s[88 + 36]), 3u);
    EXPECT_EQ(LoadLE16(&s[88 + 40]), 0x0200); // 2.01 declares 2.00 as its read revision
    EXPECT_EQ(LoadLE64(&s[40]), 99u);
    EXPECT_TRUE(TagIsValid(s));
}

TEST(UdfDescriptorsTest, DStringKeepsTheExtensionAndAValidLength) {
    std::array<std::uint8_t, 32> field{};
    WriteDString(field, u"a_very_long_file_name_for_a_disc.txt");
    EXPECT_EQ(field[0], 8);
    // 30 characters fit beside the compression byte and the length byte.
    EXPECT_EQ(field[31], 31);
    // The last byte of the field counts the compression byte as well, so 31 means 30 characters:
    // 26 of the stem and the 4 of ".txt".
    const std::u16string decoded = DecodeCs0({field.data(), field[31]});
    EXPECT_EQ(decoded, u"a_very_long_file_name_for_.txt");
}

TEST(UdfDescriptorsTest, Cs0UsesLatin1AndUtf16) {
    std::array<std::uint8_t, 32> buffer{};
    // é is a Latin-1 code point: one byte, whatever the machine's code page.
    EXPECT_EQ(EncodeCs0(buffer, u"caf\u00e9"), 5u);
    // The first byte gives the bits per character: 8 for one byte each, 16 for two bytes each,
    // high byte first.
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[4], 0xE9);
    EXPECT_EQ(DecodeCs0({buffer.data(), 5}), u"caf\u00e9");

    // 40 such characters would need 81 bytes. The 32-byte buffer takes the compression byte and 15
    // whole characters, 31 bytes, and the last byte stays unused rather than hold half a
    // character.
    const std::u16string wide(40, u'\u0416');
    EXPECT_EQ(EncodeCs0(buffer, wide), 31u); // 15 characters of 2 bytes
    EXPECT_EQ(buffer[0], 16);
    EXPECT_EQ(LoadBE16(&buffer[1]), 0x0416);
    EXPECT_EQ(Cs0Length(u""), 0u);
    EXPECT_EQ(Cs0Length(u"abc"), 4u);
    // One character beyond Latin-1 widens the whole name: 1 + 3 * 2 = 7. An empty name needs no
    // compression byte, and the longest result is 1 + 511 * 2 = 1023.
    EXPECT_EQ(Cs0Length(u"\u0416bc"), 7u);
    EXPECT_EQ(Cs0Length(std::u16string(600, u'\u0416')), 1023u);
}

TEST(UdfDescriptorsTest, ShortenKeepingExtension) {
    EXPECT_EQ(ShortenKeepingExtension(u"abcdef.txt", 20), u"abcdef.txt");
    // The extension is kept and the stem pays: 8 - 4 leaves four letters. Without a dot the name
    // is simply cut at the limit.
    EXPECT_EQ(ShortenKeepingExtension(u"abcdef.txt", 8), u"abcd.txt");
    EXPECT_EQ(ShortenKeepingExtension(u"abcdefghij", 4), u"abcd");
    EXPECT_EQ(ShortenKeepingExtension8("abcdef.txt", 8), "abcd.txt");
}

TEST(UdfDescriptorsTest, LargeFileEntryGetsOneDescriptorPerGigabyteExtent) {
    Sector s{};
    UdfFileEntryParams p;
    // An extent length has 30 bits, so the largest whole number of sectors is 524287, or
    // 1,073,739,776 bytes. Three of these leave 3,221,225,472 - 3,221,219,328 = 6144 bytes, three
    // sectors, for a fourth descriptor.
    p.InformationLength = 3'221'225'472;
    p.FirstDataSector = 1000;
    p.Times.All(Utc(2015, 6, 7));
    const std::size_t length = BuildFileEntry(s, UDF_102, 300, p);
    // 176 fixed bytes, 56 of extended attributes and four allocation descriptors of 8 bytes.
    ASSERT_EQ(length, 176u + 56 + 32);
    EXPECT_EQ(LoadLE32(&s[172]), 32u);
    const std::uint8_t* ad = &s[176 + 56];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LoadLE32(ad + 8 * i), 1'073'739'776u);
        EXPECT_EQ(LoadLE32(ad + 8 * i + 4), 1000u + 524'287u * i);
    }
    EXPECT_EQ(LoadLE32(ad + 24), 6144u);
    // 3 * 524287 + 3 sectors.
    EXPECT_EQ(LoadLE64(&s[64]), 1'572'864u); // blocks recorded
    EXPECT_TRUE(TagIsValid(s));
    // The extended attributes start with a 24-byte header that carries a tag of its own, checked
    // apart from the tag of the entry.
    EXPECT_TRUE(TagIsValid(std::span<const std::uint8_t>(s).subspan(176, 24)));
}

// Up to 2.01 an entry has tag 261 and 56 bytes of attributes; from 2.50 it has tag 266 and a fixed
// part of 216. There, files take 16-byte allocation descriptors, marked by the low bit of the
// flags, while directories and the metadata file keep the 8-byte form. Real-time files get type
// 249 in 2.60 but pass as ordinary type 5 in 1.02.
TEST(UdfDescriptorsTest, FileEntryKindsByRevisionAndType) {
    struct Case {
        TUDF_Revision revision;
        UdfFileType type;
        std::uint16_t tag;
        std::uint8_t recordedType;
        std::uint16_t flags;
        std::uint32_t permissions;
        std::size_t length; // with one allocation descriptor
    };
    const Case cases[] = {
        {UDF_102, UdfFileType::File, 261, 5, 0x20, 0x1084, 176 + 56 + 8},
        {UDF_102, UdfFileType::RealTimeFile, 261, 5, 0x20, 0x1084, 176 + 56 + 8},
        {UDF_201, UdfFileType::Directory, 261, 4, 0x20, 0x14A5, 176 + 56 + 8},
        {UDF_250, UdfFileType::File, 266, 5, 0x21, 0x1084, 216 + 16},
        {UDF_260, UdfFileType::RealTimeFile, 266, 249, 0x21, 0x1084, 216 + 16},
        {UDF_250, UdfFileType::Directory, 266, 4, 0x20, 0x14A5, 216 + 8},
        {UDF_250, UdfFileType::MetadataMain, 266, 250, 0x20, 0x14A5, 216 + 8},
    };
    for (const Case& c : cases) {
        Sector s{};
        UdfFileEntryParams p;
        p.FileType = c.type;
        // Any length from 1 byte to one full extent gives exactly one allocation descriptor, as
        // the expected lengths assume.
        p.InformationLength = 10;
        EXPECT_EQ(BuildFileEntry(s, c.revision, 5, p), c.length);
        EXPECT_EQ(LoadLE16(&s[0]), c.tag);
        EXPECT_EQ(s[27], c.recordedType);
        EXPECT_EQ(LoadLE16(&s[34]), c.flags);
        EXPECT_EQ(LoadLE32(&s[44]), c.permissions);
    }
    // Without a revision there is nothing to build: the length is 0 and the sector stays
    // untouched.
    Sector none{};
    EXPECT_EQ(BuildFileEntry(none, UDF_NONE, 5, {}), 0u);
    EXPECT_EQ(none, Sector{});
}

TEST(UdfDescriptorsTest, EmptyFileHasNoAllocationDescriptor) {
    Sector s{};
    UdfFileEntryParams p;
    // Only the fixed part remains, and the length of the descriptor area at byte 212 is 0.
    EXPECT_EQ(BuildFileEntry(s, UDF_250, 5, p), 216u);
    EXPECT_EQ(LoadLE32(&s[212]), 0u);
}

TEST(UdfDescriptorsTest, CgmsAttributesCarryHeaderChecksums) {
    Sector s{};
    UdfFileEntryParams p;
    p.Cgms = true;
    ASSERT_EQ(BuildFileEntry(s, UDF_102, 5, p), 176u + 164);
    EXPECT_EQ(LoadLE32(&s[196]), 164u); // application attributes location
    EXPECT_EQ(LoadLE32(&s[232]), 2048u);
    // The attribute at byte 284 has a 48-byte header, followed at byte 332 by the 16-bit sum of
    // those bytes.
    std::uint16_t sum = 0;
    for (int i = 0; i < 48; ++i)
        sum = static_cast<std::uint16_t>(sum + s[284 + i]);
    EXPECT_EQ(LoadLE16(&s[284 + 48]), sum);
}

TEST(UdfDescriptorsTest, FileIdentifierDescriptors) {
    Sector s{};
    UdfFileIdentifierParams parent;
    parent.Directory = true;
    parent.IcbLocation = 7;
    parent.UniqueId = 0x1234;
    // The entry for the parent has no name, so 38 fixed bytes are rounded up to a multiple of 4.
    // Its characteristics, 10, join the directory bit 2 and the parent bit 8.
    EXPECT_EQ(BuildFileIdentifierDescriptor(s, UDF_102, 3, parent), 40u);
    EXPECT_EQ(s[18], 10);
    EXPECT_EQ(s[19], 0);
    EXPECT_EQ(LoadLE32(&s[32]), 0x1234u);

    Sector f{};
    const std::u16string name = u"A.TXT";
    UdfFileIdentifierParams file;
    file.Name = &name;
    // The identifier takes 1 + 5 bytes, and 38 + 6 = 44 needs no padding.
    EXPECT_EQ(BuildFileIdentifierDescriptor(f, UDF_250, 3, file), 44u);
    EXPECT_EQ(f[19], 6);
    EXPECT_EQ(LoadLE16(&f[28]), 1); // the metadata partition
    EXPECT_TRUE(TagIsValid(f));

    // A name too long for the one-byte length is shortened to 255 bytes, extension kept.
    const std::u16string longName = std::u16string(300, u'x') + u".mkv";
    Sector l{};
    UdfFileIdentifierParams big;
    big.Name = &longName;
    // 38 + 255 = 293 is rounded up to 296.
    EXPECT_EQ(BuildFileIdentifierDescriptor(l, UDF_102, 3, big), (38u + 255 + 3) & ~3u);
    EXPECT_EQ(l[19], 255);
    // 255 bytes are the compression byte and 254 characters, so the extension sits at positions
    // 250 to 253.
    EXPECT_EQ(DecodeCs0({&l[38], 255}).substr(250), u".mkv");
}

TEST(UdfDescriptorsTest, LogicalVolumeDescriptorMapsByRevision) {
    struct Case {
        TUDF_Revision revision;
        std::size_t length;
        std::uint32_t maps;
    };
    // 2.00 already has the length of 510 with a single map, so the length does not tell how many
    // maps there are; the count at byte 268 does.
    for (const Case c : {Case{UDF_102, 446, 1}, Case{UDF_200, 510, 1}, Case{UDF_260, 510, 2}}) {
        Sector s{};
        UdfLogicalVolumeParams p;
        p.FileSetSectors = 2;
        p.MetadataMirrorFileLocation = 96;
        EXPECT_EQ(BuildLogicalVolumeDescriptor(s, c.revision, 32, p), c.length);
        EXPECT_EQ(LoadLE32(&s[268]), c.maps);
        EXPECT_EQ(s[242], 3);
        EXPECT_EQ(LoadLE32(&s[248]), 4096u); // two sectors, or the fixed 4096 of 2.50+
        // The first map takes 6 bytes from byte 440, so the second starts at 446, where its type
        // must be 2.
        if (c.maps == 2) {
            EXPECT_EQ(s[446], 2);
            EXPECT_EQ(LoadLE32(&s[490]), 96u);
            EXPECT_EQ(LoadLE16(&s[450 + 24]), 0x0260);
        }
        EXPECT_TRUE(TagIsValid(s));
    }
}

TEST(UdfDescriptorsTest, TimestampsAreLocalWithTheBias) {
    std::array<std::uint8_t, 12> f{};
    // A bias of 120 minutes moves 23:30 UTC to 01:30 on the next day, so year, month and hour all
    // change in the stored local time.
    WriteTimestamp(f, 120, true, Utc(2020, 12, 31, 23, 30, 0));
    // The upper four bits hold the type, 1 for local time, and the lower twelve the bias in
    // minutes.
    EXPECT_EQ(LoadLE16(&f[0]), 0x1000 | 120);
    EXPECT_EQ(LoadLE16(&f[2]), 2021);
    EXPECT_EQ(f[4], 1);
    EXPECT_EQ(f[6], 1);
    const UdfTimestamp back = ReadTimestamp(f);
    EXPECT_EQ(back.Bias, 120);
    EXPECT_DOUBLE_EQ(back.Utc, Utc(2020, 12, 31, 23, 30, 0));

    // A negative bias is kept in twelve bits, -300 as 0xED4, and the reader must extend the sign.
    WriteTimestamp(f, -300, true, Utc(2020, 1, 1));
    EXPECT_EQ(ReadTimestamp(f).Bias, -300);

    std::array<std::uint8_t, 12> zero{};
    // A time of 0 means none: the field is all zeros, without type or bias, and the earlier
    // content is overwritten.
    WriteTimestamp(f, 60, true, 0);
    EXPECT_EQ(f, zero);

    // The bytes 0xE4 0x07 are the year 2020. Month 13 gives time 0, and so does the 31st of April,
    // which only a check against the length of the month can reject.
    std::array<std::uint8_t, 12> bad{0, 0, 0xE4, 0x07, 13, 1};
    EXPECT_EQ(ReadTimestamp(bad).Utc, 0);
    bad[4] = 4;
    bad[5] = 31;
    EXPECT_EQ(ReadTimestamp(bad).Utc, 0);
}

TEST(UdfDescriptorsTest, FixTimeMovesCreationToTheEarliest) {
    TOn_Media_File_Time t;
    t.Creation_time = Utc(2020, 5, 5);
    t.Access_time = Utc(2020, 6, 6);
    t.modification_time = Utc(2020, 4, 4);
    t.attributes_time = Utc(2020, 5, 5);
    // The modification time of April 4 is the earliest of the four, so creation moves there. A
    // second call finds nothing to change and returns false.
    EXPECT_TRUE(t.fix_time());
    EXPECT_EQ(t.Creation_time, Utc(2020, 4, 4));
    EXPECT_FALSE(t.fix_time());

    TOn_Media_File_Time empty;
    // With no time set, creation receives a real one and modification takes the same value.
    empty.fix_time();
    EXPECT_GT(empty.Creation_time, 0);
    EXPECT_EQ(empty.modification_time, empty.Creation_time);
}

TEST(UdfDescriptorsTest, DosDateTimeHex) {
    // The date is (2012 - 1980) * 512 + 3 * 32 + 4 = 0x4064 and the time 5 * 2048 + 6 * 32 + 8 / 2
    // = 0x28C4; seconds are stored halved.
    EXPECT_EQ(DosDateTimeHex(Utc(2012, 3, 4, 5, 6, 8)), "406428C4");
}

TEST(UdfDescriptorsTest, FileEntriesReadBack) {
    for (const TUDF_Revision revision : {UDF_102, UDF_250}) {
        Sector s{};
        UdfFileEntryParams p;
        p.UniqueId = 77;
        p.LinkCount = 1;
        p.InformationLength = 3'221'225'472;
        p.FirstDataSector = 500;
        p.Times.Biais = 60;
        p.Times.Creation_time = Utc(2019, 1, 1);
        p.Times.Access_time = Utc(2021, 2, 2);
        p.Times.modification_time = Utc(2020, 3, 3);
        p.Times.attributes_time = Utc(2020, 4, 4);
        ASSERT_GT(BuildFileEntry(s, revision, 9, p), 0u);
        UdfFileEntryInfo info;
        ASSERT_TRUE(ReadFileEntry(s, info));
        EXPECT_EQ(info.Size, 3'221'225'472);
        // Three full extents and a rest of 6144 bytes, each starting 524287 sectors after the one
        // before.
        ASSERT_EQ(info.Fragments.size(), 4u);
        EXPECT_EQ(info.Fragments[1].LBA, 500u + 524'287u);
        EXPECT_EQ(info.Fragments[3].Len, 6144);
        EXPECT_EQ(info.UniqueId, 77u);
        EXPECT_FALSE(info.Directory);
        EXPECT_EQ(info.Times.Biais, 60);
        EXPECT_DOUBLE_EQ(info.Times.Creation_time, Utc(2019, 1, 1));
        EXPECT_DOUBLE_EQ(info.Times.Access_time, Utc(2021, 2, 2));
        EXPECT_DOUBLE_EQ(info.Times.modification_time, Utc(2020, 3, 3));
    }
}

TEST(UdfDescriptorsTest, FileEntryLengthsBeyondTheBufferAreNotRead) {
    Sector s{};
    UdfFileEntryParams p;
    p.InformationLength = 4096;
    BuildFileEntry(s, UDF_102, 9, p);
    StoreLE32(&s[172], 0xFFFFFFF0); // allocation descriptors running far past the sector
    UdfFileEntryInfo info;
    ASSERT_TRUE(ReadFileEntry(s, info));
    // With the attributes in place the descriptors begin at byte 232, which leaves room for at
    // most 227 in the sector, whatever length the entry states.
    EXPECT_LE(info.Fragments.size(), (2048u - 232) / 8);
    // The stated attribute length now puts the start of the descriptors beyond the sector, so none
    // may be read, yet the entry itself still is.
    StoreLE32(&s[168], 0xFFFFFFF0); // extended attributes likewise
    ASSERT_TRUE(ReadFileEntry(s, info));
    EXPECT_TRUE(info.Fragments.empty());
    // Changing the identifier makes this something other than a file entry, so the reader refuses
    // it.
    s[0] = 7;
    EXPECT_FALSE(ReadFileEntry(s, info));
}

} // namespace udf_descriptors_test
} // namespace pelvor
