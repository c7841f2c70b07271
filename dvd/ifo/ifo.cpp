/*
 * Loads, builds and saves DVD information images, and uses them to find sectors and read VOB data.
 * Every load ends in LoadFromBuffer, which detaches the tables, replaces the image and then
 * attaches the tables that suit its header. New images go the other way: separate tables are laid
 * out on whole sectors behind a header sector that records where each starts. VOB reads depend on
 * the folder and title-set index left by a file or folder load; stream and buffer loads leave both
 * unchanged.
 */
#include "dvd/ifo/ifo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <utility>

#include "foundation/format.h"

namespace pelvor {
namespace {

// Up to Limit bytes from the stream's position, memory growing only with the bytes the
// stream gives; nothing when the stream holds more than any IFO.
std::vector<std::uint8_t> ReadIfoBytes(std::istream& S, std::uint64_t Limit) {
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < Limit && S) {
        const std::size_t at = bytes.size();
        bytes.resize(at + static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, Limit - at)));
        S.read(reinterpret_cast<char*>(bytes.data() + at),
               static_cast<std::streamsize>(bytes.size() - at));
        // A short read leaves unused bytes at the end of the chunk; trimming to gcount keeps only
        // what the stream delivered.
        bytes.resize(at + static_cast<std::size_t>(std::max<std::streamsize>(0, S.gcount())));
    }
    // Callers ask for at most kMaxIfoBytes + 1, so one byte too many is enough to tell that the
    // input is oversized. It is then dropped whole, not cut short.
    if (bytes.size() > kMaxIfoBytes) bytes.clear();
    return bytes;
}

constexpr std::size_t MenuAttributesOffset = 0x100;
constexpr std::size_t TitleAttributesOffset = 0x200;
constexpr std::uint32_t FirstPlayOffset = 1024;
// The first-play chain shares the first sector with the header: room for this many
// commands before it would reach into the next table.
constexpr unsigned MaxFirstPlayCommands = (DvdSectorSize - FirstPlayOffset - PgcHeaderSize - 8) / 8;

std::string TrimmedText(const TIfoPart& Part, std::size_t Offset, std::size_t Length) {
    std::string text;
    for (std::size_t i = 0; i < Length; ++i)
        text += Part.GetChars(Offset + i);
    // Zero bytes and control characters count as blank, which strips zero padding. The cast keeps
    // bytes above 0x7F from comparing as negative and being trimmed.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    return std::string(first, text.end());
}

} // namespace

std::uint8_t TitleSetIndexOfName(std::string_view FileName) {
    if (FileName.size() < 8) return 0;
    // Counting from the end, "VTS_01_0.IFO" yields "01" and so 1, while "VIDEO_TS.IFO" yields "O_"
    // and so 0.
    const std::string_view digits = FileName.substr(FileName.size() - 8, 2);
    if (!std::isdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isdigit(static_cast<unsigned char>(digits[1])))
        return 0;
    return static_cast<std::uint8_t>((digits[0] - '0') * 10 + (digits[1] - '0'));
}

std::string TitleVobFileName(int TitleSet, int Part) {
    return Format("VTS_%.2d_%d.VOB", TitleSet, Part);
}

std::string BackupFileName(const std::string& IfoName) {
    const std::size_t dot = IfoName.rfind('.');
    return (dot == std::string::npos ? IfoName : IfoName.substr(0, dot)) + ".BUP";
}

TIfo::TIfo() = default;

// Detaching, frame-rate changes and the fit check all walk this list. A table member left out of
// it would keep pointing into the old image after a load.
std::array<TIfoPart*, 18> TIfo::Tables() {
    return {&FFP_PGC_Table,       &FVMG_PTT_SRPT,          &FVMGM_PGCI_UT_Table,
            &FVMG_PTL_MAIT_Table, &FVMG_VTS_ATRT_Table,    &FVMG_TXTDT_MG_Table,
            &FVMGM_C_ADT_Table,   &FVMGM_VOBU_ADMAP_Table, &FVMG_VOBS_Attributes,
            &FVTS_PTT_SRPT,       &FVTS_PGCI_Table,        &FVTSM_PGCI_UT_Table,
            &FVTS_TMAPTI_Table,   &FVTSM_C_ADT_Table,      &FVTSM_VOBU_ADMAP_Table,
            &FVTS_C_ADT_Table,    &FVTS_VOBU_ADMAP_Table,  &FVTS_VOBS_Attributes};
}

