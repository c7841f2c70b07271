// Reading sectors from drives that differ in what they accept: the read method (command,
// bytes per sector, sub-channel, block size the drive is switched to), probes that find a
// working method of a kind, the read speed through the standard command or a vendor page,
// the error-recovery page, and reads in chunks of 16 sectors with logical retries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pelvor {

class TAbstractDevice;
class TAbstractAspi;
// One row of the read-method table (read_method_driver.cpp).
struct TReadMethodRow;

enum TREAD_METHOD : std::uint8_t {
    RM_Unknown,
    RM_Unsupported,
    RM_MMC,
    RM_MMC_PQ,
    RM_MMC_PW,
    RM_SCSI_2048_00,
    RM_SCSI_2336_00,
    RM_SCSI_2352_00,
    RM_SCSI_2368_00,
    RM_SCSI_2448_00,
    RM_SCSI_2352_04,
    RM_SCSI_2368_04,
    RM_SCSI_2448_04,
    RM_SCSI_2352_82,
    RM_SCSI_2368_82,
    RM_SCSI_2448_82,
    RM_CDDA_2352,
    RM_CDDA_2368,
    RM_CDDA_2448,
    RM_CDDA_96_2352,
    RM_NEC_2352,
    RM_NEC_2368,
    RM_NEC_2448,
    RM_C2_2352,
    RM_C2_2368,
    RM_C2_2448,
    RM_MMC_2048,
    RM_MMC_2336,
    RM_SCSI_06_2048_00,
    RM_SCSI_06_2336_00,
    RM_SCSI_06_2352_00,
    RM_SCSI_06_2368_00,
    RM_SCSI_06_2448_00,
    RM_SCSI_06_2352_04,
    RM_SCSI_06_2368_04,
    RM_SCSI_06_2448_04,
    RM_SCSI_06_2352_82,
    RM_SCSI_06_2368_82,
    RM_SCSI_06_2448_82,
    RM_SCSI_12_2048_00,
    RM_SCSI_12_2336_00,
    RM_SCSI_12_2352_00,
    RM_SCSI_12_2368_00,
    RM_SCSI_12_2448_00,
    RM_SCSI_12_2352_04,
    RM_SCSI_12_2368_04,
    RM_SCSI_12_2448_04,
    RM_SCSI_12_2352_82,
    RM_SCSI_12_2368_82,
    RM_SCSI_12_2448_82,
};

enum TREAD_TYPE : std::uint8_t {
    RT_SAFE,
    RT_SAFE_PQ,
    RT_SAFE_PW,
    RT_FAST,
    RT_FAST_PQ,
    RT_FAST_PW,
    RT_AUDIO,
    RT_AUDIO_PQ,
    RT_AUDIO_PW,
    RT_DVD,
};

enum TSPEEDSET_METHOD : std::uint8_t {
    SS_UNKNOWN,
    SS_UNSUPPORTED,
    SS_MMC,
    SS_PLEXTOR,
    SS_SONY,
    SS_TOSHIBA,
    SS_NEC,
    SS_PHILIPS,
    SS_NEWMMC,
};

enum TERRORMODE_METHOD : std::uint8_t { EM_UNKNOWN, EM_UNSUPPORTED, EM_MP01_8, EM_MP01_12 };

// Raised for a read method outside the list.
class EReadMethodError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TReadMethodDriver {
public:
    using TREADCDFUNC = std::function<bool(std::span<std::uint8_t> Data, std::int32_t Sector,
                                           std::int32_t SectorCount)>;
    using TTestProgressEvent = std::function<void(TReadMethodDriver& Sender, TREAD_TYPE TestType,
                                                  TREAD_METHOD ReadMethod)>;

