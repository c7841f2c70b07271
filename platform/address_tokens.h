// The records of the ASPI layer and of the drive driver carry addresses and event handles
// in 32-bit fields. A pointer does not fit there, so the sender registers its buffer or
// event and puts the token in the field; the stand-ins reach the buffer only through the
// token, bounded by the registered length, and never after the sender has withdrawn it.
// That keeps a command that finishes after its sender gave up from writing into memory
// the sender has already reused.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/completion_event.h"

namespace pelvor::platform {

// 0 is never a valid token.
std::uint32_t RegisterBufferToken(std::span<std::uint8_t> buffer);
std::uint32_t RegisterEventToken(std::shared_ptr<CompletionEvent> event);
void WithdrawToken(std::uint32_t token);

// Copy into / out of a registered buffer; false when the token is unknown or the range
// does not lie inside the buffer.
bool WriteToToken(std::uint32_t token, std::span<const std::uint8_t> bytes);
bool ReadFromToken(std::uint32_t token, std::span<std::uint8_t> bytes);
// The registered length of a buffer token; 0 when unknown.
std::uint32_t TokenLength(std::uint32_t token);
// The event of an event token; null when unknown.
std::shared_ptr<CompletionEvent> EventOfToken(std::uint32_t token);

// A token registered for the lifetime of the object.
class ScopedToken {
public:
    explicit ScopedToken(std::span<std::uint8_t> buffer) : token_(RegisterBufferToken(buffer)) {}
    explicit ScopedToken(std::shared_ptr<CompletionEvent> event)
        : token_(RegisterEventToken(std::move(event))) {}
    ~ScopedToken() { WithdrawToken(token_); }
    ScopedToken(const ScopedToken&) = delete;
    ScopedToken& operator=(const ScopedToken&) = delete;
    std::uint32_t Value() const { return token_; }

private:
    std::uint32_t token_;
};

} // namespace pelvor::platform
