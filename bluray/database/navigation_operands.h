// The operands of an HDMV navigation command: one 32-bit word each, read as an immediate
// value, a register, or the fields of a stream, button or page selection depending on the
// command. Every class turns its fields back into the word (ToLongWord).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "bluray/database/hd_errors.h"

namespace pelvor {

// OpType returns one of these, so a caller can tell how an operand is laid out without a cast. The
// button and page classes share otSetButtonPageBase, so ClassName is needed to tell those two
// apart.
enum class EOpNavComType {
    otImmediateValue,
    otNavigationRegister,
    otSetAudioPgStream,
    otSetAngleIgStream,
    otSetButtonPageBase
};

// Operands are held through this class, so the destructor is virtual and copies are made through
// Clone or Assign. Assign hands over to the source's AssignTo, because the source knows which
// class the destination has to be.
class TOperand {
public:
    virtual ~TOperand() = default;
    virtual EOpNavComType OpType() const = 0;
    virtual std::string_view ClassName() const = 0;
    virtual std::uint32_t ToLongWord() const = 0;
    virtual std::unique_ptr<TOperand> Clone() const = 0;
    // Copies the fields of `source`; raises EHdAssignError when its class differs.
    void Assign(const TOperand& source) { source.AssignTo(*this); }

protected:
    virtual void AssignTo(TOperand& destination) const = 0;
};

// Copying and cloning of one operand class.
template <typename Derived> class TOperandOf : public TOperand {
public:
    // The cast is valid because a class passes itself as Derived, directly or through
    // TOperandSetButtonPageBase. A class derived further from one of them would be cloned here as
    // a plain Derived, without its added fields.
    std::unique_ptr<TOperand> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

protected:
    void AssignTo(TOperand& destination) const override {
        Derived* same = dynamic_cast<Derived*>(&destination);
        // dynamic_cast alone would also accept a class derived from Derived, so typeid demands the
        // exact class. RaiseCannotAssign must not return, since the step after it dereferences
        // same, which may be null.
        if (!same || typeid(destination) != typeid(Derived))
            RaiseCannotAssign(ClassName(), destination.ClassName());
        *same = static_cast<const Derived&>(*this);
    }
};

// The whole word is the value, so nothing is masked and any 32-bit number comes back unchanged
// from ToLongWord.
class TOperandImmediateValue : public TOperandOf<TOperandImmediateValue> {
public:
    explicit TOperandImmediateValue(std::uint32_t value = 0) : ImmediateValue(value) {}
    std::uint32_t ImmediateValue;

    EOpNavComType OpType() const override { return EOpNavComType::otImmediateValue; }
    std::string_view ClassName() const override { return "TOperandImmediateValue"; }
    std::uint32_t ToLongWord() const override { return ImmediateValue; }
};

// A player status register (RegFlag 1) or a general purpose register (RegFlag 0). The bits
// between flag and number are kept as read.
class TOperandNavigationRegisterNumber : public TOperandOf<TOperandNavigationRegisterNumber> {
public:
    TOperandNavigationRegisterNumber() = default;
    // Neither argument is checked here; ToLongWord keeps bit 0 of the flag and 12 bits of the
    // number. ukbs stays 0 unless FromWord or a caller fills it.
    TOperandNavigationRegisterNumber(std::uint8_t vRF, std::uint16_t vRN)
        : RegFlag(vRF), RegisterNumber(vRN) {}
    static TOperandNavigationRegisterNumber FromWord(std::uint32_t word);

    std::uint8_t RegFlag = 0;
    std::uint16_t RegisterNumber = 0; // 12 bits
    std::uint32_t ukbs = 0;           // bits 30-12

    EOpNavComType OpType() const override { return EOpNavComType::otNavigationRegister; }
    std::string_view ClassName() const override { return "TOperandNavigationRegisterNumber"; }
    std::uint32_t ToLongWord() const override;
};

class TOperandSetAudioPgStream : public TOperandOf<TOperandSetAudioPgStream> {
public:
    TOperandSetAudioPgStream() = default;
    // The flags are stored as given and ToLongWord takes only their bit 0, so they have to be 0 or
    // 1: a flag of 2 would be written as 0.
    TOperandSetAudioPgStream(std::uint8_t visSetAudio, std::uint8_t vAudioStreamNumber,
                             std::uint8_t visSetPG, std::uint8_t visDisplayPG,
                             std::uint8_t vPGStreamNumber)
        : isSetAudioStream(visSetAudio), AudioStreamNumber(vAudioStreamNumber),
          isSetPGStream(visSetPG), isDisplayPGStream(visDisplayPG),
          PGStreamNumber(vPGStreamNumber) {}
    static TOperandSetAudioPgStream FromWord(std::uint32_t word);