    // The device is borrowed. With a connector, the device is its selected one, taken
    // again before each method change and probe.
    explicit TReadMethodDriver(TAbstractDevice* aDev);
    explicit TReadMethodDriver(TAbstractAspi* aAspi);
    // Gives the drive back the block size it had before a method switched it.
    ~TReadMethodDriver();
    TReadMethodDriver(const TReadMethodDriver&) = delete;
    TReadMethodDriver& operator=(const TReadMethodDriver&) = delete;

    // --- methods and reading --------------------------------------------------------
    TREAD_METHOD Read_Method() const { return FRead_Method; }
    void SetRead_Method(TREAD_METHOD m);
    // Configured and the drive ready now.
    bool Read_Ready();
    // Reads SectorCount sectors of OutputSectorSize bytes into Data, in chunks of at most
    // 16 with LogicalReadRetry attempts each. False at the first chunk that cannot be
    // read (Data must hold SectorCount * OutputSectorSize bytes, else false at once).
    bool Read(std::span<std::uint8_t> Data, std::int32_t Sector, std::int32_t SectorCount);
    const TREADCDFUNC& ReadCD() const { return FReadCd; }
    const TREADCDFUNC& ReadCdMSF() const { return FReadCdMSF; }

    bool FindSafeReadMethod(std::int32_t FromSector, std::int32_t Range = 0);
    bool FindSafeReadPQMethod(std::int32_t FromSector);
    bool FindSafeReadPWMethod(std::int32_t FromSector);
    bool FindFastReadMethod(std::int32_t FromSector);
    bool FindFastReadPQMethod(std::int32_t FromSector);
    bool FindFastReadPWMethod(std::int32_t FromSector);
    bool FindAudioReadMethod(std::int32_t FromSector);
    bool FindAudioReadPQMethod(std::int32_t FromSector);
    bool FindAudioReadPWMethod(std::int32_t FromSector);
    bool FindDvdReadMethod(std::int32_t FromSector);

    // --- read speed -----------------------------------------------------------------
    bool FindSpeedSetMethod(std::uint16_t aRate);
    TSPEEDSET_METHOD SpeedSet_Method() const { return FSpeedSet_Method; }
    void SetSpeedSet_Method(TSPEEDSET_METHOD m);
    // kB/s last set; FFFFh (the maximum) when the last setting failed.
    std::uint16_t ReadRate() const { return FSpeedSet_Ok ? FCurrentReadRate : 0xFFFF; }
    void SetReadRate(std::uint16_t v);
    bool ResetReadRate();
    bool SpeedSet_Ok() const { return FSpeedSet_Ok; }
    std::uint16_t CurrentReadRate() const { return FCurrentReadRate; }

    // --- error recovery (mode page 01h) -----------------------------------------------
    bool FindErrorModeMethod(std::uint8_t aErrorRecovery);
    bool SetDefaultErrorMode();
    TERRORMODE_METHOD ErrorModeSet_Method() const { return FErrorModeSet_Method; }
    void SetErrorModeSet_Method(TERRORMODE_METHOD m) { FErrorModeSet_Method = m; }
    bool ErrorModeSet_OK() const { return FErrorModeSet_OK; }
    // Applies the error-recovery fields by the chosen method.
    bool ErrorModeSet();

    // --- properties -----------------------------------------------------------------
    TAbstractDevice* Dev() const { return FDev; }
    bool TimedOut() const { return FTimedOut; }
    std::int32_t OutputSectorSize() const { return FOutputSectorSize; }
    bool ReadScrambled() const { return FReadScrambled; }
    bool SubCheckFailed() const { return FSubCheckFailed; }
    std::int32_t SyncOfs() const { return FSyncOfs; }
    std::int32_t DiffLba() const { return FDiffLba; }
    std::int32_t ReadTimeOut() const { return FReadTimeOut; }
    void SetReadTimeOut(std::int32_t ms) { FReadTimeOut = ms; }
    std::uint8_t LogicalReadRetry() const { return FLogicalReadRetry; }
    void SetLogicalReadRetry(std::uint8_t value) { FLogicalReadRetry = value ? value : 1; }
    TTestProgressEvent OnTestProgress;