void TIfo::DetachTables() {
    for (TIfoPart* table : Tables())
        table->Detach();
}

void TIfo::SetFps(std::uint8_t Value) {
    TIfoPart::SetFps(Value);
    for (TIfoPart* table : Tables())
        table->SetFps(Value);
}

// The bytes are read before any member changes, so a failed read leaves the earlier image usable.
// True means only that the file was read; GoodIFO tells whether its contents were accepted.
bool TIfo::LoadFromFile(const std::filesystem::path& Fn) {
    auto folder = std::make_shared<THostVideoTsFolder>(Fn.parent_path());
    const std::string name = Fn.filename().string();
    const std::optional<std::vector<std::uint8_t>> bytes = folder->ReadAll(name);
    if (!bytes) return false;
    FFileName = folder->PathOf(name).string();
    FTsIndex = TitleSetIndexOfName(name);
    FFolder = std::move(folder);
    LoadFromBuffer(*bytes);
    return true;
}

// Folder must not be null. FileName becomes the bare name here, whereas LoadFromFile stores a
// path.
bool TIfo::LoadFromFolder(std::shared_ptr<const IVideoTsFolder> Folder, std::string_view Name) {
    const std::optional<std::vector<std::uint8_t>> bytes = Folder->ReadAll(Name);
    if (!bytes) return false;
    FFileName = std::string(Name);
    FTsIndex = TitleSetIndexOfName(Name);
    FFolder = std::move(Folder);
    LoadFromBuffer(*bytes);
    return true;
}

std::size_t TIfo::LoadFromStream(std::istream& S) {
    return LoadFromBuffer(ReadIfoBytes(S, kMaxIfoBytes + 1));
}

std::size_t TIfo::LoadFromIsoImageStream(std::istream& S, std::size_t IfoSize) {
    return LoadFromBuffer(ReadIfoBytes(S, std::min<std::uint64_t>(IfoSize, kMaxIfoBytes + 1)));
}

// A bad table pointer gives 0 and marks the image as dummy, but its bytes stay loaded. An
// unrecognised header leaves the tables detached and still returns the size, so the return value
// alone does not prove a usable IFO.
std::size_t TIfo::LoadFromBuffer(std::span<const std::uint8_t> Bytes) {
    FDummyIfo = false;
    // Every table viewed the previous image; none may outlive it.
    DetachTables();
    AllocTable(Bytes.size());
    if (!Bytes.empty()) std::memcpy(TableBase(), Bytes.data(), Bytes.size());
    if (HasGoodHeader()) {
        const bool attached = VTS() ? AttachVtsTables() : AttachVmgTables();
        const auto fits = [this] {
            const auto tables = Tables();
            return std::all_of(tables.begin(), tables.end(),
                               [](const TIfoPart* t) { return t->Fits(); });
        };
        // The fit check runs only when attaching succeeded.
        FDummyIfo = !attached || !fits();
    }
    return FDummyIfo ? 0 : static_cast<std::size_t>(TableSize());
}

// Tables get the whole number 30 as the rate; the time estimates below use 29.97 instead.
void TIfo::TakeFrameRateFrom(const TIFOVideoAttributes& Attributes) {
    SetFps(Attributes.Standard() == 1 ? 25 : 30);
}

