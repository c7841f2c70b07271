// One DVD-Video information file: the video manager (VIDEO_TS.IFO) or one title set
// (VTS_nn_0.IFO), or the backup copy of either. The whole file is one image; its header
// fields are read and written in place and every table is a window into it.
#pragma once

#include <array>
#include <filesystem>
#include <istream>
#include <memory>
#include <span>
#include <string>

#include "dvd/ifo/cell_address_table.h"
#include "dvd/ifo/ifo_video_attributes.h"
#include "dvd/ifo/pgc_info_tables.h"
#include "dvd/ifo/pgc_table.h"
#include "dvd/ifo/time_map.h"
#include "dvd/ifo/title_search_tables.h"
#include "dvd/ifo/video_ts_folder.h"
#include "dvd/ifo/vmg_tables.h"
#include "dvd/ifo/vobu_address_map.h"

namespace pelvor {

class TTitleSetReAllocator;

class TIfo : public TIfoPart {
public:
    TIfo();

    void SetFps(std::uint8_t Value) override;

    // Loads a host file (its name found in any letter case). A file that cannot be opened
    // changes nothing: false.
    bool LoadFromFile(const std::filesystem::path& Fn);
    // Loads the named file of a folder; the folder also serves ReadVOB and ReadMenuVOB. False
    // (nothing changed) when the file cannot be read.
    bool LoadFromFolder(std::shared_ptr<const IVideoTsFolder> Folder, std::string_view Name);
    // Loads the rest of the stream. 0 when a table pointer was unusable or the stream holds
    // more than any IFO (kMaxIfoBytes), else the size.
    std::size_t LoadFromStream(std::istream& S) override;
    // Loads IfoSize bytes from the stream's position (an IFO inside a disc image); a size
    // beyond kMaxIfoBytes loads nothing.
    std::size_t LoadFromIsoImageStream(std::istream& S, std::size_t IfoSize);
    // Loads an image held in memory; the heart of every load.
    std::size_t LoadFromBuffer(std::span<const std::uint8_t> Bytes);

    // A VMG or VTS image whose every table lies inside it.
    bool GoodIFO() const;
    bool DummyIfo() const { return FDummyIfo; }

    // Writes the image to a temporary file beside Fn, then renames it into place; raises
    // std::runtime_error when the file cannot be written.
    void SaveToFile(const std::filesystem::path& Fn);

    // New images laid out sector by sector from the given tables (each may be null).
    void AllocVMGFromMultiTables(std::uint8_t Fp_Cmd_Count,
                                 const TVMG_PTT_SRPT_Table* aVMG_PTT_SRPT,
                                 const TVMG_VTS_ATRT_Table* aVMG_VTS_ATRT,
                                 const TCell_Address_Table* aVMG_C_ADT,
                                 const TVOBU_Address_Map* aVMG_VOBU_ADMAP,
                                 const TMenu_Program_Chain_Table* aVMG_PGCI_UT);
    void AllocVTSFromMultiTables(
        const TVTS_PTT_SRPT_Table* aVTS_PTT_SRPT, const TTitle_Program_Chain_Table* aVTS_PGCI,
        const TMenu_Program_Chain_Table* aVTSM_PGCI_UT, const TTime_Map* aVTS_TMAPTI,
        const TCell_Address_Table* aVTSM_C_ADT, const TVOBU_Address_Map* aVTSM_VOBU_ADMAP,
        const TCell_Address_Table* aVTS_C_ADT, const TVOBU_Address_Map* aVTS_VOBU_ADMAP);

    // The first sector of the VOBU playing at a time (days) of the title or menu domain.
    std::uint32_t VobuSectorAtTime(bool InMenu, TDateTime TimeStamp) const;
    // The domain's duration (days) estimated from its VOBU count.
    TDateTime RoughtDuration() const;
    // Sectors of the domain's VOB files plus the IFO and its backup.
    std::uint32_t TotalDomainSectorSize(const IVideoTsFolder& Folder) const;
    std::uint32_t TotalDomainSectorSize(const std::filesystem::path& Path) const;
    // Reads from the title VOB set (VTS_nn_1.VOB on) or the menu VOB of the folder the
    // file was loaded from, at a sector relative to the set's start; the bytes read.
    std::size_t ReadVOB(std::uint32_t RelativeSector, std::span<std::uint8_t> Data) const;
    std::size_t ReadMenuVOB(std::uint32_t RelativeSector, std::span<std::uint8_t> Data) const;

