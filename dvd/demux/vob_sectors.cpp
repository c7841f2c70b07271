/*
 * Fetches the sectors of a VOB set into pooled buffers and parses each in memory by walking its
 * start codes. TVobSectorSource::Read supplies the bytes; ParseNavPack and ParseSectorPes each
 * take one whole sector and keep no state between calls. TVobuEntry builds on them: Init sets the
 * sector to search from, ReadNavigationPack finds the NAV pack and derives the VOBU's sector
 * range, and FirstVideoPts and NextUnitStart work from that range. An Attach must come before any
 * read, since a source starts with zero sectors.
 */
#include "dvd/demux/vob_sectors.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "dvd/ifo/ifo_part.h"
#include "foundation/byte_order.h"
#include "storage/stream.h"

namespace pelvor {

namespace {

constexpr std::uint32_t kPackStart = 0x1BA;
constexpr std::uint32_t kSystemHeader = 0x1BB;
constexpr std::uint32_t kPaddingStream = 0x1BE;
constexpr std::uint32_t kPrivateStream2 = 0x1BF;
// Body sizes, substream byte included, below which a PCI or DSI is not taken.
constexpr std::size_t kPciMinimum = 980;
constexpr std::size_t kDsiMinimum = 1018;
// Where the DSI's sub-picture sync addresses start, after its substream byte.
constexpr std::size_t kDsiSubPictureSync = 418;
// The seamless playback category's flag of a VOBU in an interleaved unit.
constexpr std::uint16_t kInInterleavedUnit = 0x4000;

// Private stream 2 is left out on purpose: it carries PCI and DSI, so ParseSectorPes finds no
// payload in a NAV pack.
bool IsPayloadPes(std::uint32_t code) {
    return code == kVobPrivateStream1 || code == kVobVideoStream ||
           (code >= kVobMpegAudioFirst && code <= kVobMpegAudioLast);
}

// Moves past a pack header; false when it is cut short.
bool SkipPackHeader(ByteReader& reader) {
    // The SCR and mux rate fill these 9 bytes; the low three bits of the next one count the
    // stuffing bytes, so a header without stuffing is 14 bytes with its start code.
    reader.Skip(9);
    const std::uint8_t stuffing = reader.U8() & 7;
    reader.Skip(stuffing);
    return reader.ok();
}

// Joins the 33 bits of a PTS or DTS from five bytes, dropping the marker bit that ends each group.
// The bytes 21 00 05 BF 21 give 0, 2 and 24464, so 2 * 32768 + 24464 = 90000, one second.
std::int64_t ReadTimestamp(ByteReader& reader) {
    const std::uint8_t high = reader.U8();
    const std::uint16_t middle = reader.BE16();
    const std::uint16_t low = reader.BE16();
    return (std::int64_t{(high >> 1) & 7} << 30) | (std::int64_t{middle >> 1} << 15) | (low >> 1);
}

void ReadPci(ByteReader body, TNavPackInfo& info) {
    body.Skip(12);
    info.start_presentation_time = body.BE32();
    info.end_presentation_time = body.BE32();
    body.Skip(4);
    const std::span<const std::uint8_t> elapsed = body.Bytes(4);
    // The frame rate comes out of the same BCD time; while info.fps is 0, TVobuEntry::valid()
    // refuses the pack.
    if (elapsed.size() == 4) info.cell_elapsed_time = BcdTimeToFrames(elapsed.data(), info.fps);
}

void ReadDsi(ByteReader body, TNavPackInfo& info) {
    body.Skip(8);
    info.vobu_end_address = body.BE32();
    for (std::uint32_t& end : info.reference_end)
        end = body.BE32();
    info.vob_id = body.BE16();
    body.Skip(1);
    info.cell_id = body.U8();
    body.Skip(4); // the cell's elapsed time, which the PCI holds too
    info.in_unit = body.BE16() & kInInterleavedUnit;
    info.unit_end = body.BE32();
    info.next_unit = body.BE32();
    // Seek counts from the start of the body, substream byte included, hence the 1. The 32
    // addresses end at byte 547, well inside kDsiMinimum.
    body.Seek(1 + kDsiSubPictureSync);
    for (std::uint32_t& sync : info.sub_picture_sync)
        sync = body.BE32();
}

// Hands `take` the PES times of the video in sectors `first` to `last` in the order they lie,
// until it answers false.
void VisitVideoPtsBetween(TVobSectorSource& source, std::uint32_t first, std::uint32_t last,
                          const std::function<bool(std::int64_t)>& take) {
    for (std::uint32_t number = first; number <= last && number >= first; ++number) {
        const TAvBufferRefPtr sector = source.Read(number);
        // An unreadable sector ends the walk, so callers keep what was found before it.
        if (!sector) return;
        const auto pes = ParseSectorPes({sector->data, std::size_t(kVobSectorSize)});
        if (pes && pes->start_code == kVobVideoStream && pes->pts != AV_NOPTS_VALUE &&
            !take(pes->pts))
            return;
    }
}

} // namespace

// If the pool cannot be made, FPool stays null and Read answers null for every sector.
TVobSectorSource::TVobSectorSource()
    : FPool(av_buffer_pool_init(kVobSectorSize + AV_INPUT_BUFFER_PADDING_SIZE, av_buffer_alloc)) {}

// Each Attach clears the other source, because ReadInto prefers FStream whenever it is set.
void TVobSectorSource::Attach(AVIOContext* pb, std::uint32_t sector_count) {
    FPb = pb;
    FStream = nullptr;
    FSectorCount = sector_count;
}

void TVobSectorSource::Attach(TStream& stream, std::uint32_t sector_count) {
    FPb = nullptr;
    FStream = &stream;
    FSectorCount = sector_count;
}

bool TVobSectorSource::ReadInto(std::int64_t position, std::uint8_t* data) {
    if (FStream) {
        FStream->SetPosition(position);
        return FStream->Read(data, kVobSectorSize) == kVobSectorSize;
    }
    if (!FPb) return false;
    // Seeking only when the position differs lets sectors read in sequence run on without a seek.
    if (avio_tell(FPb) != position && avio_seek(FPb, position, SEEK_SET) != position) return false;
    return avio_read(FPb, data, kVobSectorSize) == kVobSectorSize;
}

TAvBufferRefPtr TVobSectorSource::Read(std::uint32_t sector) {
    if (!FPool || sector >= FSectorCount) return nullptr;
    TAvBufferRefPtr buffer(av_buffer_pool_get(FPool.get()));
    // Widened before multiplying: sector 1048576 already lies at byte 2147483648, past a signed
    // 32-bit integer.
    if (!buffer || !ReadInto(std::int64_t{sector} * kVobSectorSize, buffer->data)) return nullptr;
    // A pooled buffer comes back with its old bytes, so the padding has to be cleared on every
    // read.
    std::memset(buffer->data + kVobSectorSize, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return buffer;
}

std::optional<TNavPackInfo> ParseNavPack(std::span<const std::uint8_t> sector) {
    ByteReader reader(sector);
    TNavPackInfo info;
    bool pci = false, dsi = false;
    while (reader.Remaining() >= 4 && !(pci && dsi)) {
        const std::uint32_t code = reader.BE32();
        if (code == kPackStart) {
            if (!SkipPackHeader(reader)) return std::nullopt;
        } else if (code == kSystemHeader) {
            reader.Skip(reader.BE16());
        } else if (code == kPrivateStream2) {
            const std::span<const std::uint8_t> body = reader.Bytes(reader.BE16());
            if (!reader.ok() || body.empty()) return std::nullopt;
            // The minimum sizes keep the fixed offsets of ReadPci and ReadDsi inside the body. A
            // private stream 2 packet that is shorter or has another substream is passed over, and
            // the walk goes on.
            if (body[0] == 0 && body.size() >= kPciMinimum) {
                ReadPci(ByteReader(body, 1), info);
                pci = true;
            } else if (body[0] == 1 && body.size() >= kDsiMinimum) {
                ReadDsi(ByteReader(body, 1), info);
                dsi = true;
            }
        } else {
            break;
        }
        if (!reader.ok()) return std::nullopt;
    }
    // One half alone is not enough: the rate comes from the PCI, the VOB and cell ids from the
    // DSI.
    if (!pci || !dsi) return std::nullopt;
    return info;
}

bool StartsWithPackHeader(std::span<const std::uint8_t> sector) {
    return sector.size() >= 4 && LoadBE32(sector.data()) == kPackStart;
}

std::optional<std::int64_t> PackScr(std::span<const std::uint8_t> sector) {
    // An MPEG-2 pack header: '01', then the 33-bit base cut by marker bits.
    if (!StartsWithPackHeader(sector) || sector.size() < 10 || (sector[4] & 0xC0) != 0x40)
        return std::nullopt;
    // The pieces hold 3, 2, 8, 5, 2, 8 and 5 bits, 33 in all. The bytes 44 00 16 FC 84 give 65536
    // + 16384 + 8064 + 16 = 90000.
    const std::uint8_t* b = sector.data() + 4;
    return std::int64_t{(b[0] >> 3) & 7} << 30 | std::int64_t{b[0] & 3} << 28 |
           std::int64_t{b[1]} << 20 | std::int64_t{b[2] >> 3} << 15 | std::int64_t{b[2] & 3} << 13 |
           std::int64_t{b[3]} << 5 | std::int64_t{b[4] >> 3};
}

std::optional<TSectorPes> ParseSectorPes(std::span<const std::uint8_t> sector) {
    ByteReader reader(sector);
    while (reader.Remaining() >= 4) {
        const std::size_t start = reader.Position();
        const std::uint32_t code = reader.BE32();
        if (code == kPackStart) {
            if (!SkipPackHeader(reader)) return std::nullopt;
            continue;
        }
        if (code == kSystemHeader || code == kPaddingStream) {
            reader.Skip(reader.BE16());
            continue;
        }
        if (!IsPayloadPes(code)) return std::nullopt;
        const std::size_t length = reader.BE16();
        reader.Skip(1);
        // The top two bits: 2 announces a PTS alone, 3 a PTS and then a DTS.
        const std::uint8_t timestamp_flags = reader.U8() >> 6;
        const std::size_t header_length = reader.U8();
        TSectorPes pes;
        pes.start_code = code;
        pes.payload_offset = reader.Position() + header_length;
        // The length counts from after the 6 bytes of start code and length field. A packet at 14
        // with length 2028 ends at 2048; with 5 header bytes its payload starts at 28 and holds
        // 2020.
        const std::size_t end = start + 6 + length;
        if (!reader.ok() || end > sector.size() || pes.payload_offset > end) return std::nullopt;
        pes.payload_size = end - pes.payload_offset;
        // A header too short for the timestamp its flags announce leaves AV_NOPTS_VALUE, so
        // payload bytes are not read as a time.
        if (timestamp_flags >= 2 && header_length >= 5) pes.pts = ReadTimestamp(reader);
        if (timestamp_flags == 3 && header_length >= 10) pes.dts = ReadTimestamp(reader);
        return pes;
    }
    return std::nullopt;
}

// Clearing nav matters: ReadNavigationPack returns at once while the entry is still valid.
void TVobuEntry::Init(std::uint32_t sector) {
    start_sector = cur_sector = last_sector = sector;
    nav = {};
}

std::optional<std::int64_t> FirstVideoPtsBetween(TVobSectorSource& source, std::uint32_t first,
                                                 std::uint32_t last) {
    std::optional<std::int64_t> found;
    VisitVideoPtsBetween(source, first, last, [&](std::int64_t pts) {
        found = pts;
        return false;
    });
    return found;
}

std::optional<std::int64_t> EarliestVideoPtsBetween(TVobSectorSource& source, std::uint32_t first,
                                                    std::uint32_t last) {
    std::optional<std::int64_t> earliest;
    VisitVideoPtsBetween(source, first, last, [&](std::int64_t pts) {
        // value_or(pts) lets the first time found stand as the earliest so far.
        earliest = std::min(pts, earliest.value_or(pts));
        return true;
    });
    return earliest;
}

std::optional<std::int64_t> FirstVideoPts(TVobSectorSource& source, const TVobuEntry& vobu) {
    // A VOBU's first video pack follows its NAV pack after a few sound packs at most.
    constexpr std::uint32_t kVideoStartSectors = 32;
    // This start would wrap to sector 0 when 1 is added below.
    if (vobu.start_sector == UINT32_MAX) return std::nullopt;
    // For a VOBU from 1000 to 1200 this searches 1001 to 1032. The sum is 64-bit so that it cannot
    // wrap near the top of the range.
    const std::uint32_t end = std::min<std::uint64_t>(
        vobu.last_sector, std::uint64_t{vobu.start_sector} + kVideoStartSectors);
    return FirstVideoPtsBetween(source, vobu.start_sector + 1, end);
}

bool TVobuEntry::ReadNavigationPack(TVobSectorSource& source, std::uint32_t scan_end) {
    if (valid()) return true;
    for (; start_sector <= scan_end; ++start_sector) {
        const TAvBufferRefPtr sector = source.Read(start_sector);
        if (!sector) break;
        const auto info = ParseNavPack({sector->data, std::size_t(kVobSectorSize)});
        if (!info) continue;
        nav = *info;
        // A pack can parse and still have a zero rate or id; the scan then moves on to the next
        // sector.
        if (!valid()) continue;
        // A VOBU that a cut set ends inside is read as far as it goes.
        const std::uint64_t end = std::min<std::uint64_t>(
            std::uint64_t{start_sector} + nav.vobu_end_address, source.sector_count() - 1);
        last_sector = static_cast<std::uint32_t>(end);
        cur_sector = start_sector + 1;
        return true;
    }
    // Drops what a refused pack left in nav. start_sector stays where the scan stopped: at the
    // unreadable sector, or one past scan_end.
    nav = {};
    cur_sector = start_sector;
    return false;
}

std::optional<std::uint32_t> TVobuEntry::NextUnitStart(std::uint32_t cell_last) const {
    if (!valid() || !nav.in_unit ||
        std::uint64_t{start_sector} + nav.unit_end != std::uint64_t{last_sector})
        return std::nullopt;
    // With start 1000, last_sector 1199, unit_end 199 and next_unit 600, the angle goes on at 1600
    // if the cell reaches that far. A next_unit of 0 points back at this VOBU and gives none.
    const std::uint64_t next = std::uint64_t{start_sector} + nav.next_unit;
    if (next <= last_sector || next > cell_last) return std::nullopt;
    return static_cast<std::uint32_t>(next);
}

} // namespace pelvor