bool TIfo::AttachVtsTables() {
    FVMG_VOBS_Attributes.SetTableAtOffset(MenuAttributesOffset);
    FVTS_VOBS_Attributes.SetTableAtOffset(TitleAttributesOffset);
    // Needs the title attributes attached just above; the title's standard, not the menu's, sets
    // the rate for all tables.
    TakeFrameRateFrom(FVTS_VOBS_Attributes);
    const std::pair<TIfoPart*, std::size_t> pointers[] = {
        {&FVTS_PTT_SRPT, 0xC8},     {&FVTS_PGCI_Table, 0xCC},       {&FVTSM_PGCI_UT_Table, 0xD0},
        {&FVTS_TMAPTI_Table, 0xD4}, {&FVTSM_C_ADT_Table, 0xD8},     {&FVTSM_VOBU_ADMAP_Table, 0xDC},
        {&FVTS_C_ADT_Table, 0xE0},  {&FVTS_VOBU_ADMAP_Table, 0xE4},
    };
    // Header fields count sectors, so 3 means byte 3 * 2048 = 6144. The product is taken in 64
    // bits because a large field would overflow 32. Tables after the first failure stay detached.
    for (const auto& [table, field] : pointers)
        if (!table->SetTableAtOffset(std::int64_t{GetDWords(field)} * DvdSectorSize)) return false;
    return true;
}

bool TIfo::AttachVmgTables() {
    FVMG_VOBS_Attributes.SetTableAtOffset(MenuAttributesOffset);
    TakeFrameRateFrom(FVMG_VOBS_Attributes);
    FVTS_VOBS_Attributes.Detach();
    if (!FVMG_PTT_SRPT.SetTableAtOffset(std::int64_t{VMG_TT_SRPT_Sector()} * DvdSectorSize))
        return false;
    // Unlike the other pointers, this one is already a byte offset and is not multiplied by the
    // sector size.
    if (!FFP_PGC_Table.SetTableAtOffset(FP_PGC_Start())) return false;
    const std::pair<TIfoPart*, std::size_t> pointers[] = {
        {&FVMGM_PGCI_UT_Table, 0xC8}, {&FVMG_PTL_MAIT_Table, 0xCC}, {&FVMG_VTS_ATRT_Table, 0xD0},
        {&FVMG_TXTDT_MG_Table, 0xD4}, {&FVMGM_C_ADT_Table, 0xD8},   {&FVMGM_VOBU_ADMAP_Table, 0xDC},
    };
    for (const auto& [table, field] : pointers)
        if (!table->SetTableAtOffset(std::int64_t{GetDWords(field)} * DvdSectorSize)) return false;
    return true;
}

bool TIfo::HasGoodHeader() const {
    // The size test comes first so that the header reads after it stay inside the image.
    if (TableSize() < static_cast<std::int32_t>(DvdSectorSize) || GetBytes(0x20) != 0) return false;
    const std::string header = Header();
    return header == "DVDVIDEO-VTS" || header == "DVDVIDEO-VMG";
}

bool TIfo::GoodIFO() const {
    return HasGoodHeader() && !FDummyIfo;
}

void TIfo::SaveToFile(const std::filesystem::path& Fn) {
    std::random_device random;
    // The temporary file sits in the target's folder so that the rename stays on one file system;
    // the random suffix keeps simultaneous saves from sharing a name.
    const std::filesystem::path temporary =
        Fn.parent_path() / (Fn.filename().string() + Format(".%x.tmp", unsigned{random()}));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // A short count or a failed flush counts as an error here, before the existing file is
        // replaced. The enclosing block closes the stream ahead of the rename.
        if (!out || SaveToStream(out) != static_cast<std::size_t>(std::max(0, TableSize())) ||
            !out.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error(Format("Cannot create file \"%s\"", Fn.string()));
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, Fn, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error(Format("Cannot create file \"%s\"", Fn.string()));
    }
    // Only the name follows the save; the folder and title-set index stay, so VOB reads still use
    // the place the image was loaded from.
    FFileName = Fn.string();
}