    // Rewrites the sector fields that differ from the layout of the file's folder; true
    // when any did.
    bool ReallocateVTS();
    bool ReallocateVTS(const TTitleSetReAllocator& Layout);

    // Tables.
    TPGC_Table& FP_PGC_Table() { return FFP_PGC_Table; }
    TVMG_PTT_SRPT_Table& VMG_PTT_SRPT() { return FVMG_PTT_SRPT; }
    TMenu_Program_Chain_Table& VMGM_PGCI_UT_Table() { return FVMGM_PGCI_UT_Table; }
    TVMG_PTL_MAIT_Table& VMG_PTL_MAIT_Table() { return FVMG_PTL_MAIT_Table; }
    TVMG_VTS_ATRT_Table& VMG_VTS_ATRT_Table() { return FVMG_VTS_ATRT_Table; }
    TVMG_TXTDT_MG_Table& VMG_TXTDT_MG_Table() { return FVMG_TXTDT_MG_Table; }
    TCell_Address_Table& VMGM_C_ADT_Table() { return FVMGM_C_ADT_Table; }
    TVOBU_Address_Map& VMGM_VOBU_ADMAP_Table() { return FVMGM_VOBU_ADMAP_Table; }
    TIFOVideoAttributes& VMG_VOBS_Attributes() { return FVMG_VOBS_Attributes; }
    TIFOVideoAttributes& VTSM_VOBS_Attributes() { return FVMG_VOBS_Attributes; }
    TVTS_PTT_SRPT_Table& VTS_PTT_SRPT() { return FVTS_PTT_SRPT; }
    TTitle_Program_Chain_Table& VTS_PGCI_Table() { return FVTS_PGCI_Table; }
    TMenu_Program_Chain_Table& VTSM_PGCI_UT_Table() { return FVTSM_PGCI_UT_Table; }
    TTime_Map& VTS_TMAPTI_Table() { return FVTS_TMAPTI_Table; }
    TCell_Address_Table& VTSM_C_ADT_Table() { return FVTSM_C_ADT_Table; }
    TVOBU_Address_Map& VTSM_VOBU_ADMAP_Table() { return FVTSM_VOBU_ADMAP_Table; }
    TCell_Address_Table& VTS_C_ADT_Table() { return FVTS_C_ADT_Table; }
    TVOBU_Address_Map& VTS_VOBU_ADMAP_Table() { return FVTS_VOBU_ADMAP_Table; }
    TIFOVideoAttributes& VTS_VOBS_Attributes() { return FVTS_VOBS_Attributes; }

    const std::string& FileName() const { return FFileName; }
    std::uint8_t TsIndex() const { return FTsIndex; }
    void SetTsIndex(std::uint8_t v) { FTsIndex = v; }

