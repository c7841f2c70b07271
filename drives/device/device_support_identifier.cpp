/*
 * Works out which media a drive can read and write, then answers questions from the resulting
 * flags. The constructor does all the drive access: it passes each feature descriptor through a
 * table from feature code to action, then lets page 2Ah fill in a few more flags. The page is
 * merged with OR, so it can switch a flag on but never off. A failed read is counted and
 * described, and the rest still runs. The const queries afterwards work on the stored flags alone,
 * directly or through tables of member pointers.
 */
#include "drives/device/device_support_identifier.h"

#include <array>

#include "drives/device/abstract_device.h"
#include "drives/pages/mode_page_2a.h"
#include "drives/pages/profile_list.h"

namespace pelvor {
namespace {

using Data = std::span<const std::uint8_t>;

// An index past the end reads as a clear bit, so a short descriptor counts as lacking the
// capability. Bit 0 is the lowest: in 82h, bits 7 and 1 are set.
bool DataBit(Data data, std::size_t index, int bit) {
    return index < data.size() && (data[index] >> bit & 1);
}

// Serves as a test for any bit set: the bytes are unsigned, so the sum is 0 only when each of them
// is 0. Indexes past the end add nothing.
int DataSum(Data data, std::initializer_list<std::size_t> indexes) {
    int sum = 0;
    for (const std::size_t index : indexes)
        if (index < data.size()) sum += data[index];
    return sum;
}

} // namespace

TDeviceSupportIdentifier::TDeviceSupportIdentifier(TAbstractDevice* aDev) : FDev(aDev) {
    TProfileList profiles(FDev);
    profiles.SetRetryMax(3);
    // In the MMC GET CONFIGURATION command, RT 0 asks for all features, current or not, and
    // feature number 0 starts at the beginning of the list. The flags thus do not depend on the
    // disc in the drive. These settings have to be made before ReadPage.
    profiles.SetRT(0);
    profiles.SetStartingFeatureNumber(0);
    if (profiles.ReadPage()) {
        const std::size_t count = profiles.FeatureCount();
        for (std::size_t i = 0; i < count; ++i)
            ApplyFeature(profiles.GetFeatureCode(i), profiles.GetFeatureAdditionalData(i));
    } else {
        // The sense text is fetched here, before ApplyPage2A talks to the drive again.
        FErrorText = "Profile list not found: " + FDev->GetSenseDetails();
        ++FFailCount;
    }
    // Runs even when the feature list could not be read. If both reads fail, FFailCount is 2 and
    // FErrorText holds both reasons.
    ApplyPage2A();
}

// Called once for each descriptor, in the order the drive reports them. Order matters, since some
// rows assign a flag and others only add to it: 001Fh assigns FReadDLDVDR, while 002Fh keeps a
// value that is already true.
void TDeviceSupportIdentifier::ApplyFeature(std::uint16_t code, Data data) {
    using Self = TDeviceSupportIdentifier;
    // The lambdas in the table capture nothing, so they convert to plain function pointers and the
    // table can be a compile-time constant. Being written inside a member function, they may set
    // the private flags.
    struct Row {
        std::uint16_t code;
        void (*apply)(Self& s, Data data);
    };
    // Shared by the four codes whose mere presence counts as writing CD-R, which here also implies
    // reading CD-ROM, CD-R and CD-RW.
    const auto cdWriter = [](Self& s, Data) {
        s.FReadCDR = s.FReadCDROM = s.FReadCDRW = s.FWriteCDR = true;
    };
    static constexpr std::array kRows{
        Row{0x0010, [](Self& s, Data) { s.FReadCDROM = true; }},
        Row{0x001D, [](Self& s, Data) { s.FReadCDR = s.FReadCDROM = s.FReadCDRW = true; }},
        Row{0x001E,
            [](Self& s, Data d) {
                s.FReadCDROM = true;
                if (d.empty()) return;
                // A first byte of 03h gives C2 pointers and CD-Text without DAP; 80h gives DAP
                // alone.
                s.FDapAllowed = DataBit(d, 0, 7);
                s.FReadC2Pointer = DataBit(d, 0, 1);
                s.FReadCdText = DataBit(d, 0, 0);
            }},
        Row{0x001F,
            [](Self& s, Data d) {
                s.FReadDVDROM = true;
                // Short descriptors of older drives carry no multi-110 or dual-layer bits.
                s.FMulti110 = d.size() >= 4 && DataBit(d, 0, 0);
                // With the data 01h 00h 01h 00h, FMulti110 and FReadDLDVDR become true and
                // FReadDLDVDRW false.
                s.FReadDLDVDR = d.size() >= 4 && DataBit(d, 2, 0);
                s.FReadDLDVDRW = d.size() >= 4 && DataBit(d, 2, 1);
            }},
        Row{0x0020, cdWriter},
        Row{0x0021, cdWriter},
        Row{0x0027,
            [](Self& s, Data) { s.FReadCDR = s.FReadCDROM = s.FReadCDRW = s.FWriteCDRW = true; }},
        Row{0x002A,
            [](Self& s, Data d) {
                s.FReadDVDPLUSRW = true;
                // The descriptor's presence means reading, and bit 0 of its first byte tells
                // whether the drive also writes. Without data the write flag stays as it was.
                // Features 002Bh, 003Ah and 003Bh follow the same pattern.
                if (!d.empty()) s.FWriteDVDPLUSRW = DataBit(d, 0, 0);
            }},
        Row{0x002B,
            [](Self& s, Data d) {
                s.FReadDVDPLUSR = true;
                if (!d.empty()) s.FWriteDVDPLUSR = DataBit(d, 0, 0);
            }},
        Row{0x002D, cdWriter},
        Row{0x002E, cdWriter},
        Row{0x002F,
            [](Self& s, Data d) {
                s.FReadDVDR = s.FWriteDVDR = true;
                if (d.empty()) return;
                const bool rw = DataBit(d, 0, 1);
                s.FWriteDVDRWSEQ = s.FWriteDVDRWRO = rw;
                // The read flags keep a true value from an earlier descriptor, while the write
                // flags around them are taken from this one. A first byte of 0Ah sets both DVD-RW
                // modes and dual-layer DVD-R.
                s.FReadDVDRW = s.FReadDVDRW || rw;
                s.FWriteDLDVDMINUSR = DataBit(d, 0, 3);
                s.FReadDLDVDR = s.FReadDLDVDR || DataBit(d, 0, 3);
            }},
        Row{0x0030, [](Self& s, Data) { s.FReadDDCDROM = true; }},
        Row{0x0031, [](Self& s, Data) { s.FReadDDCDROM = s.FWriteDDCDR = true; }},
        Row{0x0032, [](Self& s, Data) { s.FReadDDCDROM = s.FWriteDDCDRW = true; }},
        Row{0x0033, [](Self& s, Data) { s.FReadDLDVDR = s.FWriteDLDVDMINUSR = true; }},
        Row{0x0034, [](Self& s, Data) { s.FReadDLDVDR = s.FWriteDLDVDMINUSR = true; }},
        Row{0x0035, [](Self& s, Data) { s.FStopLongOp = true; }},
        Row{0x0037, [](Self& s, Data) { s.FReadCDRW = s.FWriteCDRW = true; }},
        Row{0x0038, [](Self& s, Data) { s.FReadBD = s.FWriteBDRE = true; }},
        Row{0x003A,
            [](Self& s, Data d) {
                s.FReadDLDVDPLUSRW = true;
                if (!d.empty()) s.FWriteDLDVDPLUSRW = DataBit(d, 0, 0);
            }},
        Row{0x003B,
            [](Self& s, Data d) {
                s.FReadDLDVDPLUSR = true;
                if (!d.empty()) s.FWriteDLDVDPLUSR = DataBit(d, 0, 0);
            }},
        Row{0x0040, [](Self& s, Data) { s.FReadBD = true; }},
        Row{0x0041,
            [](Self& s, Data d) {
                s.FReadBD = true;
                // The highest index read below is 19, hence 20 bytes. A shorter descriptor still
                // proves BD reading but leaves the write flags untouched.
                if (d.size() < 20) return;
                // The low bytes of the class 0-3 write bitmaps: BD-R, then BD-RE.
                s.FWriteBDRS = s.FWriteBDRR = DataSum(d, {13, 15, 17, 19}) != 0;
                s.FWriteBDRE = DataSum(d, {5, 7, 9, 11}) != 0;
            }},
        Row{0x0050,
            [](Self& s, Data d) {
                if (d.size() < 4) return;
                s.FReadHDDVD = s.FReadHDDVDRW = DataBit(d, 0, 0);
                s.FReadHDDVDRAM = DataBit(d, 2, 0);
            }},
        Row{0x0051,
            [](Self& s, Data d) {
                if (d.size() < 4) return;
                s.FWriteHDDVDR = s.FWriteHDDVDRW = DataBit(d, 0, 0);
                s.FWriteHDDVDRAM = DataBit(d, 2, 0);
            }},
        Row{0x0052, [](Self& s, Data) { s.FReadHDDVDRW = s.FWriteHDDVDRW = true; }},
        Row{0x0080, [](Self& s, Data) { s.FReadHybridDisc = true; }},
    };
    // The codes in the table are unique, so the first match ends the search. A code without a row
    // changes nothing.
    for (const Row& row : kRows)
        if (row.code == code) return row.apply(*this, data);
}

void TDeviceSupportIdentifier::ApplyPage2A() {
    TModePage2A page(FDev);
    if (!page.ReadPage()) {
        FErrorText += " Page 2A not found: " + FDev->GetSenseDetails();
        ++FFailCount;
        return;
    }
    // Only these five flags come from the page. If the feature list could not be read, FReadDVDRAM
    // is therefore the one read flag that can be set.
    FWriteCDRW = FWriteCDRW || page.Write_CDRW();
    FWriteCDR = FWriteCDR || page.Write_CDR();
    FWriteDVDR = FWriteDVDR || page.Write_DVD_R();
    FReadDVDRAM = FReadDVDRAM || page.Read_DVD_Ram();
    FWriteDVDRAM = FWriteDVDRAM || page.Write_DVD_Ram();
}

namespace {

using Flag = bool TDeviceSupportIdentifier::*;

} // namespace

// Names every write flag of the class, so a new one has to be added here as well.
bool TDeviceSupportIdentifier::IsWriter() const {
    return FWriteCDR || FWriteCDRW || FWriteDVDR || FWriteDVDRWSEQ || FWriteDVDRWRO ||
           FWriteDVDPLUSR || FWriteDVDPLUSRW || FWriteDVDRAM || FWriteDDCDR || FWriteDDCDRW ||
           FWriteHDBCDR || FWriteHDBCDRW || FWriteDLDVDPLUSR || FWriteDLDVDPLUSRW ||
           FWriteDLDVDMINUSR || FWriteDLDVDMINUSRW || FWriteBDRS || FWriteBDRR || FWriteBDRE ||
           FWriteHDDVDR || FWriteHDDVDRW || FWriteHDDVDRAM || FWriteDLHDDVDR || FWriteDLHDDVDRW;
}

// The list of IsWriter without the six CD kinds (CD, DDCD and HDB CD, each in R and RW). Blu-ray
// and HD DVD writers count here too.
bool TDeviceSupportIdentifier::BurnDVD() const {
    return FWriteDVDR || FWriteDVDPLUSRW || FWriteDVDRAM || FWriteDVDPLUSR || FWriteDVDRWSEQ ||
           FWriteDVDRWRO || FWriteDLDVDPLUSR || FWriteDLDVDPLUSRW || FWriteDLDVDMINUSR ||
           FWriteDLDVDMINUSRW || FWriteBDRS || FWriteBDRR || FWriteBDRE || FWriteHDDVDR ||
           FWriteHDDVDRW || FWriteHDDVDRAM || FWriteDLHDDVDR || FWriteDLHDDVDRW;
}

// Looks up the write flag that belongs to an MMC profile number. 0015h and 0016h, two ways of
// recording dual-layer DVD-R, share one flag. A profile without a row, such as 0010h for DVD-ROM,
// gives false.
bool TDeviceSupportIdentifier::CanBurnMedia(std::uint16_t aMediaProfile) const {
    struct Row {
        std::uint16_t profile;
        Flag flag;
    };
    using S = TDeviceSupportIdentifier;
    static constexpr std::array kRows{
        Row{0x0009, &S::FWriteCDR},         Row{0x000A, &S::FWriteCDRW},
        Row{0x0011, &S::FWriteDVDR},        Row{0x0012, &S::FWriteDVDRAM},
        Row{0x0013, &S::FWriteDVDRWRO},     Row{0x0014, &S::FWriteDVDRWSEQ},
        Row{0x0015, &S::FWriteDLDVDMINUSR}, Row{0x0016, &S::FWriteDLDVDMINUSR},
        Row{0x001A, &S::FWriteDVDPLUSRW},   Row{0x002A, &S::FWriteDVDPLUSRW},
        Row{0x001B, &S::FWriteDVDPLUSR},    Row{0x002B, &S::FWriteDLDVDPLUSR},
        Row{0x0041, &S::FWriteBDRS},        Row{0x0042, &S::FWriteBDRR},
        Row{0x0043, &S::FWriteBDRE},
    };
    for (const Row& row : kRows)
        if (row.profile == aMediaProfile) return this->*row.flag;
    return false;
}

namespace {

struct NamedFlag {
    Flag flag;
    std::string_view name;
};

// A free function can read the private flags this way because access is checked where the member
// pointer is formed, and that happens inside the member functions that call it.
std::string JoinNames(const TDeviceSupportIdentifier& self, std::span<const NamedFlag> flags) {
    std::string names;
    for (const NamedFlag& named : flags)
        if (self.*named.flag) names += std::string(named.name) + ", ";
    // Cuts the last separator: "CD-R, CD-RW, " becomes "CD-R, CD-RW". The check for empty matters,
    // as size() - 2 would wrap round to a huge length.
    if (!names.empty()) names.resize(names.size() - 2);
    return names;
}

} // namespace

std::string TDeviceSupportIdentifier::SupportedMediaNames() const {
    using S = TDeviceSupportIdentifier;
    // Names come out in the order of the rows, so moving a row changes the text.
    static constexpr std::array kNames{
        NamedFlag{&S::FWriteDVDR, "DVD-R"},
        NamedFlag{&S::FWriteDVDRWSEQ, "DVD-RW Seq."},
        NamedFlag{&S::FWriteDVDRWRO, "DVD-RW RO"},
        NamedFlag{&S::FWriteDVDRAM, "DVDRAM"},
        NamedFlag{&S::FWriteDVDPLUSR, "DVD+R"},
        NamedFlag{&S::FWriteDVDPLUSRW, "DVD+RW"},
        NamedFlag{&S::FWriteCDR, "CD-R"},
        NamedFlag{&S::FWriteCDRW, "CD-RW"},
        NamedFlag{&S::FWriteDDCDR, "DDCD-R"},
        NamedFlag{&S::FWriteDDCDRW, "DDCD-RW"},
        NamedFlag{&S::FWriteHDBCDR, "HDB CD-R"},
        NamedFlag{&S::FWriteHDBCDRW, "HDB CD-RW"},
        NamedFlag{&S::FWriteDLDVDPLUSR, "DL DVD+R"},
        NamedFlag{&S::FWriteDLDVDMINUSR, "DL DVD-R"},
        NamedFlag{&S::FWriteBDRS, "Blu Ray-R Seq."},
        NamedFlag{&S::FWriteBDRR, "Blu Ray-R Rnd."},
        NamedFlag{&S::FWriteBDRE, "Blu Ray-RE"},
        NamedFlag{&S::FWriteHDDVDR, "HD DVD-R"},
        NamedFlag{&S::FWriteHDDVDRW, "HD DVD-RW"},
        NamedFlag{&S::FWriteHDDVDRAM, "HD DVD-RAM"},
        NamedFlag{&S::FWriteDLHDDVDR, "DL HD DVD-R"},
        NamedFlag{&S::FWriteDLHDDVDRW, "DL HD DVD-RW"},
    };
    return JoinNames(*this, kNames);
}

std::string TDeviceSupportIdentifier::SupportedReadMediaNames() const {
    using S = TDeviceSupportIdentifier;
    // Row order is again the order of the names.
    static constexpr std::array kNames{
        NamedFlag{&S::FReadCDROM, "CD-ROM"},       NamedFlag{&S::FReadCDR, "CD-R"},
        NamedFlag{&S::FReadCDRW, "CD-RW"},         NamedFlag{&S::FReadDVDROM, "DVD-ROM"},
        NamedFlag{&S::FReadDVDR, "DVD-R"},         NamedFlag{&S::FReadDVDRW, "DVD-RW"},
        NamedFlag{&S::FReadDVDRAM, "DVD-RAM"},     NamedFlag{&S::FReadDVDPLUSR, "DVD+R"},
        NamedFlag{&S::FReadDVDPLUSRW, "DVD+RW"},   NamedFlag{&S::FReadHDBCDROM, "HDBURN CD-ROM"},
        NamedFlag{&S::FReadHDBCDR, "HDBURN CD-R"}, NamedFlag{&S::FReadHDBCDRW, "HDBURN CD-RW"},
        NamedFlag{&S::FReadDDCDROM, "DD CD-ROM"},  NamedFlag{&S::FReadDDCDR, "DD CD-R"},
        NamedFlag{&S::FReadDDCDRW, "DD CD-RW"},    NamedFlag{&S::FReadBD, "Blu Ray"},
        NamedFlag{&S::FReadHDDVD, "HD DVD"},
    };
    return JoinNames(*this, kNames);
}

} // namespace pelvor