// Works in two passes: the first assigns sectors and adds up the size, the second copies. Tables
// of 3000 and 500 bytes get sectors 1 and 3, since the first fills two sectors; the image is then
// 4 sectors long and its last sector is 3. Null or empty tables are skipped and their pointer
// fields keep the zero set by the caller.
void TIfo::LayOutTables(std::span<const std::pair<const TIfoPart*, std::size_t>> Pointers) {
    std::uint64_t next = DvdSectorSize;
    for (const auto& [table, field] : Pointers) {
        if (!table || table->Empty()) continue;
        setDWords(field, static_cast<std::uint32_t>(next / DvdSectorSize));
        next += AlignToSectors(static_cast<std::uint64_t>(std::max(0, table->TableSize())));
    }
    // The pointer fields written above are read back below, so this growth has to preserve the
    // header sector.
    AllocTable(next);
    SetLastIfoSector(static_cast<std::uint32_t>(next / DvdSectorSize - 1));
    // VersionNumber reads this byte as 1.1, one digit in each half.
    setBytes(0x21, 0x11);
    for (const auto& [table, field] : Pointers)
        if (table && !table->Empty()) CopyTableToSector(table, GetDWords(field));
}

void TIfo::CopyTableToSector(const TIfoPart* Table, std::uint32_t Sector) {
    const std::uint64_t at = std::uint64_t{Sector} * DvdSectorSize;
    // Sector 0 holds the header and is never a table's destination.
    if (!Table || Sector == 0 || at >= static_cast<std::uint64_t>(TableSize())) return;
    // Limited to the bytes the source can really supply, in case its stated size is larger.
    const std::size_t size = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(0, Table->TableSize())), Table->Available());
    std::uint8_t* dest = BytesAt(at, AlignToSectors(size));
    if (!dest) return;
    std::memcpy(dest, Table->TableBase(), size);
    // Clears the rest of the last sector: a 3000-byte table takes 4096 bytes, so 1096 are zeroed.
    std::memset(dest + size, 0, AlignToSectors(size) - size);
}

void TIfo::AllocVMGFromMultiTables(std::uint8_t Fp_Cmd_Count,
                                   const TVMG_PTT_SRPT_Table* aVMG_PTT_SRPT,
                                   const TVMG_VTS_ATRT_Table* aVMG_VTS_ATRT,
                                   const TCell_Address_Table* aVMG_C_ADT,
                                   const TVOBU_Address_Map* aVMG_VOBU_ADMAP,
                                   const TMenu_Program_Chain_Table* aVMG_PGCI_UT) {
    // The source tables must not be this object's own, because they are detached here before
    // anything is copied.
    DetachTables();
    FDummyIfo = false;
    AllocTable(DvdSectorSize);
    std::memset(TableBase(), 0, DvdSectorSize);
    SetVTS(false);
    const std::pair<const TIfoPart*, std::size_t> pointers[] = {
        {aVMG_PTT_SRPT, 0xC4}, {aVMG_PGCI_UT, 0xC8},    {aVMG_VTS_ATRT, 0xD0},
        {aVMG_C_ADT, 0xD8},    {aVMG_VOBU_ADMAP, 0xDC},
    };
    LayOutTables(pointers);
    // These starting values do not depend on the tables passed in; the setters can change them
    // afterwards.
    SetVMGRegionMask(0x40);
    SetVMGNumberOfVolumes(1);
    SetVMGVolumeNumber(1);
    SetVMGDiscSide(1);
    SetVMGNumberOfTitleSets(1);
    SetVMGProviderID("ZEL SOFTWARE");
    // Attached only after the layout has resized the image. The menu, cell, VOBU and title-set
    // attribute tables are in the image too, but stay detached until it is loaded again.
    FVMG_VOBS_Attributes.SetTableAtOffset(MenuAttributesOffset);
    FVMG_PTT_SRPT.SetTableAtOffset(std::int64_t{VMG_TT_SRPT_Sector()} * DvdSectorSize);
    SetFP_PGC_Start(FirstPlayOffset);
    FFP_PGC_Table.SetTableAtOffset(FirstPlayOffset);
    FFP_PGC_Table.SetFps(Fps());
    // Capped so that the chain stays within the first sector and cannot overwrite the table that
    // starts in the next one.
    FFP_PGC_Table.BuildInPlaceFirstPlayPGC(std::min<unsigned>(Fp_Cmd_Count, MaxFirstPlayCommands));
    // Must follow the build, since both values read from the chain describe its finished form.
    SetVMGI_MAT_EndByte(FFP_PGC_Table.TableSize() + FFP_PGC_Table.CtEndAddress() + FirstPlayOffset);
}