    bool DisableSpinupWait = false;
    bool DisableAntiVibration = false;
    bool NoSlowdownOnError = false;
    bool DisableEjectIfBadDisc = false;
    std::uint8_t ErrorRecovery = 0;
    std::uint8_t ReadRetryCount = 0;
    std::uint16_t RecoveryTimeLimit = 0;

private:
    bool RefreshDevice();
    void Configure(const TReadMethodRow& row);
    bool SwitchBlockSize(std::int32_t size, std::uint8_t density);
    void RestoreBlockSize();

    bool SendRead(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data);
    bool ReadLba(const TReadMethodRow& row, std::span<std::uint8_t> Data, std::int32_t Sector,
                 std::int32_t SectorCount);
    bool ReadCdda96(std::span<std::uint8_t> Data, std::int32_t Sector, std::int32_t SectorCount);
    bool ReadMsf(std::span<std::uint8_t> Data, std::int32_t Sector, std::int32_t SectorCount);
    bool ReadChunk(std::span<std::uint8_t> Data, std::int32_t Sector, std::int32_t Count);
    bool ReadRealigned(std::span<std::uint8_t> Data, std::int32_t Sector, std::int32_t Count);
    bool Realign(std::int32_t Sector);

    using SampleCheck = bool (TReadMethodDriver::*)(std::span<const std::uint8_t>, std::int32_t);
    bool Probe(TREAD_TYPE type, std::span<const TREAD_METHOD> candidates, std::int32_t FromSector,
               std::int32_t sectors, std::vector<SampleCheck> checks);
    bool CheckSyncAndHeader(std::span<const std::uint8_t> data, std::int32_t FromSector);
    bool CheckQ(std::span<const std::uint8_t> data, std::int32_t FromSector);
    bool CheckPW(std::span<const std::uint8_t> data, std::int32_t FromSector);
    bool CheckRawHeader(std::span<const std::uint8_t> data, std::int32_t FromSector);

    bool ApplySpeed(TSPEEDSET_METHOD method, std::uint16_t rate);
    bool SetCdSpeed(std::uint16_t rate);
    bool SetStreamingSpeed(std::uint16_t rate);
    bool VendorPageSpeed(std::span<const std::uint8_t> page);
    bool ReadErrorPage();
    bool SelectErrorPage(bool twelveBytes);

    TAbstractAspi* Faspi = nullptr;
    TAbstractDevice* FDev = nullptr;
    TREAD_METHOD FRead_Method = RM_Unknown;
    bool FRead_Ready = false;
    TREADCDFUNC FReadCdMSF;
    TREADCDFUNC FReadCd;
    bool FTimedOut = false;
    std::int32_t FOutputSectorSize = 0;
    bool FReadScrambled = false;
    bool FSubCheckFailed = false;
    bool FSpeedSet_Ok = false;
    std::uint16_t FCurrentReadRate = 0;
    TSPEEDSET_METHOD FSpeedSet_Method = SS_UNKNOWN;
    TERRORMODE_METHOD FErrorModeSet_Method = EM_UNKNOWN;
    bool FErrorModeSet_OK = false;
    std::uint8_t FLogicalReadRetry = 3;
    std::array<std::uint8_t, 12> FDefault_MP01{};
    std::array<std::uint8_t, 12> FChangeable_MP01{};
    bool FErrorModeGet_OK = false;
    std::int32_t FSyncOfs = 0;
    std::int32_t FDiffLba = 0;
    std::array<std::uint8_t, 2448> FStoredData{};
    bool FStorageFull = false;
    std::int32_t FReadTimeOut = 120000;
    // The drive's block format before the first switch, given back when no longer needed.
    std::optional<std::pair<std::int32_t, std::uint8_t>> FOriginalBlockFormat;
};

} // namespace pelvor
