// What a drive can do with media: one flag per media kind and operation, learnt from its
// feature descriptors with page 2Ah as a fallback.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pelvor {

// A forward declaration is enough, as the class only holds a pointer; the source file includes the
// full type.
class TAbstractDevice;

// A snapshot of the drive taken at construction: no method changes the flags later, so build a new
// object to ask the drive again.
class TDeviceSupportIdentifier {
public:
    // Reads the drive's configuration and page 2Ah. Never fails as a whole: what could not
    // be learnt stays false and the reasons are in ErrorText (FailCount of them).
    explicit TDeviceSupportIdentifier(TAbstractDevice* aDev);

    // False can also mean that the drive could not be asked, so look at FailCount before treating
    // it as a read-only drive.
    bool IsWriter() const;
    // aMediaProfile is the profile number of the medium, for example 0009h for CD-R. Numbers that
    // are not known give false.
    bool CanBurnMedia(std::uint16_t aMediaProfile) const;
    // "DVD-R, DVD+R, CD-R" and the like; untranslated.
    std::string SupportedMediaNames() const;
    // The same form for reading; empty when no listed read flag is set.
    std::string SupportedReadMediaNames() const;

    // One of the two recording modes, sequential or random, is enough.
    bool WriteBDR() const { return FWriteBDRS || FWriteBDRR; }
    bool BurnDVD() const;
    // The plain opposite of BurnDVD, so it is also true for a drive that writes nothing; combine
    // it with IsWriter to find real CD writers.
    bool BurnCDOnly() const { return !BurnDVD(); }

    // The getters from here on return stored flags and do not touch the drive. False means that
    // support was not learnt, which is weaker than proof that the drive lacks it.
    bool WriteCDR() const { return FWriteCDR; }
    bool WriteDVDR() const { return FWriteDVDR; }
    bool WriteCDRW() const { return FWriteCDRW; }
    bool WriteHDBCDRW() const { return FWriteHDBCDRW; }
    bool WriteDVDPLUSRW() const { return FWriteDVDPLUSRW; }
    bool WriteDVDRAM() const { return FWriteDVDRAM; }
    bool WriteDDCDRW() const { return FWriteDDCDRW; }
    bool WriteHDBCDR() const { return FWriteHDBCDR; }
    bool WriteDVDPLUSR() const { return FWriteDVDPLUSR; }
    bool WriteDVDRWSEQ() const { return FWriteDVDRWSEQ; }
    bool WriteDDCDR() const { return FWriteDDCDR; }
    bool WriteDVDRWRO() const { return FWriteDVDRWRO; }
    bool WriteDLDVDPLUSR() const { return FWriteDLDVDPLUSR; }
    bool WriteDLDVDPLUSRW() const { return FWriteDLDVDPLUSRW; }
    bool WriteDLDVDMINUSR() const { return FWriteDLDVDMINUSR; }
    bool WriteDLDVDMINUSRW() const { return FWriteDLDVDMINUSRW; }
    bool WriteBDRS() const { return FWriteBDRS; }
    bool WriteBDRR() const { return FWriteBDRR; }
    bool WriteBDRE() const { return FWriteBDRE; }
    bool WriteHDDVDR() const { return FWriteHDDVDR; }
    bool WriteHDDVDRW() const { return FWriteHDDVDRW; }
    bool WriteDLHDDVDR() const { return FWriteDLHDDVDR; }
    bool WriteDLHDDVDRW() const { return FWriteDLHDDVDRW; }
    bool WriteHDDVDRAM() const { return FWriteHDDVDRAM; }
    bool ReadCDROM() const { return FReadCDROM; }
    bool ReadCDR() const { return FReadCDR; }
    bool ReadCDRW() const { return FReadCDRW; }
    bool ReadDVDROM() const { return FReadDVDROM; }
    bool ReadDVDR() const { return FReadDVDR; }
    bool ReadDVDRW() const { return FReadDVDRW; }
    bool ReadDVDRAM() const { return FReadDVDRAM; }
    bool ReadDVDPLUSR() const { return FReadDVDPLUSR; }
    bool ReadDVDPLUSRW() const { return FReadDVDPLUSRW; }
    bool ReadHDBCDROM() const { return FReadHDBCDROM; }
    bool ReadHDBCDR() const { return FReadHDBCDR; }
    bool ReadHDBCDRW() const { return FReadHDBCDRW; }
    bool ReadDDCDROM() const { return FReadDDCDROM; }
    bool ReadDDCDR() const { return FReadDDCDR; }
    bool ReadDDCDRW() const { return FReadDDCDRW; }
    bool ReadDLDVDPLUSR() const { return FReadDLDVDPLUSR; }
    bool ReadDLDVDPLUSRW() const { return FReadDLDVDPLUSRW; }
    bool ReadBD() const { return FReadBD; }
    bool ReadHDDVD() const { return FReadHDDVD; }
    // Dual-layer DVD-R, which can be learnt from feature 001Fh, 002Fh, 0033h or 0034h. The DVD+R
    // counterpart above comes from 003Bh alone.
    bool ReadDLDVDR() const { return FReadDLDVDR; }
    bool ReadDLDVDRW() const { return FReadDLDVDRW; }
    bool ReadCdText() const { return FReadCdText; }
    // Empty when both reads succeeded. The reference lasts as long as this object.
    const std::string& ErrorText() const { return FErrorText; }
    // 0, 1 or 2: one for the feature list and one for page 2Ah.
    std::int32_t FailCount() const { return FFailCount; }
    // Set by the presence of feature 0035h alone.
    bool StopLongOp() const { return FStopLongOp; }

private:
    // data may be empty or shorter than a full descriptor; the rows check its length or read
    // missing bytes as 0. It is used only during the call and not kept.
    void ApplyFeature(std::uint16_t code, std::span<const std::uint8_t> data);
    void ApplyPage2A();

