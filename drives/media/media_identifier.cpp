/*
 * Works out what medium is in the drive: its identifier, a data hash, its write speeds and its 1x
 * rate. Populate reads the current profile and passes it to SetProfile, which clears the old
 * results and picks one step from a table; the step may read maker codes, load speeds and check
 * that the drive still responds. The speed list methods then work from the stored FSpeedList and
 * FMediaType without touching the device, so they show the state of the last SetProfile or
 * LoadWriteSpeeds.
 */
#include "drives/media/media_identifier.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "drives/device/abstract_device.h"
#include "drives/device/speed_factors.h"
#include "drives/media/atip_vendors.h"
#include "drives/pages/disc_information.h"
#include "drives/pages/disc_structures.h"
#include "drives/pages/get_performance.h"
#include "drives/pages/mode_page_2a.h"
#include "drives/pages/profile_list.h"
#include "foundation/log.h"

namespace pelvor {
namespace {

constexpr std::int32_t kTrayWaitSec = 5;
constexpr std::int32_t kReadyAfterReloadSec = 30;
// Rates from this value (FFFFh) up are not taken as real speeds, neither for the 1x rate nor in
// the lists.
constexpr std::int32_t kNoSpeed = 65535;

struct ProfileRange {
    std::uint16_t first, last;
};

bool InRanges(std::uint16_t profile, std::span<const ProfileRange> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [profile](const ProfileRange& range) {
        return profile >= range.first && profile <= range.last;
    });
}

// The profiles whose write speeds come from page 2Ah, and those whose come from the
// write speed descriptors (page 2Ah only when those cannot be read).
constexpr std::array<ProfileRange, 3> kCdWriteKinds{{{0x09, 0x0A}, {0x21, 0x22}, {0x81, 0x82}}};
// Both ends of a range are included. A profile in neither table, such as 0x10, gets an empty speed
// list.
constexpr std::array<ProfileRange, 5> kDescriptorWriteKinds{
    {{0x11, 0x16}, {0x1A, 0x1B}, {0x2A, 0x2B}, {0x40, 0x43}, {0x50, 0x52}}};

// "16", "2.4": the factor as users know it (DVD with one decimal, the others whole).
std::string FactorText(float factor, e_media_type mediaType) {
    if (mediaType != MT_DVD) return std::to_string(std::lround(factor));
    char buffer[32];
    // to_chars writes a point under any locale. 2.4 stays "2.4", while 16 is written as "16.0" and
    // cut to "16".
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, factor, std::chars_format::fixed, 1).ptr;
    std::string text(buffer, end);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

// Works for any structure class with a DataHash that fills 16 bytes; the target must have room for
// as many.
template <typename Structure> void CopyDigest(const Structure& structure, auto& dataHash) {
    std::array<std::uint8_t, 16> digest{};
    structure.DataHash(digest);
    std::copy(digest.begin(), digest.end(), dataHash.begin());
}

// Manufacturer, media type and revision, as makers' codes are written ("RICOHJPN-R03-02").
std::string JoinedId(const std::string& a, const std::string& b, const std::string& c) {
    return a + "-" + b + "-" + c;
}

} // namespace

void TMediaIdentifier::Populate() {
    if (!FDev) return;
    TProfileList profiles(FDev);
    // An unreadable profile list counts as profile 0, so the results of the previous medium are
    // still cleared.
    SetProfile(profiles.ReadPage() ? profiles.CurrentProfile() : 0);
}

