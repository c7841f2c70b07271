/*
 * Maps 32-bit numbers to buffers and events held in one process-wide table behind one mutex.
 * Registration adds an entry, the read, write and lookup calls find it again and check its kind,
 * and withdrawal erases it. Buffers are not owned, so their memory must stay valid until
 * WithdrawToken returns, while an event entry shares ownership of its event.
 */
#include "platform/address_tokens.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <variant>

namespace pelvor::platform {
namespace {

using Target = std::variant<std::span<std::uint8_t>, std::shared_ptr<CompletionEvent>>;

struct TokenTable {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, Target> entries;
    std::uint32_t next = 1;

    std::uint32_t Add(Target target) {
        const std::lock_guard lock(mutex);
        // Skips 0, which means no token, and numbers still registered. After 4294967295 the
        // counter wraps to 0 and this loop moves it on to 1.
        while (next == 0 || entries.contains(next))
            ++next;
        const std::uint32_t token = next++;
        entries.emplace(token, std::move(target));
        return token;
    }
};

TokenTable& Table() {
    static TokenTable table;
    return table;
}

} // namespace

std::uint32_t RegisterBufferToken(std::span<std::uint8_t> buffer) {
    return Table().Add(buffer);
}

std::uint32_t RegisterEventToken(std::shared_ptr<CompletionEvent> event) {
    return Table().Add(std::move(event));
}

void WithdrawToken(std::uint32_t token) {
    TokenTable& table = Table();
    // Waits for a copy in progress to end, so no later copy can touch the buffer through this
    // token. An unknown token erases nothing.
    const std::lock_guard lock(table.mutex);
    table.entries.erase(token);
}

// The copies run under the table's lock, so a token cannot be withdrawn half-way through.
bool WriteToToken(std::uint32_t token, std::span<const std::uint8_t> bytes) {
    TokenTable& table = Table();
    const std::lock_guard lock(table.mutex);
    const auto it = table.entries.find(token);
    if (it == table.entries.end()) return false;
    const auto* buffer = std::get_if<std::span<std::uint8_t>>(&it->second);
    // An event's token fails here just like an unknown one. Too many bytes are refused whole, not
    // cut to fit.
    if (!buffer || bytes.size() > buffer->size()) return false;
    std::copy(bytes.begin(), bytes.end(), buffer->begin());
    return true;
}

bool ReadFromToken(std::uint32_t token, std::span<std::uint8_t> bytes) {
    TokenTable& table = Table();
    const std::lock_guard lock(table.mutex);
    const auto it = table.entries.find(token);
    if (it == table.entries.end()) return false;
    const auto* buffer = std::get_if<std::span<std::uint8_t>>(&it->second);
    if (!buffer || bytes.size() > buffer->size()) return false;
    std::copy_n(buffer->begin(), bytes.size(), bytes.begin());
    return true;
}

std::uint32_t TokenLength(std::uint32_t token) {
    TokenTable& table = Table();
    const std::lock_guard lock(table.mutex);
    const auto it = table.entries.find(token);
    if (it == table.entries.end()) return 0;
    const auto* buffer = std::get_if<std::span<std::uint8_t>>(&it->second);
    return buffer ? static_cast<std::uint32_t>(buffer->size()) : 0;
}

std::shared_ptr<CompletionEvent> EventOfToken(std::uint32_t token) {
    TokenTable& table = Table();
    const std::lock_guard lock(table.mutex);
    const auto it = table.entries.find(token);
    if (it == table.entries.end()) return nullptr;
    const auto* event = std::get_if<std::shared_ptr<CompletionEvent>>(&it->second);
    // The caller gets its own reference, so it can signal the event after the lock is released,
    // even if the token is withdrawn meanwhile.
    return event ? *event : nullptr;
}

} // namespace pelvor::platform