    // Not owned. Only the constructor and the ApplyPage2A call inside it use the pointer, so the
    // getters and queries work without the device.
    TAbstractDevice* FDev;
    // Each flag starts false, so a feature that the drive does not report reads as unsupported. A
    // new write flag also needs a place in IsWriter and, unless it is a CD kind, in BurnDVD.
    bool FWriteCDR = false;
    bool FWriteDVDR = false;
    bool FWriteCDRW = false;
    bool FWriteHDBCDRW = false;
    bool FWriteDVDPLUSRW = false;
    bool FWriteDVDRAM = false;
    bool FWriteDDCDRW = false;
    bool FWriteHDBCDR = false;
    bool FWriteDVDPLUSR = false;
    bool FWriteDVDRWSEQ = false;
    bool FWriteDDCDR = false;
    bool FWriteDVDRWRO = false;
    bool FWriteDLDVDPLUSR = false;
    bool FWriteDLDVDPLUSRW = false;
    bool FWriteDLDVDMINUSR = false;
    bool FWriteDLDVDMINUSRW = false;
    bool FWriteBDRS = false;
    bool FWriteBDRR = false;
    bool FWriteBDRE = false;
    bool FWriteHDDVDR = false;
    bool FWriteHDDVDRW = false;
    bool FWriteDLHDDVDR = false;
    bool FWriteDLHDDVDRW = false;
    bool FWriteHDDVDRAM = false;
    bool FReadCDROM = false;
    bool FReadCDR = false;
    bool FReadCDRW = false;
    bool FReadDVDROM = false;
    bool FReadDVDR = false;
    bool FReadDVDRW = false;
    bool FReadDVDRAM = false;
    bool FReadDVDPLUSR = false;
    bool FReadDVDPLUSRW = false;
    bool FReadHDBCDROM = false;
    bool FReadHDBCDR = false;
    bool FReadHDBCDRW = false;
    bool FReadDDCDROM = false;
    bool FReadDDCDR = false;
    bool FReadDDCDRW = false;
    bool FReadDLDVDPLUSR = false;
    bool FReadDLDVDPLUSRW = false;
    bool FReadBD = false;
    bool FReadHybridDisc = false;
    bool FReadHDDVD = false;
    bool FReadHDDVDRW = false;
    bool FReadHDDVDRAM = false;
    bool FMulti110 = false;
    bool FReadDLDVDR = false;
    bool FReadDLDVDRW = false;
    bool FDapAllowed = false;
    bool FReadC2Pointer = false;
    bool FReadCdText = false;
    std::string FErrorText;
    std::int32_t FFailCount = 0;
    bool FStopLongOp = false;
};

} // namespace pelvor