// The results are reset before the device test, so without a device the profile and media type are
// set and all else is empty.
void TMediaIdentifier::SetProfile(std::uint16_t p) {
    FProfile = p;
    FMediaType = ProfileMediaType(p);
    FRefSpeed = 0;
    FMediaIdValid = false;
    FMediaId.clear();
    FLongMediaID.clear();
    FWriteSpeedValid = false;
    FSpeedList.clear();
    FDataHash.fill(0);
    if (!FDev) return;

    // What each kind of medium is identified by; read-only CD kinds carry no maker code.
    struct Step {
        std::vector<ProfileRange> profiles;
        // Null for kinds that have no identifier to read.
        void (TMediaIdentifier::*identify)();
        bool loadSpeeds;
        bool checkReadiness; // after structure reads, which can leave a drive unusable
    };
    using M = TMediaIdentifier;
    // The ranges do not overlap, so the order of the steps does not matter. Profile 0x12 has a
    // step of its own because its speeds are loaded but no maker code is read.
    const std::array steps{
        Step{{{0x00, 0x00}, {0x02, 0x02}, {0x08, 0x08}, {0x20, 0x22}, {0x80, 0x82}},
             nullptr,
             false,
             false},
        Step{{{0x09, 0x0A}}, &M::IdentifyCd, true, false},
        Step{{{0x12, 0x12}}, nullptr, true, false},
        Step{{{0x10, 0x11}, {0x13, 0x16}}, &M::IdentifyDvdMinus, true, true},
        Step{{{0x1A, 0x1B}, {0x2A, 0x2B}}, &M::IdentifyDvdPlus, true, true},
        Step{{{0x40, 0x43}}, &M::IdentifyBd, true, true},
        Step{{{0x50, 0x53}, {0x58, 0x58}, {0x5A, 0x5A}}, &M::IdentifyHdDvd, true, true},
    };
    const auto step = std::find_if(steps.begin(), steps.end(),
                                   [p](const Step& s) { return InRanges(p, s.profiles); });
    // A profile in no step is neither identified nor given speeds; only the drive's readiness is
    // checked.
    if (step == steps.end()) return CheckReadiness();
    if (step->identify) (this->*step->identify)();
    if (step->loadSpeeds) LoadWriteSpeeds();
    if (step->checkReadiness) CheckReadiness();
}

// A blank CD-R/RW names its maker by the ATIP lead-in start time.
void TMediaIdentifier::IdentifyCd() {
    TDiscInformation info(FDev);
    FMediaIdValid = info.ReadPage();
    if (!FMediaIdValid) return;
    // From here the flag no longer means that the read worked but that a maker was found. A
    // written disc or an unknown start time leaves it false, though the hash is still taken.
    FMediaIdValid = false;
    if (info.DiscEmpty()) {
        const auto [minute, second, frame] = info.LeadInMinuteSecondFrame();
        if (const auto match = FindAtipVendor(minute, second, frame)) {
            FMediaIdValid = true;
            // For 97:24:01 this gives "Tayo Yunden-1", and the long form "Taiyo Yuden Company
            // Limited, 1-Cyanine (Blue/Green)".
            FMediaId = std::string(match->vendor->ShortID) + "-" + std::to_string(match->dye);
            FLongMediaID = std::string(match->vendor->id) + ", " + std::string(DyeText(match->dye));
        }
    }
    CopyDigest(info, FDataHash);
}

// DVD-R/-RW: the maker code of the pre-recorded information.
void TMediaIdentifier::IdentifyDvdMinus() {
    TDvdStructure0Eh structure(FDev);
    FMediaIdValid = structure.ReadPage();
    // Unlike in IdentifyCd, the digest is copied before the result is tested, so FDataHash is
    // written even when the read fails.
    CopyDigest(structure, FDataHash);
    if (!FMediaIdValid) return;
    FMediaId = structure.ManufacturerId();
    FLongMediaID = FMediaId;
}

// A DVD+R/+RW carries its codes in the physical format; a blank there sends us to the
// ADIP information.
void TMediaIdentifier::IdentifyDvdPlus() {
    TDvdStructure00h physical(FDev);
    FMediaIdValid = physical.ReadPage();
    CopyDigest(physical, FDataHash);
    if (FMediaIdValid) {
        FMediaId =
            JoinedId(physical.ManufacturerId(), physical.MediaTypeId(), physical.ProductRevision());
        FLongMediaID = FMediaId;
        // Empty maker fields make an identifier of separators and a zero revision.
        FMediaIdValid = !physical.ManufacturerId().empty() || !physical.MediaTypeId().empty();
    }
    // Reached with false both when the read failed and when the maker fields were empty. In the
    // second case FMediaId already holds text, so only FMediaIdValid tells whether it counts.
    if (FMediaIdValid) return;
    TDvdStructure11h adip(FDev);
    FMediaIdValid = adip.ReadPage();
    // Replaces the digest of the physical format, so the hash belongs to the structure that was
    // read last.
    CopyDigest(adip, FDataHash);
    if (!FMediaIdValid) return;
    FMediaId = JoinedId(adip.ManufacturerID(), adip.MediaTypeId(), adip.ProductRevision());
    FLongMediaID = FMediaId;
}