    // Header fields.
    std::string Header() const;
    bool VTS() const { return Header() == "DVDVIDEO-VTS"; }
    void SetVTS(bool v);
    std::uint32_t LastSector() const { return GetDWords(0x0C); }
    void SetLastSector(std::uint32_t v) { setDWords(0x0C, v); }
    std::uint32_t LastIfoSector() const { return GetDWords(0x1C); }
    void SetLastIfoSector(std::uint32_t v) { setDWords(0x1C, v); }
    float VersionNumber() const;
    std::uint8_t VMGCategory() const { return GetBytes(0x22); }
    void SetVMGCategory(std::uint8_t v) { setBytes(0x22, v); }
    std::uint32_t VTSCategory() const { return GetDWords(0x22); }
    void SetVTSCategory(std::uint32_t v) { setDWords(0x22, v); }
    std::uint8_t VMGRegionMask() const { return GetBytes(0x23); }
    void SetVMGRegionMask(std::uint8_t v) { setBytes(0x23, v); }
    std::uint16_t VMGCategoryWord() const { return GetWords(0x24); }
    void SetVMGCategoryWord(std::uint16_t v) { setWords(0x24, v); }
    std::uint16_t VMGNumberOfVolumes() const { return GetWords(0x26); }
    void SetVMGNumberOfVolumes(std::uint16_t v) { setWords(0x26, v); }
    std::uint16_t VMGVolumeNumber() const { return GetWords(0x28); }
    void SetVMGVolumeNumber(std::uint16_t v) { setWords(0x28, v); }
    std::uint8_t VMGDiscSide() const { return GetBytes(0x2A); }
    void SetVMGDiscSide(std::uint8_t v) { setBytes(0x2A, v); }
    std::uint16_t VMGNumberOfTitleSets() const { return GetWords(0x3E); }
    void SetVMGNumberOfTitleSets(std::uint16_t v) { setWords(0x3E, v); }
    std::string VMGProviderID() const;
    void SetVMGProviderID(const std::string& v);
    std::uint8_t GetVMGPOSCode(int i) const { return GetBytes(0x60 + std::size_t(i)); }
    void SetVMGPOSCode(int i, std::uint8_t v) { setBytes(0x60 + std::size_t(i), v); }
    std::uint32_t VMGI_MAT_EndByte() const { return GetDWords(0x80); }
    void SetVMGI_MAT_EndByte(std::uint32_t v) { setDWords(0x80, v); }
    std::uint32_t VTS_MAT_EndByte() const { return GetDWords(0x80); }
    void SetVTS_MAT_EndByte(std::uint32_t v) { setDWords(0x80, v); }
    std::uint32_t FP_PGC_Start() const { return GetDWords(0x84); }
    void SetFP_PGC_Start(std::uint32_t v) { setDWords(0x84, v); }
    std::uint32_t StartSectorOfMenuVob() const { return GetDWords(0xC0); }
    void SetStartSectorOfMenuVob(std::uint32_t v) { setDWords(0xC0, v); }
    std::uint32_t VMG_TT_SRPT_Sector() const { return GetDWords(0xC4); }
    void SetVMG_TT_SRPT_Sector(std::uint32_t v) { setDWords(0xC4, v); }
    std::uint32_t StartSectorOfTitleVob() const { return GetDWords(0xC4); }
    void SetStartSectorOfTitleVob(std::uint32_t v) { setDWords(0xC4, v); }
    std::uint32_t VMGM_PGCI_UT_Sector() const { return GetDWords(0xC8); }
    void SetVMGM_PGCI_UT_Sector(std::uint32_t v) { setDWords(0xC8, v); }
    std::uint32_t VTS_PTT_SRPT_Sector() const { return GetDWords(0xC8); }
    void SetVTS_PTT_SRPT_Sector(std::uint32_t v) { setDWords(0xC8, v); }
    std::uint32_t VMG_PTL_MAIT_Sector() const { return GetDWords(0xCC); }
    void SetVMG_PTL_MAIT_Sector(std::uint32_t v) { setDWords(0xCC, v); }
    std::uint32_t VTS_PGCI_Sector() const { return GetDWords(0xCC); }
    void SetVTS_PGCI_Sector(std::uint32_t v) { setDWords(0xCC, v); }
    std::uint32_t VMG_VTS_ATRT_Sector() const { return GetDWords(0xD0); }
    void SetVMG_VTS_ATRT_Sector(std::uint32_t v) { setDWords(0xD0, v); }
    std::uint32_t VTSM_PGCI_UT_Sector() const { return GetDWords(0xD0); }
    void SetVTSM_PGCI_UT_Sector(std::uint32_t v) { setDWords(0xD0, v); }
    std::uint32_t VMG_TXTDT_MG_Sector() const { return GetDWords(0xD4); }
    void SetVMG_TXTDT_MG_Sector(std::uint32_t v) { setDWords(0xD4, v); }
    std::uint32_t VTS_TMAPTI_Sector() const { return GetDWords(0xD4); }
    void SetVTS_TMAPTI_Sector(std::uint32_t v) { setDWords(0xD4, v); }
    std::uint32_t VMGM_C_ADT_Sector() const { return GetDWords(0xD8); }
    void SetVMGM_C_ADT_Sector(std::uint32_t v) { setDWords(0xD8, v); }
    std::uint32_t VTSM_C_ADT_Sector() const { return GetDWords(0xD8); }
    void SetVTSM_C_ADT_Sector(std::uint32_t v) { setDWords(0xD8, v); }
    std::uint32_t VMGM_VOBU_ADMAP_Sector() const { return GetDWords(0xDC); }
    void SetVMGM_VOBU_ADMAP_Sector(std::uint32_t v) { setDWords(0xDC, v); }
    std::uint32_t VTSM_VOBU_ADMAP_Sector() const { return GetDWords(0xDC); }
    void SetVTSM_VOBU_ADMAP_Sector(std::uint32_t v) { setDWords(0xDC, v); }
    std::uint32_t VTS_C_ADT_Sector() const { return GetDWords(0xE0); }
    void SetVTS_C_ADT_Sector(std::uint32_t v) { setDWords(0xE0, v); }
    std::uint32_t VTS_VOBU_ADMAP_Sector() const { return GetDWords(0xE4); }
    void SetVTS_VOBU_ADMAP_Sector(std::uint32_t v) { setDWords(0xE4, v); }

private:
    std::array<TIfoPart*, 18> Tables();
    void DetachTables();
    // Attaches the tables of a good image; false at the first unusable pointer.
    bool AttachVtsTables();
    bool AttachVmgTables();
    void TakeFrameRateFrom(const TIFOVideoAttributes& Attributes);
    void CopyTableToSector(const TIfoPart* Table, std::uint32_t Sector);
    // Gives each present table the next free sector through its pointer field.
    void LayOutTables(std::span<const std::pair<const TIfoPart*, std::size_t>> Tables);
    bool HasGoodHeader() const;
    std::size_t ReadMembers(std::span<const std::string> Members, std::uint64_t Offset,
                            std::span<std::uint8_t> Data) const;
    std::vector<std::string> TitleVobNames() const;
    std::string MenuVobName() const;