void TIfo::AllocVTSFromMultiTables(
    const TVTS_PTT_SRPT_Table* aVTS_PTT_SRPT, const TTitle_Program_Chain_Table* aVTS_PGCI,
    const TMenu_Program_Chain_Table* aVTSM_PGCI_UT, const TTime_Map* aVTS_TMAPTI,
    const TCell_Address_Table* aVTSM_C_ADT, const TVOBU_Address_Map* aVTSM_VOBU_ADMAP,
    const TCell_Address_Table* aVTS_C_ADT, const TVOBU_Address_Map* aVTS_VOBU_ADMAP) {
    DetachTables();
    FDummyIfo = false;
    AllocTable(DvdSectorSize);
    std::memset(TableBase(), 0, DvdSectorSize);
    SetVTS(true);
    const std::pair<const TIfoPart*, std::size_t> pointers[] = {
        {aVTS_PTT_SRPT, 0xC8}, {aVTS_PGCI, 0xCC},       {aVTSM_PGCI_UT, 0xD0},
        {aVTS_TMAPTI, 0xD4},   {aVTSM_C_ADT, 0xD8},     {aVTSM_VOBU_ADMAP, 0xDC},
        {aVTS_C_ADT, 0xE0},    {aVTS_VOBU_ADMAP, 0xE4},
    };
    LayOutTables(pointers);
    // The header takes the whole first sector, so its last byte is 2047.
    SetVTS_MAT_EndByte(DvdSectorSize - 1);
    FVMG_VOBS_Attributes.SetTableAtOffset(MenuAttributesOffset);
    FVTS_VOBS_Attributes.SetTableAtOffset(TitleAttributesOffset);
}

// An estimate that treats all VOBUs as equally long: 0.48 s (12 frames at 25 per second) or about
// 0.5005 s (15 at 29.97). At 10 s with 0.48 s units, 10 / 0.48 = 20.8 gives index 20. InMenu has
// no effect for a video manager, which has only its menu map here.
std::uint32_t TIfo::VobuSectorAtTime(bool InMenu, TDateTime TimeStamp) const {
    const bool menu = !VTS() || InMenu;
    const TIFOVideoAttributes& attributes = menu ? FVMG_VOBS_Attributes : FVTS_VOBS_Attributes;
    const TVOBU_Address_Map& map =
        !VTS() ? FVMGM_VOBU_ADMAP_Table : (InMenu ? FVTSM_VOBU_ADMAP_Table : FVTS_VOBU_ADMAP_Table);
    const double seconds = TimeStamp * 24 * 60 * 60;
    const double vobuSeconds = attributes.Standard() == 1 ? 0.48 : 0.5005005005005005;
    std::int64_t index = static_cast<std::int64_t>(seconds / vobuSeconds);
    // Times past the end give the last VOBU. An empty map makes the index -1, which the next line
    // turns into sector 0.
    if (index >= std::int64_t{map.Count()}) index = std::int64_t{map.Count()} - 1;
    return index >= 0 ? map.GetVOBUStartingSectorWithinVob(static_cast<int>(index)) : 0;
}

// Uses the same VOBU lengths as VobuSectorAtTime: 750 VOBUs at 25 frames per second come to 750 *
// 12 / 25 = 360 s, divided by 86400 to give days.
TDateTime TIfo::RoughtDuration() const {
    const TIFOVideoAttributes& attributes = VTS() ? FVTS_VOBS_Attributes : FVMG_VOBS_Attributes;
    const TVOBU_Address_Map& map = VTS() ? FVTS_VOBU_ADMAP_Table : FVMGM_VOBU_ADMAP_Table;
    const double count = map.Count();
    return attributes.Standard() == 1 ? count * 12 / 25 / 86400 : count * 15 / 29.97 / 86400;
}

std::vector<std::string> TIfo::TitleVobNames() const {
    std::vector<std::string> names;
    if (FTsIndex == 0 || !FFolder) return names;
    // Part 0 is the menu VOB, so title parts run from 1 to 9. The first missing number ends the
    // set, even if a later one exists.
    for (int part = 1; part < 10; ++part) {
        std::string name = TitleVobFileName(FTsIndex, part);
        if (!FFolder->FileExists(name)) break;
        names.push_back(std::move(name));
    }
    return names;
}