void TMediaIdentifier::IdentifyBd() {
    TDvdStructure00h discInformation(FDev);
    // The DVD+ path uses the same class, so it must be told before the read that this is a Blu-ray
    // disc.
    discInformation.SetBDROM(true);
    FMediaIdValid = discInformation.ReadPage();
    CopyDigest(discInformation, FDataHash);
    if (!FMediaIdValid) return;
    FMediaId = JoinedId(discInformation.ManufacturerId(), discInformation.MediaTypeId(),
                        discInformation.ProductRevision());
    FLongMediaID = FMediaId;
    // One filled field is enough. The revision is not considered, since it gives text even when
    // the maker fields are empty.
    FMediaIdValid =
        !discInformation.ManufacturerId().empty() || !discInformation.MediaTypeId().empty();
}

void TMediaIdentifier::IdentifyHdDvd() {
    TDvdStructure04h manufacturing(FDev);
    FMediaIdValid = manufacturing.ReadPage();
    CopyDigest(manufacturing, FDataHash);
    if (!FMediaIdValid) return;
    FMediaId = JoinedId(manufacturing.ManufacturerID(), manufacturing.FactoryLocation(),
                        manufacturing.MediaTypeId());
    FLongMediaID = FMediaId;
    // Three empty parts leave just the two separators.
    FMediaIdValid = FMediaId != "--";
}

void TMediaIdentifier::LoadWriteSpeeds() {
    // Cleared here as well as in SetProfile, so that a repeated call does not append the speeds
    // twice.
    FWriteSpeedValid = false;
    FSpeedList.clear();
    if (InRanges(FProfile, kCdWriteKinds)) {
        LoadSpeedsFromPage2A();
    } else if (InRanges(FProfile, kDescriptorWriteKinds)) {
        TWriteSpeedPerformance descriptors(FDev);
        descriptors.SetStartingLba(0);
        descriptors.SetMaxNumberOfDescriptors(50);
        // Only a failed read falls back to page 2Ah; a successful one without descriptors leaves
        // the list empty.
        if (descriptors.ReadPage()) {
            for (std::int32_t i = 0; i < descriptors.AvailableDescriptorCount(); ++i)
                AddSpeed(descriptors.GetWriteSpeed(static_cast<std::size_t>(i)));
        } else {
            LoadSpeedsFromPage2A();
        }
    }
    ComputeRefSpeed();
}

bool TMediaIdentifier::LoadSpeedsFromPage2A() {
    TModePage2A page(FDev);
    // A maximum of 0 is taken as no write speed at all, and the descriptors are not looked at.
    if (!page.ReadPage() || page.Maximum_Write_Speed_Obsolete() == 0) return false;
    const std::size_t count = page.Number_Of_Write_Speeds();
    // Without descriptors the maximum becomes the only entry.
    if (count == 0) AddSpeed(page.Maximum_Write_Speed_Obsolete());
    for (std::size_t i = 0; i < count; ++i)
        AddSpeed(page.GetWrite_Speeds(i));
    return true;
}

void TMediaIdentifier::AddSpeed(std::int32_t kBps) {
    FSpeedList.push_back(kBps);
    FWriteSpeedValid = true;
}

// 1x is what the fastest speed is a multiple of.
void TMediaIdentifier::ComputeRefSpeed() {
    float bestFactor = 0;
    std::int32_t bestSpeed = 0;
    for (const std::int32_t kBps : FSpeedList) {
        if (kBps <= 0 || kBps >= kNoSpeed) continue;
        const float factor = SpeedFactor(FMediaType, static_cast<float>(kBps));
        // The strict comparison keeps the first of several speeds with the same factor. For DVD
        // speeds 11080 (8x) and 22160 (16x) the latter wins, and the 1x rate is 22160 / 16 = 1385.
        if (factor > bestFactor) {
            bestFactor = factor;
            bestSpeed = kBps;
        }
    }
    // With no usable speed FRefSpeed keeps its value, which SetProfile has set to 0.
    if (bestFactor > 0) FRefSpeed = static_cast<float>(bestSpeed) / bestFactor;
}