    std::uint8_t isSetAudioStream = 0;
    std::uint8_t AudioStreamNumber = 0;
    std::uint8_t isSetPGStream = 0;
    std::uint8_t isDisplayPGStream = 0;
    std::uint8_t PGStreamNumber = 0;

    EOpNavComType OpType() const override { return EOpNavComType::otSetAudioPgStream; }
    std::string_view ClassName() const override { return "TOperandSetAudioPgStream"; }
    std::uint32_t ToLongWord() const override;
};

// The IG stream takes the high half of the word and the angle the low half, each with a flag in
// its top bit and a number in its low byte. 0x00008002 therefore sets angle 2 and leaves the IG
// flag at 0.
class TOperandSetAngleIgtStream : public TOperandOf<TOperandSetAngleIgtStream> {
public:
    TOperandSetAngleIgtStream() = default;
    TOperandSetAngleIgtStream(std::uint8_t vSetIG, std::uint8_t vIGStreamNumber,
                              std::uint8_t vSetAngle, std::uint8_t vAngleStreamNumber)
        : isSetIGStream(vSetIG), IGStreamNumber(vIGStreamNumber), isSetAngle(vSetAngle),
          AngleStreamNumber(vAngleStreamNumber) {}
    static TOperandSetAngleIgtStream FromWord(std::uint32_t word);

    std::uint8_t isSetIGStream = 0;
    std::uint8_t IGStreamNumber = 0;
    std::uint8_t isSetAngle = 0;
    std::uint8_t AngleStreamNumber = 0;

    EOpNavComType OpType() const override { return EOpNavComType::otSetAngleIgStream; }
    std::string_view ClassName() const override { return "TOperandSetAngleIgtStream"; }
    std::uint32_t ToLongWord() const override;
};

// A button or page selection: a flag in bit 31 and an id in bits 10-0.
template <typename Derived> class TOperandSetButtonPageBase : public TOperandOf<Derived> {
public:
    TOperandSetButtonPageBase() = default;
    // Any non-zero iIsSet is stored as 1. The id is stored whole and cut to 11 bits by ToLongWord,
    // so 0x801 is written as 1.
    TOperandSetButtonPageBase(int iIsSet, std::uint16_t iId) : IsSet(iIsSet != 0), Id(iId) {}
    // Builds the concrete class through the two-argument constructor that both derived classes
    // inherit. Bits 30-11 are dropped: 0x80000805 gives flag 1 and id 5.
    static Derived FromWord(std::uint32_t word) {
        return Derived((word >> 31) & 1, static_cast<std::uint16_t>(word & 0x7FF));
    }

    std::uint8_t IsSet = 0;
    std::uint16_t Id = 0;

    EOpNavComType OpType() const override { return EOpNavComType::otSetButtonPageBase; }
    std::uint32_t ToLongWord() const override {
        return std::uint32_t{IsSet & 1u} << 31 | (Id & 0x7FFu);
    }
};

// Adds only names to the base. The word itself does not say whether its id is a button or a page,
// so the reader has to choose the class beforehand.
class TOperandSetButton : public TOperandSetButtonPageBase<TOperandSetButton> {
public:
    using TOperandSetButtonPageBase::TOperandSetButtonPageBase;
    std::string_view ClassName() const override { return "TOperandSetButton"; }
    std::uint8_t IsSetButton() const { return IsSet; }
    std::uint16_t ButtonId() const { return Id; }
};

class TOperandSetPage : public TOperandSetButtonPageBase<TOperandSetPage> {
public:
    using TOperandSetButtonPageBase::TOperandSetButtonPageBase;
    std::string_view ClassName() const override { return "TOperandSetPage"; }
    std::uint8_t IsSetPage() const { return IsSet; }
    std::uint16_t PageId() const { return Id; }
};

// The builders the project's generated movie objects use.
std::unique_ptr<TOperand> GPROperand(std::uint16_t vRN);
std::unique_ptr<TOperand> ImmediateOperand(std::uint32_t value);
std::unique_ptr<TOperand> SetButtonOperand(int iIsSet, std::uint16_t iId);
std::unique_ptr<TOperand> SetPageOperand(int iIsSet, std::uint16_t iId);

} // namespace pelvor
