/*
 * Stores and reads the update check's values in the registry, opening the key anew for each call
 * and caching nothing, so a value changed elsewhere is seen by the next call. When a key cannot be
 * opened, reads answer nothing or the default and writes are dropped without a word. PollPeriod
 * and InPollPeriod look like plain reads but may write a first value. LoadComputerId uses a key of
 * its own, apart from the product's.
 */
#include "app/update_check_store.h"

#include "foundation/guid.h"
#include <bit>
#include <cmath>

#include "app/update_check.h"
#include "foundation/byte_order.h"
#include "foundation/format.h"
#include "platform/registry.h"

namespace pelvor {
namespace {

constexpr const char* kLastCheckValue = "NetUpdate_LastCheck";
constexpr const char* kLastWebVersionValue = "LastWebVersion";
constexpr const char* kPollPeriodValue = "Gen_PollPeriodDays";
constexpr const char* kLanguageValue = "Lng_LangId";
constexpr const char* kComputerKey = "\\Software\\Quessel\\";
constexpr const char* kComputerIdValue = "ComputerID";

std::optional<std::string> ReadComputerId(platform::RegistryHive hive) {
    platform::TRegistry registry(hive);
    if (!registry.OpenKeyReadOnly(kComputerKey)) return std::nullopt;
    auto id = registry.ReadString(kComputerIdValue);
    // Text that does not parse as a GUID counts as missing, so LoadComputerId goes on to look for
    // or make another id.
    if (!id || !TryStringToGuid(*id)) return std::nullopt;
    return id;
}

} // namespace

TUpdateCheckStore::TUpdateCheckStore(std::string product_key, int default_period)
    : FKey(std::move(product_key)), FDefaultPollPeriod(default_period) {}

std::optional<std::string> TUpdateCheckStore::LastWebVersion() const {
    platform::TRegistry registry;
    if (!registry.OpenKeyReadOnly(FKey)) return std::nullopt;
    return registry.ReadString(kLastWebVersionValue);
}

void TUpdateCheckStore::SetLastWebVersion(const std::string& version) {
    platform::TRegistry registry;
    if (registry.OpenKey(FKey, true)) registry.WriteString(kLastWebVersionValue, version);
}

std::optional<TDateTime> TUpdateCheckStore::LastCheck() const {
    platform::TRegistry registry;
    if (!registry.OpenKeyReadOnly(FKey)) return std::nullopt;
    const auto bytes = registry.ReadBinary(kLastCheckValue);
    // The size is checked before LoadLE64 reads its eight bytes.
    if (!bytes || bytes->size() != sizeof(double)) return std::nullopt;
    const double when = std::bit_cast<double>(LoadLE64(bytes->data()));
    // A NaN would make each comparison in PollPeriodElapsed false, and no automatic check would
    // ever fall due.
    if (!std::isfinite(when)) return std::nullopt;
    return when;
}

void TUpdateCheckStore::SetLastCheck(TDateTime when) {
    std::vector<std::uint8_t> bytes(sizeof(double));
    StoreLE64(bytes.data(), std::bit_cast<std::uint64_t>(when));
    platform::TRegistry registry;
    if (registry.OpenKey(FKey, true)) registry.WriteBinary(kLastCheckValue, std::move(bytes));
}

int TUpdateCheckStore::PollPeriod() {
    platform::TRegistry registry;
    // Opened for writing because the default may have to be stored below.
    if (!registry.OpenKey(FKey, true)) return FDefaultPollPeriod;
    if (const auto stored = registry.ReadInteger(kPollPeriodValue))
        return PollPeriodOfStoredDays(static_cast<std::int32_t>(*stored));
    registry.WriteInteger(kPollPeriodValue, static_cast<std::uint32_t>(FDefaultPollPeriod));
    return FDefaultPollPeriod;
}

void TUpdateCheckStore::SetPollPeriod(int days) {
    platform::TRegistry registry;
    // The number is stored as given and rounded only when read: after setting 10, PollPeriod
    // answers 30.
    if (registry.OpenKey(FKey, true))
        registry.WriteInteger(kPollPeriodValue, static_cast<std::uint32_t>(days));
}

std::optional<std::uint32_t> TUpdateCheckStore::AppLanguage() const {
    platform::TRegistry registry;
    if (!registry.OpenKeyReadOnly(FKey)) return std::nullopt;
    return registry.ReadInteger(kLanguageValue);
}

bool TUpdateCheckStore::InPollPeriod(TDateTime now) {
    const int period = PollPeriod();
    const std::optional<TDateTime> last = LastCheck();
    if (!last) SetLastCheck(now);
    // Without a stored time the distance is zero, so the answer is true only for a period of 0.
    return PollPeriodElapsed(last.value_or(now), now, period);
}

std::string LoadComputerId() {
    if (auto machine = ReadComputerId(platform::RegistryHive::LocalMachine)) return *machine;
    // NewGuid runs even when the user's hive holds an id, because value_or evaluates its argument
    // first; the new one is then dropped.
    const std::string id =
        ReadComputerId(platform::RegistryHive::CurrentUser).value_or(GuidToString(NewGuid()));
    platform::TRegistry registry(platform::RegistryHive::LocalMachine);
    if (registry.OpenKey(kComputerKey, true)) registry.WriteString(kComputerIdValue, id);
    // Empty even when the write has just succeeded; the id is first returned by a later call that
    // finds it in the machine hive.
    return {};
}

} // namespace pelvor