    TPGC_Table FFP_PGC_Table{this};
    TVMG_PTT_SRPT_Table FVMG_PTT_SRPT{this};
    TMenu_Program_Chain_Table FVMGM_PGCI_UT_Table{this};
    TVMG_PTL_MAIT_Table FVMG_PTL_MAIT_Table{this};
    TVMG_VTS_ATRT_Table FVMG_VTS_ATRT_Table{this};
    TVMG_TXTDT_MG_Table FVMG_TXTDT_MG_Table{this};
    TCell_Address_Table FVMGM_C_ADT_Table{this};
    TVOBU_Address_Map FVMGM_VOBU_ADMAP_Table{this};
    TIFOVideoAttributes FVMG_VOBS_Attributes{this};
    TVTS_PTT_SRPT_Table FVTS_PTT_SRPT{this};
    TTitle_Program_Chain_Table FVTS_PGCI_Table{this};
    TMenu_Program_Chain_Table FVTSM_PGCI_UT_Table{this};
    TTime_Map FVTS_TMAPTI_Table{this};
    TCell_Address_Table FVTSM_C_ADT_Table{this};
    TVOBU_Address_Map FVTSM_VOBU_ADMAP_Table{this};
    TCell_Address_Table FVTS_C_ADT_Table{this};
    TVOBU_Address_Map FVTS_VOBU_ADMAP_Table{this};
    TIFOVideoAttributes FVTS_VOBS_Attributes{this};
    std::string FFileName;
    std::uint8_t FTsIndex = 0;
    bool FDummyIfo = false;
    std::shared_ptr<const IVideoTsFolder> FFolder;
};

// The title-set number of an IFO or BUP file name (VTS_nn_0.IFO), 0 for anything else.
std::uint8_t TitleSetIndexOfName(std::string_view FileName);
// The backup copy's name of an information file: VTS_01_0.IFO -> VTS_01_0.BUP.
std::string BackupFileName(const std::string& IfoName);
// The name of a title set's title VOB: VTS_01_1.VOB for part 1 of title set 1.
std::string TitleVobFileName(int TitleSet, int Part);

} // namespace pelvor
