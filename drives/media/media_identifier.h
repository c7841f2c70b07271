// What medium is in a drive: its family, the maker code the blank carries (ATIP lead-in
// of a CD-R/RW, manufacturer and media-type fields of a DVD or BD), a digest of the
// structure that identified it, and the write speeds the drive offers for it.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "drives/media/media_profiles.h"

namespace pelvor {

class TAbstractDevice;

// One speed text with the factor (and rate) it stands for.
struct TSpeedText {
    std::string text;
    float factor = 0;
    std::int32_t kBps = 0;
    friend bool operator==(const TSpeedText&, const TSpeedText&) = default;
};

class TMediaIdentifier {
public:
    explicit TMediaIdentifier(TAbstractDevice* aDev) : FDev(aDev) {}

    // Identifies the medium of the drive's current profile (0 when it cannot be read).
    void Populate();
    std::uint16_t Profile() const { return FProfile; }
    // Identifies a medium of this profile, starting from cleared results.
    void SetProfile(std::uint16_t p);

    // When a drive is left unusable by the structure reads, opening and closing the tray
    // revives it. That moves the tray under the user's hands, so it happens only when the
    // caller asks for it.
    bool ReloadTrayWhenStuck() const { return FReloadTrayWhenStuck; }
    void SetReloadTrayWhenStuck(bool value) { FReloadTrayWhenStuck = value; }

    bool MediaIdValid() const { return FMediaIdValid; }
    const std::string& MediaID() const { return FMediaId; }
    const std::string& LongMediaID() const { return FLongMediaID; }
    e_media_type MediaType() const { return FMediaType; }
    bool WriteSpeedValid() const { return FWriteSpeedValid; }
    const std::vector<std::int32_t>& SpeedList() const { return FSpeedList; }
    // kB/s of 1x: from the speed list, else the family's.
    float RefSpeed() const;
    // The RIPEMD-128 digest of the identifying structure in the first 16 bytes.
    const std::array<std::uint8_t, 20>& DataHash() const { return FDataHash; }

    // The factor texts ("16x ", "2.4x ") not yet in Speeds, each with its factor; answers
    // the number of speeds converted, added or not.
    std::int32_t WriteSpeedStringListWithSpeed(std::vector<TSpeedText>& Speeds) const;
    // The texts without the blank ("16x"), one per speed, each with its rate.
    std::int32_t WriteSpeedStringList(std::vector<TSpeedText>& Speeds) const;
    // The distinct texts of CD, DVD and BD speeds joined by commas ("8x ,4x ").
    std::string WriteSpeedList() const;
    // The factors of the CD, DVD and BD speeds, as many as Fl holds; answers the number
    // of speeds seen (all of them when Fl is empty).
    std::int32_t WriteSpeedFloatList(std::span<float> Fl) const;

private:
    void IdentifyCd();
    void IdentifyDvdMinus();
    void IdentifyDvdPlus();
    void IdentifyBd();
    void IdentifyHdDvd();
    void LoadWriteSpeeds();
    bool LoadSpeedsFromPage2A();
    void ComputeRefSpeed();
    void CheckReadiness();
    void AddSpeed(std::int32_t kBps);
    // The speeds a text is made for: above 0, below 65535, of a family with a factor.
    template <typename Visit> void ForEachSpeed(bool skipHdDvd, Visit visit) const;

    TAbstractDevice* FDev;
    bool FMediaIdValid = false;
    std::string FMediaId;
    std::string FLongMediaID;
    std::uint16_t FProfile = 0;
    bool FWriteSpeedValid = false;
    std::vector<std::int32_t> FSpeedList;
    e_media_type FMediaType = MT_NONE;
    float FRefSpeed = 0;
    std::array<std::uint8_t, 20> FDataHash{};
    bool FReloadTrayWhenStuck = false;
};

} // namespace pelvor