void TMediaIdentifier::CheckReadiness() {
    if (FDev->Ready(0)) return;
    if (!FReloadTrayWhenStuck) {
        AddLogFmt(LK_WARNING, "Drive not ready after identifying profile %.4x; tray left in place",
                  FProfile);
        return;
    }
    // A locked tray would refuse to open, so the unlock comes first. Closing it makes the drive
    // load the disc afresh, and the last call gives it time for that.
    FDev->UnlockTray();
    FDev->OpenTray(true, kTrayWaitSec);
    FDev->CloseTray(true, kTrayWaitSec);
    FDev->Ready(kReadyAfterReloadSec);
}

float TMediaIdentifier::RefSpeed() const {
    // 0 means that no listed speed gave a factor, so the general rate of the media type is used.
    return FRefSpeed != 0 ? FRefSpeed : MediaTypeRefSpeed(FMediaType);
}

// Calls `visit` with each usable speed and its factor, in list order, until it returns false.
// Families without a conversion are left out entirely.
template <typename Visit> void TMediaIdentifier::ForEachSpeed(bool skipHdDvd, Visit visit) const {
    if (FMediaType != MT_CD && FMediaType != MT_DVD && FMediaType != MT_HDDVD &&
        FMediaType != MT_BD)
        return;
    if (skipHdDvd && FMediaType == MT_HDDVD) return;
    for (const std::int32_t kBps : FSpeedList) {
        if (kBps <= 0 || kBps >= kNoSpeed) continue;
        if (!visit(kBps, SpeedFactor(FMediaType, static_cast<float>(kBps)))) return;
    }
}

std::int32_t
TMediaIdentifier::WriteSpeedStringListWithSpeed(std::vector<TSpeedText>& Speeds) const {
    std::int32_t converted = 0;
    ForEachSpeed(false, [&](std::int32_t, float factor) {
        const std::string text = FactorText(factor, FMediaType) + "x ";
        const bool known = std::any_of(Speeds.begin(), Speeds.end(),
                                       [&](const TSpeedText& item) { return item.text == text; });
        // Appends to what the caller already has. The rate is 0 because one text can stand for
        // several speeds: CD rates 7056 and 7000 both read "40x " and make one entry, yet the
        // result counts 2.
        if (!known) Speeds.push_back({text, factor, 0});
        ++converted;
        return true;
    });
    return converted;
}

std::int32_t TMediaIdentifier::WriteSpeedStringList(std::vector<TSpeedText>& Speeds) const {
    std::int32_t added = 0;
    ForEachSpeed(false, [&](std::int32_t kBps, float factor) {
        // Every speed gets its own entry with its rate, even when two texts are equal.
        Speeds.push_back({FactorText(factor, FMediaType) + "x", factor, kBps});
        ++added;
        return true;
    });
    return added;
}

std::string TMediaIdentifier::WriteSpeedList() const {
    std::vector<std::string> texts;
    ForEachSpeed(true, [&](std::int32_t, float factor) {
        const std::string text = FactorText(factor, FMediaType) + "x ";
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
        return true;
    });
    std::string list;
    // Each text keeps its trailing space, so two speeds read "16x ,8x ".
    for (const std::string& text : texts)
        list += (list.empty() ? "" : ",") + text;
    return list;
}

std::int32_t TMediaIdentifier::WriteSpeedFloatList(std::span<float> Fl) const {
    std::int32_t seen = 0;
    ForEachSpeed(true, [&](std::int32_t, float factor) {
        if (static_cast<std::size_t>(seen) < Fl.size()) Fl[static_cast<std::size_t>(seen)] = factor;
        ++seen;
        // An empty span never stops the walk, so such a call counts all speeds. With five speeds
        // and room for three the walk ends after the third, and the result is 3.
        return Fl.empty() || static_cast<std::size_t>(seen) < Fl.size();
    });
    return seen;
}

} // namespace pelvor
