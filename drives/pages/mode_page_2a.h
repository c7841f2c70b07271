// Mode page 2Ah: the drive's capabilities and mechanical status.
#pragma once

#include <string>
#include <vector>

#include "drives/pages/abstract_mode_page.h"

namespace pelvor {

// Decodes the page from the buffer that ReadPage fills. Bit takes a byte offset and a bit number,
// 0 being the lowest bit; Byte and Word take the offset alone. Offsets count from the page code at
// byte 0, so the capability flags start at byte 2. The getters show the drive as of the last read;
// of the members declared here, the two speed listings and SetCdWriteSpeed are the ones that send
// commands.
class TModePage2A : public TAbstractModePage {
public:
    explicit TModePage2A(TAbstractDevice* ADev);

    // This and the next two getters return inherited fields, not bytes of the page.
    std::uint8_t MediumType() const { return FMediumType; }
    std::uint8_t SectorDensity() const { return FSectorDensity; }
    std::int32_t SectorSize() const { return FSectorSize; }

    bool Read_CDR() const { return Bit(2, 0); }
    bool Read_CDRW() const { return Bit(2, 1); }
    bool ReadFixedPackets_Method2() const { return Bit(2, 2); }
    bool Read_DVD_ROM() const { return Bit(2, 3); }
    bool Read_DVD_R() const { return Bit(2, 4); }
    bool Read_DVD_Ram() const { return Bit(2, 5); }
    bool Write_CDR() const { return Bit(3, 0); }
    bool Write_CDRW() const { return Bit(3, 1); }
    bool WriteTest() const { return Bit(3, 2); }
    bool Write_DVD_R() const { return Bit(3, 4); }
    bool Write_DVD_Ram() const { return Bit(3, 5); }
    bool AudioPlay() const { return Bit(4, 0); }
    bool Composite() const { return Bit(4, 1); }
    bool DigitalOnPort1() const { return Bit(4, 2); }
    bool DigitalOnPort2() const { return Bit(4, 3); }
    bool Read_Mode2Form1() const { return Bit(4, 4); }
    bool Read_Mode2Form2() const { return Bit(4, 5); }
    bool Read_Multisession() const { return Bit(4, 6); }
    bool BurnProof() const { return Bit(4, 7); }
    bool Cdda_Command_Supported() const { return Bit(5, 0); }
    bool Cdda_Stream_Accurate() const { return Bit(5, 1); }
    bool RW_Supported() const { return Bit(5, 2); }
    bool RW_Corrected() const { return Bit(5, 3); }
    bool C2_Pointers_Supported() const { return Bit(5, 4); }
    bool Read_ISRC() const { return Bit(5, 5); }
    bool Read_UPC() const { return Bit(5, 6); }
    bool Read_BarCode() const { return Bit(5, 7); }
    bool Lock_supported() const { return Bit(6, 0); }
    bool Locked() const { return Bit(6, 1); }
    bool Prevent_Jumper_On() const { return Bit(6, 2); }
    bool Eject() const { return Bit(6, 3); }
    // The type sits in the top three bits, above the flags: a byte of 0x29 gives type 1, a tray,
    // with Lock_supported and Eject set.
    std::uint8_t Loading_Mechanism_type() const { return Byte(6) >> 5; }
    bool Separate_volume_Levels() const { return Bit(7, 0); }
    bool Separate_Mute() const { return Bit(7, 1); }
    bool Changer_Support_Disc_Present_Report() const { return Bit(7, 2); }
    bool Software_Slot_Selection() const { return Bit(7, 3); }
    bool Side_Change_Capable() const { return Bit(7, 4); }
    bool Read_PW_In_LeadIn() const { return Bit(7, 5); }
    bool HdBurn() const { return Bit(7, 7); }
    // Speeds in this page are in kB/s; they become factors such as 16x only in the listings.
    std::uint16_t Maximum_Read_speed_obsolete() const { return Word(8); }
    std::uint16_t Number_of_volume_levels() const { return Word(10); }
    std::uint16_t Buffer_Size() const { return Word(12); }
    std::uint16_t Current_Read_Speed() const { return Word(14); }
    // Decides whether the speed listings do anything: at 0 the list stays empty and the text is
    // MAX, even if descriptors are present.
    std::uint16_t Maximum_Write_Speed_Obsolete() const { return Word(18); }
    std::uint16_t Current_Write_speed_Obsolete() const { return Word(20); }
    std::uint16_t copy_Management_Revision() const { return Word(22); }
    std::uint8_t Current_Rotation_Control() const { return Byte(27) & 0x03; }
    // The trial in Allowed_Write_speeds_list compares this field with the factor just set, so it
    // needs a ReadPage after each SetCdWriteSpeed.
    std::uint16_t Current_Write_speed() const { return Word(28); }
    // Counts the 4-byte descriptors from byte 32 on. At 0 the listing falls back to trying speeds
    // on the drive.
    std::uint16_t Number_Of_Write_Speeds() const { return Word(30); }

    // Descriptor Index of the write speed list; 0 beyond the drive's count or the data.
    std::uint16_t GetWrite_Speeds(std::size_t Index) const;
    // A value from 0 to 3. An Index past the count also gives 0, so compare it with
    // Number_Of_Write_Speeds to tell the two apart.
    std::uint8_t GetRotations_controls(std::size_t Index) const;

    // The write speeds as factors ("16x"): from the descriptors, or, without them, by
    // asking the drive for each speed up to its maximum (fastest first).
    void Allowed_Write_speeds_list(std::vector<std::string>& S);
    // Joins the factors with commas and without the x, as in 16,8,4. It is not const because it
    // may have to try speeds on the drive.
    std::string Allowed_Write_speeds();
    // Returns false when the command fails. The page buffer is not touched, so the speed getters
    // keep their old values until the next ReadPage.
    bool SetCdWriteSpeed(std::uint16_t kBps);

    std::uint16_t ComputedMaxReadSpeed() const { return FComputedMaxReadSpeed; }
    std::uint16_t ComputedMaxWriteSpeed() const { return FComputedMaxWriteSpeed; }
    std::uint16_t ComputedSelectedReadSpeed() const { return FComputedSelectedReadSpeed; }
    std::uint16_t ComputedSelectedWriteSpeed() const { return FComputedSelectedWriteSpeed; }

private:
    std::uint16_t FComputedMaxReadSpeed = 0;
    std::uint16_t FComputedMaxWriteSpeed = 0;
    std::uint16_t FComputedSelectedReadSpeed = 0;
    std::uint16_t FComputedSelectedWriteSpeed = 0;
};

} // namespace pelvor