std::string TIfo::MenuVobName() const {
    return FTsIndex == 0 ? "VIDEO_TS.VOB" : Format("VTS_%.2d_0.VOB", unsigned{FTsIndex});
}

// Folder may differ from the one loaded from; only the title-set index picks the file names. A
// missing menu VOB counts as zero bytes.
std::uint32_t TIfo::TotalDomainSectorSize(const IVideoTsFolder& Folder) const {
    std::uint64_t bytes = Folder.FileSize(MenuVobName()).value_or(0);
    if (FTsIndex != 0)
        for (int part = 1; part < 10; ++part) {
            const auto size = Folder.FileSize(Format("VTS_%.2d_%d.VOB", unsigned{FTsIndex}, part));
            if (!size) break;
            bytes += *size;
        }
    // Dividing by 1024 instead of 2048 counts the IFO twice, once for its backup: an 8192-byte
    // image adds 8 sectors.
    return static_cast<std::uint32_t>(bytes / DvdSectorSize) +
           static_cast<std::uint32_t>(std::max(0, TableSize()) / 1024);
}

std::uint32_t TIfo::TotalDomainSectorSize(const std::filesystem::path& Path) const {
    return TotalDomainSectorSize(THostVideoTsFolder(Path));
}

// Treats the members as one continuous file. With members of 1000 and 500 sectors, an offset of
// 1200 sectors skips the first and starts 200 sectors into the second. FFolder must be set if
// there are any members.
std::size_t TIfo::ReadMembers(std::span<const std::string> Members, std::uint64_t Offset,
                              std::span<std::uint8_t> Data) const {
    std::size_t done = 0;
    for (const std::string& member : Members) {
        if (done == Data.size()) break;
        const std::uint64_t size = FFolder->FileSize(member).value_or(0);
        if (Offset >= size) {
            Offset -= size;
            continue;
        }
        const std::size_t read = FFolder->ReadAt(member, Offset, Data.subspan(done));
        done += read;
        // Once a member has been read, the following ones continue from their first byte.
        Offset = 0;
        if (read == 0) break;
    }
    return done;
}

std::size_t TIfo::ReadVOB(std::uint32_t RelativeSector, std::span<std::uint8_t> Data) const {
    // The list is empty without a folder or title-set index, so the read then returns 0 and never
    // touches FFolder.
    const std::vector<std::string> members = TitleVobNames();
    return ReadMembers(members, std::uint64_t{RelativeSector} * DvdSectorSize, Data);
}

std::size_t TIfo::ReadMenuVOB(std::uint32_t RelativeSector, std::span<std::uint8_t> Data) const {
    // MenuVobName gives a name even without a folder, so the folder has to be checked here.
    if (!FFolder) return 0;
    const std::string members[] = {MenuVobName()};
    return ReadMembers(members, std::uint64_t{RelativeSector} * DvdSectorSize, Data);
}

std::string TIfo::Header() const {
    return TrimmedText(*this, 0, 12);
}

void TIfo::SetVTS(bool v) {
    const char* text = v ? "DVDVIDEO-VTS" : "DVDVIDEO-VMG";
    for (std::size_t i = 0; i < 12; ++i)
        setChars(i, text[i]);
}

float TIfo::VersionNumber() const {
    const std::uint8_t b = GetBytes(0x21);
    return static_cast<float>(b >> 4) + static_cast<float>(b & 0x0F) / 10.0f;
}

std::string TIfo::VMGProviderID() const {
    return TrimmedText(*this, 0x40, 32);
}

void TIfo::SetVMGProviderID(const std::string& v) {
    // Longer text is cut at 32 characters; shorter text is padded with zeros, which removes old
    // characters and is trimmed again on reading.
    for (std::size_t i = 0; i < 32; ++i)
        setChars(0x40 + i, i < v.size() ? v[i] : '\0');
}

} // namespace pelvor
