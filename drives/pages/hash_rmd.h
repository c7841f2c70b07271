// Message digests: the abstract Thash and the RIPEMD-128/160 digest that fingerprints
// the data of MMC page objects.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace pelvor {

enum THashId : std::uint8_t { HID_NONE = 0, HID_RIPEMD = 3 };

// Raised by Update and Final on a digest that is not initialised.
class EHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Thash {
public:
    virtual ~Thash() = default;

    std::int32_t HashSize() const { return fHashSize; }
    virtual void SetHashSize(std::int32_t bits) = 0;
    THashId HashID() const { return fHashID; }
    virtual std::string HashName() const = 0;
    bool Initialized() const { return fInitialized; }

    // The component's name, put in front of the error text of Final.
    std::string Name;

    virtual void Init() = 0;
    virtual void Burn() = 0;
    virtual void Update(std::span<const std::uint8_t> buffer) = 0;
    // Writes HashSize / 8 bytes; `digest` must hold at least that many.
    virtual void Final(std::span<std::uint8_t> digest) = 0;
    void UpdateStr(std::string_view text);

protected:
    THashId fHashID = HID_NONE;
    bool fInitialized = false;
    std::int32_t fHashSize = 0;
};

class THash_RMD final : public Thash {
public:
    THash_RMD(); // RIPEMD-160, initialised
    ~THash_RMD() override { Burn(); }

    // 128 for any size up to 128, else 160.
    void SetHashSize(std::int32_t bits) override;
    std::string HashName() const override; // "RipeMD128" or "RipeMD160"

    void Init() override;
    void Burn() override;
    void Update(std::span<const std::uint8_t> buffer) override;
    void Final(std::span<std::uint8_t> digest) override;

private:
    void Compress();

    std::uint32_t LenHi = 0;
    std::uint32_t LenLo = 0;
    std::uint32_t Index = 0;
    std::array<std::uint32_t, 5> CurrentHash{};
    std::array<std::uint8_t, 64> HashBuffer{};
};

} // namespace pelvor
