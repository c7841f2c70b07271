// GET CONFIGURATION: the current profile, the profiles the drive knows and every feature
// descriptor, walked by index or looked up by feature code.
#pragma once

#include <optional>

#include "drives/media/media_profiles.h"
#include "drives/pages/abstract_mode_page.h"

namespace pelvor {

class TProfileList : public TAbstractModePage {
public:
    explicit TProfileList(TAbstractDevice* ADev);

    // A drive in transition is waited for (15 s) between attempts, any other failure
    // pauses 300 ms; an answer longer than the buffer grows it and is read again.
    bool ReadPage(std::span<std::uint8_t> SenseData = {}) override;
    bool WritePage(std::span<std::uint8_t> = {}) override { return false; }
    void ClearPage() override;

    std::uint8_t RT() const { return FRt; }
    void SetRT(std::uint8_t value) { FRt = value & 0x03; }
    std::uint16_t StartingFeatureNumber() const { return FStartingFeatureNumber; }
    void SetStartingFeatureNumber(std::uint16_t value) { FStartingFeatureNumber = value; }
    e_media_type MediaType() const { return FMediaType; }
    bool CdType() const { return FMediaType == MT_CD; }
    bool DvdType() const { return FMediaType == MT_DVD; }
    bool BdType() const { return FMediaType == MT_BD; }

    std::uint16_t CurrentProfile() const { return Word(6); }

    // Descriptors by index. Only descriptors that lie wholly inside the answer count; a
    // missing one answers 0, false or an empty span.
    std::size_t FeatureCount() const;
    std::uint16_t GetFeatureCode(std::size_t Index) const;
    bool GetFeatureCurrent(std::size_t Index) const;
    bool GetFeaturePersistent(std::size_t Index) const;
    std::uint8_t GetFeatureAdditionalLength(std::size_t Index) const;
    std::span<const std::uint8_t> GetFeatureAdditionalData(std::size_t Index) const;

    // The feature data of the first descriptor with the code, copied to buff (as much as
    // fits; 255 bytes always do). The Current/Persistent forms answer false when that
    // first descriptor lacks the flag.
    bool GetFeature(std::uint16_t Code, std::span<std::uint8_t> buff) const;
    bool GetCurrentFeature(std::uint16_t Code, std::span<std::uint8_t> buff) const;
    bool GetPersistentFeature(std::uint16_t Code, std::span<std::uint8_t> buff) const;

    std::size_t ProfileListCount() const;
    std::uint16_t GetProfileNumber(std::size_t Index) const;

protected:
    std::size_t ValidLength() const override;

private:
    bool SendOnce(std::span<std::uint8_t> SenseData);
    std::optional<std::size_t> FeatureOffset(std::size_t Index) const;
    std::optional<std::size_t> FirstFeatureWithCode(std::uint16_t Code) const;
    bool CopyFeature(std::optional<std::size_t> offset, std::span<std::uint8_t> buff) const;

    std::uint8_t FRt = 0;
    std::uint16_t FStartingFeatureNumber = 0;
    e_media_type FMediaType = MT_NONE;
};

} // namespace pelvor
